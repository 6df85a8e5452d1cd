// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A static Huffman code given by the length of each symbol's code (0: the
// symbol has none), the codes given in order of length, then of symbol, as
// every LHA method with static codes assigns them (-lh3- to -lh7-). A set
// of lengths that leaves codes unused is taken (a code that is not there
// fails when it is met); one that would need more codes than there are is
// refused.

#include <array>
#include <cstdint>
#include <span>

#include "platform/loader/archives/lha_bit_reader.h"

namespace dos {

class LhaCanonicalCode {
 public:
  static constexpr int kMaxLength = 16;
  static constexpr int kMaxSymbols = 286;

  // False, leaving the code empty, for lengths over kMaxLength, more than
  // kMaxSymbols lengths, or more codes of some length than there is room
  // for.
  bool Build(std::span<const uint8_t> lengths);
  bool Empty() const { return symbols_ == 0; }
  // The symbol the next bits code, or -1 when they code none.
  int Decode(LhaBitReader& bits) const;

 private:
  std::array<uint16_t, kMaxLength + 1> count_{};  // codes of each length
  std::array<uint16_t, kMaxSymbols> sorted_{};    // by length, then symbol
  int symbols_ = 0;
};

}  // namespace dos
