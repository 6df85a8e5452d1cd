// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_media.h"

#include <sys/stat.h>

#include "platform/dos_status.h"
#include "platform/drives/dos_path.h"
#include "platform/drives/images/cd_files.h"

namespace dos {
namespace {

// The real path of the folder at path, st being what stat gave for it just
// now. The whole path is resolved once; later calls take the answer again
// while the same folder (device and inode) stands at that path. Should a
// folder on the way have been replaced by a link to the same place since,
// the path kept still leads there, and links inside the drive compare
// against it as before (they can only be refused more, never let out).
std::optional<std::string> RealFolder(const std::string& path, const struct stat& st,
                                      KnownFolder& known) {
  if (!known.real.empty() && known.path == path && known.device == st.st_dev &&
      known.inode == st.st_ino) {
    return known.real;
  }
  std::optional<std::string> real = RealPath(path);
  if (real) known = KnownFolder{path, st.st_dev, st.st_ino, *real};
  return real;
}

}  // namespace

int WriteRefusal(const Root& root) {
  return root.cd_image || root.cdrom ? status::kAccessDenied : status::kWriteProtected;
}

// The root of a drive that is not substituted: its loaded medium. With
// load false an image not copied yet counts as not ready (nothing is run).
Root MediumRoot(const HostSettings& settings, const DriveList::Drive& drive, bool load) {
  Root root;
  root.status = status::kDriveNotReady;
  if (drive.media.empty()) return root;
  const std::string& medium = drive.media[drive.loaded];
  struct stat st;
  if (stat(medium.c_str(), &st) != 0) return root;
  if (drive.real_folders.size() < drive.media.size()) drive.real_folders.resize(drive.media.size());
  KnownFolder& known = drive.real_folders[drive.loaded];
  if (S_ISDIR(st.st_mode)) {
    std::optional<std::string> real = RealFolder(medium, st, known);
    if (!real) return root;
    root.status = 0;
    root.host = *real;
    root.cdrom = drive.kind == MediaKind::kCdrom;
    root.read_only = root.cdrom || drive.read_only;
    return root;
  }
  if (!S_ISREG(st.st_mode)) return root;
  if (drive.images.size() < drive.media.size()) drive.images.resize(drive.media.size());
  std::unique_ptr<DiskImage>& image = drive.images[drive.loaded];
  if (image && !image->Unchanged(st)) image.reset();  // the medium's stat just taken
  if (!image) {
    if (!load) return root;
    int load_status = 0;
    std::string reason;
    image = DiskImage::Load(medium, settings, &load_status, &reason);
    if (!image) {
      drive.problem = reason;
      drive.problem_medium = medium;
      return root;
    }
    drive.problem.clear();
  }
  if (stat(image->folder().c_str(), &st) != 0) return root;
  std::optional<std::string> real = RealFolder(image->folder(), st, known);
  if (!real) return root;
  root.status = 0;
  root.host = *real;
  root.read_only = true;
  root.image = true;
  root.cd_image = image->is_cd();
  root.cd = image->cd_files();
  // A folder inside the image as the medium's root (-within).
  if (drive.loaded < drive.within.size() && !drive.within[drive.loaded].empty()) {
    std::vector<std::string> names;
    std::string name;
    for (char c : drive.within[drive.loaded] + "\\") {
      if (c != '\\') {
        name += c;
      } else if (!name.empty()) {
        names.push_back(std::move(name));
        name.clear();
      }
    }
    Walk walk = WalkRoot(root, names);
    if (walk.status != 0 || !walk.exists || !walk.is_directory) {
      Root missing;
      missing.status = status::kDriveNotReady;
      return missing;
    }
    root.host = walk.host_path;
    if (root.cd != nullptr) root.below = names;
  }
  return root;
}

Walk WalkRoot(const Root& root, const std::vector<std::string>& names, bool copy_file, int* cd_entry) {
  if (cd_entry != nullptr) *cd_entry = -1;
  if (root.cd == nullptr) return WalkFrom(root.host, names);
  std::vector<std::string> all = root.below;
  all.insert(all.end(), names.begin(), names.end());
  CdFiles::Found found = root.cd->Find(all, root.below.size(), copy_file);
  if (cd_entry != nullptr) *cd_entry = found.entry;
  Walk walk;
  walk.status = found.status;
  walk.names = std::move(found.names);
  walk.host_path = found.host_path;
  walk.entry_path = std::move(found.host_path);
  walk.exists = found.exists;
  walk.is_directory = found.is_directory;
  return walk;
}

// The root of any drive; a substituted drive's root is its folder on the
// drive it stands for.
Root DriveRoot(const HostSettings& settings, const DriveList::Drive& drive, const DriveList::Drive* target,
               bool load) {
  if (drive.subst_drive == 0) return MediumRoot(settings, drive, load);
  Root root;
  root.status = status::kDriveNotReady;
  if (target == nullptr) return root;
  Root base = MediumRoot(settings, *target, load);
  if (base.status != 0) return base;
  Walk walk = WalkRoot(base, drive.subst_names);
  if (walk.status != 0 || !walk.exists || !walk.is_directory) {
    root.status = status::kPathNotFound;
    return root;
  }
  base.host = walk.host_path;
  if (base.cd != nullptr) base.below = drive.subst_names;
  return base;
}

}  // namespace dos
