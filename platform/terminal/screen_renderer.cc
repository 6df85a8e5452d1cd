// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/screen_renderer.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace dos {
namespace {

// PC colour 0-7 to the terminal's palette index: black, blue, green, cyan,
// red, magenta, brown, light grey against ANSI black, red, green, yellow,
// blue, magenta, cyan, white.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int AnsiOf(int pc) { return kPcToAnsi[pc & 7] + (pc & 8); }

}  // namespace

ScreenRenderer::ScreenRenderer(TextScreen& screen, OutputSink& sink, TerminalProfile profile)
    : screen_(screen), sink_(sink), profile_(std::move(profile)) {
  shown_.resize(static_cast<size_t>(screen_.Rows()) * screen_.Columns());
  for (int r = 0; r < screen_.Rows(); ++r) {
    for (int c = 0; c < screen_.Columns(); ++c) {
      const Cell cell = screen_.At(r + 1, c + 1);
      ShownAt(r, c) = Shown{cell.ch, cell.attr, true};
    }
  }
  screen_.SetListener(this);
}

ScreenRenderer::~ScreenRenderer() { screen_.SetListener(nullptr); }

bool ScreenRenderer::Invisible(uint8_t attr) const {
  return !profile_.colour && (attr & 0x77) == 0;
}

ScreenRenderer::Pen ScreenRenderer::PenFor(uint8_t attr) const {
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

void ScreenRenderer::SetPen(const Pen& pen) {
  if (pen_known_ && pen == pen_) return;
  Pen now = pen_;
  const bool must_reset = !pen_known_ || (now.bold && !pen.bold) || (now.reverse && !pen.reverse) ||
                          (now.underline && !pen.underline) || (now.fg >= 0 && pen.fg < 0) ||
                          (now.bg >= 0 && pen.bg < 0);
  if (must_reset) {
    Emit(profile_.sgr0);
    now = Pen{};
  }
  if (pen.bold && !now.bold) Emit(profile_.bold);
  if (pen.reverse && !now.reverse) Emit(profile_.rev);
  if (pen.underline && !now.underline) Emit(profile_.smul);
  if (pen.fg >= 0 && pen.fg != now.fg) Emit(Tparm(profile_.setaf, pen.fg));
  if (pen.bg >= 0 && pen.bg != now.bg) Emit(Tparm(profile_.setab, pen.bg));
  pen_ = pen;
  pen_known_ = true;
}

void ScreenRenderer::MoveTo(int row, int column) {
  if (row == term_row_ && column == term_column_) return;
  Emit(Tparm(profile_.cup, row, column));
  term_row_ = row;
  term_column_ = column;
}

void ScreenRenderer::DrawCell(int row, int column, const Cell& cell) {
  MoveTo(row, column);
  const bool invisible = Invisible(cell.attr);
  SetPen(invisible ? Pen{} : PenFor(cell.attr));
  if (invisible) {
    Emit(" ");
  } else if (profile_.utf8) {
    Emit(Cp437ToUtf8(cell.ch));
  } else {
    const char c = Cp437ToAscii(cell.ch);
    Emit(std::string_view(&c, 1));
  }
  ShownAt(row, column) = Shown{cell.ch, cell.attr, true};
  if (++term_column_ >= profile_.columns) {
    term_row_ = term_column_ = -1;  // the terminal's wrap state is its own
  }
}

void ScreenRenderer::SendCursor() {
  const int row = screen_.CursorRow() - 1;
  const int column = screen_.CursorColumn() - 1;
  const CursorShape shape = screen_.Shape();
  const bool inside = row < profile_.rows && column < profile_.columns;
  const bool hide = shape == CursorShape::Hidden || !inside;
  if (!shape_known_ || hide != hidden_) {
    Emit(hide ? profile_.civis : profile_.cnorm);
    hidden_ = hide;
    if (!hide) style_sent_ = -1;  // cnorm may reset the style
  }
  shape_known_ = true;
  if (!hide && !profile_.cursor_style.empty()) {
    // Blinking underline, or a blinking block for the thick and block shapes.
    const int style = shape == CursorShape::Underline ? 3 : 1;
    if (style != style_sent_) {
      Emit(Tparm(profile_.cursor_style, style));
      style_sent_ = style;
      styled_ = true;
    }
  }
  if (inside) MoveTo(row, column);
}

void ScreenRenderer::SendOut() {
  if (out_.empty()) return;
  sink_.Write(out_);
  bytes_sent_ += out_.size();
  out_.clear();
}

void ScreenRenderer::Flush() { FlushScreen(false); }

void ScreenRenderer::Refresh() { FlushScreen(true); }

void ScreenRenderer::FlushScreen(bool refresh) {
  if (log_ != nullptr) {
    refresh ? log_lines_.SendAddedText(&log_out_) : log_lines_.SendTail(&log_out_);
    SendLog();
  }
  if (!profile_.addressable) {
    refresh ? plain_.SendAddedText(&out_) : plain_.SendTail(&out_);
    SendOut();
    return;
  }
  // The shape is compared too: setting it need not count as a change.
  if (screen_.Generation() == flushed_generation_ && screen_.Shape() == flushed_shape_ && out_.empty()) return;
  const int rows = std::min(screen_.Rows(), profile_.rows);
  const int columns = std::min(screen_.Columns(), profile_.columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const Cell cell = screen_.At(r + 1, c + 1);
      Shown& s = ShownAt(r, c);
      if (s.known && s.ch == cell.ch && s.attr == cell.attr) continue;
      if (profile_.auto_margin_scrolls && r == profile_.rows - 1 && c == profile_.columns - 1) {
        s = Shown{cell.ch, cell.attr, true};  // drawing it would scroll the terminal
        continue;
      }
      DrawCell(r, c, cell);
    }
  }
  SendCursor();
  SendOut();
  flushed_generation_ = screen_.Generation();
  flushed_shape_ = screen_.Shape();
}

void ScreenRenderer::ClearTerminal() {
  SetPen(Pen{});
  Emit(profile_.clear);
  for (int r = 0; r < screen_.Rows(); ++r) {
    for (int c = 0; c < screen_.Columns(); ++c) {
      const bool on_terminal = r < profile_.rows && c < profile_.columns;
      ShownAt(r, c) = Shown{' ', 0x07, on_terminal};
    }
  }
  term_row_ = term_column_ = 0;
}

void ScreenRenderer::RedrawAll(int rows, int columns) {
  if (rows > 0) profile_.rows = rows;
  if (columns > 0) profile_.columns = columns;
  if (!profile_.addressable) return;
  pen_known_ = false;
  ClearTerminal();
  shape_known_ = false;
  style_sent_ = -1;
  flushed_generation_ = ~uint64_t{0};
}

void ScreenRenderer::ForgetTerminalState() {
  pen_known_ = false;
  term_row_ = term_column_ = -1;
  shape_known_ = false;
  style_sent_ = -1;
  flushed_generation_ = ~uint64_t{0};
}

std::string ScreenRenderer::LeaveBytes() const {
  if (!profile_.addressable) return {};
  return profile_.sgr0 + profile_.cnorm + profile_.cursor_style_reset;
}

void ScreenRenderer::Leave() {
  Flush();
  if (profile_.addressable) {
    Emit(profile_.sgr0 + profile_.cnorm);
    if (styled_) Emit(profile_.cursor_style_reset);
    styled_ = false;
  }
  SendOut();
  ForgetTerminalState();
}

void ScreenRenderer::OnStreamChar(uint8_t ch) {
  if (log_ != nullptr && log_lines_.Char(ch, &log_out_)) SendLog();
  // The bell goes out with the next flush, which comes before the program
  // waits for a key.
  if (ch == 0x07) Emit(profile_.bel);
  if (profile_.addressable) {
    // A finished line of console output is shown at once (the log of a long
    // unpacking), not only at the next key wait.
    if (ch == 0x0A) Flush();
    return;
  }
  if (plain_.Char(ch, &out_)) SendOut();
}

void ScreenRenderer::OnStreamGlyph(uint8_t ch) {
  if (log_ != nullptr) log_lines_.Glyph(ch);
  // An addressable terminal shows the cell from the grid.
  if (!profile_.addressable) plain_.Glyph(ch);
}

void ScreenRenderer::SetLog(OutputSink* log) { log_ = log; }

void ScreenRenderer::WriteNote(std::string_view text) {
  if (log_ != nullptr) {
    log_lines_.Note(text, &log_out_);
    SendLog();
  }
  if (!profile_.addressable) {
    plain_.Note(text, &out_);
    SendOut();
  }
}

void ScreenRenderer::WriteLogNote(std::string_view text) {
  if (log_ == nullptr) return;
  log_lines_.Note(text, &log_out_);
  SendLog();
}

void ScreenRenderer::EndLog() {
  if (log_ == nullptr) return;
  log_lines_.EndLine(&log_out_);
  SendLog();
}

void ScreenRenderer::SendLog() {
  if (log_ == nullptr || log_out_.empty()) return;
  log_->Write(log_out_);
  log_out_.clear();
}

void ScreenRenderer::OnClear() {
  if (!profile_.addressable) return;
  ClearTerminal();
}

void ScreenRenderer::OnScrollUp() {
  if (!profile_.addressable) return;
  // Only a grid that covers the terminal exactly scrolls with it.
  if (screen_.Rows() != profile_.rows || screen_.Columns() != profile_.columns) return;
  const int last = screen_.Rows() - 1;
  MoveTo(last, 0);
  SetPen(Pen{});
  Emit("\n");
  const size_t width = static_cast<size_t>(screen_.Columns());
  std::move(shown_.begin() + static_cast<std::ptrdiff_t>(width), shown_.end(), shown_.begin());
  std::fill(shown_.end() - static_cast<std::ptrdiff_t>(width), shown_.end(), Shown{' ', 0x07, true});
  term_row_ = last;
  term_column_ = -1;  // LF may or may not return the carriage
}

}  // namespace dos
