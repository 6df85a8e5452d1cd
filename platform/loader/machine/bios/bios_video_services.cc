// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS video services (INT 10h) of the text modes: cursor, scrolling,
// characters and the teletype, on any of the display pages. In 80x25
// colour text video memory holds 8 pages of 4096 bytes; the BIOS data area
// holds the shown page (0040:0062), where it starts (0040:004E), the page
// size (0040:004C) and each page's cursor (0040:0050, 8 words). The
// terminal shows the shown page; a page not shown is written in video
// memory only, as on a PC, and appears when it is shown.

#include <algorithm>

#include "platform/console/console.h"
#include "platform/loader/machine/machine.h"
#include "platform/screen/text_screen.h"

namespace dos {

uint16_t Machine::PageBytes() const {
  TextScreen& screen = console_.Screen();
  uint32_t bytes = static_cast<uint32_t>(screen.Rows() * screen.Columns() * 2);
  return static_cast<uint16_t>(std::min<uint32_t>((bytes + 0x7FF) & ~0x7FFu, 0x8000));
}

uint8_t Machine::PageCount() const {
  if (bios_.video_segment == 0xB000) return 1;
  return static_cast<uint8_t>(std::min(8, 0x8000 / PageBytes()));
}

uint8_t Machine::ActivePage() const {
  uint8_t page = mem_.Byte(0x40, 0x62);
  return page < PageCount() ? page : 0;
}

uint8_t Machine::PageOf(uint8_t asked) const { return asked < PageCount() ? asked : ActivePage(); }

uint32_t Machine::PageBase(uint8_t page) const {
  return Linear(bios_.video_segment, static_cast<uint16_t>(page * PageBytes()));
}

uint16_t Machine::PageCursor(uint8_t page) const { return mem_.Word(0x40, static_cast<uint16_t>(0x50 + 2 * page)); }

void Machine::SetPageCursor(uint8_t page, uint16_t cursor) {
  mem_.SetWord(0x40, static_cast<uint16_t>(0x50 + 2 * page), cursor);
}

// Function 05h: the page shown. The screen takes the new page's cells and
// cursor from video memory.
void Machine::SelectPage(uint8_t page) {
  if (page >= PageCount()) return;
  SyncIn();
  mem_.SetByte(0x40, 0x62, page);
  mem_.SetWord(0x40, 0x4E, static_cast<uint16_t>(page * PageBytes()));
  SyncIn();
}

// The teletype on a page not shown: in video memory, with its own cursor,
// scrolling the page at its foot.
void Machine::PageTeletype(uint8_t page, uint8_t ch) {
  TextScreen& screen = console_.Screen();
  int rows = screen.Rows(), columns = screen.Columns();
  uint16_t cursor = PageCursor(page);
  // A cursor a program put off the page in the BIOS data area stays on it.
  int row = std::min(cursor >> 8, rows - 1), column = std::min(cursor & 0xFF, columns - 1);
  uint32_t base = PageBase(page);
  switch (ch) {
    case 0x07:
      Teletype(ch);  // the bell rings whatever page is written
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
  SetPageCursor(page, static_cast<uint16_t>(row << 8 | column));
}

// Scrolls the window (rows top..bottom, columns left..right, from 0) of a
// page up or down by lines (0: blank it) in video memory.
void Machine::ScrollPage(uint8_t page, bool up, int lines, uint8_t attr, int top, int left, int bottom, int right) {
  TextScreen& screen = console_.Screen();
  int rows = screen.Rows(), columns = screen.Columns();
  bottom = std::min(bottom, rows - 1);
  right = std::min(right, columns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  uint32_t base = PageBase(page);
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
  SyncIn();
}

// Function 13h: a string written at DH, DL of page BH (AL bit 0: the
// cursor moves on; bit 1: the string holds attributes too).
void Machine::WriteString() {
  uint8_t page = PageOf(regs_.Bh());
  uint16_t es = regs_.R(CpuReg::kEs), bp = regs_.R(CpuReg::kBp), saved = PageCursor(page);
  bool shown = page == ActivePage();
  SetPageCursor(page, regs_.R(CpuReg::kDx));
  if (shown) SyncIn();
  for (uint16_t i = 0; i < regs_.R(CpuReg::kCx); ++i) {
    uint8_t c = mem_.Byte(es, static_cast<uint16_t>(bp + ((regs_.Al() & 2) ? i * 2 : i)));
    if (shown) {
      Teletype(c);
    } else {
      PageTeletype(page, c);
    }
  }
  if ((regs_.Al() & 1) == 0) {
    SetPageCursor(page, saved);
    if (shown) SyncIn();
  }
}

void Machine::Int10() {
  TextScreen& screen = console_.Screen();
  SyncIn();
  int columns = screen.Columns();
  uint8_t page = PageOf(regs_.Bh());
  uint16_t cursor = PageCursor(page);
  int row = cursor >> 8, column = cursor & 0xFF;
  uint32_t at = PageBase(page) + static_cast<uint32_t>((row * columns + column) * 2);
  switch (regs_.Ah()) {
    case 0x00: SetMode(regs_.Al()); break;
    case 0x01: SetCursorShape(regs_.Ch(), regs_.Cl()); break;
    case 0x02:
      if (regs_.Dh() < screen.Rows() && regs_.Dl() < columns) {
        SetPageCursor(page, regs_.R(CpuReg::kDx));
        if (page == ActivePage()) SyncIn();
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
      ScrollPage(ActivePage(), regs_.Ah() == 0x06, regs_.Al(), regs_.Bh(), regs_.Ch(), regs_.Cl(), regs_.Dh(),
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
      SyncIn();
      break;
    }
    case 0x0B: break;  // the palette of graphics modes
    case 0x0E:
      if (page == ActivePage()) {
        Teletype(regs_.Al());
        return;
      }
      PageTeletype(page, regs_.Al());
      break;
    case 0x0F:
      regs_.SetAl(mem_.Byte(0x40, 0x49));
      regs_.SetAh(static_cast<uint8_t>(columns));
      regs_.SetR(CpuReg::kBx, static_cast<uint16_t>((regs_.R(CpuReg::kBx) & 0x00FF) | ActivePage() << 8));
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
        regs_.SetR(CpuReg::kBx, options_.video_mode == 7 ? 0x0007 : 0x0008);
      }
      break;
    case 0x13: WriteString(); break;
    default:
      Unsupported(0x10, regs_.Ah());
      return;
  }
  Show(false);
}

}  // namespace dos
