// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_lh3_decoder.h"

namespace dos {
namespace {

// The fixed code of the position parts: each length from the part on
// which it starts (2 bits for part 0, 4 from part 1, ..., 9 from 78 to 127).
struct FixedLength {
  int first_part;
  uint8_t length;
};
constexpr FixedLength kFixedPositionLengths[] = {{0, 2}, {1, 4}, {3, 5}, {6, 6}, {13, 7}, {31, 8}, {78, 9}};

// Whether the first three lengths read so far say "a single symbol".
bool SaysSingle(const std::array<uint8_t, 286>& lengths, int read) {
  return read == 3 && lengths[0] == 1 && lengths[1] == 1 && lengths[2] == 1;
}

}  // namespace

Lh3Decoder::Lh3Decoder(std::span<const uint8_t> compressed, uint64_t original_length)
    : LhaWindowDecoder(compressed, original_length) {}

bool Lh3Decoder::ReadSymbolCode() {
  std::array<uint8_t, kSymbols> lengths{};
  only_symbol_ = -1;
  for (int symbol = 0; symbol < kSymbols; ++symbol) {
    lengths[symbol] = Bits().Bit() != 0 ? static_cast<uint8_t>(Bits().Bits(4) + 1) : 0;
    if (SaysSingle(lengths, symbol + 1)) {
      only_symbol_ = static_cast<int>(Bits().Bits(9));
      return only_symbol_ < kSymbols;
    }
  }
  return symbols_.Build(lengths) && !symbols_.Empty();
}

bool Lh3Decoder::ReadPositionCode() {
  std::array<uint8_t, kSymbols> lengths{};
  only_position_ = -1;
  if (Bits().Bit() == 0) {
    int part = 0;
    for (size_t i = 0; i < std::size(kFixedPositionLengths); ++i) {
      const int end =
          i + 1 < std::size(kFixedPositionLengths) ? kFixedPositionLengths[i + 1].first_part : kPositionParts;
      for (; part < end; ++part) lengths[part] = kFixedPositionLengths[i].length;
    }
  } else {
    for (int part = 0; part < kPositionParts; ++part) {
      lengths[part] = static_cast<uint8_t>(Bits().Bits(4));
      if (SaysSingle(lengths, part + 1)) {
        only_position_ = static_cast<int>(Bits().Bits(7));
        return true;
      }
    }
  }
  return positions_.Build(std::span<const uint8_t>(lengths).first(kPositionParts)) && !positions_.Empty();
}

bool Lh3Decoder::ReadBlockHead() {
  const uint32_t size = Bits().Bits(16);
  block_left_ = size == 0 ? 65536 : size;
  return ReadSymbolCode() && ReadPositionCode();
}

std::optional<uint16_t> Lh3Decoder::NextSymbol() {
  if (block_left_ == 0 && !ReadBlockHead()) {
    block_left_ = 0;
    return std::nullopt;
  }
  --block_left_;
  const int symbol = only_symbol_ >= 0 ? only_symbol_ : symbols_.Decode(Bits());
  if (symbol < 0) return std::nullopt;
  if (symbol == kSymbols - 1) return static_cast<uint16_t>(symbol + Bits().Bits(8));
  return static_cast<uint16_t>(symbol);
}

std::optional<uint16_t> Lh3Decoder::NextPosition(uint64_t /*decoded*/) {
  const int part = only_position_ >= 0 ? only_position_ : positions_.Decode(Bits());
  if (part < 0) return std::nullopt;
  return static_cast<uint16_t>(part << 6 | Bits().Bits(6));
}

}  // namespace dos
