// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One drive of the drive table: its media (host folders and diskette
// images), the medium loaded now, and the host folder that stands for its
// root (a medium's folder, the private copy of an image's files, or a
// substituted drive's folder on the drive it stands for). The drive table's
// files share it; it is no interface of its own.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/dos_path.h"
#include "platform/drives/drive_list.h"
#include "platform/drives/images/disk_image.h"

namespace dos {

// A folder's real path as found for the folder that stood at path.
struct KnownFolder {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  std::string real;
};

struct DriveList::Drive {
  char letter = 0;
  MediaKind kind = MediaKind::kDir;
  std::vector<std::string> media;  // absolute host folders and image files
  size_t loaded = 0;
  int64_t freesize_kb = -1;        // -1: the host file system's figure
  std::vector<std::string> labels;  // volume labels of the folder media (-label)
  std::vector<std::string> within;  // the folder inside each image medium that is the root (-within)
  bool read_only = false;          // -ro: its folder media refuse writing as images do
  char subst_drive = 0;            // 0: not a substituted drive
  std::vector<std::string> subst_names;  // host names of its folder on subst_drive
  std::vector<std::string> cwd;    // host names of the current folder
  // Copies of the image media, made when a medium is first used.
  mutable std::vector<std::unique_ptr<DiskImage>> images;
  // The real path of each medium's folder, found once (see RealFolder).
  mutable std::vector<KnownFolder> real_folders;
  // Why the last image medium that could not be loaded was refused, in host
  // words ("" once one loads), and the image it is about.
  mutable std::string problem;
  mutable std::string problem_medium;
};

// The host folder standing for a drive's root, or why there is none.
struct Root {
  int status = 0;
  std::string host;       // real path of the folder standing for the root
  bool read_only = false;
  bool image = false;
  bool cd_image = false;  // the image is a CD's
  bool cdrom = false;     // a folder of a cdrom drive
  // A CD image's files, served from the image (nullptr for any other
  // medium), and the names of the root's folder in it (a substituted
  // drive's; none for the image's root).
  CdFiles* cd = nullptr;
  std::vector<std::string> below;
};

// Walks DOS names down from a root, as WalkFrom does: through the image's
// own tree on a CD image, the host folders of the files handed out made on
// the way, and the last entry copied out when it is a file and copy_file is
// set. *cd_entry (when given) receives a CD entry's index.
Walk WalkRoot(const Root& root, const std::vector<std::string>& names, bool copy_file = true,
              int* cd_entry = nullptr);

// The refusal of a write to a read-only root: 150 on a diskette image, 5
// on a cdrom.
int WriteRefusal(const Root& root);

// The root of a drive that is not substituted: its loaded medium. With
// load false an image not copied yet counts as not ready (nothing is run).
Root MediumRoot(const HostSettings& settings, const DriveList::Drive& drive, bool load);

// The root of any drive; a substituted drive's root is its folder on the
// drive it stands for (target, nullptr when that is missing).
Root DriveRoot(const HostSettings& settings, const DriveList::Drive& drive, const DriveList::Drive* target,
               bool load);

}  // namespace dos
