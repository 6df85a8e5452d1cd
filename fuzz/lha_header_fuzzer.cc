// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the LHA header reader the way the archiver stand-in uses it on a
// hostile or damaged archive: the first-header finder of self-extracting
// programs, then the walk from header to header, the confinement checks on
// every stored name and link, and the entry decoder over each entry's data
// (output capped): the lhasa library's, or ours for -lh2- and -lh3-. Checked: every header lies inside the data, the walk
// always moves forward, a found first header parses, and every header
// liblhasa's own reader takes from the data is taken by ours at the same
// offset, with the same length and lengths of data.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/loader/archives/archive_entries.h"
#include "platform/loader/archives/lha_entry_decoder.h"
#include "platform/loader/archives/lha_header.h"
#include "tests/support/lhasa_reference.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Walk(std::span<const uint8_t> data, size_t offset) {
  dos::LhaHeader header;
  std::string error;
  for (int entries = 0; entries < 64; ++entries) {
    dos::LhaParse parsed = dos::ParseLhaHeader(data, offset, &header, &error);
    if (parsed != dos::LhaParse::kHeader) {
      Check(parsed == dos::LhaParse::kEnd || !error.empty());
      return;
    }
    Check(header.offset == offset);
    Check(header.length > 0 && header.data_offset == offset + header.length);
    Check(header.data_offset <= data.size());
    (void)dos::EntryRefusal(header.name);
    (void)dos::EntryParts(header.name);
    if (!header.link_target.empty()) (void)dos::LinkRefusal(header.link_target);
    if (header.compressed_length > data.size() - header.data_offset) return;

    size_t length = static_cast<size_t>(std::min<uint64_t>(header.original_length, 1 << 16));
    if (std::unique_ptr<dos::LhaEntryDecoder> decoder = dos::NewLhaEntryDecoder(
            header.method, data.subspan(header.data_offset, static_cast<size_t>(header.compressed_length)), length)) {
      uint8_t out[4096];
      size_t total = 0;
      while (size_t n = decoder->Read(out)) {
        total += n;
        Check(total <= length);
      }
      (void)decoder->Crc();
    }
    size_t next = header.NextOffset();
    Check(next > offset);
    offset = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::span<const uint8_t> data(bytes, size);
  std::optional<size_t> first = dos::FindFirstLhaHeader(data);
  if (first) {
    dos::LhaHeader header;
    std::string error;
    Check(dos::ParseLhaHeader(data, *first, &header, &error) == dos::LhaParse::kHeader);
    Walk(data, *first);
  }
  Walk(data, 0);
  for (const lhasa_reference::Header& ref : lhasa_reference::ReadHeaders(data, 16)) {
    dos::LhaHeader ours;
    std::string error;
    Check(dos::ParseLhaHeader(data, ref.offset, &ours, &error) == dos::LhaParse::kHeader);
    // liblhasa holds the method id as a C string.
    Check(ours.length == ref.length && std::string(ours.method.c_str()) == ref.method);
    Check(ours.compressed_length == ref.compressed_length && ours.original_length == ref.length_original);
  }
  (void)dos::LhaCrc16(data);
  return 0;
}
