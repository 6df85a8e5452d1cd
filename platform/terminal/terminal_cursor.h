// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The terminal's cursor as the renderer last left it: where it stands, and
// whether it is hidden and in which style (DECSCUSR), so that a move, the
// visibility or the style is sent only when it changes. The grid's cursor
// shapes become a blinking underline (underline) or a blinking block (thick
// and block); hidden, or a cursor off a smaller terminal, hides it.

#include <string>

#include "platform/screen/text_screen.h"
#include "platform/terminal/terminal_profile.h"

namespace dos {

class TerminalCursor {
 public:
  // profile is kept by reference and outlives the cursor.
  explicit TerminalCursor(const TerminalProfile& profile) : profile_(profile) {}

  // Appends to *out the move to row, column (0-based), unless it stands
  // there (as it mostly does: the next cell of a row is where the last one
  // left it).
  void MoveTo(int row, int column, std::string* out) {
    if (row != row_ || column != column_) Move(row, column, out);
  }
  // A glyph was written where it stood: it is one column on, or, past the
  // terminal's last column, where the terminal's own wrap state puts it.
  void Advanced() {
    if (++column_ >= profile_.columns) row_ = column_ = -1;
  }
  // The terminal put it at row, column itself (a clear, a line feed); -1 is
  // not known.
  void Placed(int row, int column) {
    row_ = row;
    column_ = column;
  }
  // Appends to *out what shows the grid's cursor at row, column (0-based)
  // in shape.
  void Show(int row, int column, CursorShape shape, std::string* out);
  // Appends to *out what makes it visible in the terminal's own style.
  void Restore(std::string* out);
  // Its place, visibility and style are unknown (a child program ran, the
  // terminal was given back): they are sent again before they are used.
  void Forget();

 private:
  void Move(int row, int column, std::string* out);

  const TerminalProfile& profile_;
  int row_ = -1, column_ = -1;  // -1: unknown
  bool shape_known_ = false;
  bool hidden_ = false;
  int style_sent_ = -1;  // the cursor style last sent, -1 unknown
  bool styled_ = false;  // a cursor style was sent and must be reset
};

}  // namespace dos
