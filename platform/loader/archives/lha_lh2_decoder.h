// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The -lh2- method of LHarc 2's test versions, which the lhasa library does
// not decode: an 8 KiB window (lha_window_decoder.h) whose symbols are
// coded by adaptive Huffman trees (lha_adaptive_huffman.h). The tree of
// symbols holds 286 of them, every one counted once at the start; symbol
// 285 is followed by 8 plain bits added to it (copies of 32 to 287 bytes).
// The tree of a copy's high position part starts with part 0 alone and is
// given part n once more than 64 n bytes have been decoded before the
// copy, up to part 127: the parts grow with the bytes a copy can reach.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/loader/archives/lha_adaptive_huffman.h"
#include "platform/loader/archives/lha_window_decoder.h"

namespace dos {

class Lh2Decoder final : public LhaWindowDecoder {
 public:
  Lh2Decoder(std::span<const uint8_t> compressed, uint64_t original_length);

 private:
  static constexpr int kSymbols = 286;
  static constexpr int kPositionParts = 128;
  static constexpr uint64_t kBytesPerPart = 64;

  std::optional<uint16_t> NextSymbol() override;
  std::optional<uint16_t> NextPosition(uint64_t decoded) override;

  LhaAdaptiveHuffman symbols_;
  LhaAdaptiveHuffman positions_;
  int parts_ = 1;  // position parts in positions_
};

}  // namespace dos
