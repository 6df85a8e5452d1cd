// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/full_io.h"
#include "platform/little_endian.h"

namespace dos {
namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kEntrySignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kLocalLength = 30;
constexpr size_t kEndLength = 22;
constexpr size_t kMaxComment = 65535;
constexpr size_t kEntryLength = 46;
// The largest directory read into memory; larger ones go to unzip's listing.
constexpr size_t kMaxDirectory = 16 * 1024 * 1024;
constexpr uint32_t kFileTypeMask = 0170000;
constexpr uint32_t kLinkType = 0120000;


// The end record: the last signature whose comment length reaches exactly
// to the end of the data.
std::optional<size_t> FindEnd(std::span<const uint8_t> tail) {
  if (tail.size() < kEndLength) return std::nullopt;
  for (size_t at = tail.size() - kEndLength + 1; at-- > 0;) {
    if (ReadLe32(tail.data() + at) != kEndSignature) continue;
    if (at + kEndLength + ReadLe16(tail.data() + at + 20) == tail.size()) return at;
  }
  return std::nullopt;
}

bool ReadWhole(int fd, uint8_t* buffer, size_t length, size_t offset) {
  return ReadAt(fd, buffer, length, static_cast<off_t>(offset)) == length;
}

// shift: what to add to a stored offset for the place in the file.
std::optional<std::vector<ZipEntry>> ParseEntries(std::span<const uint8_t> dir, size_t count, int64_t shift) {
  std::vector<ZipEntry> entries;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (dir.size() - at < kEntryLength || ReadLe32(dir.data() + at) != kEntrySignature) return std::nullopt;
    const uint8_t* e = dir.data() + at;
    size_t name_length = ReadLe16(e + 28), extra_length = ReadLe16(e + 30), comment_length = ReadLe16(e + 32);
    size_t total = kEntryLength + name_length + extra_length + comment_length;
    if (dir.size() - at < total) return std::nullopt;
    uint32_t mode = ReadLe32(e + 38) >> 16;
    ZipEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(e + kEntryLength), name_length);
    entry.is_link = (mode & kFileTypeMask) == kLinkType;
    entry.from_directory = true;
    entry.made_by = ReadLe16(e + 4);
    entry.needed = ReadLe16(e + 6);
    entry.external = ReadLe32(e + 38);
    entry.extra_known = KnownZipExtra(dir.subspan(at + kEntryLength + name_length, extra_length));
    entry.flags = ReadLe16(e + 8);
    entry.method = ReadLe16(e + 10);
    entry.dos_time = ReadLe16(e + 12);
    entry.dos_date = ReadLe16(e + 14);
    entry.crc = ReadLe32(e + 16);
    entry.compressed_size = ReadLe32(e + 20);
    entry.size = ReadLe32(e + 24);
    entry.local_offset = static_cast<uint64_t>(static_cast<int64_t>(ReadLe32(e + 42)) + shift);
    entries.push_back(std::move(entry));
    at += total;
  }
  return entries;
}

}  // namespace

bool KnownZipExtra(std::span<const uint8_t> extra) {
  constexpr uint16_t kTimeStamp = 0x5455, kOwner = 0x7855, kNewOwner = 0x7875;
  while (!extra.empty()) {
    if (extra.size() < 4) return false;
    const uint16_t tag = ReadLe16(extra.data());
    const size_t length = ReadLe16(extra.data() + 2);
    if (extra.size() - 4 < length) return false;
    if (tag != kTimeStamp && tag != kOwner && tag != kNewOwner) return false;
    extra = extra.subspan(4 + length);
  }
  return true;
}

std::optional<std::vector<ZipEntry>> ParseZipDirectory(std::span<const uint8_t> tail, uint64_t tail_offset) {
  std::optional<size_t> end = FindEnd(tail);
  if (!end) return std::nullopt;
  const uint8_t* r = tail.data() + *end;
  uint16_t disk = ReadLe16(r + 4), dir_disk = ReadLe16(r + 6), on_disk = ReadLe16(r + 8), count = ReadLe16(r + 10);
  uint32_t size = ReadLe32(r + 12);
  // Split archives and ZIP64 archives are left to unzip.
  if (disk != 0 || dir_disk != 0 || on_disk != count || count == 0xFFFF || size == 0xFFFFFFFF) {
    return std::nullopt;
  }
  // The directory stands right before the end record, whatever its stated
  // offset says (a self-extracting archive's offsets may not count the
  // program in front).
  if (size > *end) return std::nullopt;
  const int64_t dir_start = static_cast<int64_t>(tail_offset + *end - size);
  return ParseEntries(tail.subspan(*end - size, size), count, dir_start - static_cast<int64_t>(ReadLe32(r + 16)));
}

std::optional<size_t> ZipCommentLength(std::span<const uint8_t> archive) {
  std::span<const uint8_t> tail = archive.last(std::min(archive.size(), kEndLength + kMaxComment));
  std::optional<size_t> end = FindEnd(tail);
  if (!end) return std::nullopt;
  return ReadLe16(tail.data() + *end + 20);
}

std::optional<std::vector<ZipEntry>> ReadZipDirectory(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::vector<ZipEntry>> result;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    size_t file_size = static_cast<size_t>(st.st_size);
    size_t tail_length = std::min(file_size, kEndLength + kMaxComment);
    std::vector<uint8_t> tail(tail_length);
    if (ReadWhole(fd, tail.data(), tail_length, file_size - tail_length)) {
      std::optional<size_t> end = FindEnd(tail);
      if (end) {
        // Read the directory too: from its start to the end of the file.
        size_t end_offset = file_size - tail_length + *end;
        uint32_t size = ReadLe32(tail.data() + *end + 12);
        if (size <= end_offset && size <= kMaxDirectory) {
          size_t start = end_offset - size;
          std::vector<uint8_t> whole(file_size - start);
          if (ReadWhole(fd, whole.data(), whole.size(), start)) {
            result = ParseZipDirectory(whole, start);
          }
        }
      }
    }
  }
  close(fd);
  return result;
}

std::optional<std::span<const uint8_t>> ZipEntryData(std::span<const uint8_t> archive, const ZipEntry& entry) {
  if (entry.local_offset > archive.size() || archive.size() - entry.local_offset < kLocalLength) return std::nullopt;
  const uint8_t* h = archive.data() + entry.local_offset;
  if (ReadLe32(h) != kLocalSignature) return std::nullopt;
  uint64_t start = entry.local_offset + kLocalLength + ReadLe16(h + 26) + ReadLe16(h + 28);
  if (start > archive.size() || archive.size() - start < entry.compressed_size) return std::nullopt;
  return archive.subspan(static_cast<size_t>(start), entry.compressed_size);
}

}  // namespace dos
