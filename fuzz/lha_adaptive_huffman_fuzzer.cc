// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the adaptive Huffman trees of -lh2- on their own, counted far
// past their halving (which a stream the decoder fuzzer can make seldom
// reaches): the input's bytes, taken again and again, are the symbols of a
// tree of all 286 symbols and of a grown tree, where FFh gives the grown
// tree its next part. Checked: both trees hold together (Consistent) all
// along.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/loader/archives/lha_adaptive_huffman.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  dos::LhaAdaptiveHuffman all;
  all.StartWithAll(dos::LhaAdaptiveHuffman::kMaxSymbols);
  dos::LhaAdaptiveHuffman grown;
  grown.StartWithOne();
  int parts = 1;
  constexpr int kCounts = 40000;
  for (int i = 0; i < kCounts; ++i) {
    const uint8_t byte = bytes[static_cast<size_t>(i) % size];
    // A symbol spread over all 286 from the byte and where it stands.
    all.Count((byte + (i / static_cast<int>(size)) * 31) % dos::LhaAdaptiveHuffman::kMaxSymbols);
    if (byte == 0xFF && parts < 128) {
      grown.Add(parts++);
    } else {
      grown.CountGrown(byte % parts);
    }
    if (i % 4096 == 0) Require(all.Consistent() && grown.Consistent());
  }
  Require(all.Consistent() && grown.Consistent());
  return 0;
}
