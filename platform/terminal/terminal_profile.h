// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the terminal can do: decided once (from terminfo, the locale and
// NO_COLOR) and handed to the renderer, so that nothing after it asks
// terminfo or the environment and a test can hand over a terminal of its
// own. An empty string is a capability the terminal lacks; parameterised
// strings are in terminfo's tparm form (Tparm fills them in).

#include <string>

namespace dos {

struct TerminalProfile {
  bool addressable = true;  // false: plain text lines
  bool utf8 = true;         // glyphs as UTF-8, else ASCII look-alikes
  bool colour = true;       // PC colours; false: monochrome attributes
  int colours = 16;         // below 16: bright foreground by bold, blink ignored
  bool auto_margin_scrolls = false;  // writing the bottom right cell scrolls (am without xenl)
  int rows = 25;            // the terminal's size now
  int columns = 80;
  std::string cup, sgr0, setaf, setab, bold, rev, smul, civis, cnorm, clear;
  std::string cursor_style;        // DECSCUSR with one parameter (Ss)
  std::string cursor_style_reset;  // the terminal's own cursor style (Se)
  std::string bel;                 // rings the bell; empty: no bell (not a terminal)

  // The terminal that setupterm loaded. utf8: the locale's character set.
  static TerminalProfile FromTerminfo(bool utf8, bool colour, int rows, int columns);
  // A built-in xterm-like terminal with 16 colours and cursor styles, for
  // tests and benchmarks.
  static TerminalProfile Xterm(int rows = 25, int columns = 80);
  static TerminalProfile PlainLines();
};

// A parameterised capability with its parameters filled in; empty for a
// capability the terminal lacks.
std::string Tparm(const std::string& format, int a);
std::string Tparm(const std::string& format, int a, int b);

}  // namespace dos
