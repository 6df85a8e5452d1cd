// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The data of one LHA entry, decoded piece by piece: -lh2- and -lh3- (the
// methods of LHarc 2's test versions) by our own decoders, every other
// method by the lhasa library. The extractor and the archive test take
// either through this one interface, so that an entry of any method is
// written, checked (its CRC-16) and lost the same way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace dos {

// Why a decoder stopped before the entry's whole length.
enum class LhaDecodeFault : uint8_t {
  kNone,      // it did not, or it cannot tell (the lhasa library)
  kCutShort,  // the compressed data ended first
  kInvalid,   // the compressed data holds what no encoder writes
};

class LhaEntryDecoder {
 public:
  virtual ~LhaEntryDecoder() = default;
  // Up to out.size() bytes into out; 0 once the entry's length is given,
  // or when the data allows no more.
  virtual size_t Read(std::span<uint8_t> out) = 0;
  // The CRC-16 of the bytes given so far.
  virtual uint16_t Crc() const = 0;
  virtual LhaDecodeFault Fault() const { return LhaDecodeFault::kNone; }
};

// Whether an entry of this method id ("-lh5-") can be decoded.
bool LhaMethodDecodable(std::string_view method);

// Our own decoders' methods, "-lh2-" and "-lh3-".
bool LhaMethodDecodedHere(std::string_view method);

// A decoder of compressed (the entry's data) into original_length bytes;
// nothing for a method LhaMethodDecodable refuses, or without memory.
std::unique_ptr<LhaEntryDecoder> NewLhaEntryDecoder(std::string_view method, std::span<const uint8_t> compressed,
                                                    uint64_t original_length);

// The words for a damaged entry's loss: what the fault was, or for none a
// wrong CRC (a wrong length counts as one).
const char* LhaDamageCause(LhaDecodeFault fault);

}  // namespace dos
