// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Shows a TextScreen on a terminal. It keeps what it last sent and, at each
// Flush, sends only the cells that differ (shown_cells.h), resending the
// attribute only when it changes (cell_writer.h: colours in the PC palette
// order or monochrome attributes, glyphs as UTF-8 or ASCII look-alikes), and
// the cursor's place and shape only when they change (terminal_cursor.h); a
// scroll of the grid becomes the terminal's own scroll, and a clear its own
// clear. The alternate screen is never used, so what the program showed
// stays in the terminal when it ends.
//
// A terminal that cannot address cells (standard output not a terminal, TERM
// dumb or unset) gets the console stream as plain UTF-8 text lines instead
// (plain_line_output.h); cell drawing is not shown there. The bell (07h in
// the console stream) rings the terminal's bell, on both kinds of terminal.
//
// Everything the renderer sends goes to an OutputSink (output_sink.h); what
// the terminal can do comes in a TerminalProfile (terminal_profile.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/text_screen.h"
#include "platform/terminal/cell_writer.h"
#include "platform/terminal/output_sink.h"
#include "platform/terminal/plain_line_output.h"
#include "platform/terminal/shown_cells.h"
#include "platform/terminal/terminal_cursor.h"
#include "platform/terminal/terminal_profile.h"

namespace dos {

class ScreenRenderer : public ScreenListener {
 public:
  // Listens to screen (SetListener) for scrolls, clears and stream output.
  // The terminal is taken to show the screen as it is now: cells the program
  // never draws keep what the terminal showed before, as on a PC.
  ScreenRenderer(TextScreen& screen, OutputSink& sink, TerminalProfile profile);
  ~ScreenRenderer() override;

  ScreenRenderer(const ScreenRenderer&) = delete;
  ScreenRenderer& operator=(const ScreenRenderer&) = delete;

  // Sends what changed since the last flush (cells, cursor position, shape).
  void Flush();
  // The same while a program runs on without waiting (a periodic update): a
  // plain line it rewrote waits for its line end or the next Flush.
  void Refresh();
  // The terminal's size changed or it was given back after a suspend:
  // clears it and draws the whole grid (clipped to rows x columns) at the
  // next Flush.
  void RedrawAll(int rows, int columns);
  // The terminal's modes are unknown (a child program ran): colours, cursor
  // position, shape and visibility are sent again before they are used.
  void ForgetTerminalState();
  // The bytes that leave the terminal in its normal state: colours reset,
  // cursor visible and in the terminal's own shape. Sent by Leave(), and
  // handed to the terminal session for its restores.
  std::string LeaveBytes() const;
  // Flushes and puts the terminal in its normal state (before a child
  // program, at exit); the next Flush takes it over again.
  void Leave();

  // A copy of the console stream as plain text lines (plain_lines.h) goes to
  // log as well, whatever the terminal is; null stops it.
  void SetLog(OutputSink* log);
  // A line of the host's own, never on the grid: on plain text output and
  // in the log, between the program's lines (code page 437 text).
  void WriteNote(std::string_view text);
  // The same line in the log alone.
  void WriteLogNote(std::string_view text);
  // Ends the log's last line.
  void EndLog();

  const TerminalProfile& Profile() const { return profile_; }
  // Bytes sent so far, for measurements.
  uint64_t BytesSent() const { return bytes_sent_; }

  // ScreenListener.
  void OnStreamChar(uint8_t ch) override;
  void OnStreamGlyph(uint8_t ch) override;
  void OnClear() override;
  void OnScrollUp() override;

 private:
  void FlushScreen(bool refresh);
  void DrawCell(int row, int column, const Cell& cell);
  // Clears the terminal in the default colours and notes every cell of the
  // grid as blank there (cells off the terminal as not shown).
  void ClearTerminal();
  void Emit(std::string_view bytes) { out_.append(bytes); }
  void SendOut();

  TextScreen& screen_;
  OutputSink& sink_;
  TerminalProfile profile_;  // the parts below keep a reference to it
  ShownCells shown_;
  CellWriter cells_;
  TerminalCursor cursor_;
  PlainLineOutput lines_;
  std::string out_;  // what goes to sink_ at the next send
  uint64_t bytes_sent_ = 0;
  uint64_t flushed_generation_ = ~uint64_t{0};
  CursorShape flushed_shape_ = CursorShape::Underline;
};

}  // namespace dos
