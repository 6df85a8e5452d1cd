// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How Info-ZIP unzip 6.0 makes a ZIP entry on this host, for the entries the
// stand-in unpacks in its own process, so that they end up where and as
// unzip's would and the log shows the lines unzip writes for them: the path
// (a name made on MS-DOS without "/" takes "\" as its separator; a leading
// "/" is stripped with a warning; empty, "." and ".." parts and control
// characters are left out; only the last part under -j), the permissions
// (a Unix mode as stored, without set-id bits; from the MS-DOS read-only
// and folder attributes, less the umask, otherwise), and the line for each
// file ("  inflating: NAME", name padded to 22 columns).

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/loader/archives/zip_directory.h"

namespace dos {

struct UnzipPlace {
  std::string path;          // below the extraction folder; empty: nothing is made
  bool folder = false;       // the entry is a folder (its name ends in a separator)
  bool backslashes = false;  // its "\" were taken as separators (unzip warns once an archive)
  std::string stripped;      // when set, the name whose leading "/" unzip stripped (it warns)
  std::string dotdot;        // when set, the name whose ".." parts unzip skipped (it warns)
};

// Where unzip makes entry (its stored name).
UnzipPlace UnzipPlaceOf(const ZipEntry& entry, bool keep_folders);

// True when unzip reads entry's attributes as UnzipModeOf does: made on
// MS-DOS, OS/2, Windows NT, VFAT or Unix (a Unix entry with a mode stored).
bool UnzipModeKnown(const ZipEntry& entry);

// The permissions unzip gives the file or folder of entry; umask is the
// process's.
mode_t UnzipModeOf(const ZipEntry& entry, bool folder, mode_t umask);

// A name as unzip shows it in its messages: control characters as "^X".
std::string UnzipShown(std::string_view name);

// unzip's line for a file it is about to write, without its line end:
// "  inflating: " or " extracting: ", the path padded to 22 columns, two
// blanks.
std::string UnzipFileLine(const ZipEntry& entry, const std::string& path);

}  // namespace dos
