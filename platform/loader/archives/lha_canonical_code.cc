// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_canonical_code.h"

namespace dos {

bool LhaCanonicalCode::Build(std::span<const uint8_t> lengths) {
  count_.fill(0);
  symbols_ = 0;
  if (lengths.size() > static_cast<size_t>(kMaxSymbols)) return false;
  for (uint8_t length : lengths) {
    if (length > kMaxLength) return false;
    ++count_[length];
  }
  count_[0] = 0;
  // The codes of each length that are still free, as the lengths grow.
  int64_t room = 1;
  for (int length = 1; length <= kMaxLength; ++length) {
    room = room * 2 - count_[length];
    if (room < 0) {
      count_.fill(0);
      return false;
    }
  }
  std::array<uint16_t, kMaxLength + 2> next{};
  for (int length = 1; length <= kMaxLength; ++length) next[length + 1] = next[length] + count_[length];
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) sorted_[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
  }
  symbols_ = next[kMaxLength + 1];
  return true;
}

int LhaCanonicalCode::Decode(LhaBitReader& bits) const {
  if (symbols_ == 0) return -1;
  // code: the bits so far; first: the first code of this length; index:
  // where this length's symbols start in sorted_.
  int code = 0;
  int first = 0;
  int index = 0;
  for (int length = 1; length <= kMaxLength; ++length) {
    code |= static_cast<int>(bits.Bit());
    const int count = count_[length];
    if (code < first + count) return sorted_[index + code - first];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

}  // namespace dos
