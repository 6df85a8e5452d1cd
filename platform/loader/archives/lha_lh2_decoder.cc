// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_lh2_decoder.h"

namespace dos {

Lh2Decoder::Lh2Decoder(std::span<const uint8_t> compressed, uint64_t original_length)
    : LhaWindowDecoder(compressed, original_length) {
  symbols_.StartWithAll(kSymbols);
  positions_.StartWithOne();
}

std::optional<uint16_t> Lh2Decoder::NextSymbol() {
  const int symbol = symbols_.Decode(Bits());
  if (symbol < 0 || symbol >= kSymbols) return std::nullopt;
  symbols_.Count(symbol);
  if (symbol == kSymbols - 1) return static_cast<uint16_t>(symbol + Bits().Bits(8));
  return static_cast<uint16_t>(symbol);
}

std::optional<uint16_t> Lh2Decoder::NextPosition(uint64_t decoded) {
  while (parts_ < kPositionParts && decoded > kBytesPerPart * static_cast<uint64_t>(parts_)) {
    positions_.Add(parts_);
    ++parts_;
  }
  const int part = positions_.Decode(Bits());
  if (part < 0 || part >= parts_) return std::nullopt;
  positions_.CountGrown(part);
  return static_cast<uint16_t>(part << 6 | Bits().Bits(6));
}

}  // namespace dos
