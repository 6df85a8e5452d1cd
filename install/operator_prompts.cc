#include "install/operator_prompts.h"

#include "install/console/screen_drawing.h"
#include "install/destination_dialog.h"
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
    run.drives.SelectDrive(letter);
    if (run.drives.CurrentDrive() != letter) return dos::status::kInvalidDrive;
    if (path.size() == 2) return dos::status::kOk;
  }
  return run.drives.ChangeDirectory(path);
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
  WaitForEnterOrEsc(run);
  ShowDestinationFree(run);
}

void PromptDestinationDisk(InstallRun& run) {
  run.console.Write("Please load Destination disk with at least ");
  run.console.WriteNumber(run.CurrentItem.SizeKB);
  run.console.Write("ks free and press ENTER");
  WaitForEnterOrEsc(run);
  ShowDestinationFree(run);
}

void PromptSourceDisk(InstallRun& run, int16_t disk) {
  run.console.Write("Please load Source disk #");
  run.console.WriteNumber(disk);
  run.console.Write(" and press ENTER");
  WaitForEnterOrEsc(run);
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
