// install: the installer's program. Everything happens in RunInstaller; main
// sets up the host ground under it and performs the shared shutdown.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "install/command_line.h"
#include "install/distribution_check.h"
#include "install/host_diagnosis.h"
#include "install/install_record.h"
#include "install/installed_products.h"
#include "install/installer_run.h"
#include "install/media_changer.h"
#include "install/named_media.h"
#include "install/script_listing.h"
#include "platform/console/console.h"
#include "platform/drives/drive_table.h"
#include "platform/terminal/host_terminal.h"
#include "platform/keys/keyboard.h"
#include "platform/process_exit.h"
#include "platform/loader/program_loader.h"

namespace {

std::string SelfDirectory() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  using Action = installer::InstallArguments::Action;
  auto parsed = installer::ParseInstallArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "install: %s\n%s", error->c_str(), installer::InstallerUsageText().c_str());
    return 2;
  }
  const installer::InstallArguments& args = std::get<installer::InstallArguments>(parsed);
  if (args.action == Action::kHelp) return std::fputs(installer::InstallerHelpText().c_str(), stdout), 0;
  if (args.action == Action::kVersion) return std::fputs(installer::InstallerVersionText().c_str(), stdout), 0;
  if (args.action == Action::kInstalled) return installer::ListInstalled(installer::ManifestDirectory(), stdout);
  if (args.action == Action::kUninstall) {
    return installer::Uninstall(installer::ManifestDirectory(), args.record, stdout, stderr);
  }

  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  std::string note;
  auto table = installer::DrivesForRun(args.media, args.target, cwd, &note);
  if (auto* error = std::get_if<std::string>(&table)) {
    std::fprintf(stderr, "install: %s\n", error->c_str());
    return 2;
  }
  if (!note.empty()) std::fprintf(stderr, "install: %s\n", note.c_str());
  dos::DriveTable& drives = std::get<dos::DriveTable>(table);
  if (args.action == Action::kList) return installer::ListInstallScript(drives, stdout);
  if (args.action == Action::kCheck) return installer::CheckDistribution(drives, stdout);

  std::string error;
  std::unique_ptr<dos::HostTerminal> terminal = dos::HostTerminal::Open(&error);
  if (!terminal) {
    std::fprintf(stderr, "install: %s\n", error.c_str());
    return 2;
  }
  if (!args.log_path.empty() && !terminal->StartLog(args.log_path, &error)) {
    terminal->Shutdown();
    std::fprintf(stderr, "install: %s\n", error.c_str());
    return 2;
  }
  dos::Keyboard keyboard(terminal->Keys());
  // The changer shown beside the screen while a prompt for a diskette
  // waits: Ctrl-F4 changes the media and the line says what is loaded now.
  char changer_drive = 0;
  keyboard.SetChangeMediaHandler([&drives, &terminal, &changer_drive] {
    drives.ChangeMedia();
    if (changer_drive != 0) terminal->ShowStatus(installer::ChangerStatus(drives, changer_drive));
  });
  dos::Console console(terminal->Screen(), keyboard);
  console.SetFlusher([&terminal] { terminal->Flush(); });
  dos::HostProgramLoader loader(drives, console, terminal.get(), SelfDirectory());

  installer::InstallRun run(console, drives, &loader);
  installer::InstallRecord record;
  run.Record = &record;
  run.Video.Mode = terminal->VideoMode();
  run.StartAttribute = terminal->StartAttribute();
  run.Host.changer = [&drives, &terminal, &changer_drive](char drive) {
    changer_drive = drive;
    terminal->ShowStatus(drive != 0 ? installer::ChangerStatus(drives, drive) : std::string());
  };
  if (!terminal->Addressable() || !args.log_path.empty()) {
    run.Host.note = [&terminal](std::string_view line) { terminal->WriteNote(line); };
  }
  int code = 2;
  std::string failure;
  try {
    installer::RunInstaller(run);
  } catch (const dos::ProcessExit& exit) {
    code = exit.code;
  } catch (const std::exception& e) {
    failure = e.what();  // a fault of this program: still restore the terminal
  }
  terminal->Shutdown();
  if (!failure.empty()) std::fprintf(stderr, "install: %s\n", failure.c_str());
  std::vector<std::string> diagnosis = installer::DiagnosisLines(run);
  // "IO Error #" ends without a line end: the host's lines start on their own.
  if (!diagnosis.empty() && isatty(2) && terminal->Screen().CursorColumn() != 1) std::fputs("\n", stderr);
  for (const std::string& line : diagnosis) std::fprintf(stderr, "install: %s\n", line.c_str());
  if (!record.Empty()) {
    std::string name, problem;
    if (!record.Save(installer::ManifestDirectory(), run.Script.Title, &name, &problem)) {
      std::fprintf(stderr, "install: the record of what was installed is not saved: %s\n", problem.c_str());
    }
  }
  return code;
}
