// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/shown_cells.h"

#include <algorithm>

namespace dos {

ShownCells::ShownCells(const TextScreen& screen) : screen_(screen) {
  shown_.resize(static_cast<size_t>(screen_.Rows()) * screen_.Columns());
  for (int r = 0; r < screen_.Rows(); ++r) {
    for (int c = 0; c < screen_.Columns(); ++c) {
      const Cell cell = screen_.At(r + 1, c + 1);
      At(r, c) = Shown{cell.ch, cell.attr, true};
    }
  }
}

void ShownCells::Cleared(int rows, int columns) {
  for (int r = 0; r < screen_.Rows(); ++r) {
    for (int c = 0; c < screen_.Columns(); ++c) {
      const bool on_terminal = r < rows && c < columns;
      At(r, c) = Shown{' ', 0x07, on_terminal};
    }
  }
}

void ShownCells::ScrolledUp() {
  const size_t width = static_cast<size_t>(screen_.Columns());
  std::move(shown_.begin() + static_cast<std::ptrdiff_t>(width), shown_.end(), shown_.begin());
  std::fill(shown_.end() - static_cast<std::ptrdiff_t>(width), shown_.end(), Shown{' ', 0x07, true});
}

}  // namespace dos
