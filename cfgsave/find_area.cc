// SPDX-License-Identifier: GPL-2.0-or-later
#include "cfgsave/find_area.h"

#include <string>
#include <vector>

#include "cfgsave/cfgsave_state.h"
#include "cfgsave/fatal_error.h"
#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"

namespace cfgsave {

void OpenProductExe(CfgsaveRun& run, const dos::DriveTable* drives) {
  const ProductLocation& where = run.location;
  OpenedExe opened;
  if (where.is_dos_path) {
    if (drives != nullptr) {
      dos::OpenedFile file = drives->Files().OpenForRead(where.exe_path);
      opened = file.status == 0 ? AdoptHostExe(file.fd) : OpenedExe{nullptr, file.status};
    } else {
      opened.status = dos::status::kInvalidDrive;
    }
  } else {
    opened = OpenHostExe(HostEntry(where.host_folder, "QZ.EXE"));
  }
  if (!opened.file) FatalError(run, "Executable file " + where.exe_path + " not found");
  run.exe = std::move(opened.file);
  std::vector<std::string> markers;
  for (const ConfigArea& area : run.areas) markers.emplace_back(area.marker);
  run.search = std::make_unique<MarkerSearch>(*run.exe, std::move(markers));
}

int64_t FindArea(CfgsaveRun& run, AreaIndex index) {
  ConfigArea& area = run.areas[index];
  SearchResult result = run.search->Find(index, area.buffer.data(), area.size);
  switch (result.failure) {
    case SearchFailure::kSeek:
      FatalError(run, "Seek error while reading from " + run.location.exe_path);
    case SearchFailure::kRead:
      FatalError(run, "I/O error reading from " + run.location.exe_path);
    case SearchFailure::kNone:
      break;
  }
  area.found_offset = result.found_offset;
  return result.found_offset;
}

}  // namespace cfgsave
