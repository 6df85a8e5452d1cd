#pragma once
// Drawing straight into screen cells (no cursor move, no scrolling), the
// cursor, and key reading, as the installer relies on them.

#include <cstdint>
#include <string_view>

#include "install/installer_state.h"

namespace installer {

void WriteAt(InstallRun& run, std::string_view text, int row, int column, uint8_t attr);
void WriteAtShowingControls(InstallRun& run, std::string_view text, int row, int column,
                            uint8_t attr, uint8_t ctrl_attr);
void FillArea(InstallRun& run, int left, int top, int right, int bottom, uint8_t ch, uint8_t attr);
void PaintFrame(InstallRun& run, int left, int top, int right, int bottom, uint8_t frame_attr,
                uint8_t header_attr, std::string_view header);
void MoveCursor(InstallRun& run, int column, int row);
void SetCursorShape(InstallRun& run, dos::CursorShape shape);

// The start and end scan lines of a cursor shape on the display found at
// start-up (the terminal renderer shows the shape itself; this is the BIOS
// figure, start line 20h meaning switched off).
struct CursorScanLines {
  uint8_t start;
  uint8_t end;
  bool operator==(const CursorScanLines&) const = default;
};
CursorScanLines CursorLinesFor(const InstallRun& run, dos::CursorShape shape);
void ClearScreen(InstallRun& run);
uint8_t ReadKeyCode(InstallRun& run);

}  // namespace installer
