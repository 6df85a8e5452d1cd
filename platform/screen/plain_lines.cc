#include "platform/screen/plain_lines.h"

#include <algorithm>

#include "platform/screen/cp437.h"

namespace dos {

bool PlainLineWriter::Char(uint8_t ch, std::string* out) {
  switch (ch) {
    case 0x07:
      return false;
    case 0x0D:
      column_ = 0;
      return false;
    case 0x0A:
      Emit(true, out);
      return true;
    case 0x08:
      if (column_ > 0) --column_;
      return false;
    default:
      break;
  }
  Glyph(ch);
  return false;
}

void PlainLineWriter::Glyph(uint8_t ch) {
  if (column_ < line_.size()) {
    // Text already sent cannot be overwritten on a plain line.
    if (column_ >= sent_) line_[column_] = static_cast<char>(ch);
  } else {
    line_.push_back(static_cast<char>(ch));
  }
  ++column_;
}

void PlainLineWriter::SendTail(std::string* out) { Emit(false, out); }

void PlainLineWriter::Note(std::string_view text, std::string* out) {
  EndLine(out);
  for (char c : text) out->append(Cp437ToUtf8(static_cast<uint8_t>(c)));
  out->append("\n");
}

void PlainLineWriter::EndLine(std::string* out) {
  if (!line_.empty()) Emit(true, out);
}

void PlainLineWriter::Emit(bool line_end, std::string* out) {
  std::string_view tail = std::string_view(line_).substr(std::min(sent_, line_.size()));
  for (char c : tail) out->append(Cp437ToUtf8(static_cast<uint8_t>(c)));
  if (line_end) {
    out->append("\n");
    line_.clear();
    column_ = 0;
    sent_ = 0;
  } else {
    sent_ = line_.size();
  }
}

}  // namespace dos
