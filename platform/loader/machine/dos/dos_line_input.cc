// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h 0Ah, the line a DOS program asks for: typed into DS:DX (max,
// count, text, CR) and edited with DOS's keys. Control characters show as
// ^X (two columns), Tab as blanks up to the next multiple of 8 columns;
// Backspace (and Left arrow) erase the last character, as many columns as
// it took. The line the buffer already held (its count below max, a CR
// after it) is the template: F1 or Right arrow copies its next character,
// F2 x copies up to the character x, F3 copies the rest, F4 x skips up to
// x, Del skips one, Ins toggles insertion (typed characters leave the
// template where it is); F5 makes the line typed so far the template ("@"
// and a new line), Esc gives it up ("\" and a new line); the new line
// starts under the first one.

#include "platform/loader/machine/dos/dos_line_input.h"

#include "platform/console/console.h"
#include "platform/keys/key_source.h"
#include "platform/loader/machine/dos/dos_kernel.h"

namespace dos {
namespace {

bool IsKey(uint16_t key, uint8_t scan) {
  return key == static_cast<uint16_t>(scan << 8) || key == static_cast<uint16_t>((scan << 8) | 0xE0);
}

// Screen columns character ch takes at column (from 0).
int Width(uint8_t ch, int column) {
  if (ch == 0x09) return 8 - column % 8;
  return ch < 0x20 ? 2 : 1;
}

}  // namespace

void LineInput::BufferedInput() {
  uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
  uint8_t max = mem_.Byte(ds, dx);
  if (max == 0) return;
  DosKernelState::TypedLine& line = dos_.typed_line;
  if (!line.active) {
    line = DosKernelState::TypedLine{};
    line.active = true;
    const uint8_t held = mem_.Byte(ds, static_cast<uint16_t>(dx + 1));
    if (held < max && mem_.Byte(ds, static_cast<uint16_t>(dx + 2 + held)) == 0x0D) {
      for (uint8_t i = 0; i < held; ++i) line.model.push_back(static_cast<char>(mem_.Byte(ds, static_cast<uint16_t>(dx + 2 + i))));
    }
    bios_.Video().SyncIn();
    line.start = console_.Screen().CursorColumn() - 1;
  }
  for (;;) {
    uint16_t key = 0;
    if (!bios_.Keyboard().WaitForKey(&key)) return;  // the wait is made again
    if (static_cast<uint8_t>(key) == 0x03) {
      line.active = false;
      bios_.Keyboard().RecordBreak();
      ConsoleIo().CheckBreak();
      return;
    }
    if (!LineKey(key, max)) break;
  }
  for (size_t i = 0; i < line.text.size(); ++i) {
    mem_.SetByte(ds, static_cast<uint16_t>(dx + 2 + i), static_cast<uint8_t>(line.text[i]));
  }
  mem_.SetByte(ds, static_cast<uint16_t>(dx + 2 + line.text.size()), 0x0D);
  mem_.SetByte(ds, static_cast<uint16_t>(dx + 1), static_cast<uint8_t>(line.text.size()));
  line.active = false;
  bios_.Video().Teletype('\r');
}

// One key of the line; false when it is Enter.
bool LineInput::LineKey(uint16_t key, uint8_t max) {
  DosKernelState::TypedLine& line = dos_.typed_line;
  const uint8_t ch = static_cast<uint8_t>(key);
  if (line.search != 0) {  // the character F2 or F4 looks for in the template
    const bool copy = line.search == scan::kF2;
    line.search = 0;
    if (ch == 0 || ch == 0xE0 || line.at >= line.model.size()) return true;
    const size_t found = line.model.find(static_cast<char>(ch), line.at + 1);
    if (found == std::string::npos) return true;
    if (!copy) {
      line.at = found;
      return true;
    }
    while (line.at < found && line.text.size() + 1 < max) LineAdd(static_cast<uint8_t>(line.model[line.at]), max, true);
    return true;
  }
  if (ch == 0x0D) return false;
  if (ch == 0x1B) {
    LineRestart('\\', false);
  } else if (ch == 0x08 || IsKey(key, scan::kLeft)) {
    LineBackspace();
  } else if (IsKey(key, scan::kF1) || IsKey(key, scan::kRight)) {
    if (line.at < line.model.size()) LineAdd(static_cast<uint8_t>(line.model[line.at]), max, true);
  } else if (IsKey(key, scan::kF2) || IsKey(key, scan::kF4)) {
    line.search = static_cast<uint8_t>(key >> 8);
  } else if (IsKey(key, scan::kF3)) {
    while (line.at < line.model.size() && line.text.size() + 1 < max) {
      LineAdd(static_cast<uint8_t>(line.model[line.at]), max, true);
    }
  } else if (IsKey(key, scan::kF5)) {
    LineRestart('@', true);
  } else if (IsKey(key, scan::kDel)) {
    if (line.at < line.model.size()) ++line.at;
  } else if (IsKey(key, scan::kIns)) {
    line.insert = !line.insert;
  } else if (ch != 0 && ch != 0xE0 && ch != 0x0A) {
    LineAdd(ch, max, false);
  }
  return true;
}

// Adds a character to the line and shows it; a full line (max - 1
// characters, the CR being the last byte) takes no more and beeps.
void LineInput::LineAdd(uint8_t ch, uint8_t max, bool from_template) {
  DosKernelState::TypedLine& line = dos_.typed_line;
  if (line.text.size() + 1 >= max) {
    bios_.Video().Teletype(0x07);
    return;
  }
  const int column = LineColumn(line.text.size());
  line.text.push_back(static_cast<char>(ch));
  if ((from_template || !line.insert) && line.at < line.model.size()) ++line.at;
  if (ch == 0x09) {
    for (int i = Width(ch, column); i > 0; --i) bios_.Video().Teletype(' ');
  } else if (ch < 0x20) {
    bios_.Video().Teletype('^');
    bios_.Video().Teletype(static_cast<uint8_t>(ch + 0x40));
  } else {
    bios_.Video().Teletype(ch);
  }
}

// Erases the last character from the line and the screen, and steps the
// template back with it.
void LineInput::LineBackspace() {
  DosKernelState::TypedLine& line = dos_.typed_line;
  if (line.text.empty()) return;
  const size_t last = line.text.size() - 1;
  const int width = Width(static_cast<uint8_t>(line.text[last]), LineColumn(last));
  line.text.pop_back();
  if (line.at > 0) --line.at;
  for (int i = 0; i < width; ++i) {
    bios_.Video().Teletype(0x08);
    bios_.Video().Teletype(' ');
    bios_.Video().Teletype(0x08);
  }
}

// Esc and F5: the mark, a new line, blanks up to the column the line started
// at; F5 keeps what was typed as the template.
void LineInput::LineRestart(uint8_t mark, bool as_template) {
  DosKernelState::TypedLine& line = dos_.typed_line;
  if (as_template) line.model = line.text;
  line.text.clear();
  line.at = 0;
  line.insert = false;
  bios_.Video().Teletype(mark);
  bios_.Video().Teletype('\r');
  bios_.Video().Teletype('\n');
  for (int column = 0; column < line.start; ++column) bios_.Video().Teletype(' ');
}

// The screen column (from 0) after the first length characters of the line.
int LineInput::LineColumn(size_t length) const {
  int column = dos_.typed_line.start;
  for (size_t i = 0; i < length; ++i) column += Width(static_cast<uint8_t>(dos_.typed_line.text[i]), column);
  return column;
}

}  // namespace dos
