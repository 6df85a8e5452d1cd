// install: the installer's program. Everything happens in RunInstaller; main
// sets up the host ground under it and performs the shared shutdown.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "install/installer_run.h"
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
  std::string_view option = argc > 1 ? argv[1] : "";
  if (option == "--help") return std::fputs(installer::InstallerHelpText().c_str(), stdout), 0;
  if (option == "--version") return std::fputs(installer::InstallerVersionText().c_str(), stdout), 0;

  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  auto table = dos::DriveTable::FromEnvironment(cwd);
  if (auto* error = std::get_if<std::string>(&table)) {
    std::fprintf(stderr, "install: %s\n", error->c_str());
    return 2;
  }
  dos::DriveTable& drives = std::get<dos::DriveTable>(table);
  if (option == "--list") return installer::ListInstallScript(drives, stdout);

  std::string error;
  std::unique_ptr<dos::HostTerminal> terminal = dos::HostTerminal::Open(&error);
  if (!terminal) {
    std::fprintf(stderr, "install: %s\n", error.c_str());
    return 2;
  }
  dos::Keyboard keyboard(terminal->Keys());
  keyboard.SetChangeMediaHandler([&drives] { drives.ChangeMedia(); });
  dos::Console console(terminal->Screen(), keyboard);
  console.SetFlusher([&terminal] { terminal->Flush(); });
  dos::HostProgramLoader loader(drives, console, terminal.get(), SelfDirectory());
  loader.SetVideoMode(terminal->VideoMode());

  installer::InstallRun run(console, drives, &loader);
  run.Video.Mode = terminal->VideoMode();
  run.StartAttribute = terminal->StartAttribute();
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
  return code;
}
