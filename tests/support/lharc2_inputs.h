// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The files packed into the -lh2- and -lh3- fixtures, made again by the
// rules of tools/lzh_methods/lharc2_inputs.py, so that what the decoders
// give is compared with the original byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos::test {

class Xorshift32 {
 public:
  explicit Xorshift32(uint32_t seed) : x_(seed) {}
  uint32_t Next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }

 private:
  uint32_t x_;
};

// length bytes "0" or "1".
inline std::string Lharc2Bits(size_t length) {
  Xorshift32 numbers(2027);
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes += static_cast<char>('0' + (numbers.Next() >> 31));
  return bytes;
}

// 4000 bytes of 7 random bits.
inline std::string Lharc2Noise() {
  Xorshift32 numbers(1994);
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += static_cast<char>(numbers.Next() >> 25);
  return bytes;
}

// 40000 "A", the bytes 0 to 255 eight times, 20000 "B".
inline std::string Lharc2Repeat() {
  std::string bytes(40000, 'A');
  for (int round = 0; round < 8; ++round) {
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  }
  return bytes + std::string(20000, 'B');
}

}  // namespace dos::test
