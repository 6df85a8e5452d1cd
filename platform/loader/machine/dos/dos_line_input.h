// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h 0Ah, the line a DOS program asks for, typed into the program's
// buffer and edited with DOS's keys (the template, F1-F5, Ins, Del, Esc),
// kept across the key waits that are made again.

#include <cstddef>
#include <cstdint>

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

class LineInput : public DosGroup {
 public:
  explicit LineInput(DosKernel& kernel) : DosGroup(kernel) {}

  void BufferedInput();

 private:
  bool LineKey(uint16_t key, uint8_t max);
  void LineAdd(uint8_t ch, uint8_t max, bool from_template);
  void LineBackspace();
  void LineRestart(uint8_t mark, bool as_template);
  int LineColumn(size_t length) const;
};

}  // namespace dos
