// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the -lh2- decoder (adaptive Huffman trees over an 8 KiB window).
// The input is lharc2_fuzz_input.h's: the entry's length, a piece size,
// then the compressed data.
#include "fuzz/lharc2_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  dos::fuzz::CheckLharc2Decoder("-lh2-", bytes, size);
  return 0;
}
