// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/screen_renderer.h"

#include <algorithm>
#include <utility>

namespace dos {

ScreenRenderer::ScreenRenderer(TextScreen& screen, OutputSink& sink, TerminalProfile profile)
    : screen_(screen),
      sink_(sink),
      profile_(std::move(profile)),
      shown_(screen_),
      cells_(profile_),
      cursor_(profile_),
      lines_(!profile_.addressable) {
  screen_.SetListener(this);
}

ScreenRenderer::~ScreenRenderer() { screen_.SetListener(nullptr); }

void ScreenRenderer::DrawCell(int row, int column, const Cell& cell) {
  cursor_.MoveTo(row, column, &out_);
  cells_.Write(cell, &out_);
  cursor_.Advanced();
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
  lines_.Send(refresh, &out_);
  if (!profile_.addressable) {
    SendOut();
    return;
  }
  // The shape is compared too: setting it need not count as a change.
  if (screen_.Generation() == flushed_generation_ && screen_.Shape() == flushed_shape_ && out_.empty()) return;
  const int rows = std::min(screen_.Rows(), profile_.rows);
  const int columns = std::min(screen_.Columns(), profile_.columns);
  shown_.ForEachChange(rows, columns, [this](int r, int c, const Cell& cell) {
    // Drawing the bottom right cell would scroll such a terminal.
    if (profile_.auto_margin_scrolls && r == profile_.rows - 1 && c == profile_.columns - 1) return;
    DrawCell(r, c, cell);
  });
  cursor_.Show(screen_.CursorRow() - 1, screen_.CursorColumn() - 1, screen_.Shape(), &out_);
  SendOut();
  flushed_generation_ = screen_.Generation();
  flushed_shape_ = screen_.Shape();
}

void ScreenRenderer::ClearTerminal() {
  cells_.UseDefault(&out_);
  Emit(profile_.clear);
  shown_.Cleared(profile_.rows, profile_.columns);
  cursor_.Placed(0, 0);
}

void ScreenRenderer::RedrawAll(int rows, int columns) {
  if (rows > 0) profile_.rows = rows;
  if (columns > 0) profile_.columns = columns;
  if (!profile_.addressable) return;
  ForgetTerminalState();
  ClearTerminal();
}

void ScreenRenderer::ForgetTerminalState() {
  cells_.Forget();
  cursor_.Forget();
  flushed_generation_ = ~uint64_t{0};
}

std::string ScreenRenderer::LeaveBytes() const {
  if (!profile_.addressable) return {};
  return profile_.sgr0 + profile_.cnorm + profile_.cursor_style_reset;
}

void ScreenRenderer::Leave() {
  Flush();
  if (profile_.addressable) {
    Emit(profile_.sgr0);
    cursor_.Restore(&out_);
  }
  SendOut();
  ForgetTerminalState();
}

void ScreenRenderer::OnStreamChar(uint8_t ch) {
  // The bell goes out with the next flush, which comes before the program
  // waits for a key.
  if (ch == 0x07) Emit(profile_.bel);
  if (lines_.Char(ch, &out_)) SendOut();
  // A finished line of console output is shown at once (the log of a long
  // unpacking), not only at the next key wait.
  if (profile_.addressable && ch == 0x0A) Flush();
}

void ScreenRenderer::OnStreamGlyph(uint8_t ch) {
  // Into the lines alone: an addressable terminal shows the cell from the grid.
  lines_.Glyph(ch);
}

void ScreenRenderer::SetLog(OutputSink* log) { lines_.SetLog(log); }

void ScreenRenderer::WriteNote(std::string_view text) {
  lines_.Note(text, &out_);
  if (!profile_.addressable) SendOut();
}

void ScreenRenderer::WriteLogNote(std::string_view text) { lines_.LogNote(text); }

void ScreenRenderer::EndLog() { lines_.EndLog(); }

void ScreenRenderer::OnClear() {
  if (!profile_.addressable) return;
  ClearTerminal();
}

void ScreenRenderer::OnScrollUp() {
  if (!profile_.addressable) return;
  // Only a grid that covers the terminal exactly scrolls with it.
  if (screen_.Rows() != profile_.rows || screen_.Columns() != profile_.columns) return;
  const int last = screen_.Rows() - 1;
  cursor_.MoveTo(last, 0, &out_);
  cells_.UseDefault(&out_);
  Emit("\n");
  shown_.ScrolledUp();
  cursor_.Placed(last, -1);  // LF may or may not return the carriage
}

}  // namespace dos

