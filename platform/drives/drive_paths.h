// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where a DOS path leads: the current drive and the current folder of each
// drive, DOS paths resolved inside a drive's root, and the host folders
// that stand for a drive's root and folders (and the way back, from a host
// path to its DOS path).
//
// DOS paths: "\" separators ("/" is taken as "\", as DOS's file services
// take it), an optional "X:" drive prefix, "." and ".."; ".." at a root
// stays at the root, so no path leaves its drive. Empty components (doubled
// or trailing separators) are skipped. Names match as DOS matches them (case
// ignored, 8 + 3 characters count, trailing blanks are padding, see
// dos_name.h); names this layer creates are upper case 8.3 forms. A host
// symbolic link is followed only while its target stays inside the drive's
// root: one pointing out is a missing folder (3) on the way and "access
// denied" (5) as the last name, so nothing is read or written through it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/drives/drive_list.h"

namespace dos {

struct ResolvedPath {
  int status = 0;          // 0, or the DOS code: 3 folder missing, 5 a link out
                           // of the drive, 15 no drive, 152 not ready
  char drive = 0;          // upper-case drive letter
  std::string dos_path;    // absolute DOS form, "C:\DIR\FILE.EXT"
  std::string host_path;   // the host file or folder that stands for it
  bool exists = false;     // an entry of that DOS name is there
  bool is_directory = false;  // ... and it is a folder
  bool read_only = false;  // on read-only media (a diskette image, a cdrom)
};

class DrivePaths {
 public:
  explicit DrivePaths(DriveList& drives) : drives_(drives) {}

  char CurrentDrive() const { return current_; }
  // DOS's select-drive: false (nothing changes) when there is no such drive.
  bool SelectDrive(char letter);
  // The current folder of a drive in DOS form: "\" or "\DIR\SUB".
  std::string CurrentDirectory(char letter) const;
  // 0, 3 (no such folder), 15 (no such drive), 152 (no medium).
  int ChangeDirectory(std::string_view dos_path);

  // Resolves a DOS path, relative to the current drive and folders.
  ResolvedPath Resolve(std::string_view dos_path) const;
  // Resolve; on a CD image the last entry, when it is a file, is copied out
  // only with copy_file, and *cd_entry (when given) receives its index in
  // the image's entries (-1 for any other medium or nothing found).
  ResolvedPath ResolveOn(std::string_view dos_path, bool copy_file, int* cd_entry) const;

  // The host folder standing for a drive's root: the medium's folder, the
  // private copy of a diskette image's files, or a substituted folder;
  // empty when the drive is missing or not ready. Of a CD image only the
  // files handed out by Resolve are in it; HostTree gives one with all.
  std::string HostRoot(char letter) const;
  // HostRoot with every file of the medium in it, a CD image's files all
  // copied out first: for a program that is given the folder itself.
  std::string HostTree(char letter) const;
  // The host folder of a drive's current DOS folder, and of the current drive
  // (empty when missing or not ready).
  std::string HostDirectory(char letter) const;
  std::string HostCurrentDirectory() const { return HostDirectory(current_); }
  // The DOS path of a host file or folder: the drive whose root holds it most
  // specifically ("C:\DIR\FILE"); nothing when no drive holds it.
  std::optional<std::string> DosPathOf(const std::string& host_path) const;

 private:
  DriveList& drives_;
  char current_ = 'C';
};

}  // namespace dos
