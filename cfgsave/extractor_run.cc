// SPDX-License-Identifier: GPL-2.0-or-later
#include "cfgsave/extractor_run.h"

#include "cfgsave/cfgsave_state.h"
#include "cfgsave/config_file_writer.h"
#include "cfgsave/console_setup.h"
#include "cfgsave/find_area.h"
#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"
#include "platform/host/process_exit.h"

namespace cfgsave {

std::unique_ptr<ConfigFileTarget> HostConfigTarget(const CfgsaveRun& run, const dos::DriveTable* drives) {
  const ProductLocation& where = run.location;
  if (!where.is_dos_path) {
    return std::make_unique<HostConfigFile>(HostEntry(where.host_folder, "QZ.CFG"));
  }
  int status = dos::status::kInvalidDrive;
  if (drives != nullptr) {
    dos::ResolvedPath resolved = drives->Paths().Resolve(where.config_path);
    status = resolved.status;
    if (status == 0 && resolved.read_only) status = dos::status::kWriteProtected;
    if (status == 0 && resolved.host_path.empty()) status = dos::status::kPathNotFound;
    if (status == 0) return std::make_unique<HostConfigFile>(resolved.host_path);
  }
  return std::make_unique<HostConfigFile>(std::string(), status);
}

void RunExtractor(CfgsaveRun& run, const ExtractorSetup& setup) {
  run.startup_attr = setup.startup_attr & 0x7F;
  run.console.attr = run.startup_attr;
  const Switches switches = ScanSwitches(setup.words);
  const ConsoleMode mode = ConsoleSetup(setup.video_mode, switches);
  run.banner_attr = mode.banner_attr;
  run.direct_output = switches.direct_output;

  std::optional<std::string> first;
  if (setup.words.size() > 1) first = setup.words[1];
  run.location = LocateProduct(first);

  // Banner: line 1 empty, the banner on line 2, line 3 empty; everything
  // after it stays in the banner attribute.
  run.console.attr = run.banner_attr & 0x7F;
  run.console.Screen().Clear(run.console.attr);
  run.console.WriteLine();
  run.console.Write(run.location.exe_path);
  run.console.Write(" Installation Program Version ");
  run.console.WriteLine(kVersionText);
  run.console.WriteLine();

  OpenProductExe(run, setup.drives);
  run.console.WriteLine("Extracting configuration items");
  FindArea(run, kKeyboardArea);
  FindArea(run, kScreenArea);
  FindArea(run, kMainArea);
  FindArea(run, kUserArea);

  std::unique_ptr<ConfigFileTarget> target =
      setup.config_target ? setup.config_target(run) : HostConfigTarget(run, setup.drives);
  WriteConfigFile(run, *target);

  run.search.reset();
  run.exe.reset();
  run.console.attr = run.startup_attr;
  run.console.Screen().Clear(run.startup_attr);
  run.console.Flush();
  throw dos::ProcessExit{0};
}

}  // namespace cfgsave
