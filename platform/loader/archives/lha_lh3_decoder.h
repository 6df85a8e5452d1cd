// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The -lh3- method of LHarc 2's test versions, which the lhasa library does
// not decode: an 8 KiB window (lha_window_decoder.h) whose symbols are
// coded by static Huffman codes, given again for each block of symbols.
// A block starts with its number of symbols (16 bits; 0 stands for
// 65536), then the code of the 286 symbols: for each a bit, and when it
// is set 4 bits of its code's length less one; when the first three
// lengths are all 1, a single symbol (9 bits) that every symbol of the
// block is, coded in no bits. Symbol 285 is followed by 8 plain bits added
// to it. Then a bit: when it is set, the code of the 128 high position
// parts, 4 bits of length each (0: no code), with the same form for a
// single part (7 bits); else a fixed code of the parts.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/loader/archives/lha_canonical_code.h"
#include "platform/loader/archives/lha_window_decoder.h"

namespace dos {

class Lh3Decoder final : public LhaWindowDecoder {
 public:
  Lh3Decoder(std::span<const uint8_t> compressed, uint64_t original_length);

 private:
  static constexpr int kSymbols = 286;
  static constexpr int kPositionParts = 128;

  std::optional<uint16_t> NextSymbol() override;
  std::optional<uint16_t> NextPosition(uint64_t decoded) override;
  // Reads the head of a block; false when it codes nothing usable.
  bool ReadBlockHead();
  bool ReadSymbolCode();
  bool ReadPositionCode();

  uint32_t block_left_ = 0;  // symbols left in this block
  LhaCanonicalCode symbols_;
  int only_symbol_ = -1;  // the block's single symbol, or -1
  LhaCanonicalCode positions_;
  int only_position_ = -1;  // the block's single position part, or -1
};

}  // namespace dos
