#include "install/installer_run.h"

#include "install/console/screen_drawing.h"
#include "install/destination_dialog.h"
#include "install/run_installation.h"
#include "platform/process_exit.h"

namespace installer {

namespace {

// The shared shutdown of every way out: console output is sent, then the
// process ends with the code. The program's main catches the exit, restores
// the terminal and returns the code.
[[noreturn]] void EndProcess(InstallRun& run, int code) {
  run.console.Flush();
  throw dos::ProcessExit{code};
}

void SetUpConsole(InstallRun& run) {
  dos::Console& console = run.console;
  console.SetBreakCheck(dos::BreakCheck::kBeforeWrite);
  int rows = console.Screen().Rows();
  run.Video.TallText = rows == 43 || rows == 50;
  console.attr = run.StartAttribute & 0x7F;
}

void WriteClosingLines(InstallRun& run) {
  dos::Console& console = run.console;
  console.Write(run.Script.Title);
  console.WriteLine(" Installed");
  if (run.DestinationIsFixed) {
    console.Write("Be sure to include directory ");
    console.Write(run.DestinationPath);
    console.WriteLine(" in your PATH statement");
  }
}

}  // namespace

void RunInstaller(InstallRun& run) {
  SetUpConsole(run);
  ClearScreen(run);
  DestinationDialog(run);
  RunInstallation(run);
  SetCursorShape(run, dos::CursorShape::Thick);
  WriteClosingLines(run);
  EndProcess(run, 0);
}

void ExitWithCode(InstallRun& run, int code) {
  SetCursorShape(run, dos::CursorShape::Underline);
  EndProcess(run, code);
}

void ExitWithIoError(InstallRun& run) {
  run.console.Write("IO Error #");
  run.console.WriteNumber(run.IoStatus);
  ExitWithCode(run, 2);
}

}  // namespace installer
