// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/operator_prompts.h"

#include "install/destination_dialog.h"
#include "install/form/screen_drawing.h"
#include "install/media_changer.h"
#include "install/run_exit.h"
#include "platform/dos_status.h"

namespace installer {

namespace {

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEsc = 0x1B;

char DestinationLetter(const InstallRun& run) {
  return run.DestinationDrive.empty() ? '\0' : run.DestinationDrive[0];
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Makes the drive and folder of a path current: 0, 15 when the drive cannot
// be selected, or the folder change's DOS code.
int EnterPath(InstallRun& run, std::string_view path) {
  if (path.empty()) return dos::status::kOk;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = UpperAscii(path[0]);
    run.drives.Paths().SelectDrive(letter);
    if (run.drives.Paths().CurrentDrive() != letter) return dos::status::kInvalidDrive;
    if (path.size() == 2) return dos::status::kOk;
  }
  return run.drives.Paths().ChangeDirectory(path);
}

// The wait of a prompt for a diskette in drive: meanwhile the host shows
// which medium the drive holds and the key that changes it.
void WaitShowingChanger(InstallRun& run, char drive) {
  if (run.Host.changer) run.Host.changer(drive);
  WaitForEnterOrEsc(run);
  if (run.Host.changer) run.Host.changer(0);
}

}  // namespace

void WaitForEnterOrEsc(InstallRun& run) {
  uint8_t code;
  do {
    code = ReadKeyCode(run);
  } while (code != kEnter && code != kEsc);
  run.console.WriteLine();
  if (code == kEsc) run.AbortRequested = true;
  if (run.AbortRequested) ExitWithCode(run, 1);
}

void ShowDestinationFree(InstallRun& run) {
  run.console.WriteNumber(FreeSpaceKB(run, DestinationLetter(run)));
  run.console.WriteLine(" Ks free");
}

void PromptFirstOutputDisk(InstallRun& run) {
  run.console.Write("Please load the first Output disk and press ENTER");
  WaitShowingChanger(run, DestinationLetter(run));
  ShowDestinationFree(run);
}

void PromptDestinationDisk(InstallRun& run) {
  run.console.Write("Please load Destination disk with at least ");
  run.console.WriteNumber(run.CurrentItem.SizeKB);
  run.console.Write("ks free and press ENTER");
  WaitShowingChanger(run, DestinationLetter(run));
  ShowDestinationFree(run);
}

void PromptSourceDisk(InstallRun& run, int16_t disk) {
  run.console.Write("Please load Source disk #");
  run.console.WriteNumber(disk);
  run.console.Write(" and press ENTER");
  // The archive asked for is the current item's (the pass's loop asks until
  // it can be opened). After ENTER the medium of its drive that holds it is
  // loaded, as the operator would put in the right diskette.
  const std::string& archive = run.CurrentItem.ArchiveName;
  WaitShowingChanger(run, DriveOfName(run.drives, archive));
  LoadMediumHolding(run.drives, archive);
}

void PromptContinue(InstallRun& run) {
  run.console.Write("Please press ENTER to continue");
  WaitForEnterOrEsc(run);
}

void PromptAndEnterDestination(InstallRun& run, std::string_view path) {
  if (run.DestinationIsFixed) {
    PromptContinue(run);
  } else {
    PromptFirstOutputDisk(run);
  }
  run.IoStatus = static_cast<int16_t>(EnterPath(run, path.substr(0, 79)));
  if (run.IoStatus != 0) ExitWithIoError(run);
}

}  // namespace installer
