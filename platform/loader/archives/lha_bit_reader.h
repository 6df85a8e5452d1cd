// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The bits of an LHA entry's compressed data as the -lh2- and -lh3-
// decoders take them: the highest bit of each byte first. Bits taken past
// the end of the data read as zeros and are noted, so that a decoder tells
// a stream cut short from one that is merely damaged.

#include <cstddef>
#include <cstdint>
#include <span>

namespace dos {

class LhaBitReader {
 public:
  explicit LhaBitReader(std::span<const uint8_t> data) : data_(data) {}

  // The next count bits (0 to 16), the first one highest.
  uint32_t Bits(int count) {
    while (buffered_ < count) {
      buffer_ = (buffer_ << 8) | (next_ < data_.size() ? data_[next_] : 0u);
      ++next_;
      buffered_ += 8;
    }
    buffered_ -= count;
    taken_ += static_cast<uint64_t>(count);
    return (buffer_ >> buffered_) & ((1u << count) - 1);
  }
  uint32_t Bit() { return Bits(1); }

  // Whether a bit taken lay past the end of the data.
  bool PastEnd() const { return taken_ > static_cast<uint64_t>(data_.size()) * 8; }

 private:
  std::span<const uint8_t> data_;
  size_t next_ = 0;      // the next byte to buffer
  uint32_t buffer_ = 0;  // its low buffered_ bits are the next ones
  int buffered_ = 0;
  uint64_t taken_ = 0;  // bits handed out
};

}  // namespace dos
