// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Archives and one-diskette distributions written in memory, for tests and
// benchmarks that need many or damaged archives: ZIP archives with stored
// entries (CRC-32 as the format gives it) and LHA archives with stored
// (-lh0-) entries in level 0 headers (CRC-16), each optionally with a
// wrong checksum on one entry; and a distribution folder whose install.dta
// lists given archives.

#include <string>
#include <vector>

namespace dos::test {

struct ArchiveFile {
  std::string name;      // "/" between folders (written as "\" in an LHA header)
  std::string contents;
  bool bad_crc = false;  // the checksum stored for it does not match
};

std::string StoredZip(const std::vector<ArchiveFile>& files);
// The same with an extra field the ZIP stand-in does not read on every
// entry, so that the archive is left to an unzip child (for tests of what
// happens while that child runs).
std::string StoredZipForUnzip(const std::vector<ArchiveFile>& files);
std::string StoredZip(const std::vector<ArchiveFile>& files, bool marked);
std::string StoredLzh(const std::vector<ArchiveFile>& files);

struct DistributionItem {
  std::string archive;  // its DOS name: NAME.ZIP, NAME.LZH
  std::string bytes;
};

// Writes folder/INSTALL.DTA (one diskette, the title, the product's folder
// name, no readme nor programs) listing the items in order, the archives,
// and the stand-in PKUNZIP.EXE and LHARC.EXE files the commands name.
void WriteDistribution(const std::string& folder, const std::string& title, const std::string& directory,
                       const std::vector<DistributionItem>& items);

// The keys of an unattended run of such a distribution: every question
// answered with its proposed value, every wait for a key passed.
std::string UnattendedKeys();

}  // namespace dos::test
