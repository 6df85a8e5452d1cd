#pragma once
// Console stream output as plain UTF-8 text lines, for output that cannot
// address cells (a file, a pipe, a dumb terminal) and for the log file of a
// run: CR goes back to the start of the line being written, LF ends it, BS
// steps back, BEL is dropped; text already sent is never overwritten. A line
// keeps its blanks: "Skipping " and a name with its padding are the
// program's own text.

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

class PlainLineWriter {
 public:
  // One byte of console stream output (code page 437). A finished line is
  // appended to *out as UTF-8 with its "\n"; true when it was.
  bool Char(uint8_t ch, std::string* out);
  // One byte shown as its glyph, control bytes too (a name from outside):
  // it never ends, moves or rings the line.
  void Glyph(uint8_t ch);
  // The unsent tail of the line being written (before a key wait, at exit).
  void SendTail(std::string* out);
  // A line of the host's own (code page 437) between the program's lines:
  // a line being written is ended first.
  void Note(std::string_view text, std::string* out);
  // Ends a line being written (at the end of a log).
  void EndLine(std::string* out);

 private:
  void Emit(bool line_end, std::string* out);

  std::string line_;  // the line being written (cp437)
  size_t column_ = 0;  // the write column in it
  size_t sent_ = 0;    // how much of it has been sent
};

}  // namespace dos
