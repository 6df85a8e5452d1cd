// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Whether a path kept in an installation record (relative, '/' between its
// parts) climbs out of the folder it is below: a part that is "..". Dots
// inside a name ("A..B.TXT", an LHA name with 0xFF between "..") are part of
// the name and climb nowhere, so such a file is recorded and uninstalled.

#include <string_view>

namespace installer {

inline bool StepsUp(std::string_view path) {
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (path.substr(start, slash - start) == "..") return true;
    start = slash + 1;
  }
  return false;
}

}  // namespace installer
