// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the console stream goes as plain UTF-8 text lines (plain_lines.h):
// all that a terminal which cannot address cells is sent (standard output
// not a terminal, TERM dumb or unset: cell drawing is not shown there), and
// a copy for the log of a run, whatever the terminal. The terminal's lines
// are appended to the renderer's output, which sends them; the log's go to
// the log at once.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/plain_lines.h"
#include "platform/terminal/output_sink.h"

namespace dos {

class PlainLineOutput {
 public:
  // to_terminal: the terminal cannot address cells and is sent the lines.
  explicit PlainLineOutput(bool to_terminal) : to_terminal_(to_terminal) {}

  // The log's copy goes to log; null stops it.
  void SetLog(OutputSink* log) { log_ = log; }
  // One byte of console stream output (code page 437); a finished line of
  // the terminal's is appended to *out: true when one was.
  bool Char(uint8_t ch, std::string* out);
  // One byte shown as its glyph (plain_lines.h).
  void Glyph(uint8_t ch);
  // The lines as they stand (before a key wait) or, on refresh, only the
  // text that extends what was sent (plain_lines.h); the terminal's are
  // appended to *out.
  void Send(bool refresh, std::string* out);
  // A line of the host's own (code page 437) between the program's lines,
  // on the terminal's lines (appended to *out) and in the log.
  void Note(std::string_view text, std::string* out);
  // The same line in the log alone.
  void LogNote(std::string_view text);
  // Ends the log's last line.
  void EndLog();

 private:
  void SendLog();

  bool to_terminal_;
  PlainLineWriter terminal_;
  OutputSink* log_ = nullptr;
  PlainLineWriter log_lines_;
  std::string log_out_;
};

}  // namespace dos
