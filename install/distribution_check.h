// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// `install --check`: whether a distribution can be installed, found out
// without installing it and without writing anything anywhere. Every item
// of the script is looked for on every medium of the drive holding the
// script (whatever the dialog's answers would be), each archive found is
// tested whole (the CRC of every entry: Info-ZIP unzip's test mode for ZIP
// archives, the lhasa library for LHA archives and our own decoders for
// their -lh2- and -lh3- entries, self-extracting forms included), and the
// default destination's free space is compared with what the script says
// the installation needs. The result is a table of item,
// medium, found and intact, and a line for the space.

#include <cstdio>
#include <string>

#include "platform/drives/drive_table.h"

namespace installer {

// What testing one archive found: intact, or why not.
struct ArchiveTest {
  bool intact = false;
  std::string problem;  // empty when intact
};

// Tests the archive at a host path whole, by its contents (unzip found on
// the settings' PATH).
ArchiveTest TestArchive(const std::string& host_path, const dos::HostSettings& settings);

// Prints the table; 0 when every item is found intact and the space is
// enough, 1 when anything does not hold, 2 when the script cannot be read.
// Host notes on the script go to notes. With json, the same as one JSON
// object per line (json_lines.h).
int CheckDistribution(dos::DriveTable& drives, std::FILE* out, std::FILE* notes = nullptr, bool json = false);

}  // namespace installer
