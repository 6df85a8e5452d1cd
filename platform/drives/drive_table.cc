// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_table.h"

#include <algorithm>
#include <vector>

#include "platform/drives/drive_commands.h"
#include "platform/drives/drive_media.h"

namespace dos {

DriveTable::DriveTable() : DriveTable(HostSettings{}) {}
DriveTable::DriveTable(const HostSettings& settings) : parts_(std::make_unique<Parts>(settings)) {}
DriveTable::~DriveTable() = default;
DriveTable::DriveTable(DriveTable&&) noexcept = default;
DriveTable& DriveTable::operator=(DriveTable&&) noexcept = default;

std::string DriveTable::ToEnvironment() const {
  std::vector<const DriveList::Drive*> ordered;
  for (const DriveList::Drive& drive : List().All()) ordered.push_back(&drive);
  std::sort(ordered.begin(), ordered.end(),
            [](const DriveList::Drive* a, const DriveList::Drive* b) { return a->letter < b->letter; });
  auto host_names_path = [](char letter, const std::vector<std::string>& names) {
    std::string path = std::string(1, letter) + ":\\";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) path += '\\';
      path += names[i];
    }
    return path;
  };
  DriveCommandText text;
  for (const DriveList::Drive* drive : ordered) {
    if (drive->subst_drive != 0) {
      text.substs.push_back({drive->letter, host_names_path(drive->subst_drive, drive->subst_names)});
    } else {
      text.mounts.push_back(
          {drive->letter, drive->kind, drive->media, drive->freesize_kb, drive->loaded, drive->labels,
           drive->read_only, drive->within});
    }
  }
  for (const DriveList::Drive* drive : ordered) {
    if (!drive->cwd.empty()) text.cds.push_back({host_names_path(drive->letter, drive->cwd)});
  }
  if (char current = Paths().CurrentDrive(); List().HasDrive(current)) text.drive = DriveEntry{current};
  return WriteDriveCommands(text);
}

}  // namespace dos
