// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/unzip_manner.h"

#include <sys/stat.h>

#include <vector>

namespace dos {
namespace {

// The systems of the "made by" field whose attributes are taken here.
constexpr unsigned kMsDos = 0, kUnix = 3, kOs2 = 6, kWindowsNt = 11, kVfat = 14;

unsigned HostOf(const ZipEntry& entry) { return entry.made_by >> 8; }

bool Printable(unsigned char c) { return c >= 0x20 && c != 0x7F; }

}  // namespace

UnzipPlace UnzipPlaceOf(const ZipEntry& entry, bool keep_folders) {
  UnzipPlace place;
  std::string name = entry.name;
  if (HostOf(entry) == kMsDos && name.find('/') == std::string::npos && name.find('\\') != std::string::npos) {
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    place.backslashes = true;
  }
  place.folder = !name.empty() && name.back() == '/';
  size_t start = name.find_first_not_of('/');
  if (start == std::string::npos) start = name.size();
  if (start > 0) place.stripped = UnzipShown(name);
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = start; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/') {
      if (Printable(static_cast<unsigned char>(name[i]))) part.push_back(name[i]);
      continue;
    }
    if (part == "..") {
      place.dotdot = UnzipShown(name);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  if (!keep_folders) {
    if (place.folder || parts.empty()) return place;
    parts.erase(parts.begin(), parts.end() - 1);
  }
  for (const std::string& p : parts) place.path += (place.path.empty() ? "" : "/") + p;
  return place;
}

bool UnzipModeKnown(const ZipEntry& entry) {
  const unsigned host = HostOf(entry);
  if (host == kUnix) return (entry.external >> 16) != 0;
  return host == kMsDos || host == kOs2 || host == kWindowsNt || host == kVfat;
}

mode_t UnzipModeOf(const ZipEntry& entry, bool folder, mode_t umask) {
  const mode_t stored = static_cast<mode_t>(entry.external >> 16);
  constexpr mode_t kPermissions = 0777;
  if (HostOf(entry) == kUnix) return stored & kPermissions;
  // The MS-DOS attributes: read-only takes the write permissions away, a
  // folder has them all; a Unix mode stored beside them (by some archivers
  // of MS-DOS origin) is kept when its owner's part agrees with them.
  uint32_t attributes = entry.external & 0xFF;
  if (folder) attributes |= 0x10;
  const mode_t write = (attributes & 0x01) == 0 ? 2 : 0;
  const mode_t exec = (attributes & 0x10) != 0 ? 1 : 0;
  const mode_t owner = write | exec;
  if (HostOf(entry) == kMsDos && (stored & 0700) == (0400 | owner << 6)) return stored & kPermissions;
  return (0444 | owner << 6 | owner << 3 | owner) & ~umask & kPermissions;
}

std::string UnzipShown(std::string_view name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20) {
      out.push_back('^');
      out.push_back(static_cast<char>(u + 0x40));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string UnzipFileLine(const ZipEntry& entry, const std::string& path) {
  std::string line = entry.method == kZipStored ? " extracting: " : "  inflating: ";
  line += path;
  if (path.size() < 22) line.append(22 - path.size(), ' ');
  return line + "  ";
}

}  // namespace dos
