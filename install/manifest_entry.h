// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One thing an installation made, as its record names it: a file, link or
// folder, where it is, and the command whose run made it.

#include <cstdint>
#include <string>

namespace installer {

struct ManifestEntry {
  char type = 'f';     // 'f' a file, 'l' a link, 'd' a folder
  uint64_t size = 0;   // a file's size; 0 otherwise
  std::string sha256;  // of a file's contents or a link's target; "-" for a folder
  std::string source;  // the command whose run made it
  std::string path;    // relative to the destination, "/" between names;
                       // "." the destination folder itself
  std::string place;   // empty: below the destination; else the host folder
                       // (without links) of the root of the drive that
                       // holds it, outside the destination, path below it
};

}  // namespace installer
