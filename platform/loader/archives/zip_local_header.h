// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The local header in front of a ZIP entry's data, read for the entries the
// stand-in unpacks in its own process. unzip reads some fields from there
// (the name it compares, the extra fields whose times it sets), so an entry
// is unpacked here only when its local header says what its directory entry
// says; one that does not is left to unzip, which has its own words for the
// disagreement.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/loader/archives/zip_directory.h"

namespace dos {

struct ZipLocal {
  std::span<const uint8_t> data;  // the compressed bytes
  // From the extended time stamp field (5455h), when it holds them.
  std::optional<int64_t> mtime, atime;
};

// The local header of entry in the whole archive: nothing when it is not
// there, differs from the directory entry in name, flags, method (or CRC
// and sizes, when these are not in a data descriptor behind the data),
// holds extra fields KnownZipExtra does not take, or its data runs past the
// end of the archive.
std::optional<ZipLocal> ReadZipLocal(std::span<const uint8_t> archive, const ZipEntry& entry);

}  // namespace dos
