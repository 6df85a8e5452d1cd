// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The central directory of a ZIP archive, read by our own code so that the
// entries can be checked before unzip is started, without a listing run of
// unzip. A self-extracting archive (a program in front) is read too: the
// directory is found from the end record, wherever the archive begins.
// Archives this reader does not take (ZIP64, split, damaged) give nothing,
// and unzip's own listing is used instead. An entry's method, sizes and CRC
// come from the directory too, and its data is found through its local
// header (ZipEntryData), for the entries the stand-in decodes itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dos {

// One entry of a ZIP archive, as its directory or unzip's listing names it.
// The directory's fields are known only for an entry read from the
// directory (from_directory); unzip's listing gives the name and the type.
struct ZipEntry {
  std::string name;
  bool is_link = false;
  bool from_directory = false;
  uint16_t made_by = 0;  // high byte: the system it was made on (0 MS-DOS)
  uint16_t needed = 0;   // the version needed to extract it
  uint16_t flags = 0;   // bit 0: encrypted
  uint16_t method = 0;  // 0 stored, 1 shrunk, 2-5 reduced, 6 imploded, 8 deflated, 9 deflate64
  uint16_t dos_time = 0, dos_date = 0;
  uint32_t crc = 0;
  uint32_t compressed_size = 0;
  uint32_t size = 0;
  uint32_t external = 0;  // low byte: MS-DOS attributes; high 16 bits: a Unix mode
  // Whether its directory entry's extra fields are all of the kinds that
  // do not change how unzip makes the entry (KnownZipExtra).
  bool extra_known = true;
  // Where its local header stands in the archive file, corrected by the
  // length of a program in front that the stored offsets do not count.
  uint64_t local_offset = 0;
};

// The ZIP methods by number, as unzip's listing names them.
constexpr uint16_t kZipStored = 0;
constexpr uint16_t kZipDeflated = 8;
constexpr uint16_t kZipFirstReduced = 2;
constexpr uint16_t kZipLastReduced = 5;

// The entries of an archive from the bytes at its end that hold the
// directory and the end record (the whole archive will do), or nothing.
// tail_offset: where tail begins in the archive file.
std::optional<std::vector<ZipEntry>> ParseZipDirectory(std::span<const uint8_t> tail, uint64_t tail_offset = 0);

// The length of the comment of the whole archive (its end record's), or
// nothing when it has no end record.
std::optional<size_t> ZipCommentLength(std::span<const uint8_t> archive);

// The entries of the archive file at path, or nothing.
std::optional<std::vector<ZipEntry>> ReadZipDirectory(const std::string& path);

// True when extra (an entry's extra fields) is well formed and holds only
// fields that change nothing unzip makes of the entry here but its times:
// the extended time stamp (5455h) and the owner fields (7855h, 7875h),
// which unzip sets only when asked.
bool KnownZipExtra(std::span<const uint8_t> extra);

// The compressed bytes of entry in the whole archive, found through its
// local header; nothing when the header is not there or the data runs past
// the end of the archive.
std::optional<std::span<const uint8_t>> ZipEntryData(std::span<const uint8_t> archive, const ZipEntry& entry);

}  // namespace dos
