// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the ZIP central directory reader that checks an archive's entries
// before they are extracted, on whole archives and on their tails, with the
// confinement checks on every name, and the in-process unpacking of stored
// and deflated entries on the whole input: the local header read against
// the directory, the inflate (zlib) and CRC-32 of every entry unpacked
// here, and the path unzip would give it. Checked: no entry is made up from
// bytes outside the input (every name is shorter than the input); no path
// of an entry unpacked here is rooted or holds a ".." or empty part.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/loader/archives/archive_entries.h"
#include "platform/loader/archives/unzip_manner.h"
#include "platform/loader/archives/zip_directory.h"
#include "platform/loader/archives/zip_unpack_here.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::span<const uint8_t> data(bytes, size);
  for (size_t skip : {size_t{0}, size / 2}) {
    std::optional<std::vector<dos::ZipEntry>> entries = dos::ParseZipDirectory(data.subspan(skip));
    if (!entries) continue;
    for (const dos::ZipEntry& entry : *entries) {
      if (entry.name.size() >= size) std::abort();
      (void)dos::EntryRefusal(entry.name);
      (void)dos::ChosenBySpecs({"*.TXT"}, entry.name);
      if (skip != 0 || !dos::UnpackedHere(data, entry)) continue;
      (void)dos::TestUnpackedHere(data, entry);
      for (bool keep_folders : {true, false}) {
        const std::string path = dos::UnzipPlaceOf(entry, keep_folders).path;
        if (path.empty()) continue;
        if (path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos) std::abort();
        if (("/" + path + "/").find("/../") != std::string::npos) std::abort();
      }
    }
  }
  return 0;
}
