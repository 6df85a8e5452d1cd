// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The stored and deflated entries of a ZIP archive (and its folders),
// unpacked in the installer's own process instead of by an unzip child: the
// data is read where it stands in the mapped archive, inflated by zlib as a
// stream (zip_inflate.h) and checked against the CRC-32 of the directory.
// Each entry is made as unzip makes it (unzip_manner.h) below the private
// folder of the extraction (extraction_folder.h), every path resolved by the
// kernel below that folder's descriptor (platform/host/beneath.h) so that no
// name of a crafted directory can lead a write out of it; the move into the
// destination, the kept files and the made-entries report are then the same
// as for unzip's files. The log gets the lines unzip writes for the same
// entries, and each loss is noted as the outcome of an unzip run is.
//
// Entries that need something else (another method, encryption, a link, a
// local header that disagrees with the directory, a name with bytes above
// 7Fh, extra fields or attributes read otherwise) are left to unzip.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loader/archives/archive_loss.h"
#include "platform/loader/archives/zip_directory.h"

namespace dos {

// True when entry of the whole archive is unpacked here.
bool UnpackedHere(std::span<const uint8_t> archive, const ZipEntry& entry);

// Why entry (UnpackedHere) of the whole archive does not give its CRC-32;
// empty when it does. Writes nothing.
std::string TestUnpackedHere(std::span<const uint8_t> archive, const ZipEntry& entry);

struct UnpackTarget {
  int top = -1;               // the private folder's descriptor
  bool keep_folders = false;  // -d
  bool overwrite = false;     // -o: a second entry of the same name replaces the first
  mode_t umask = 022;
};

// Unpacks entries (each UnpackedHere, in the directory's order) of the
// archive at archive_path (mapped at archive) below target.top. say takes
// the log's text as unzip writes it ("\n" line ends); every entry not
// unpacked whole and right is noted in loss. A failed write stops the
// extraction, as it stops unzip: the entries after it are noted as lost.
void UnpackHere(std::span<const uint8_t> archive, const std::string& archive_path,
                const std::vector<ZipEntry>& entries, const UnpackTarget& target,
                const std::function<void(std::string_view)>& say, ArchiveLoss& loss);

}  // namespace dos
