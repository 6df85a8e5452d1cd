// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The display pages of the text modes. In 80x25 colour text video memory
// holds 8 pages of 4096 bytes (monochrome: one); the BIOS data area holds
// the shown page (0040:0062), where it starts (0040:004E), the page size
// (0040:004C) and each page's cursor (0040:0050, 8 words, row << 8 |
// column). The page size follows the screen's rows and columns.

#include <cstdint>

#include "platform/loader/machine/bios/bios_state.h"
#include "platform/loader/machine/cpu/guest_memory.h"

namespace dos {

class Console;

class VideoPages {
 public:
  VideoPages(GuestMemory& memory, Console& console, BiosState& state)
      : mem_(memory), console_(console), state_(state) {}

  // The size of one page, how many the mode has, the shown one, the page
  // asked for (the shown one when there is no such page), where one starts.
  uint16_t PageBytes() const;
  uint8_t PageCount() const;
  uint8_t ActivePage() const;
  uint8_t PageOf(uint8_t asked) const;
  uint32_t PageBase(uint8_t page) const;
  // A page's cursor (row << 8 | column).
  uint16_t PageCursor(uint8_t page) const;
  void SetPageCursor(uint8_t page, uint16_t cursor);

 private:
  GuestMemory& mem_;
  Console& console_;
  BiosState& state_;
};

}  // namespace dos
