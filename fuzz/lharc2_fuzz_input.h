// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the -lh2- and -lh3- fuzzers check of their decoder. The input: 3
// bytes of the entry's length (little-endian, at most 2^18 taken), 1 byte
// choosing a piece size, then the compressed data. Checked, for any data:
// never more bytes than the length, the whole length unless the decoder
// names a fault, the CRC-16 of exactly the bytes given, nothing more once
// it has stopped, and the same bytes and fault whatever the pieces they
// are read in.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loader/archives/lha_entry_decoder.h"
#include "platform/loader/archives/lha_header.h"

namespace dos::fuzz {

struct Lharc2Run {
  std::string bytes;
  LhaDecodeFault fault = LhaDecodeFault::kNone;
};

inline void Require(bool ok) {
  if (!ok) std::abort();
}

inline Lharc2Run DecodeInPieces(std::string_view method, std::span<const uint8_t> data, uint64_t length, size_t piece) {
  std::unique_ptr<LhaEntryDecoder> decoder = NewLhaEntryDecoder(method, data, length);
  Require(decoder != nullptr);
  Lharc2Run run;
  std::vector<uint8_t> buffer(piece);
  while (size_t n = decoder->Read(buffer)) {
    Require(n <= piece);
    run.bytes.append(reinterpret_cast<const char*>(buffer.data()), n);
    Require(run.bytes.size() <= length);
  }
  Require(decoder->Read(buffer) == 0);
  run.fault = decoder->Fault();
  Require(decoder->Crc() ==
          LhaCrc16(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(run.bytes.data()), run.bytes.size())));
  Require(run.fault != LhaDecodeFault::kNone || run.bytes.size() == length);
  return run;
}

inline void CheckLharc2Decoder(std::string_view method, const uint8_t* bytes, size_t size) {
  if (size < 4) return;
  const uint64_t length = std::min<uint64_t>(bytes[0] | bytes[1] << 8 | uint64_t{bytes[2]} << 16, 1 << 18);
  const size_t piece = 1 + bytes[3] % 64 * 37;
  std::span<const uint8_t> data(bytes + 4, size - 4);
  Lharc2Run whole = DecodeInPieces(method, data, length, 1 << 16);
  Lharc2Run pieces = DecodeInPieces(method, data, length, piece);
  Require(whole.bytes == pieces.bytes && whole.fault == pieces.fault);
}

}  // namespace dos::fuzz
