// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The DOS file services on the drives: files opened, created, deleted and
// renamed, folders made, removed and listed as DOS names their entries.
// Every path goes through DrivePaths, so the same rules hold: no path
// leaves its drive, names match as DOS matches them, read-only media refuse
// writing; the files and folders themselves are reached below the drive
// root's descriptor (drive_beneath.h). What DOS programs make, rename, open
// for writing and delete here is told to the run's record of made entries.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/drive_list.h"
#include "platform/drives/drive_paths.h"

namespace dos {

class CdFiles;
class MadeEntries;

// A host file opened through a DOS path: fd is -1 when status is not 0.
// The caller owns fd and closes it.
struct OpenedFile {
  int fd = -1;
  int status = 0;          // 0, 2, 3, 5, 15, 150 (write-protected), 152
  std::string host_path;
};

class DriveFiles {
 public:
  DriveFiles(const DriveList& drives, const DrivePaths& paths) : drives_(drives), paths_(paths) {}

  // Opens an existing file read-only (never a folder): 2 when it is missing.
  OpenedFile OpenForRead(std::string_view dos_path) const;
  // Creates a file or truncates an existing one, for writing; a new file
  // gets the upper-case 8.3 name. 150 on a diskette image, 5 on a cdrom.
  OpenedFile CreateFile(std::string_view dos_path) const;
  // Deletes a file: 0, 2, 3, 5, 15, 150, 152.
  int DeleteFile(std::string_view dos_path) const;

  // Opens an existing file for reading and writing (never a folder): 2 when
  // it is missing, 150 on a diskette image, 5 on a cdrom.
  OpenedFile OpenForUpdate(std::string_view dos_path) const;
  // Renames a file or folder within its drive (the new name upper-case
  // 8.3): 0, 2, 3, 5 (the new name is taken), 15, 17 (another drive),
  // 150, 152.
  int Rename(std::string_view from, std::string_view to) const;
  // 0, 5 (exists or refused), 3 (parent missing or a bad name), 15, 150
  // (a diskette image), 152. The folder made has the upper-case 8.3 name.
  int MakeDirectory(std::string_view dos_path) const;
  // Removes an empty folder: 0, 3, 5 (not empty, or a drive's root), 16 (a
  // current folder), 15, 150, 152.
  int RemoveDirectory(std::string_view dos_path) const;
  // What a write on a read-only drive is refused with: 150 (write-protected)
  // on a diskette, image or folder, 5 on a CD.
  int WriteRefusal(char letter) const;

  // An entry of a folder as DOS sees it.
  struct DosEntry {
    std::string name;  // the 8.3 name DOS sees
    bool is_directory = false;
    bool read_only = false;
    int64_t size = 0;
    int64_t mtime = 0;  // seconds since 1970
  };
  // The entries of a folder ("." and ".." first unless it is a root);
  // entries that have no 8.3 form DOS could name are left out. 0, 3, 15, 152.
  int ListDirectory(std::string_view dos_folder, std::vector<DosEntry>* entries) const;

  // Told what DOS programs make, rename, open for writing and delete
  // through these services (the installation record); none unless set.
  void SetMadeEntries(MadeEntries* made) { made_ = made; }
  MadeEntries* Made() const { return made_; }

 private:
  // OpenForRead and OpenForUpdate: an existing file (not a folder) opened
  // with flags; one on a read-only drive is refused for writing. A CD
  // image's file is read from the image.
  OpenedFile OpenExisting(std::string_view dos_path, int flags) const;
  // The files of the CD image a drive holds now; nullptr for other media.
  CdFiles* CdOf(char letter) const;

  const DriveList& drives_;
  const DrivePaths& paths_;
  MadeEntries* made_ = nullptr;
};

}  // namespace dos
