// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/plain_line_output.h"

namespace dos {

bool PlainLineOutput::Char(uint8_t ch, std::string* out) {
  if (log_ != nullptr && log_lines_.Char(ch, &log_out_)) SendLog();
  return to_terminal_ && terminal_.Char(ch, out);
}

void PlainLineOutput::Glyph(uint8_t ch) {
  if (log_ != nullptr) log_lines_.Glyph(ch);
  if (to_terminal_) terminal_.Glyph(ch);
}

void PlainLineOutput::Send(bool refresh, std::string* out) {
  if (log_ != nullptr) {
    refresh ? log_lines_.SendAddedText(&log_out_) : log_lines_.SendTail(&log_out_);
    SendLog();
  }
  if (to_terminal_) refresh ? terminal_.SendAddedText(out) : terminal_.SendTail(out);
}

void PlainLineOutput::Note(std::string_view text, std::string* out) {
  LogNote(text);
  if (to_terminal_) terminal_.Note(text, out);
}

void PlainLineOutput::LogNote(std::string_view text) {
  if (log_ == nullptr) return;
  log_lines_.Note(text, &log_out_);
  SendLog();
}

void PlainLineOutput::EndLog() {
  if (log_ == nullptr) return;
  log_lines_.EndLine(&log_out_);
  SendLog();
}

void PlainLineOutput::SendLog() {
  if (log_ == nullptr || log_out_.empty()) return;
  log_->Write(log_out_);
  log_out_.clear();
}

}  // namespace dos
