#pragma once
// The single-line field editor of the destination dialog.

#include <cstdint>
#include <string>

#include "install/installer_state.h"

namespace installer {

// Scan codes (as characters) and the editor codes they give.
extern const char ExtendedKeyMap[25];
extern const uint8_t ExtendedKeyCodes[25];

void EditField(InstallRun& run, int column, int row, int width, int max_length, std::string& text);
uint8_t ReadEditKey(InstallRun& run);

}  // namespace installer
