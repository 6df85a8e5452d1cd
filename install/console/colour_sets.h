#pragma once
// The installer's two colour sets and the rule that picks one.

#include "install/installer_state.h"

namespace installer {

extern const ColourSet MonochromeSet;
extern const ColourSet ColourDisplaySet;

bool IsColourDisplay(const InstallRun& run);
const ColourSet& ActiveColourSet(const InstallRun& run);

}  // namespace installer
