// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/bios/video_pages.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/screen/text_screen.h"

namespace dos {

uint16_t VideoPages::PageBytes() const {
  TextScreen& screen = console_.Screen();
  uint32_t bytes = static_cast<uint32_t>(screen.Rows() * screen.Columns() * 2);
  return static_cast<uint16_t>(std::min<uint32_t>((bytes + 0x7FF) & ~0x7FFu, 0x8000));
}

uint8_t VideoPages::PageCount() const {
  if (state_.video_segment == 0xB000) return 1;
  return static_cast<uint8_t>(std::min(8, 0x8000 / PageBytes()));
}

uint8_t VideoPages::ActivePage() const {
  uint8_t page = mem_.Byte(0x40, 0x62);
  return page < PageCount() ? page : 0;
}

uint8_t VideoPages::PageOf(uint8_t asked) const { return asked < PageCount() ? asked : ActivePage(); }

uint32_t VideoPages::PageBase(uint8_t page) const {
  return Linear(state_.video_segment, static_cast<uint16_t>(page * PageBytes()));
}

uint16_t VideoPages::PageCursor(uint8_t page) const { return mem_.Word(0x40, static_cast<uint16_t>(0x50 + 2 * page)); }

void VideoPages::SetPageCursor(uint8_t page, uint16_t cursor) {
  mem_.SetWord(0x40, static_cast<uint16_t>(0x50 + 2 * page), cursor);
}

}  // namespace dos
