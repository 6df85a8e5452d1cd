// The BIOS video services (INT 10h) of text modes 2, 3 and 7, and video
// memory (B800h colour, B000h monochrome) kept in step with the text
// screen: what a program writes into video memory reaches the screen at
// every key wait, console output and timer tick, and console output that
// went to the screen is put into video memory. The terminal gets the
// screen at most about 30 times a second while the program runs.

#include <algorithm>

#include "platform/console/console.h"
#include "platform/machine/machine.h"
#include "platform/screen/text_screen.h"

namespace dos {
namespace {

constexpr auto kShowInterval = std::chrono::milliseconds(33);

}  // namespace

void Machine::SyncIn() {
  TextScreen& screen = console_.Screen();
  int columns = screen.Columns();
  size_t cells = static_cast<size_t>(screen.Rows()) * static_cast<size_t>(columns);
  const uint8_t* vram = mem_.Data() + Linear(video_segment_, 0);
  if (shadow_.size() != cells * 2) return;
  if (std::equal(shadow_.begin(), shadow_.end(), vram)) {
    // Nothing in the cells; the cursor may still have moved.
  } else {
    for (size_t i = 0; i < cells; ++i) {
      if (vram[2 * i] != shadow_[2 * i] || vram[2 * i + 1] != shadow_[2 * i + 1]) {
        screen.Put(static_cast<int>(i / columns) + 1, static_cast<int>(i % columns) + 1, vram[2 * i],
                   vram[2 * i + 1]);
        shadow_[2 * i] = vram[2 * i];
        shadow_[2 * i + 1] = vram[2 * i + 1];
      }
    }
  }
  uint16_t cursor = mem_.Word(0x40, 0x50);
  int row = (cursor >> 8) + 1, column = (cursor & 0xFF) + 1;
  if (row != screen.CursorRow() || column != screen.CursorColumn()) screen.MoveCursor(row, column);
}

void Machine::SyncOut() {
  TextScreen& screen = console_.Screen();
  int rows = screen.Rows(), columns = screen.Columns();
  shadow_.resize(static_cast<size_t>(rows) * columns * 2);
  uint8_t* vram = mem_.Data() + Linear(video_segment_, 0);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      Cell cell = screen.At(r + 1, c + 1);
      size_t i = (static_cast<size_t>(r) * columns + c) * 2;
      vram[i] = shadow_[i] = cell.ch;
      vram[i + 1] = shadow_[i + 1] = cell.attr;
    }
  }
  mem_.SetWord(0x40, 0x50, static_cast<uint16_t>(((screen.CursorRow() - 1) << 8) | (screen.CursorColumn() - 1)));
}

void Machine::Show(bool now, bool waiting) {
  TextScreen& screen = console_.Screen();
  if (screen.Generation() == shown_generation_) return;
  auto time = std::chrono::steady_clock::now();
  if (!now && time - last_show_ < kShowInterval) return;
  waiting ? console_.Flush() : console_.Refresh();
  last_show_ = time;
  shown_generation_ = screen.Generation();
}

void Machine::Teletype(uint8_t ch) {
  SyncIn();
  TextScreen& screen = console_.Screen();
  int row = screen.CursorRow(), column = screen.CursorColumn();
  uint8_t attr = screen.At(row, column).attr;
  if (attr == 0) attr = 0x07;
  bool last_row = row == screen.Rows();
  screen.WriteChar(ch, attr);
  bool scrolled = last_row && (ch == '\n' || (ch >= 0x20 && column == screen.Columns()) ||
                               (ch < 0x20 && ch != '\n' && ch != '\r' && ch != 0x07 && ch != 0x08 &&
                                column == screen.Columns()));
  if (scrolled) {
    SyncOut();
  } else {
    if (ch != '\n' && ch != '\r' && ch != 0x07 && ch != 0x08) {
      Cell cell = screen.At(row, column);
      size_t i = (static_cast<size_t>(row - 1) * screen.Columns() + (column - 1)) * 2;
      if (i + 1 < shadow_.size()) {
        mem_.SetByte(video_segment_, static_cast<uint16_t>(i), cell.ch);
        mem_.SetByte(video_segment_, static_cast<uint16_t>(i + 1), cell.attr);
        shadow_[i] = cell.ch;
        shadow_[i + 1] = cell.attr;
      }
    }
    mem_.SetWord(0x40, 0x50,
                 static_cast<uint16_t>(((screen.CursorRow() - 1) << 8) | (screen.CursorColumn() - 1)));
  }
  Show(false);
}

void Machine::InitVideo() {
  TextScreen& screen = console_.Screen();
  video_segment_ = options_.video_mode == 7 ? 0xB000 : 0xB800;
  mem_.SetByte(0x40, 0x49, static_cast<uint8_t>(options_.video_mode));
  mem_.SetWord(0x40, 0x4A, static_cast<uint16_t>(screen.Columns()));
  mem_.SetWord(0x40, 0x4C, static_cast<uint16_t>(screen.Rows() * screen.Columns() * 2));
  mem_.SetWord(0x40, 0x4E, 0);
  mem_.SetWord(0x40, 0x60, options_.video_mode == 7 ? 0x0B0C : 0x0607);
  mem_.SetByte(0x40, 0x62, 0);
  mem_.SetWord(0x40, 0x63, options_.video_mode == 7 ? 0x3B4 : 0x3D4);
  mem_.SetByte(0x40, 0x84, static_cast<uint8_t>(screen.Rows() - 1));
  mem_.SetWord(0x40, 0x85, 16);
  SyncOut();
}

// Scrolls the window (rows top..bottom, columns left..right, from 0) up or
// down by lines (0: blank it) in video memory.
void Machine::ScrollWindow(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right) {
  TextScreen& screen = console_.Screen();
  int rows = screen.Rows(), columns = screen.Columns();
  bottom = std::min(bottom, rows - 1);
  right = std::min(right, columns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  auto cell = [&](int r, int c) { return static_cast<uint16_t>((r * columns + c) * 2); };
  for (int i = 0; i < height; ++i) {
    int r = up ? top + i : bottom - i;
    int from = up ? r + lines : r - lines;
    for (int c = left; c <= right; ++c) {
      bool inside = up ? from <= bottom : from >= top;
      uint16_t value = inside ? mem_.Word(video_segment_, cell(from, c)) : static_cast<uint16_t>(attr << 8 | ' ');
      mem_.SetWord(video_segment_, cell(r, c), value);
    }
  }
  SyncIn();
}

void Machine::SetMode(uint8_t mode) {
  uint8_t m = mode & 0x7F;
  if (m != 2 && m != 3 && m != 7 && m != 0 && m != 1) {
    Unsupported(0x10, 0x00, m);
    return;
  }
  TextScreen& screen = console_.Screen();
  if (m == 2 || m == 3 || m == 7) {
    // The adapter switches between its colour and monochrome text modes,
    // and with them where video memory lies.
    video_segment_ = m == 7 ? 0xB000 : 0xB800;
    mem_.SetByte(0x40, 0x49, m);
    mem_.SetWord(0x40, 0x63, m == 7 ? 0x3B4 : 0x3D4);
  }
  if ((mode & 0x80) == 0) {
    for (int i = 0; i < screen.Rows() * screen.Columns(); ++i) {
      mem_.SetWord(video_segment_, static_cast<uint16_t>(i * 2), 0x0720);
    }
  }
  mem_.SetWord(0x40, 0x50, 0);
  SyncIn();
  screen.SetShape(CursorShape::Underline);
}

void Machine::SetCursorShape(uint8_t start, uint8_t end) {
  mem_.SetWord(0x40, 0x60, static_cast<uint16_t>(start << 8 | end));
  CursorShape shape = CursorShape::Underline;
  if ((start & 0x20) != 0 || (start & 0x1F) > (end & 0x1F)) {
    shape = CursorShape::Hidden;
  } else if ((start & 0x1F) == 0 || (end - start) >= 5) {
    shape = CursorShape::Block;
  } else if (end - start >= 2) {
    shape = CursorShape::Thick;
  }
  console_.Screen().SetShape(shape);
}

void Machine::Int10() {
  TextScreen& screen = console_.Screen();
  SyncIn();
  int columns = screen.Columns();
  uint16_t cursor = mem_.Word(0x40, 0x50);
  int row = cursor >> 8, column = cursor & 0xFF;
  switch (Ah()) {
    case 0x00: SetMode(Al()); break;
    case 0x01: SetCursorShape(Ch(), Cl()); break;
    case 0x02:
      if (Dh() < screen.Rows() && Dl() < columns) {
        mem_.SetWord(0x40, 0x50, R(CpuReg::kDx));
        screen.MoveCursor(Dh() + 1, Dl() + 1);
      }
      break;
    case 0x03:
      SetR(CpuReg::kDx, cursor);
      SetR(CpuReg::kCx, mem_.Word(0x40, 0x60));
      break;
    case 0x04: SetAh(0); break;  // no light pen
    case 0x05:
      if (Al() != 0) Unsupported(0x10, 0x05, Al());
      break;
    case 0x06:
    case 0x07:
      ScrollWindow(Ah() == 0x06, Al(), Bh(), Ch(), Cl(), Dh(), Dl());
      break;
    case 0x08: {
      uint16_t word = mem_.Word(video_segment_, static_cast<uint16_t>((row * columns + column) * 2));
      SetR(CpuReg::kAx, word);
      break;
    }
    case 0x09:
    case 0x0A: {
      int at = row * columns + column, end = std::min(at + R(CpuReg::kCx), screen.Rows() * columns);
      for (int i = at; i < end; ++i) {
        mem_.SetByte(video_segment_, static_cast<uint16_t>(i * 2), Al());
        if (Ah() == 0x09) mem_.SetByte(video_segment_, static_cast<uint16_t>(i * 2 + 1), Bl());
      }
      SyncIn();
      break;
    }
    case 0x0B: break;  // the palette of graphics modes
    case 0x0E: Teletype(Al()); return;
    case 0x0F:
      SetAl(mem_.Byte(0x40, 0x49));
      SetAh(static_cast<uint8_t>(columns));
      SetR(CpuReg::kBx, static_cast<uint16_t>(R(CpuReg::kBx) & 0x00FF));
      break;
    case 0x10: break;  // palette registers: nothing to show on a terminal
    case 0x11:
      if (Al() == 0x30) {  // font information: the rows and the character height
        SetR(CpuReg::kCx, 16);
        SetR(CpuReg::kDx, static_cast<uint16_t>((R(CpuReg::kDx) & 0xFF00) | (screen.Rows() - 1)));
      }
      break;
    case 0x12:
      if (Bl() == 0x10) SetR(CpuReg::kBx, 0x0003);  // a colour display, 256 KiB
      break;
    case 0x1A:
      if (Al() == 0x00) {
        SetAl(0x1A);
        SetR(CpuReg::kBx, options_.video_mode == 7 ? 0x0007 : 0x0008);
      }
      break;
    case 0x13: {
      uint16_t es = R(CpuReg::kEs), bp = R(CpuReg::kBp);
      mem_.SetWord(0x40, 0x50, R(CpuReg::kDx));
      screen.MoveCursor(Dh() + 1, Dl() + 1);
      for (uint16_t i = 0; i < R(CpuReg::kCx); ++i) {
        uint8_t c = mem_.Byte(es, static_cast<uint16_t>(bp + ((Al() & 2) ? i * 2 : i)));
        Teletype(c);
      }
      if ((Al() & 1) == 0) {
        mem_.SetWord(0x40, 0x50, cursor);
        screen.MoveCursor(row + 1, column + 1);
      }
      break;
    }
    default:
      Unsupported(0x10, Ah());
      return;
  }
  Show(false);
}

}  // namespace dos
