// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_cursor.h"

namespace dos {

void TerminalCursor::Move(int row, int column, std::string* out) {
  out->append(Tparm(profile_.cup, row, column));
  row_ = row;
  column_ = column;
}

void TerminalCursor::Show(int row, int column, CursorShape shape, std::string* out) {
  const bool inside = row < profile_.rows && column < profile_.columns;
  const bool hide = shape == CursorShape::Hidden || !inside;
  if (!shape_known_ || hide != hidden_) {
    out->append(hide ? profile_.civis : profile_.cnorm);
    hidden_ = hide;
    if (!hide) style_sent_ = -1;  // cnorm may reset the style
  }
  shape_known_ = true;
  if (!hide && !profile_.cursor_style.empty()) {
    // Blinking underline, or a blinking block for the thick and block shapes.
    const int style = shape == CursorShape::Underline ? 3 : 1;
    if (style != style_sent_) {
      out->append(Tparm(profile_.cursor_style, style));
      style_sent_ = style;
      styled_ = true;
    }
  }
  if (inside) MoveTo(row, column, out);
}

void TerminalCursor::Restore(std::string* out) {
  out->append(profile_.cnorm);
  if (styled_) out->append(profile_.cursor_style_reset);
  styled_ = false;
}

void TerminalCursor::Forget() {
  row_ = column_ = -1;
  shape_known_ = false;
  style_sent_ = -1;
}

}  // namespace dos
