// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_name.h"
#include "platform/dos_status.h"
#include "platform/drives/dos_path.h"
#include "platform/drives/drive_beneath.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/images/cd_files.h"
#include "platform/host/made_entries.h"

namespace dos {
namespace {

// Carries out DOS file and folder operations on the host folders and CD images behind the drive
// letters, answering with DOS status codes. Most operations resolve the DOS path first, then check
// existence, kind and write protection, and only then touch the host through calls confined to the
// drive's root. The order of these checks decides which code a program sees when several faults
// apply. After a change, the optional record of made entries is told, so that it matches what is
// on the host.
constexpr int kNotSameDevice = 17;
constexpr int kCurrentDirectory = 16;

}  // namespace

// Gives null for an unknown letter, for a root that cannot be reached and for a drive that is no
// CD image, so callers can treat null as "use the host folder".
CdFiles* DriveFiles::CdOf(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return nullptr;
  Root root = drives_.RootOf(*drive, false);
  return root.status == 0 ? root.cd : nullptr;
}

int DriveFiles::WriteRefusal(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return status::kInvalidDrive;
  // The namespace must be written out, because the member of the same name hides the free function
  // that picks the code.
  return dos::WriteRefusal(drives_.RootOf(*drive, false));
}

int DriveFiles::MakeDirectory(std::string_view dos_path) const {
  ResolvedPath path = paths_.Resolve(dos_path);
  if (path.status != 0) return path.status;
  DosPathParts parts = SplitDosPath(dos_path);
  // Tested before write protection, so an existing name gives access denied on a protected drive
  // too.
  if (path.exists) return status::kAccessDenied;
  if (path.read_only) return WriteRefusal(path.drive);
  if (parts.components.empty() || !IsValidDosName(parts.components.back())) {
    return status::kPathNotFound;
  }
  if (int err = MakeFolderBelow(paths_.HostRoot(path.drive), path.host_path); err != 0) return BeneathStatus(err);
  // Recorded only after the folder was made, unlike a new file, which CreateFile records
  // beforehand.
  if (made_ != nullptr) made_->Made(path.host_path, MadeEntry{'d', 0, "-"});
  return status::kOk;
}

OpenedFile DriveFiles::OpenForRead(std::string_view dos_path) const { return OpenExisting(dos_path, O_RDONLY); }

OpenedFile DriveFiles::CreateFile(std::string_view dos_path) const {
  ResolvedPath path = paths_.Resolve(dos_path);
  OpenedFile file{-1, path.status, path.host_path};
  if (path.status != 0) return file;
  if (path.read_only) {
    file.status = WriteRefusal(path.drive);
    return file;
  }
  if (path.exists && path.is_directory) {
    file.status = status::kAccessDenied;
    return file;
  }
  // The name is checked only for a new file; one that exists has already been found under its DOS
  // name. Without the check a file could be made that ListDirectory would not show under that
  // name.
  if (!path.exists) {
    DosPathParts parts = SplitDosPath(dos_path);
    if (parts.components.empty() || !IsValidDosName(parts.components.back())) {
      file.status = status::kPathNotFound;
      return file;
    }
  }
  // Told before it is made, hashed when the program has ended.
  if (made_ != nullptr) made_->Made(path.host_path, MadeEntry{'f', 0, ""});
  // An existing file is emptied by O_TRUNC at once, which is why all refusals come before this
  // line.
  file.fd = OpenRegularBelow(paths_.HostRoot(path.drive), path.host_path, O_WRONLY | O_CREAT | O_TRUNC, &file.status);
  // Takes the early record back if the open failed. A file that existed before keeps its record,
  // since it has not gone away.
  if (file.fd < 0 && made_ != nullptr && !path.exists) made_->Gone(path.host_path);
  return file;
}

// Walks the path itself instead of calling Resolve, because it needs the path of the directory
// entry and not that of a link's target. No file contents are needed, so nothing is copied out for
// it.
int DriveFiles::DeleteFile(std::string_view dos_path) const {
  DosPathParts parts = SplitDosPath(dos_path);
  if (parts.bad_drive) return status::kInvalidDrive;
  char letter = parts.drive != 0 ? parts.drive : paths_.CurrentDrive();
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return status::kInvalidDrive;
  Root root = drives_.RootOf(*drive, true);
  if (root.status != 0) return root.status;
  // A path without a leading backslash starts from the drive's own current folder, an absolute one
  // from the root.
  Walk walk = WalkRoot(root, Normalise(parts.absolute ? std::vector<std::string>{} : drive->cwd, parts.components),
                       /*copy_file=*/false);
  if (walk.status != 0) return walk.status;
  // A missing file or a folder is reported before write protection, so a protected drive still
  // answers "file not found" for a name that is not there.
  if (!walk.exists) return status::kFileNotFound;
  if (walk.is_directory) return status::kAccessDenied;
  if (root.read_only) return dos::WriteRefusal(root);
  // The entry itself goes: a link inside the drive, not what it points to.
  if (int err = RemoveBelow(root.host, walk.entry_path, false); err != 0) return BeneathStatus(err);
  if (made_ != nullptr) made_->Gone(walk.entry_path);
  return status::kOk;
}

OpenedFile DriveFiles::OpenForUpdate(std::string_view dos_path) const { return OpenExisting(dos_path, O_RDWR); }

// Shared by reading and updating; flags is O_RDONLY or O_RDWR. It does not create a file, and fd
// stays -1 whenever a check fails.
OpenedFile DriveFiles::OpenExisting(std::string_view dos_path, int flags) const {
  int cd_entry = -1;
  ResolvedPath path = paths_.ResolveOn(dos_path, /*copy_file=*/false, &cd_entry);
  OpenedFile file{-1, path.status, path.host_path};
  if (path.status != 0) return file;
  if (!path.exists) {
    file.status = status::kFileNotFound;
  } else if (path.is_directory) {
    // The access mode is compared after masking, since O_RDONLY is zero on the usual platforms and
    // cannot be tested as a bit.
    file.status = status::kAccessDenied;
  } else if (path.read_only && (flags & O_ACCMODE) != O_RDONLY) {
    file.status = WriteRefusal(path.drive);
  }
  if (file.status != 0) return file;
  // A file on a CD image has no host file to open below the root, so the image supplies the
  // descriptor, found by the entry number from ResolveOn.
  if (CdFiles* cd = CdOf(path.drive); cd != nullptr && cd_entry >= 0) {
    file.fd = cd->OpenInPlace(cd_entry);
    if (file.fd < 0) file.status = status::kDriveNotReady;
    return file;
  }
  file.fd = OpenRegularBelow(paths_.HostRoot(path.drive), path.host_path, flags, &file.status);
  // Opening for update counts as a change even if nothing is written later; opening for reading
  // leaves the record alone.
  if (file.fd >= 0 && made_ != nullptr && (flags & O_ACCMODE) != O_RDONLY) made_->Touched(path.host_path);
  return file;
}

int DriveFiles::Rename(std::string_view from, std::string_view to) const {
  ResolvedPath old_path = paths_.Resolve(from);
  if (old_path.status != 0) return old_path.status;
  if (!old_path.exists) return status::kFileNotFound;
  ResolvedPath new_path = paths_.Resolve(to);
  if (new_path.status != 0) return new_path.status;
  // Files are not moved between drives: the caller gets the code for a different device and has to
  // copy instead.
  if (new_path.drive != old_path.drive) return kNotSameDevice;
  if (new_path.exists) return status::kAccessDenied;
  if (old_path.read_only) return WriteRefusal(old_path.drive);
  // Takes what follows the last separator: for C:\OLD\NEW.TXT that is index 7, NEW.TXT. With no
  // separator, npos + 1 wraps to 0 and the whole text is the name.
  std::string_view name = to.substr(std::min(to.size(), to.find_last_of("\\/:") + 1));
  if (!IsValidDosName(name)) return status::kPathNotFound;
  if (int err = RenameBelow(paths_.HostRoot(old_path.drive), old_path.host_path, new_path.host_path); err != 0) {
    // The target was free when it was checked above; if the host finds it taken by now, the answer
    // is the same as for that check.
    return err == EEXIST ? status::kAccessDenied : BeneathStatus(err);
  }
  if (made_ != nullptr) made_->Renamed(old_path.host_path, new_path.host_path);
  return status::kOk;
}

int DriveFiles::RemoveDirectory(std::string_view dos_path) const {
  ResolvedPath path = paths_.Resolve(dos_path);
  if (path.status != 0) return path.status;
  if (!path.exists || !path.is_directory) return status::kPathNotFound;
  // A root is written as three characters, such as C:\, and cannot be removed.
  if (path.dos_path.size() <= 3) return status::kAccessDenied;
  // CurrentDirectory is joined straight after the colon, so it has to start with a backslash for
  // the comparison to match. Both sides are upper-cased because DOS names ignore case.
  std::string current = std::string(1, path.drive) + ":" + paths_.CurrentDirectory(path.drive);
  if (DosUpperCase(current) == DosUpperCase(path.dos_path)) return kCurrentDirectory;
  if (path.read_only) return WriteRefusal(path.drive);
  if (int err = RemoveBelow(paths_.HostRoot(path.drive), path.host_path, true); err != 0) {
    // Systems may report a folder that is not empty by either of these two errors; DOS programs
    // get access denied for both.
    return err == ENOTEMPTY || err == EEXIST ? status::kAccessDenied : BeneathStatus(err);
  }
  if (made_ != nullptr) made_->Gone(path.host_path);
  return status::kOk;
}

int DriveFiles::ListDirectory(std::string_view dos_folder, std::vector<DosEntry>* entries) const {
  // Cleared first, so a failure leaves no entries of an earlier listing behind.
  entries->clear();
  int cd_entry = -1;
  ResolvedPath path = paths_.ResolveOn(dos_folder, /*copy_file=*/false, &cd_entry);
  if (path.status != 0) return path.status;
  if (!path.exists || !path.is_directory) return status::kPathNotFound;
  if (const CdFiles* cd = CdOf(path.drive)) {
    // From the image's tree: its files need not be copied out to be listed.
    if (path.dos_path.size() > 3) {
      // The image's own listing is completed with the two dot entries here; a root has none, as in
      // DOS.
      entries->push_back({".", true, true, 0, 0});
      entries->push_back({"..", true, true, 0, 0});
    }
    for (const CdFiles::Listed& listed : cd->List(cd_entry)) {
      entries->push_back({listed.name, listed.is_directory, true, listed.size, listed.mtime});
    }
    return status::kOk;
  }
  int opened = 0;
  const std::string drive_root = paths_.HostRoot(path.drive);
  UniqueFd folder = OpenFolderBelow(drive_root, path.host_path, &opened);
  if (!folder.Valid()) return opened;
  DIR* dir = fdopendir(folder.Get());
  if (dir == nullptr) return StatusFromErrno(errno);
  // fdopendir has taken over the descriptor, which closedir will close. Releasing it earlier would
  // leak it if fdopendir failed, and keeping it would close it twice.
  folder.Release();
  bool root = path.dos_path.size() <= 3;
  std::vector<DosEntry> found;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    bool dots = name == "." || name == "..";
    if (dots && root) continue;
    // Host names starting with a dot are hidden, and a backslash in a name would read as a path
    // separator in DOS.
    if (!dots && (name[0] == '.' || name.find('\\') != std::string::npos)) continue;
    // A link is listed as what it leads to, and only while that stays
    // inside the drive.
    struct stat st;
    // Looks at the entry itself, not a link's target. An entry removed since readdir returned it
    // is skipped.
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode) && !StatBelow(drive_root, path.host_path + "/" + name, &st)) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    DosEntry entry;
    entry.name = dots ? name : DosShortName(name);
    if (!dots && !IsValidDosName(entry.name)) continue;
    entry.is_directory = S_ISDIR(st.st_mode);
    // An entry is read-only when the drive is, or when its owner may not write to it on the host.
    entry.read_only = path.read_only || (st.st_mode & S_IWUSR) == 0;
    entry.size = S_ISREG(st.st_mode) ? st.st_size : 0;
    entry.mtime = st.st_mtime;
    // Two host names that DOS sees as one: only the first counts.
    bool taken = std::any_of(found.begin(), found.end(), [&](const DosEntry& f) { return f.name == entry.name; });
    if (!taken) found.push_back(entry);
  }
  closedir(dir);
  // Brings "." and ".." to the front, where DOS programs expect them; the stable sort leaves the
  // other entries in the host's order.
  std::stable_sort(found.begin(), found.end(), [](const DosEntry& a, const DosEntry& b) {
    return (a.name == "." ? 0 : a.name == ".." ? 1 : 2) < (b.name == "." ? 0 : b.name == ".." ? 1 : 2);
  });
  *entries = std::move(found);
  return status::kOk;
}

}  // namespace dos
