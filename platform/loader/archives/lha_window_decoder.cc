// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_window_decoder.h"

#include "platform/loader/archives/lha_header.h"

namespace dos {

LhaWindowDecoder::LhaWindowDecoder(std::span<const uint8_t> compressed, uint64_t original_length)
    : bits_(compressed), left_(original_length) {
  window_.fill(' ');
}

size_t LhaWindowDecoder::Read(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size() && left_ > 0) {
    if (copy_left_ > 0) {
      const uint8_t byte = window_[copy_from_];
      copy_from_ = (copy_from_ + 1) & (window_.size() - 1);
      --copy_left_;
      Put(byte);
      out[done++] = byte;
      --left_;
      continue;
    }
    if (fault_ != LhaDecodeFault::kNone) break;
    std::optional<uint16_t> symbol = NextSymbol();
    std::optional<uint16_t> position;
    if (symbol && *symbol >= kFirstCopy) position = NextPosition(decoded_);
    if (bits_.PastEnd()) {
      fault_ = LhaDecodeFault::kCutShort;
    } else if (!symbol || (*symbol >= kFirstCopy && !position)) {
      fault_ = LhaDecodeFault::kInvalid;
    } else if (*symbol < kFirstCopy) {
      const uint8_t byte = static_cast<uint8_t>(*symbol);
      Put(byte);
      out[done++] = byte;
      --left_;
      ++decoded_;
    } else {
      copy_left_ = static_cast<size_t>(*symbol - kCopyBias);
      copy_from_ = (at_ - *position - 1) & (window_.size() - 1);
      decoded_ += copy_left_;
    }
  }
  crc_ = LhaCrc16(out.first(done), crc_);
  return done;
}

}  // namespace dos
