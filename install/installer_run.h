#pragma once
// The run of the installer from start to end, and the two ways every part of
// it ends the run early. Exit codes: 0 done, 1 Esc, 2 "IO Error #" and a
// status, 3 an archiver that could not be started, 4 too little space on a
// fixed disk, 255 Ctrl-Break.

#include <string>

#include "install/installer_state.h"

namespace installer {

// The whole run: console set-up, dialog, installation, closing lines. Ends
// by throwing dos::ProcessExit with the exit code (0 included).
[[noreturn]] void RunInstaller(InstallRun& run);

// Underline cursor, then ends the run with code.
[[noreturn]] void ExitWithCode(InstallRun& run, int code);
// "IO Error #" and IoStatus at the cursor, no line end; then code 2.
[[noreturn]] void ExitWithIoError(InstallRun& run);

// The host's command-line conventions: "install --help" and "--version".
std::string InstallerHelpText();
std::string InstallerVersionText();

}  // namespace installer
