// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Damaged copies of an LHA archive made from a good one, for the outcomes
// of damaged entries: the first entry's header (level 0 or 1) is changed
// and its checksum and header CRC made right again, so that only the
// damage meant is found.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/loader/archives/lha_header.h"

namespace dos::test {

enum class LzhDamage {
  kWrongCrc,       // the CRC-16 of the original data changed
  kCutData,        // the second half of the compressed data left out
  kFlippedData,    // one byte in the middle of the compressed data changed
  kUnknownMethod,  // the method id "-lh9-"
};

inline std::string DamagedLzh(std::string archive, LzhDamage damage) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
  LhaHeader header;
  std::string error;
  if (ParseLhaHeader(bytes, 0, &header, &error) != LhaParse::kHeader || header.level > 1) return "";
  const size_t name_length = static_cast<uint8_t>(archive[21]);
  const size_t data_size = static_cast<size_t>(header.compressed_length);
  switch (damage) {
    case LzhDamage::kWrongCrc:
      archive[22 + name_length] = static_cast<char>(archive[22 + name_length] ^ 0x5A);
      break;
    case LzhDamage::kCutData: {
      const size_t cut = data_size / 2;
      archive.erase(header.data_offset + data_size - cut, cut);
      uint32_t field = static_cast<uint8_t>(archive[7]) | static_cast<uint8_t>(archive[8]) << 8 |
                       static_cast<uint8_t>(archive[9]) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(archive[10])) << 24;
      field -= static_cast<uint32_t>(cut);
      for (int i = 0; i < 4; ++i) archive[7 + i] = static_cast<char>(field >> (8 * i));
      break;
    }
    case LzhDamage::kFlippedData:
      archive[header.data_offset + data_size / 2] =
          static_cast<char>(archive[header.data_offset + data_size / 2] ^ 0x10);
      break;
    case LzhDamage::kUnknownMethod:
      archive[5] = '9';
      break;
  }
  const size_t base = static_cast<size_t>(static_cast<uint8_t>(archive[0])) + 2;
  uint8_t sum = 0;
  for (size_t i = 2; i < base; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(archive[i]));
  archive[1] = static_cast<char>(sum);
  // Then a header CRC in an extended header (type 00h, as jLHA writes at
  // level 1), taken over the whole header, the checksum included, with its
  // own field as zeros.
  auto le16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(archive[at]) | static_cast<uint8_t>(archive[at + 1]) << 8);
  };
  size_t crc_at = 0;
  size_t end = base;
  if (header.level == 1) {
    for (size_t size = le16(base - 2); size != 0; size = le16(end - 2)) {
      if (archive[end] == 0) crc_at = end + 1;
      end += size;
    }
  }
  if (crc_at != 0) {
    archive[crc_at] = archive[crc_at + 1] = 0;
    const uint16_t crc = LhaCrc16(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(archive.data()), end));
    archive[crc_at] = static_cast<char>(crc);
    archive[crc_at + 1] = static_cast<char>(crc >> 8);
  }
  return archive;
}

}  // namespace dos::test
