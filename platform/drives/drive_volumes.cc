// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/dos_status.h"
#include "platform/drives/dos_path.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/images/disk_image.h"
#include "platform/host/beneath.h"

namespace dos {

namespace {

constexpr int64_t kFreeBytesCap = 2147483647;
constexpr int kMaxHeldDepth = 64;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { c = Upper(c); return c >= 'A' && c <= 'Z'; }

// Bytes the files below a folder hold (links are not followed, other file
// systems not entered), counted up to limit: past it the drive is full
// whatever the rest holds. Each folder is opened from its parent's
// descriptor without following links, so the count never strays out.
int64_t HeldBytesIn(int dir_fd, dev_t device, int64_t limit, int depth) {
  if (depth > kMaxHeldDepth) {
    close(dir_fd);
    return 0;
  }
  DIR* d = fdopendir(dir_fd);
  if (d == nullptr) {
    close(dir_fd);
    return 0;
  }
  int64_t total = 0;
  while (total < limit) {
    dirent* entry = readdir(d);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device) continue;
    if (S_ISREG(st.st_mode)) {
      total += st.st_size;
    } else if (S_ISDIR(st.st_mode)) {
      UniqueFd sub = OpenBeneathNoLinks(dirfd(d), entry->d_name, O_RDONLY | O_DIRECTORY);
      if (sub.Valid()) total += HeldBytesIn(sub.Release(), device, limit - total, depth + 1);
    }
  }
  closedir(d);
  return total;
}

int64_t HeldBytes(const std::string& dir, dev_t device, int64_t limit) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? 0 : HeldBytesIn(fd, device, limit, 0);
}


}  // namespace

int64_t DriveVolumes::FreeBytes(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return -1;
  if (drive->subst_drive != 0) {
    if (drive->subst_drive == drive->letter) return -1;
    const DriveList::Drive* target = drives_.Find(drive->subst_drive);
    if (target == nullptr || target->subst_drive != 0) return -1;
    if (DriveRoot(drives_.Settings(), *drive, target, true).status != 0) return -1;
    return FreeBytes(drive->subst_drive);
  }
  Root root = MediumRoot(drives_.Settings(), *drive, true);
  if (root.status != 0) return -1;
  int64_t free_bytes = 0;
  if (root.image) {
    free_bytes = drive->images[drive->loaded]->free_bytes();
  } else {
    struct statvfs vfs;
    if (statvfs(root.host.c_str(), &vfs) != 0) return -1;
    unsigned long long host_free =
        static_cast<unsigned long long>(vfs.f_bavail) * static_cast<unsigned long long>(vfs.f_frsize);
    free_bytes = host_free > static_cast<unsigned long long>(INT64_MAX / 2)
                     ? INT64_MAX / 2
                     : static_cast<int64_t>(host_free);
    if (drive->freesize_kb >= 0) {
      int64_t declared = drive->freesize_kb * 1024;
      struct stat st;
      if (stat(root.host.c_str(), &st) == 0) declared -= HeldBytes(root.host, st.st_dev, declared);
      free_bytes = std::min(free_bytes, std::max<int64_t>(declared, 0));
    }
  }
  return std::min(free_bytes, kFreeBytesCap);
}

DriveClass DriveVolumes::Classify(char letter, char* stands_for) const {
  if (stands_for != nullptr) *stands_for = letter;
  letter = Upper(letter);
  if (!IsLetter(letter)) return DriveClass::kInvalid;
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return DriveClass::kInvalid;
  if (letter == 'A' || letter == 'B') return DriveClass::kRemovable;
  if (drive->subst_drive != 0) {
    if (stands_for != nullptr) *stands_for = drive->subst_drive;
    return DriveClass::kSubstituted;
  }
  if (MediumRoot(drives_.Settings(), *drive, true).status != 0) return DriveClass::kInvalid;
  switch (drive->kind) {
    case MediaKind::kDir:
      return DriveClass::kHardDisk;
    case MediaKind::kRam:
      return DriveClass::kRamDisk;
    case MediaKind::kFloppy:
    case MediaKind::kCdrom:
      break;
  }
  return DriveClass::kRemovable;
}

MediaKind DriveVolumes::Kind(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return MediaKind::kFloppy;
  if (drive->subst_drive != 0) {
    const DriveList::Drive* target = drives_.Find(drive->subst_drive);
    return target != nullptr ? target->kind : drive->kind;
  }
  return drive->kind;
}

bool DriveVolumes::SubstitutedFor(char letter, char* drive_letter, std::string* dos_folder) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr || drive->subst_drive == 0) return false;
  if (drive_letter != nullptr) *drive_letter = drive->subst_drive;
  if (dos_folder != nullptr) *dos_folder = DosFolderText(drive->subst_names);
  return true;
}

int DriveVolumes::VolumeLabel(char letter, std::string* label) const {
  label->clear();
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return status::kInvalidDrive;
  if (drive->subst_drive != 0) {
    const DriveList::Drive* target = drives_.Find(drive->subst_drive);
    if (target == nullptr || target->subst_drive != 0) return status::kDriveNotReady;
    drive = target;
  }
  Root root = MediumRoot(drives_.Settings(), *drive, true);
  if (root.status != 0) return root.status;
  if (root.image) {
    *label = drive->images[drive->loaded]->volume_label();
  } else if (drive->loaded < drive->labels.size()) {
    *label = drive->labels[drive->loaded];
  }
  return status::kOk;
}

}  // namespace dos
