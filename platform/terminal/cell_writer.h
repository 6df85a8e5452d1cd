// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Sends a cell's attribute and glyph where the terminal's cursor stands.
// Attributes become terminal colours in the PC palette order (PC 1 blue is
// ANSI 4), the bright colours as 8-15 (bold on an 8-colour terminal), the
// blink bit as a bright background (or nothing); light grey on black is the
// terminal's own colours. In monochrome (mode 7) attributes become normal,
// bold, underline, reverse and invisible as on a monochrome display. The
// attribute in force is kept, and only what changes is sent. Glyphs are code
// page 437 as UTF-8, or ASCII look-alikes when the locale cannot show UTF-8.

#include <cstdint>
#include <string>

#include "platform/screen/text_screen.h"
#include "platform/terminal/terminal_profile.h"

namespace dos {

class CellWriter {
 public:
  // profile is kept by reference and outlives the writer.
  explicit CellWriter(const TerminalProfile& profile) : profile_(profile) {}

  // Appends to *out the attribute of cell, where it differs from the one in
  // force, and its glyph.
  void Write(const Cell& cell, std::string* out);
  // Appends what puts the terminal's own colours in force (before a clear
  // or a scroll, which fill in the colours in force).
  void UseDefault(std::string* out);
  // The terminal's attributes are unknown (a child program ran, the
  // terminal was given back): the next ones are sent from a reset.
  void Forget() { pen_known_ = false; }

 private:
  struct Pen {
    int fg = -1;  // terminal colour index, -1 the terminal's own
    int bg = -1;
    bool bold = false, reverse = false, underline = false;
    bool operator==(const Pen&) const = default;
  };

  Pen PenFor(uint8_t attr) const;
  bool Invisible(uint8_t attr) const;
  void SetPen(const Pen& pen, std::string* out);

  const TerminalProfile& profile_;
  bool pen_known_ = false;
  Pen pen_;
};

}  // namespace dos
