// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/cell_writer.h"

#include "platform/cp437.h"

namespace dos {
namespace {

// PC colour 0-7 to the terminal's palette index: black, blue, green, cyan,
// red, magenta, brown, light grey against ANSI black, red, green, yellow,
// blue, magenta, cyan, white.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int AnsiOf(int pc) { return kPcToAnsi[pc & 7] + (pc & 8); }

}  // namespace

bool CellWriter::Invisible(uint8_t attr) const {
  return !profile_.colour && (attr & 0x77) == 0;
}

CellWriter::Pen CellWriter::PenFor(uint8_t attr) const {
  Pen pen;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  if (!profile_.colour) {
    // As a monochrome display shows it.
    pen.reverse = bg == 7 || (bg != 0 && (fg & 7) == 0);
    pen.underline = !pen.reverse && (fg & 7) == 1;
    pen.bold = (fg & 8) != 0;
    return pen;
  }
  if (attr == 0x07) return pen;  // the terminal's own colours
  if (profile_.colours >= 16) {
    pen.fg = AnsiOf(fg);
    pen.bg = AnsiOf(bg | (blink ? 8 : 0));
  } else {
    pen.fg = AnsiOf(fg & 7);
    pen.bold = (fg & 8) != 0;
    pen.bg = AnsiOf(bg);
  }
  return pen;
}

void CellWriter::SetPen(const Pen& pen, std::string* out) {
  if (pen_known_ && pen == pen_) return;
  Pen now = pen_;
  const bool must_reset = !pen_known_ || (now.bold && !pen.bold) || (now.reverse && !pen.reverse) ||
                          (now.underline && !pen.underline) || (now.fg >= 0 && pen.fg < 0) ||
                          (now.bg >= 0 && pen.bg < 0);
  if (must_reset) {
    out->append(profile_.sgr0);
    now = Pen{};
  }
  if (pen.bold && !now.bold) out->append(profile_.bold);
  if (pen.reverse && !now.reverse) out->append(profile_.rev);
  if (pen.underline && !now.underline) out->append(profile_.smul);
  if (pen.fg >= 0 && pen.fg != now.fg) out->append(Tparm(profile_.setaf, pen.fg));
  if (pen.bg >= 0 && pen.bg != now.bg) out->append(Tparm(profile_.setab, pen.bg));
  pen_ = pen;
  pen_known_ = true;
}

void CellWriter::Write(const Cell& cell, std::string* out) {
  const bool invisible = Invisible(cell.attr);
  SetPen(invisible ? Pen{} : PenFor(cell.attr), out);
  if (invisible) {
    out->append(" ");
  } else if (profile_.utf8) {
    out->append(Cp437ToUtf8(cell.ch));
  } else {
    out->push_back(Cp437ToAscii(cell.ch));
  }
}

void CellWriter::UseDefault(std::string* out) { SetPen(Pen{}, out); }

}  // namespace dos
