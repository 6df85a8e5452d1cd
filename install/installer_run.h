#pragma once
// The run of the installer from start to end (its exit codes and the ways
// it ends early: run_exit.h), and the installer's --help and --version.

#include <string>

#include "install/installer_state.h"
#include "install/run_exit.h"

namespace installer {

// The whole run: console set-up, dialog, installation, closing lines. Ends
// by throwing dos::ProcessExit with the exit code (0 included).
[[noreturn]] void RunInstaller(InstallRun& run);

// The host's command-line conventions: "install --help" and "--version".
std::string InstallerHelpText();
std::string InstallerVersionText();

}  // namespace installer
