// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the terminal shows, cell by cell, as the renderer last sent it, and
// where the grid differs from that: the difference is all a flush sends, so
// that a key typed in a field costs a few bytes, not a redrawn screen. A
// cell may also be not shown at all (off a smaller terminal, after a clear),
// so that it is drawn whatever it holds once it can be seen.

#include <cstddef>
#include <vector>

#include "platform/screen/text_screen.h"

namespace dos {

class ShownCells {
 public:
  // The terminal is taken to show screen as it is now.
  explicit ShownCells(const TextScreen& screen);

  // Calls draw(row, column, cell) (0-based) for each cell of the grid's
  // first rows x columns that the terminal does not show as the grid holds
  // it, and notes the cell as shown.
  template <class Draw>
  void ForEachChange(int rows, int columns, Draw&& draw) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const Cell cell = screen_.At(r + 1, c + 1);
        Shown& s = At(r, c);
        if (s.known && s.ch == cell.ch && s.attr == cell.attr) continue;
        s = Shown{cell.ch, cell.attr, true};
        draw(r, c, cell);
      }
    }
  }
  // The terminal was cleared in its own colours: every cell of the grid is
  // blank there, those outside its rows x columns not shown.
  void Cleared(int rows, int columns);
  // The terminal scrolled up one line with the grid: a blank line below.
  void ScrolledUp();

 private:
  struct Shown {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool known = true;
  };
  Shown& At(int row, int column) { return shown_[static_cast<size_t>(row) * screen_.Columns() + column]; }

  const TextScreen& screen_;
  std::vector<Shown> shown_;
};

}  // namespace dos
