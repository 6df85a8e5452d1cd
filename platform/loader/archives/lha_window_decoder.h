// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the -lh2- and -lh3- decoders share: both code a stream of symbols,
// 0 to 255 a byte, 256 and up a copy of (symbol - 253) bytes from up to
// 8 KiB back, its distance less one coded after it as a high part (0 to
// 127) and 6 plain bits. The window starts as spaces (a copy from before
// the entry's first byte gives them, as LHA's own decoders do). The two
// methods differ only in how the symbols and the high parts are coded,
// which a method gives through NextSymbol and NextPosition.
//
// Bounded for any data: every symbol gives at least one byte, no more bytes
// are given than the entry's length, and a decoder stops at the first bit
// past the end of the data (kCutShort) or the first code that means
// nothing (kInvalid).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/loader/archives/lha_bit_reader.h"
#include "platform/loader/archives/lha_entry_decoder.h"

namespace dos {

class LhaWindowDecoder : public LhaEntryDecoder {
 public:
  size_t Read(std::span<uint8_t> out) override;
  uint16_t Crc() const override { return crc_; }
  LhaDecodeFault Fault() const override { return fault_; }

 protected:
  static constexpr int kWindowBits = 13;
  static constexpr uint16_t kFirstCopy = 256;  // the first symbol of a copy
  static constexpr int kCopyBias = 253;        // a copy's length: symbol - 253

  LhaWindowDecoder(std::span<const uint8_t> compressed, uint64_t original_length);
  // The next symbol (0 to 540); nothing when the data means none.
  virtual std::optional<uint16_t> NextSymbol() = 0;
  // The distance less one of the copy just read (0 to 8191), decoded is
  // the number of bytes the symbols before it stood for; nothing when the
  // data means none.
  virtual std::optional<uint16_t> NextPosition(uint64_t decoded) = 0;
  LhaBitReader& Bits() { return bits_; }

 private:
  void Put(uint8_t byte) {
    window_[at_] = byte;
    at_ = (at_ + 1) & (window_.size() - 1);
  }

  LhaBitReader bits_;
  uint64_t left_;         // bytes still to give
  uint64_t decoded_ = 0;  // bytes of the symbols read so far
  std::array<uint8_t, size_t{1} << kWindowBits> window_;
  size_t at_ = 0;         // where the next byte goes in the window
  size_t copy_from_ = 0;  // a copy under way: where its next byte comes from
  size_t copy_left_ = 0;  // and how many bytes it still has
  uint16_t crc_ = 0;
  LhaDecodeFault fault_ = LhaDecodeFault::kNone;
};

}  // namespace dos
