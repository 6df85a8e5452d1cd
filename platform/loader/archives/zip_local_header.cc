// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/zip_local_header.h"

#include <cstring>

#include "platform/little_endian.h"

namespace dos {
namespace {

// Finds an entry's data through its local header, and gives it only when that header agrees with
// what the directory said. ReadZipLocal checks bounds, signature, fields, data range, name and
// extra fields in turn, and ReadTimes runs last because it relies on those checks.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kLocalLength = 30;
constexpr uint16_t kDataDescriptor = 0x0008;
constexpr uint16_t kTimeStamp = 0x5455;

// The times of the extended time stamp field among extra (well formed).
void ReadTimes(std::span<const uint8_t> extra, ZipLocal& local) {
  while (extra.size() >= 4) {
    const uint16_t tag = ReadLe16(extra.data());
    const size_t length = ReadLe16(extra.data() + 2);
    // subspan does not check its range; KnownZipExtra has already made sure that length fits.
    std::span<const uint8_t> field = extra.subspan(4, length);
    extra = extra.subspan(4 + length);
    if (tag != kTimeStamp || field.empty()) continue;
    const uint8_t present = field[0];
    size_t at = 1;
    // Times are packed: with both bits set they stand at 1 and 5, with only bit 1 the access time
    // stands at 1.
    if ((present & 1) != 0 && field.size() >= at + 4) {
      local.mtime = ReadLe32(field.data() + at);
      at += 4;
    }
    if ((present & 2) != 0 && field.size() >= at + 4) local.atime = ReadLe32(field.data() + at);
  }
}

}  // namespace

std::optional<ZipLocal> ReadZipLocal(std::span<const uint8_t> archive, const ZipEntry& entry) {
  // Subtracting after the first test cannot wrap, as adding to a huge offset could.
  if (entry.local_offset > archive.size() || archive.size() - entry.local_offset < kLocalLength) return std::nullopt;
  const uint8_t* h = archive.data() + entry.local_offset;
  if (ReadLe32(h) != kLocalSignature) return std::nullopt;
  const uint16_t flags = ReadLe16(h + 6);
  if (flags != entry.flags || ReadLe16(h + 8) != entry.method) return std::nullopt;
  // With this flag the CRC and sizes follow the data, and the header's own may be zero, so they
  // are not compared.
  if ((flags & kDataDescriptor) == 0 &&
      (ReadLe32(h + 14) != entry.crc || ReadLe32(h + 18) != entry.compressed_size || ReadLe32(h + 22) != entry.size)) {
    return std::nullopt;
  }
  const size_t name_length = ReadLe16(h + 26), extra_length = ReadLe16(h + 28);
  const uint64_t start = entry.local_offset + kLocalLength + name_length + extra_length;
  // For offset 100, a name of 8 and extra of 9, start is 147. Passing here also puts the name and
  // extra fields inside the archive, which the steps below need.
  if (start > archive.size() || archive.size() - start < entry.compressed_size) return std::nullopt;
  if (name_length != entry.name.size() || std::memcmp(h + kLocalLength, entry.name.data(), name_length) != 0) {
    return std::nullopt;
  }
  std::span<const uint8_t> extra = archive.subspan(static_cast<size_t>(entry.local_offset) + kLocalLength + name_length,
                                                   extra_length);
  if (!KnownZipExtra(extra)) return std::nullopt;
  ZipLocal local;
  local.data = archive.subspan(static_cast<size_t>(start), entry.compressed_size);
  ReadTimes(extra, local);
  return local;
}

}  // namespace dos
