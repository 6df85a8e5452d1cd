// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_header.h"

#include <array>

#include "platform/little_endian.h"

namespace dos {
namespace {

// Offsets shared by every level.
constexpr size_t kMethodOffset = 2;
constexpr size_t kMethodLength = 5;
constexpr size_t kCompressedOffset = 7;
constexpr size_t kOriginalOffset = 11;
constexpr size_t kTimeOffset = 15;
constexpr size_t kLevelOffset = 20;
// Level 0 and 1: name length, name, then the CRC.
constexpr size_t kNameLengthOffset = 21;
constexpr size_t kNameOffset = 22;
// Level 2 and 3.
constexpr size_t kCrcOffset = 21;
constexpr size_t kOsOffset = 23;
constexpr size_t kLevel2FirstExtSize = 24;
constexpr size_t kLevel2FixedLength = 26;
constexpr size_t kLevel3HeaderSize = 24;
constexpr size_t kLevel3FirstExtSize = 28;
constexpr size_t kLevel3FixedLength = 32;

// Extended header types.
constexpr uint8_t kExtCommon = 0x00;
constexpr uint8_t kExtFileName = 0x01;
constexpr uint8_t kExtFolderName = 0x02;
constexpr uint8_t kExtUnixMode = 0x50;
constexpr uint8_t kExtUnixTime = 0x54;
// The OS id of the LHA program of OS-9/68k.
constexpr uint8_t kOsOs9_68k = 'K';
// Folder names in extended headers are separated by this byte.
constexpr uint8_t kFolderSeparator = 0xFF;

const std::array<uint16_t, 256> kCrcTable = [] {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    table[i] = crc;
  }
  return table;
}();


bool IsMethodId(const uint8_t* m) {
  if (m[0] != '-' || m[4] != '-') return false;
  bool lh = m[1] == 'l' && (m[2] == 'h' || m[2] == 'z');
  bool pm = m[1] == 'p' && m[2] == 'm';
  uint8_t kind = m[3];
  bool kind_ok = (kind >= '0' && kind <= '9') || (kind >= 'a' && kind <= 'z');
  return (lh || pm) && kind_ok;
}

struct Extensions {
  std::string file_name;
  std::string folder_name;
  bool has_file_name = false;
  bool has_common_crc = false;
  uint16_t common_crc = 0;
  size_t common_crc_at = 0;  // offset of the CRC field in the header
};

// Reads a chain of extended headers starting at `at` (inside the header
// bytes [0, limit)) whose first size is first_size; size_width is 2 or 4.
// *total receives the bytes they take.
bool ReadExtensions(const uint8_t* h, size_t at, size_t limit, uint32_t first_size, size_t size_width,
                    LhaHeader* header, Extensions* ext, size_t* total, std::string* error) {
  uint32_t size = first_size;
  *total = 0;
  int count = 0;
  while (size != 0) {
    if (++count > 1024) {
      *error = "too many extended headers";
      return false;
    }
    if (size < 1 + size_width || size > limit || at > limit - size) {
      *error = "an extended header runs past the header";
      return false;
    }
    const uint8_t* e = h + at;
    size_t data_length = size - 1 - size_width;
    const uint8_t* d = e + 1;
    switch (e[0]) {
      case kExtCommon:
        if (data_length >= 2) {
          ext->has_common_crc = true;
          ext->common_crc = ReadLe16(d);
          ext->common_crc_at = at + 1;
        }
        break;
      case kExtFileName:
        ext->file_name.assign(reinterpret_cast<const char*>(d), data_length);
        ext->has_file_name = true;
        break;
      case kExtFolderName:
        ext->folder_name.assign(reinterpret_cast<const char*>(d), data_length);
        break;
      case kExtUnixMode:
        if (data_length >= 2) {
          header->has_unix_mode = true;
          header->unix_mode = ReadLe16(d);
        }
        break;
      case kExtUnixTime:
        if (data_length >= 4) {
          header->has_unix_time = true;
          header->unix_time = ReadLe32(d);
        }
        break;
      default:
        break;
    }
    *total += size;
    at += size;
    size = size_width == 2 ? ReadLe16(e + size - 2) : ReadLe32(e + size - 4);
  }
  return true;
}

// The header CRC of an extended header 00h, where there is one, covers the
// whole header (the extended headers included: length bytes) with its own
// field taken as zero. False, with *error, when it does not fit.
bool HeaderCrcFits(const uint8_t* h, size_t length, const Extensions& ext, std::string* error) {
  if (!ext.has_common_crc) return true;
  uint16_t crc = LhaCrc16(std::span<const uint8_t>(h, ext.common_crc_at));
  const uint8_t zero[2] = {0, 0};
  crc = LhaCrc16(std::span<const uint8_t>(zero, 2), crc);
  crc = LhaCrc16(std::span<const uint8_t>(h + ext.common_crc_at + 2, length - ext.common_crc_at - 2), crc);
  if (crc == ext.common_crc) return true;
  *error = "the header CRC is wrong";
  return false;
}

// The stored name from the extended headers: folder parts joined by "/",
// then the file name.
std::string JoinName(const Extensions& ext, const std::string& base_name) {
  std::string folder;
  for (char c : ext.folder_name) {
    folder.push_back(static_cast<uint8_t>(c) == kFolderSeparator ? '/' : c);
  }
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  std::string file = ext.has_file_name ? ext.file_name : base_name;
  if (folder.empty()) return file;
  if (file.empty()) return folder;
  return folder + "/" + file;
}

// A Unix link is stored as "name|target".
void SplitLink(LhaHeader* header) {
  if (!header->IsFolder()) return;
  size_t bar = header->name.find('|');
  if (bar == std::string::npos) return;
  header->link_target = header->name.substr(bar + 1);
  header->name.resize(bar);
}

}  // namespace

bool IsLhaMethodId(std::string_view method) {
  return method.size() == kMethodLength && IsMethodId(reinterpret_cast<const uint8_t*>(method.data()));
}

uint16_t LhaCrc16(std::span<const uint8_t> data, uint16_t crc) {
  for (uint8_t byte : data) crc = static_cast<uint16_t>(kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8));
  return crc;
}

LhaParse ParseLhaHeader(std::span<const uint8_t> data, size_t offset, LhaHeader* header,
                        std::string* error) {
  *header = LhaHeader{};
  if (offset >= data.size() || data[offset] == 0) return LhaParse::kEnd;
  const size_t available = data.size() - offset;
  const uint8_t* h = data.data() + offset;
  if (available < kNameOffset) {
    *error = "the header is cut short";
    return LhaParse::kBad;
  }
  header->offset = offset;
  header->method.assign(reinterpret_cast<const char*>(h + kMethodOffset), kMethodLength);
  header->compressed_length = ReadLe32(h + kCompressedOffset);
  header->original_length = ReadLe32(h + kOriginalOffset);
  header->level = h[kLevelOffset];
  Extensions ext;

  if (header->level == 0 || header->level == 1) {
    size_t length = static_cast<size_t>(h[0]) + 2;
    if (length > available) {
      *error = "the header is cut short";
      return LhaParse::kBad;
    }
    uint8_t sum = 0;
    for (size_t i = 2; i < length; ++i) sum = static_cast<uint8_t>(sum + h[i]);
    if (sum != h[1]) {
      *error = "the header checksum is wrong";
      return LhaParse::kBad;
    }
    size_t name_length = h[kNameLengthOffset];
    size_t after_name = kNameOffset + name_length;
    size_t minimum = after_name + 2 + (header->level == 1 ? 3 : 0);
    if (minimum > length) {
      *error = "the name runs past the header";
      return LhaParse::kBad;
    }
    std::string base(reinterpret_cast<const char*>(h + kNameOffset), name_length);
    header->crc = ReadLe16(h + after_name);
    header->has_dos_time = true;
    header->dos_time = ReadLe32(h + kTimeOffset);
    if (header->level == 0) {
      header->os_id = 'M';
      header->length = length;
      header->name = base;
    } else {
      header->os_id = h[after_name + 2];
      uint32_t first = ReadLe16(h + length - 2);
      size_t ext_total = 0;
      size_t limit = available;
      if (!ReadExtensions(h, length, limit, first, 2, header, &ext, &ext_total, error)) {
        return LhaParse::kBad;
      }
      // The compressed length of level 1 counts the extended headers too.
      if (ext_total > header->compressed_length) {
        *error = "the extended headers are longer than the entry";
        return LhaParse::kBad;
      }
      if (!HeaderCrcFits(h, length + ext_total, ext, error)) return LhaParse::kBad;
      header->compressed_length -= ext_total;
      header->length = length + ext_total;
      header->name = JoinName(ext, base);
    }
  } else if (header->level == 2 || header->level == 3) {
    size_t length;
    size_t first_at;
    uint32_t first;
    size_t width;
    if (header->level == 2) {
      length = ReadLe16(h);
      first_at = kLevel2FixedLength;
      if (available < kLevel2FixedLength) {
        *error = "the header is cut short";
        return LhaParse::kBad;
      }
      first = ReadLe16(h + kLevel2FirstExtSize);
      width = 2;
      // The LHA program of OS-9/68k writes the size of the header less its
      // size field, 2 bytes short; its OS id tells it.
      if (h[kOsOffset] == kOsOs9_68k) length += 2;
    } else {
      if (ReadLe16(h) != 4 || available < kLevel3FixedLength) {
        *error = "the header is cut short";
        return LhaParse::kBad;
      }
      length = ReadLe32(h + kLevel3HeaderSize);
      first_at = kLevel3FixedLength;
      first = ReadLe32(h + kLevel3FirstExtSize);
      width = 4;
    }
    if (length < first_at || length > available) {
      *error = "the header size does not fit the data";
      return LhaParse::kBad;
    }
    header->crc = ReadLe16(h + kCrcOffset);
    header->os_id = h[kOsOffset];
    header->has_unix_time = true;
    header->unix_time = ReadLe32(h + kTimeOffset);
    size_t ext_total = 0;
    if (!ReadExtensions(h, first_at, length, first, width, header, &ext, &ext_total, error)) {
      return LhaParse::kBad;
    }
    if (!HeaderCrcFits(h, length, ext, error)) return LhaParse::kBad;
    header->length = length;
    header->name = JoinName(ext, std::string());
  } else {
    *error = "unknown header level " + std::to_string(header->level);
    return LhaParse::kBad;
  }
  header->data_offset = offset + header->length;
  SplitLink(header);
  return LhaParse::kHeader;
}

std::optional<size_t> FindFirstLhaHeader(std::span<const uint8_t> data) {
  if (data.size() < kNameOffset) return std::nullopt;
  for (size_t offset = 0; offset + kNameOffset <= data.size(); ++offset) {
    if (data[offset + kMethodOffset] != '-' || !IsMethodId(data.data() + offset + kMethodOffset)) continue;
    LhaHeader header;
    std::string error;
    if (ParseLhaHeader(data, offset, &header, &error) != LhaParse::kHeader) continue;
    if (header.compressed_length > data.size() - header.data_offset) continue;
    size_t next = header.NextOffset();
    if (next == data.size() || data[next] == 0) return offset;
    LhaHeader following;
    if (ParseLhaHeader(data, next, &following, &error) == LhaParse::kHeader) return offset;
  }
  return std::nullopt;
}

}  // namespace dos
