// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/bios/bios_video.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/screen/text_screen.h"

namespace dos {
namespace {

// Spaces out the sends of Show(false) to about 30 a second, however often a program writes.
constexpr auto kShowInterval = std::chrono::milliseconds(33);

}  // namespace

// Takes what the program wrote straight into the active page over to the screen, by comparing the
// page with the shadow cell by cell. Until SyncOut has sized the shadow for the present rows and
// columns, it returns without touching cells or cursor; that check also bounds the comparison
// below.
void BiosVideo::SyncIn() {
  TextScreen& screen = console_.Screen();
  int columns = screen.Columns();
  size_t cells = static_cast<size_t>(screen.Rows()) * static_cast<size_t>(columns);
  const uint8_t* vram = mem_.Data() + pages_.PageBase(pages_.ActivePage());
  if (state_.shadow.size() != cells * 2) return;
  if (std::equal(state_.shadow.begin(), state_.shadow.end(), vram)) {
    // Nothing in the cells; the cursor may still have moved.
  } else {
    for (size_t i = 0; i < cells; ++i) {
      if (vram[2 * i] != state_.shadow[2 * i] || vram[2 * i + 1] != state_.shadow[2 * i + 1]) {
        // The screen counts rows and columns from 1: with 80 columns, cell 85 is row 2, column 6.
        screen.Put(static_cast<int>(i / columns) + 1, static_cast<int>(i % columns) + 1, vram[2 * i],
                   vram[2 * i + 1]);
        // A change of attribute alone, such as a highlight bar moving, reaches the screen but does
        // not mark the row as drawn.
        if (vram[2 * i] != state_.shadow[2 * i]) MarkDrawn(static_cast<int>(i / columns));
        state_.shadow[2 * i] = vram[2 * i];
        state_.shadow[2 * i + 1] = vram[2 * i + 1];
      }
    }
  }
  // The row is in the high byte and the column in the low byte, both from 0: 0A05h is row 11,
  // column 6 on the screen.
  uint16_t cursor = pages_.PageCursor(pages_.ActivePage());
  int row = (cursor >> 8) + 1, column = (cursor & 0xFF) + 1;
  if (row != screen.CursorRow() || column != screen.CursorColumn()) screen.MoveCursor(row, column);
}

// The reverse of SyncIn: the whole screen goes into the active page. The shadow gets the same
// bytes, or the next SyncIn would take the BIOS's own output for the program's drawing.
void BiosVideo::SyncOut() {
  TextScreen& screen = console_.Screen();
  int rows = screen.Rows(), columns = screen.Columns();
  state_.shadow.resize(static_cast<size_t>(rows) * columns * 2);
  uint8_t* vram = mem_.Data() + pages_.PageBase(pages_.ActivePage());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      Cell cell = screen.At(r + 1, c + 1);
      size_t i = (static_cast<size_t>(r) * columns + c) * 2;
      vram[i] = state_.shadow[i] = cell.ch;
      vram[i + 1] = state_.shadow[i + 1] = cell.attr;
    }
  }
  pages_.SetPageCursor(pages_.ActivePage(),
                       static_cast<uint16_t>(((screen.CursorRow() - 1) << 8) | (screen.CursorColumn() - 1)));
}

// The row counts from 0. Rows past 63 have no bit in drawn_rows, and a shift by 64 or more would
// be undefined.
void BiosVideo::MarkDrawn(int row) {
  if (row < 0 || row >= 64) return;
  state_.drawn_rows |= uint64_t{1} << row;
  if (row == state_.stream_row) state_.stream_row = -1;  // the program drew over the stream's line
}

// The row counts from 1 here. Trailing blanks and NULs go, so that rows compare by their visible
// text and a blank row gives an empty string.
std::string BiosVideo::TrimmedRow(int row) const {
  std::string text = console_.Screen().RowText(row);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

void BiosVideo::NoteDrawnRows() {
  if (state_.drawn_rows == 0 || !console_.TakesNotes()) return;
  TextScreen& screen = console_.Screen();
  state_.noted_rows.resize(static_cast<size_t>(screen.Rows()));
  for (int r = 0; r < screen.Rows() && r < 64; ++r) {
    if ((state_.drawn_rows & (uint64_t{1} << r)) == 0) continue;
    std::string text = TrimmedRow(r + 1);
    // A blank row leaves the last noted text in place, so text that is erased and drawn again
    // unchanged is not noted twice.
    if (text.empty() || text == state_.noted_rows[static_cast<size_t>(r)]) continue;
    // Text the stream itself showed (a line it ended, the line it is
    // writing) is the stream's, also where a scroll moved it.
    if (r == state_.stream_row ||
        std::find(state_.recent_stream.begin(), state_.recent_stream.end(), text) != state_.recent_stream.end()) {
      continue;
    }
    state_.noted_rows[static_cast<size_t>(r)] = text;
    console_.Note(text);
  }
  state_.drawn_rows = 0;
}

// Sends the screen if its generation has moved on. A call held back by the interval leaves
// shown_generation alone, so a later call still finds the change and sends it.
void BiosVideo::Show(bool now, bool waiting) {
  TextScreen& screen = console_.Screen();
  if (screen.Generation() == state_.shown_generation) return;
  auto time = std::chrono::steady_clock::now();
  if (!now && time - state_.last_show < kShowInterval) return;
  waiting ? console_.Flush() : console_.Refresh();
  state_.last_show = time;
  state_.shown_generation = screen.Generation();
}

void BiosVideo::EchoBreak() {
  Teletype('^');
  Teletype('C');
  Teletype('\r');
  Teletype('\n');
}

void BiosVideo::Teletype(uint8_t ch) {
  // The program's own drawing and cursor move come in first: the character belongs at that cursor,
  // and a SyncOut below would overwrite cells not yet taken in.
  SyncIn();
  TextScreen& screen = console_.Screen();
  int row = screen.CursorRow(), column = screen.CursorColumn();
  if (console_.TakesNotes()) {
    // The console stream carries its own lines: the row a line ends on is
    // kept, so that a drawn row showing the same text is not noted again.
    state_.stream_row = row - 1;
    if (ch == '\n') {
      // Read before WriteChar, which may scroll the row away. The list holds at most two screens
      // of lines, 50 for 25 rows.
      state_.recent_stream.push_back(TrimmedRow(row));
      if (state_.recent_stream.size() > 2 * static_cast<size_t>(screen.Rows())) state_.recent_stream.pop_front();
    }
  }
  uint8_t attr = screen.At(row, column).attr;
  // Attribute 0 is black on black, so the character would not be seen.
  if (attr == 0) attr = 0x07;
  bool last_row = row == screen.Rows();
  screen.WriteChar(ch, attr);
  // Worked out from the position before the write: on a 25 by 80 screen, a line feed in row 25 or
  // a letter at row 25, column 80 counts as a scroll. Every row may then have moved, so the whole
  // page is copied out instead of one cell.
  bool scrolled = last_row && (ch == '\n' || (ch >= 0x20 && column == screen.Columns()) ||
                               (ch < 0x20 && ch != '\n' && ch != '\r' && ch != 0x07 && ch != 0x08 &&
                                column == screen.Columns()));
  if (scrolled) {
    SyncOut();
  } else {
    if (ch != '\n' && ch != '\r' && ch != 0x07 && ch != 0x08) {
      Cell cell = screen.At(row, column);
      size_t i = (static_cast<size_t>(row - 1) * screen.Columns() + (column - 1)) * 2;
      if (i + 1 < state_.shadow.size()) {
        uint32_t base = pages_.PageBase(pages_.ActivePage());
        mem_.SetByte(static_cast<uint32_t>(base + i), cell.ch);
        mem_.SetByte(static_cast<uint32_t>(base + i + 1), cell.attr);
        state_.shadow[i] = cell.ch;
        state_.shadow[i + 1] = cell.attr;
      }
    }
    pages_.SetPageCursor(pages_.ActivePage(),
                  static_cast<uint16_t>(((screen.CursorRow() - 1) << 8) | (screen.CursorColumn() - 1)));
  }
  Show(false);
}

void BiosVideo::Init() {
  TextScreen& screen = console_.Screen();
  state_.video_segment = video_mode_ == 7 ? 0xB000 : 0xB800;
  mem_.SetByte(0x40, 0x49, static_cast<uint8_t>(video_mode_));
  mem_.SetWord(0x40, 0x4A, static_cast<uint16_t>(screen.Columns()));
  mem_.SetWord(0x40, 0x4C, pages_.PageBytes());
  mem_.SetWord(0x40, 0x4E, 0);
  mem_.SetWord(0x40, 0x60, video_mode_ == 7 ? 0x0B0C : 0x0607);
  mem_.SetByte(0x40, 0x62, 0);
  mem_.SetWord(0x40, 0x63, video_mode_ == 7 ? 0x3B4 : 0x3D4);
  mem_.SetByte(0x40, 0x84, static_cast<uint8_t>(screen.Rows() - 1));
  mem_.SetWord(0x40, 0x85, 16);
  // The pages not shown are blank, as a mode set leaves them.
  uint32_t words = (state_.video_segment == 0xB000 ? 0x1000u : 0x8000u) / 2;
  // Starts just past the first page: with pages of 4096 bytes, at word 2048. SyncOut then fills
  // the shown page and gives the shadow its size.
  for (uint32_t i = pages_.PageBytes() / 2u; i < words; ++i)
    mem_.SetWord(Linear(state_.video_segment, 0) + i * 2, 0x0720);
  SyncOut();
}

void BiosVideo::SetMode(uint8_t mode) {
  // Bit 7 is a flag, not part of the mode: 83h is mode 3 with video memory kept.
  uint8_t m = mode & 0x7F;
  if (m != 2 && m != 3 && m != 7 && m != 0 && m != 1) {
    host_.Unsupported(0x10, 0x00, m);
    return;
  }
  TextScreen& screen = console_.Screen();
  if (m == 2 || m == 3 || m == 7) {
    // The adapter switches between its colour and monochrome text modes,
    // and with them where video memory lies.
    state_.video_segment = m == 7 ? 0xB000 : 0xB800;
    mem_.SetByte(0x40, 0x49, m);
    mem_.SetWord(0x40, 0x63, m == 7 ? 0x3B4 : 0x3D4);
  }
  // Page 0 shown, every cursor at the top left; the pages blanked unless
  // bit 7 asks to keep them.
  if ((mode & 0x80) == 0) {
    // Counted in cells of two bytes: 2048 for the monochrome segment, 16384 for the colour one.
    uint32_t words = (state_.video_segment == 0xB000 ? 0x1000u : 0x8000u) / 2;
    for (uint32_t i = 0; i < words; ++i) mem_.SetWord(Linear(state_.video_segment, 0) + i * 2, 0x0720);
  }
  mem_.SetByte(0x40, 0x62, 0);
  mem_.SetWord(0x40, 0x4E, 0);
  mem_.SetWord(0x40, 0x4C, pages_.PageBytes());
  mem_.Fill(Linear(0x40, 0x50), 0, 16);
  // The shadow still holds the old cells, so this carries the blanked page and the cursor's move
  // home to the screen; it has to follow the writes above.
  SyncIn();
  screen.SetShape(CursorShape::Underline);
}

void BiosVideo::SetCursorShape(uint8_t start, uint8_t end) {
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

}  // namespace dos
