#pragma once
// The installation script "install.dta": six header lines and one line per
// archive, read by the exact stream rules of its DOS reader.

#include "install/installer_state.h"

namespace installer {

// Reads "install.dta" from the current DOS folder into the run's
// InstallScript, ItemList, totals and flags; a failure ends the run through
// ExitWithIoError.
void ReadInstallScript(InstallRun& run);

}  // namespace installer
