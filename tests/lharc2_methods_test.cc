// SPDX-License-Identifier: GPL-2.0-or-later
// The -lh2- and -lh3- decoders over every such entry of the jLHA-made
// fixtures: each gives the length and CRC-16 its header states and, where
// the original is known, the original byte for byte. Then the streams no
// encoder here writes (the single-symbol forms of -lh3-, an empty entry)
// and damaged ones: a stream cut short or holding no valid code stops
// with that fault, within the entry's length, whatever that length says.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/loader/archives/lha_adaptive_huffman.h"
#include "platform/loader/archives/lha_entry_decoder.h"
#include "platform/loader/archives/lha_header.h"
#include "tests/support/lharc2_inputs.h"
#include "tests/support/loader_fixture.h"

namespace dos::test {
namespace {

struct Decoded {
  std::string bytes;
  uint16_t crc = 0;
  LhaDecodeFault fault = LhaDecodeFault::kNone;
};

// Decodes in pieces of piece bytes.
Decoded Decode(std::string_view method, std::span<const uint8_t> compressed, uint64_t length, size_t piece = 4096) {
  std::unique_ptr<LhaEntryDecoder> decoder = NewLhaEntryDecoder(method, compressed, length);
  Decoded result;
  if (!decoder) return result;
  std::vector<uint8_t> buffer(piece);
  while (size_t n = decoder->Read(buffer)) result.bytes.append(reinterpret_cast<const char*>(buffer.data()), n);
  result.crc = decoder->Crc();
  result.fault = decoder->Fault();
  return result;
}

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Lharc2Methods, EveryFixtureEntryDecodesExactly) {
  // The original of each entry, by archive and stored name.
  const std::map<std::string, std::function<std::string()>> originals = {
      {"methods/lh2.lzh README.TXT", ReadmeText},
      {"methods/lh3.lzh README.TXT", ReadmeText},
      {"methods/lh2_big.lzh BITS.BIN", [] { return Lharc2Bits(345000); }},
      {"methods/lh3_blocks.lzh BITS.BIN", [] { return Lharc2Bits(100000); }},
      {"methods/lh2_kinds_level0.lzh REPEAT.BIN", Lharc2Repeat},
      {"methods/lh2_kinds_level0.lzh NOISE.BIN", Lharc2Noise},
      {"methods/lh3_kinds_level2.lzh REPEAT.BIN", Lharc2Repeat},
      {"methods/lh3_kinds_level2.lzh NOISE.BIN", Lharc2Noise},
  };
  std::set<std::string> seen;
  for (const char* fixture : {"methods/lh2.lzh", "methods/lh3.lzh", "methods/lh2_big.lzh", "methods/lh3_blocks.lzh",
                              "methods/lh2_kinds_level0.lzh", "methods/lh3_kinds_level2.lzh"}) {
    const std::string archive = ReadFile(Fixture(fixture));
    LhaHeader header;
    std::string error;
    for (size_t offset = 0; ParseLhaHeader(AsBytes(archive), offset, &header, &error) == LhaParse::kHeader;
         offset = header.NextOffset()) {
      if (!LhaMethodDecodedHere(header.method)) continue;
      const std::string key = std::string(fixture) + " " + header.name;
      ASSERT_LE(header.NextOffset(), archive.size()) << key;
      Decoded decoded = Decode(header.method, AsBytes(archive).subspan(header.data_offset, header.compressed_length),
                               header.original_length);
      EXPECT_EQ(decoded.fault, LhaDecodeFault::kNone) << key;
      EXPECT_EQ(decoded.bytes.size(), header.original_length) << key;
      EXPECT_EQ(decoded.crc, header.crc) << key;
      EXPECT_EQ(decoded.crc, LhaCrc16(AsBytes(decoded.bytes))) << key;
      ASSERT_EQ(originals.count(key), 1u) << key << ": an entry without its original";
      EXPECT_TRUE(decoded.bytes == originals.at(key)()) << key << " differs from its original";
      seen.insert(key);
    }
  }
  EXPECT_EQ(seen.size(), originals.size());
}

// Pieces of any size give the same bytes: a copy under way at the end of
// a piece goes on in the next.
TEST(Lharc2Methods, PiecesOfAnySizeGiveTheSameBytes) {
  for (const char* fixture : {"methods/lh2.lzh", "methods/lh3.lzh"}) {
    const std::string archive = ReadFile(Fixture(fixture));
    LhaHeader header;
    std::string error;
    ASSERT_EQ(ParseLhaHeader(AsBytes(archive), 0, &header, &error), LhaParse::kHeader);
    auto data = AsBytes(archive).subspan(header.data_offset, header.compressed_length);
    const Decoded whole = Decode(header.method, data, header.original_length, 1 << 16);
    for (size_t piece : {size_t(1), size_t(3), size_t(255), size_t(8192)}) {
      Decoded pieces = Decode(header.method, data, header.original_length, piece);
      EXPECT_TRUE(pieces.bytes == whole.bytes) << fixture << " in pieces of " << piece;
      EXPECT_EQ(pieces.crc, header.crc) << fixture << " in pieces of " << piece;
    }
  }
}

// Bits as the decoders read them, highest first.
class BitWriter {
 public:
  BitWriter& Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
    return *this;
  }
  // The symbol code of a -lh3- block: the given symbols with code length
  // 1 or more (in that order of symbols), every other none.
  BitWriter& SymbolLengths(const std::map<int, int>& lengths) {
    for (int symbol = 0; symbol < 286; ++symbol) {
      auto it = lengths.find(symbol);
      if (it == lengths.end()) {
        Put(0, 1);
      } else {
        Put(1, 1).Put(static_cast<uint32_t>(it->second - 1), 4);
      }
    }
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t used_ = 0;
};

// A -lh3- block head whose symbol code says "every symbol is the one that
// follows" (three lengths of 1), then the fixed position code.
BitWriter SingleSymbolBlock(uint32_t block_size, uint32_t symbol) {
  BitWriter bits;
  bits.Put(block_size, 16);
  for (int i = 0; i < 3; ++i) bits.Put(1, 1).Put(0, 4);
  bits.Put(symbol, 9).Put(0, 1);
  return bits;
}

TEST(Lharc2Methods, StreamsNoEncoderHereWrites) {
  struct Case {
    const char* what;
    const char* method;
    std::string compressed;
    uint64_t length;
    std::string bytes;
    LhaDecodeFault fault;
  };
  // Symbols 'A' (code 0) and a copy of 3 (code 1) in one block, then the
  // position form "a single part" (part 0): A, copy from 1 back, A.
  BitWriter single_part;
  single_part.Put(3, 16).SymbolLengths({{'A', 1}, {256, 1}}).Put(1, 1);
  for (int i = 0; i < 3; ++i) single_part.Put(1, 4);
  single_part.Put(0, 7).Put(0, 1).Put(1, 1).Put(0, 6).Put(0, 1);
  // Two lengths of 1 and one more code: more codes than there is room for.
  BitWriter oversubscribed;
  oversubscribed.Put(10, 16).SymbolLengths({{'A', 1}, {'B', 1}, {'C', 2}}).Put(0, 1).Put(0, 8);
  const Case cases[] = {
      {"an empty -lh2- entry", "-lh2-", "", 0, "", LhaDecodeFault::kNone},
      {"an empty -lh3- entry", "-lh3-", "", 0, "", LhaDecodeFault::kNone},
      {"a single symbol in no bits", "-lh3-", SingleSymbolBlock(5, 'Q').Bytes(), 5, "QQQQQ", LhaDecodeFault::kNone},
      {"a single position part", "-lh3-", single_part.Bytes(), 5, "AAAAA", LhaDecodeFault::kNone},
      {"a single symbol past the symbols", "-lh3-", SingleSymbolBlock(5, 300).Bytes(), 5, "", LhaDecodeFault::kInvalid},
      {"an over-full code", "-lh3-", oversubscribed.Bytes(), 10, "", LhaDecodeFault::kInvalid},
      // The next block's head lies past the end of the data.
      {"a length the blocks do not reach", "-lh3-", SingleSymbolBlock(4, 'Q').Bytes(), uint64_t(1) << 40, "QQQQ",
       LhaDecodeFault::kCutShort},
      {"no data", "-lh2-", "", 100, "", LhaDecodeFault::kCutShort},
      {"no data", "-lh3-", "", 100, "", LhaDecodeFault::kCutShort},
  };
  for (const Case& c : cases) {
    Decoded decoded = Decode(c.method, AsBytes(c.compressed), c.length);
    EXPECT_EQ(decoded.bytes, c.bytes) << c.what;
    EXPECT_EQ(decoded.fault, c.fault) << c.what;
  }
}

// A stream cut short stops at its end, fewer bytes than its length and
// with that fault; one that says it is far longer than its data stops as
// soon.
TEST(Lharc2Methods, CutStreamsStopAtTheirEnd) {
  for (const char* fixture : {"methods/lh2.lzh", "methods/lh3.lzh"}) {
    const std::string archive = ReadFile(Fixture(fixture));
    LhaHeader header;
    std::string error;
    ASSERT_EQ(ParseLhaHeader(AsBytes(archive), 0, &header, &error), LhaParse::kHeader);
    auto data = AsBytes(archive).subspan(header.data_offset, header.compressed_length);
    Decoded cut = Decode(header.method, data.first(data.size() / 2), header.original_length);
    EXPECT_EQ(cut.fault, LhaDecodeFault::kCutShort) << fixture;
    EXPECT_LT(cut.bytes.size(), header.original_length) << fixture;
    EXPECT_EQ(cut.bytes, ReadmeText().substr(0, cut.bytes.size())) << fixture;
    Decoded longer = Decode(header.method, data, uint64_t(1) << 40);
    EXPECT_EQ(longer.fault, LhaDecodeFault::kCutShort) << fixture;
    EXPECT_LT(longer.bytes.size(), size_t(1) << 20) << fixture;
    EXPECT_EQ(longer.bytes.substr(0, header.original_length), ReadmeText()) << fixture;
  }
}

// The adaptive trees hold together however they are counted, far past
// their halving: symbols all alike, a few, each half as often as the one
// before (the deepest trees); the positions' tree given a new part every
// 300 counts until it has all 128.
TEST(Lharc2Methods, AdaptiveTreesHoldTogetherPastTheirHalving) {
  struct Pattern {
    const char* what;
    std::function<int(int)> symbol;  // of count i
  } patterns[] = {
      {"one symbol", [](int) { return 7; }},
      {"every symbol in turn", [](int i) { return i % 286; }},
      {"a few", [](int i) { return (i * 7 + i / 13) % 5; }},
      {"halves: symbol n once in 2^(n+1)", [](int i) { return std::min(std::countr_zero(unsigned(i + 1)), 20); }},
  };
  for (const Pattern& p : patterns) {
    LhaAdaptiveHuffman all;
    all.StartWithAll(286);
    LhaAdaptiveHuffman grown;
    grown.StartWithOne();
    int parts = 1;
    for (int i = 0; i < 100000; ++i) {
      all.Count(p.symbol(i));
      if (i % 300 == 299 && parts < 128) {
        grown.Add(parts++);
      } else {
        grown.CountGrown(p.symbol(i) % parts);
      }
      if (i % 997 == 0) {
        ASSERT_TRUE(all.Consistent()) << p.what << " after " << i;
        ASSERT_TRUE(grown.Consistent()) << p.what << " after " << i;
      }
    }
    EXPECT_TRUE(all.Consistent()) << p.what;
    EXPECT_TRUE(grown.Consistent()) << p.what;
  }
}

}  // namespace
}  // namespace dos::test
