// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/bios/bios_video_services.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/screen/text_screen.h"

namespace dos {

// Function 05h: the page shown. The screen takes the new page's cells and
// cursor from video memory.
void VideoServices::SelectPage(uint8_t page) {
  if (page >= pages_.PageCount()) return;
  video_.SyncIn();
  mem_.SetByte(0x40, 0x62, page);
  mem_.SetWord(0x40, 0x4E, static_cast<uint16_t>(page * pages_.PageBytes()));
  video_.SyncIn();
}

// The teletype on a page not shown: in video memory, with its own cursor,
// scrolling the page at its foot.
void VideoServices::PageTeletype(uint8_t page, uint8_t ch) {
  TextScreen& screen = console_.Screen();
  int rows = screen.Rows(), columns = screen.Columns();
  uint16_t cursor = pages_.PageCursor(page);
  // A cursor a program put off the page in the BIOS data area stays on it.
  int row = std::min(cursor >> 8, rows - 1), column = std::min(cursor & 0xFF, columns - 1);
  uint32_t base = pages_.PageBase(page);
  switch (ch) {
    case 0x07:
      video_.Teletype(ch);  // the bell rings whatever page is written
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      break;
    default:
      mem_.SetByte(base + static_cast<uint32_t>((row * columns + column) * 2), ch);
      if (++column >= columns) {
        column = 0;
        ++row;
      }
  }
  if (row >= rows) {
    row = rows - 1;
    uint8_t attr = mem_.Byte(base + static_cast<uint32_t>((row * columns + column) * 2 + 1));
    ScrollPage(page, true, 1, attr, 0, 0, rows - 1, columns - 1);
  }
  pages_.SetPageCursor(page, static_cast<uint16_t>(row << 8 | column));
}

// Scrolls the window (rows top..bottom, columns left..right, from 0) of a
// page up or down by lines (0: blank it) in video memory.
void VideoServices::ScrollPage(uint8_t page, bool up, int lines, uint8_t attr, int top, int left, int bottom,
                               int right) {
  TextScreen& screen = console_.Screen();
  int rows = screen.Rows(), columns = screen.Columns();
  bottom = std::min(bottom, rows - 1);
  right = std::min(right, columns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  uint32_t base = pages_.PageBase(page);
  auto cell = [&](int r, int c) { return base + static_cast<uint32_t>((r * columns + c) * 2); };
  for (int i = 0; i < height; ++i) {
    int r = up ? top + i : bottom - i;
    int from = up ? r + lines : r - lines;
    for (int c = left; c <= right; ++c) {
      bool inside = up ? from <= bottom : from >= top;
      uint16_t value = inside ? mem_.Word(cell(from, c)) : static_cast<uint16_t>(attr << 8 | ' ');
      mem_.SetWord(cell(r, c), value);
    }
  }
  video_.SyncIn();
}

// Function 13h: a string written at DH, DL of page BH (AL bit 0: the
// cursor moves on; bit 1: the string holds attributes too).
void VideoServices::WriteString() {
  uint8_t page = pages_.PageOf(regs_.Bh());
  uint16_t es = regs_.R(CpuReg::kEs), bp = regs_.R(CpuReg::kBp), saved = pages_.PageCursor(page);
  bool shown = page == pages_.ActivePage();
  pages_.SetPageCursor(page, regs_.R(CpuReg::kDx));
  if (shown) video_.SyncIn();
  for (uint16_t i = 0; i < regs_.R(CpuReg::kCx); ++i) {
    uint8_t c = mem_.Byte(es, static_cast<uint16_t>(bp + ((regs_.Al() & 2) ? i * 2 : i)));
    if (shown) {
      video_.Teletype(c);
    } else {
      PageTeletype(page, c);
    }
  }
  if ((regs_.Al() & 1) == 0) {
    pages_.SetPageCursor(page, saved);
    if (shown) video_.SyncIn();
  }
}

void VideoServices::Int10() {
  TextScreen& screen = console_.Screen();
  video_.SyncIn();
  int columns = screen.Columns();
  uint8_t page = pages_.PageOf(regs_.Bh());
  uint16_t cursor = pages_.PageCursor(page);
  int row = cursor >> 8, column = cursor & 0xFF;
  uint32_t at = pages_.PageBase(page) + static_cast<uint32_t>((row * columns + column) * 2);
  switch (regs_.Ah()) {
    case 0x00: video_.SetMode(regs_.Al()); break;
    case 0x01: video_.SetCursorShape(regs_.Ch(), regs_.Cl()); break;
    case 0x02:
      if (regs_.Dh() < screen.Rows() && regs_.Dl() < columns) {
        pages_.SetPageCursor(page, regs_.R(CpuReg::kDx));
        if (page == pages_.ActivePage()) video_.SyncIn();
      }
      break;
    case 0x03:
      regs_.SetR(CpuReg::kDx, cursor);
      regs_.SetR(CpuReg::kCx, mem_.Word(0x40, 0x60));
      break;
    case 0x04: regs_.SetAh(0); break;  // no light pen
    case 0x05: SelectPage(regs_.Al()); break;
    case 0x06:
    case 0x07:
      ScrollPage(pages_.ActivePage(), regs_.Ah() == 0x06, regs_.Al(), regs_.Bh(), regs_.Ch(), regs_.Cl(), regs_.Dh(),
                 regs_.Dl());
      break;
    case 0x08: regs_.SetR(CpuReg::kAx, mem_.Word(at)); break;
    case 0x09:
    case 0x0A: {
      uint32_t start = static_cast<uint32_t>(row * columns + column);
      uint32_t cells = static_cast<uint32_t>(screen.Rows() * columns);
      uint32_t end = start >= cells ? 0 : std::min<uint32_t>(regs_.R(CpuReg::kCx), cells - start);
      for (uint32_t i = 0; i < end; ++i) {
        mem_.SetByte(at + i * 2, regs_.Al());
        if (regs_.Ah() == 0x09) mem_.SetByte(at + i * 2 + 1, regs_.Bl());
      }
      video_.SyncIn();
      break;
    }
    case 0x0B: break;  // the palette of graphics modes
    case 0x0E:
      if (page == pages_.ActivePage()) {
        video_.Teletype(regs_.Al());
        return;
      }
      PageTeletype(page, regs_.Al());
      break;
    case 0x0F:
      regs_.SetAl(mem_.Byte(0x40, 0x49));
      regs_.SetAh(static_cast<uint8_t>(columns));
      regs_.SetR(CpuReg::kBx, static_cast<uint16_t>((regs_.R(CpuReg::kBx) & 0x00FF) | pages_.ActivePage() << 8));
      break;
    case 0x10: break;  // palette registers: nothing to show on a terminal
    case 0x11:
      if (regs_.Al() == 0x30) {  // font information: the rows and the character height
        regs_.SetR(CpuReg::kCx, 16);
        regs_.SetR(CpuReg::kDx, static_cast<uint16_t>((regs_.R(CpuReg::kDx) & 0xFF00) | (screen.Rows() - 1)));
      }
      break;
    case 0x12:
      if (regs_.Bl() == 0x10) regs_.SetR(CpuReg::kBx, 0x0003);  // a colour display, 256 KiB
      break;
    case 0x1A:
      if (regs_.Al() == 0x00) {
        regs_.SetAl(0x1A);
        regs_.SetR(CpuReg::kBx, video_mode_ == 7 ? 0x0007 : 0x0008);
      }
      break;
    case 0x13: WriteString(); break;
    default:
      host_.Unsupported(0x10, regs_.Ah(), -1);
      return;
  }
  video_.Show(false);
}

}  // namespace dos
