#include "platform/drives/drive_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/beneath.h"
#include "platform/drives/disk_image.h"
#include "platform/drives/drive_commands.h"
#include "platform/drives/dos_name.h"
#include "platform/dos_status.h"

namespace dos {

namespace {

constexpr int64_t kFreeBytesCap = 2147483647;
constexpr int kMaxHeldDepth = 64;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { c = Upper(c); return c >= 'A' && c <= 'Z'; }

std::string ErrorText(int err) { return std::strerror(err); }

std::optional<std::string> RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out = real;
  free(real);
  return out;
}

// True when path (a real path) is root (a real path) or lies below it.
bool Inside(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path.front() == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The DOS form of a list of host names below a root: "\DIR\SUB", "\" for none.
std::string DosFolderText(const std::vector<std::string>& names) {
  if (names.empty()) return "\\";
  std::string out;
  for (const std::string& name : names) {
    out += '\\';
    out += DosShortName(name);
  }
  return out;
}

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

// A DOS path taken apart: the drive letter (0 when none) and whether it
// starts at the root, with its components; "." and ".." are left for the
// caller, who knows the folder they start from.
struct DosPathParts {
  char drive = 0;
  bool bad_drive = false;
  bool absolute = false;
  std::vector<std::string> components;
};

DosPathParts SplitDosPath(std::string_view path) {
  DosPathParts parts;
  // DOS paths end at a NUL.
  if (size_t nul = path.find('\0'); nul != std::string_view::npos) path = path.substr(0, nul);
  if (path.size() >= 2 && path[1] == ':') {
    if (IsLetter(path[0])) {
      parts.drive = Upper(path[0]);
    } else {
      parts.bad_drive = true;
    }
    path.remove_prefix(2);
  }
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) parts.absolute = true;
  std::string component;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!component.empty()) parts.components.push_back(component);
      component.clear();
    } else {
      component += c;
    }
  }
  if (!component.empty()) parts.components.push_back(component);
  return parts;
}

// Applies "." and ".." to a start folder; ".." at the root stays there.
std::vector<std::string> Normalise(std::vector<std::string> start,
                                   const std::vector<std::string>& components) {
  for (const std::string& component : components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!start.empty()) start.pop_back();
      continue;
    }
    start.push_back(component);
  }
  return start;
}

// The outcome of walking DOS names down from a drive's root.
struct Walk {
  int status = 0;
  std::vector<std::string> names;  // host names of the entries passed
  std::string host_path;           // the last entry (a link followed) or where it would be
  std::string entry_path;          // the last entry itself, link not followed
  bool exists = false;
  bool is_directory = false;
};

// Walks components from a real root. A link whose target leaves the root
// is a missing folder on the way (3) and refused as the last name (5).
Walk WalkFrom(const std::string& root, const std::vector<std::string>& components) {
  Walk walk;
  std::string current = root;
  walk.host_path = root;
  walk.entry_path = root;
  walk.exists = true;
  walk.is_directory = true;
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    std::optional<std::string> entry = FindDosEntry(current, components[i]);
    if (!entry) {
      if (!last) {
        walk.status = status::kPathNotFound;
        return walk;
      }
      std::string name = DosShortName(components[i]);
      if (name.empty() || name.front() == '.') {
        // Blanks alone, or dots: no name DOS could give an entry.
        walk.status = status::kPathNotFound;
        return walk;
      }
      walk.names.push_back(name);
      walk.host_path = JoinHost(current, name);
      walk.entry_path = walk.host_path;
      walk.exists = false;
      walk.is_directory = false;
      return walk;
    }
    std::string path = JoinHost(current, *entry);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      walk.status = last ? StatusFromErrno(errno) : status::kPathNotFound;
      return walk;
    }
    std::string target = path;
    if (S_ISLNK(st.st_mode)) {
      std::optional<std::string> real = RealPath(path);
      if (!real || !Inside(root, *real) || stat(real->c_str(), &st) != 0) {
        walk.status = last ? status::kAccessDenied : status::kPathNotFound;
        walk.host_path.clear();
        walk.entry_path.clear();
        return walk;
      }
      target = *real;
    }
    walk.names.push_back(*entry);
    if (!last) {
      if (!S_ISDIR(st.st_mode)) {
        walk.status = status::kPathNotFound;
        return walk;
      }
      current = target;
      continue;
    }
    walk.host_path = target;
    walk.entry_path = path;
    walk.exists = true;
    walk.is_directory = S_ISDIR(st.st_mode);
  }
  return walk;
}

// The folder a DOS path names below a root must exist and be a folder.
bool ValidFolderNames(const std::string& root, const std::vector<std::string>& names,
                      std::vector<std::string>* host_names) {
  Walk walk = WalkFrom(root, names);
  if (walk.status != 0 || !walk.exists || !walk.is_directory) return false;
  *host_names = walk.names;
  return true;
}

}  // namespace

// --- The drives --------------------------------------------------------------

// A folder's real path as found for the folder that stood at path.
struct KnownFolder {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  std::string real;
};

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

struct DriveTable::Drive {
  char letter = 0;
  MediaKind kind = MediaKind::kDir;
  std::vector<std::string> media;  // absolute host folders and image files
  size_t loaded = 0;
  int64_t freesize_kb = -1;        // -1: the host file system's figure
  char subst_drive = 0;            // 0: not a substituted drive
  std::vector<std::string> subst_names;  // host names of its folder on subst_drive
  std::vector<std::string> cwd;    // host names of the current folder
  // Copies of the image media, made when a medium is first used.
  mutable std::vector<std::unique_ptr<DiskImage>> images;
  // The real path of each medium's folder, found once (see RealFolder).
  mutable std::vector<KnownFolder> real_folders;
};

namespace {

struct Root {
  int status = 0;
  std::string host;       // real path of the folder standing for the root
  bool read_only = false;
  bool image = false;
};

int WriteRefusal(const Root& root) {
  return root.image ? status::kWriteProtected : status::kAccessDenied;
}

// A host path that a walk from root gave, as a path below the root for the
// kernel's lookups from the root's descriptor ("" for the root itself);
// nothing when it does not lie below it, which a walk never gives.
std::optional<std::string> BelowRoot(const std::string& root, const std::string& host_path) {
  if (root.empty() || host_path.empty()) return std::nullopt;
  if (host_path == root) return std::string();
  std::string prefix = root == "/" ? root : root + "/";
  if (host_path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return host_path.substr(prefix.size());
}

// The status for a lookup below a root that failed with err: a path that
// led out of the root is refused as DOS refuses access.
int BeneathStatus(int err) { return LeadsOut(err) ? status::kAccessDenied : StatusFromErrno(err); }

}  // namespace

DriveTable::DriveTable() = default;
DriveTable::~DriveTable() = default;
DriveTable::DriveTable(DriveTable&&) noexcept = default;
DriveTable& DriveTable::operator=(DriveTable&&) noexcept = default;

DriveTable::Drive* DriveTable::Find(char letter) {
  letter = Upper(letter);
  for (Drive& drive : drives_) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

const DriveTable::Drive* DriveTable::Find(char letter) const {
  return const_cast<DriveTable*>(this)->Find(letter);
}

namespace {

// The root of a drive that is not substituted: its loaded medium. With
// load false an image not copied yet counts as not ready (nothing is run).
Root MediumRoot(const DriveTable::Drive& drive, bool load) {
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
    root.read_only = drive.kind == MediaKind::kCdrom;
    return root;
  }
  if (!S_ISREG(st.st_mode)) return root;
  if (drive.images.size() < drive.media.size()) drive.images.resize(drive.media.size());
  std::unique_ptr<DiskImage>& image = drive.images[drive.loaded];
  if (image && !image->Unchanged()) image.reset();
  if (!image) {
    if (!load) return root;
    int load_status = 0;
    image = DiskImage::Load(medium, &load_status);
    if (!image) return root;
  }
  if (stat(image->folder().c_str(), &st) != 0) return root;
  std::optional<std::string> real = RealFolder(image->folder(), st, known);
  if (!real) return root;
  root.status = 0;
  root.host = *real;
  root.read_only = true;
  root.image = true;
  return root;
}

}  // namespace

// The root of any drive; a substituted drive's root is its folder on the
// drive it stands for.
static Root DriveRoot(const DriveTable& table, const DriveTable::Drive& drive,
                      const DriveTable::Drive* target, bool load) {
  (void)table;
  if (drive.subst_drive == 0) return MediumRoot(drive, load);
  Root root;
  root.status = status::kDriveNotReady;
  if (target == nullptr) return root;
  Root base = MediumRoot(*target, load);
  if (base.status != 0) return base;
  Walk walk = WalkFrom(base.host, drive.subst_names);
  if (walk.status != 0 || !walk.exists || !walk.is_directory) {
    root.status = status::kPathNotFound;
    return root;
  }
  base.host = walk.host_path;
  return base;
}

bool DriveTable::HasDrive(char letter) const { return Find(letter) != nullptr; }

std::vector<char> DriveTable::Letters() const {
  std::vector<char> letters;
  for (const Drive& drive : drives_) letters.push_back(drive.letter);
  std::sort(letters.begin(), letters.end());
  return letters;
}

bool DriveTable::SelectDrive(char letter) {
  if (!HasDrive(letter)) return false;
  current_ = Upper(letter);
  return true;
}

std::string DriveTable::CurrentDirectory(char letter) const {
  const Drive* drive = Find(letter);
  return drive == nullptr ? "\\" : DosFolderText(drive->cwd);
}

ResolvedPath DriveTable::Resolve(std::string_view dos_path) const {
  ResolvedPath result;
  DosPathParts parts = SplitDosPath(dos_path);
  if (parts.bad_drive) {
    result.status = status::kInvalidDrive;
    return result;
  }
  char letter = parts.drive != 0 ? parts.drive : current_;
  result.drive = letter;
  const Drive* drive = Find(letter);
  if (drive == nullptr) {
    result.status = status::kInvalidDrive;
    return result;
  }
  Root root = DriveRoot(*this, *drive, drive->subst_drive ? Find(drive->subst_drive) : nullptr, true);
  result.read_only = root.read_only;
  if (root.status != 0) {
    result.status = root.status;
    return result;
  }
  std::vector<std::string> names =
      Normalise(parts.absolute ? std::vector<std::string>{} : drive->cwd, parts.components);
  Walk walk = WalkFrom(root.host, names);
  result.status = walk.status;
  if (walk.status != 0) return result;
  result.dos_path = std::string(1, letter) + ":" + DosFolderText(walk.names);
  result.host_path = walk.host_path;
  result.exists = walk.exists;
  result.is_directory = walk.is_directory;
  return result;
}

int DriveTable::ChangeDirectory(std::string_view dos_path) {
  DosPathParts parts = SplitDosPath(dos_path);
  if (parts.bad_drive) return status::kInvalidDrive;
  char letter = parts.drive != 0 ? parts.drive : current_;
  Drive* drive = Find(letter);
  if (drive == nullptr) return status::kInvalidDrive;
  Root root = DriveRoot(*this, *drive, drive->subst_drive ? Find(drive->subst_drive) : nullptr, true);
  if (root.status != 0) return root.status;
  std::vector<std::string> names =
      Normalise(parts.absolute ? std::vector<std::string>{} : drive->cwd, parts.components);
  Walk walk = WalkFrom(root.host, names);
  if (walk.status != 0 || !walk.exists || !walk.is_directory) return status::kPathNotFound;
  drive->cwd = walk.names;
  return status::kOk;
}

int DriveTable::MakeDirectory(std::string_view dos_path) {
  ResolvedPath path = Resolve(dos_path);
  if (path.status != 0) return path.status;
  DosPathParts parts = SplitDosPath(dos_path);
  if (path.exists) return status::kAccessDenied;
  if (path.read_only) {
    const Drive* drive = Find(path.drive);
    Root root = DriveRoot(*this, *drive, drive->subst_drive ? Find(drive->subst_drive) : nullptr, false);
    return WriteRefusal(root);
  }
  if (parts.components.empty() || !IsValidDosName(parts.components.back())) {
    return status::kPathNotFound;
  }
  std::string root = HostRoot(path.drive);
  std::optional<std::string> below = BelowRoot(root, path.host_path);
  if (!below) return status::kAccessDenied;
  UniqueFd top = OpenTopFolder(root);
  if (!top.Valid()) return StatusFromErrno(errno);
  if (int err = MakeFolderBeneath(top.Get(), *below, 0777); err != 0) return BeneathStatus(err);
  return status::kOk;
}

namespace {

// Opens a regular file only: a pipe, socket or device standing in a drive's
// folder is refused (5) rather than waited on or read for ever. A file that
// exists is checked before opening, so that O_TRUNC never reaches anything
// but a regular file. The file is looked up below the drive's root by the
// kernel (host_path as a walk from root gave it), so that no name, and no
// link put there meanwhile, can lead out of the drive.
int OpenRegular(const std::string& root, const std::string& host_path, int flags, int* result) {
  std::optional<std::string> below = BelowRoot(root, host_path);
  UniqueFd top = below ? OpenTopFolder(root) : UniqueFd();
  ParentBeneath parent = top.Valid() ? OpenParentBeneath(top.Get(), *below) : ParentBeneath{};
  if (!top.Valid() || parent.error != 0) {
    *result = !below ? status::kAccessDenied : BeneathStatus(top.Valid() ? parent.error : errno);
    return -1;
  }
  struct stat st;
  if (fstatat(parent.folder.Get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(st.st_mode)) {
    *result = status::kAccessDenied;
    return -1;
  }
  UniqueFd fd = OpenBeneath(parent.folder.Get(), parent.name, flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0666);
  if (!fd.Valid()) {
    *result = BeneathStatus(errno);
    return -1;
  }
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *result = status::kAccessDenied;
    return -1;
  }
  fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  *result = status::kOk;
  return fd.Release();
}

}  // namespace

OpenedFile DriveTable::OpenForRead(std::string_view dos_path) const {
  ResolvedPath path = Resolve(dos_path);
  OpenedFile file{-1, path.status, path.host_path};
  if (path.status != 0) return file;
  if (!path.exists) {
    file.status = status::kFileNotFound;
    return file;
  }
  if (path.is_directory) {
    file.status = status::kAccessDenied;
    return file;
  }
  file.fd = OpenRegular(HostRoot(path.drive), path.host_path, O_RDONLY, &file.status);
  return file;
}

OpenedFile DriveTable::CreateFile(std::string_view dos_path) const {
  ResolvedPath path = Resolve(dos_path);
  OpenedFile file{-1, path.status, path.host_path};
  if (path.status != 0) return file;
  if (path.read_only) {
    const Drive* drive = Find(path.drive);
    Root root = DriveRoot(*this, *drive, drive->subst_drive ? Find(drive->subst_drive) : nullptr, false);
    file.status = WriteRefusal(root);
    return file;
  }
  if (path.exists && path.is_directory) {
    file.status = status::kAccessDenied;
    return file;
  }
  if (!path.exists) {
    DosPathParts parts = SplitDosPath(dos_path);
    if (parts.components.empty() || !IsValidDosName(parts.components.back())) {
      file.status = status::kPathNotFound;
      return file;
    }
  }
  file.fd = OpenRegular(HostRoot(path.drive), path.host_path, O_WRONLY | O_CREAT | O_TRUNC, &file.status);
  return file;
}

int DriveTable::DeleteFile(std::string_view dos_path) const {
  DosPathParts parts = SplitDosPath(dos_path);
  if (parts.bad_drive) return status::kInvalidDrive;
  char letter = parts.drive != 0 ? parts.drive : current_;
  const Drive* drive = Find(letter);
  if (drive == nullptr) return status::kInvalidDrive;
  Root root = DriveRoot(*this, *drive, drive->subst_drive ? Find(drive->subst_drive) : nullptr, true);
  if (root.status != 0) return root.status;
  Walk walk = WalkFrom(root.host,
                       Normalise(parts.absolute ? std::vector<std::string>{} : drive->cwd,
                                 parts.components));
  if (walk.status != 0) return walk.status;
  if (!walk.exists) return status::kFileNotFound;
  if (walk.is_directory) return status::kAccessDenied;
  if (root.read_only) return WriteRefusal(root);
  // The entry itself goes: a link inside the drive, not what it points to.
  std::optional<std::string> below = BelowRoot(root.host, walk.entry_path);
  if (!below) return status::kAccessDenied;
  UniqueFd top = OpenTopFolder(root.host);
  if (!top.Valid()) return StatusFromErrno(errno);
  if (int err = RemoveBeneath(top.Get(), *below); err != 0) return BeneathStatus(err);
  return status::kOk;
}

int64_t DriveTable::FreeBytes(char letter) const {
  const Drive* drive = Find(letter);
  if (drive == nullptr) return -1;
  if (drive->subst_drive != 0) {
    if (drive->subst_drive == drive->letter) return -1;
    const Drive* target = Find(drive->subst_drive);
    if (target == nullptr || target->subst_drive != 0) return -1;
    if (DriveRoot(*this, *drive, target, true).status != 0) return -1;
    return FreeBytes(drive->subst_drive);
  }
  Root root = MediumRoot(*drive, true);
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

DriveClass DriveTable::Classify(char letter, char* stands_for) const {
  if (stands_for != nullptr) *stands_for = letter;
  letter = Upper(letter);
  if (!IsLetter(letter)) return DriveClass::kInvalid;
  const Drive* drive = Find(letter);
  if (drive == nullptr) return DriveClass::kInvalid;
  if (letter == 'A' || letter == 'B') return DriveClass::kRemovable;
  if (drive->subst_drive != 0) {
    if (stands_for != nullptr) *stands_for = drive->subst_drive;
    return DriveClass::kSubstituted;
  }
  if (MediumRoot(*drive, true).status != 0) return DriveClass::kInvalid;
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

MediaKind DriveTable::Kind(char letter) const {
  const Drive* drive = Find(letter);
  if (drive == nullptr) return MediaKind::kFloppy;
  if (drive->subst_drive != 0) {
    const Drive* target = Find(drive->subst_drive);
    return target != nullptr ? target->kind : drive->kind;
  }
  return drive->kind;
}

bool DriveTable::SubstitutedFor(char letter, char* drive_letter, std::string* dos_folder) const {
  const Drive* drive = Find(letter);
  if (drive == nullptr || drive->subst_drive == 0) return false;
  if (drive_letter != nullptr) *drive_letter = drive->subst_drive;
  if (dos_folder != nullptr) *dos_folder = DosFolderText(drive->subst_names);
  return true;
}

void DriveTable::ChangeMedia() {
  for (Drive& drive : drives_) {
    if (drive.media.size() > 1) drive.loaded = (drive.loaded + 1) % drive.media.size();
  }
}

bool DriveTable::LoadMedium(char letter, size_t index) {
  Drive* drive = Find(letter);
  if (drive == nullptr || index >= drive->media.size()) return false;
  drive->loaded = index;
  return true;
}

std::string DriveTable::LoadedMedium(char letter) const {
  const Drive* drive = Find(letter);
  if (drive == nullptr || drive->media.empty()) return "";
  return drive->media[drive->loaded];
}

size_t DriveTable::LoadedIndex(char letter) const {
  const Drive* drive = Find(letter);
  return drive == nullptr ? 0 : drive->loaded;
}

size_t DriveTable::MediaCount(char letter) const {
  const Drive* drive = Find(letter);
  return drive == nullptr ? 0 : drive->media.size();
}

std::string DriveTable::HostRoot(char letter) const {
  const Drive* drive = Find(letter);
  if (drive == nullptr) return "";
  Root root = DriveRoot(*this, *drive, drive->subst_drive ? Find(drive->subst_drive) : nullptr, true);
  return root.status == 0 ? root.host : "";
}

std::string DriveTable::HostDirectory(char letter) const {
  const Drive* drive = Find(letter);
  if (drive == nullptr) return "";
  Root root = DriveRoot(*this, *drive, drive->subst_drive ? Find(drive->subst_drive) : nullptr, true);
  if (root.status != 0) return "";
  Walk walk = WalkFrom(root.host, drive->cwd);
  if (walk.status != 0 || !walk.exists || !walk.is_directory) return "";
  return walk.host_path;
}

namespace {

// The host names of path below root (both real paths); nothing when a name
// cannot be written as a DOS component.
std::optional<std::vector<std::string>> NamesBelow(const std::string& root, const std::string& path) {
  std::vector<std::string> names;
  if (path.size() == root.size()) return names;
  std::string rest = path.substr(root == "/" ? 1 : root.size() + 1);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    if (name.find('\\') != std::string::npos) return std::nullopt;
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

}  // namespace

std::optional<std::string> DriveTable::DosPathOf(const std::string& host_path) const {
  std::optional<std::string> real = RealPath(host_path);
  if (!real) return std::nullopt;
  const Drive* best = nullptr;
  std::string best_root;
  for (const Drive& drive : drives_) {
    Root root = DriveRoot(*this, drive, drive.subst_drive ? Find(drive.subst_drive) : nullptr, false);
    if (root.status != 0 || !Inside(root.host, *real)) continue;
    bool better = best == nullptr || root.host.size() > best_root.size() ||
                  (root.host.size() == best_root.size() && best->subst_drive != 0 &&
                   drive.subst_drive == 0);
    if (better) {
      best = &drive;
      best_root = root.host;
    }
  }
  if (best == nullptr) return std::nullopt;
  std::optional<std::vector<std::string>> names = NamesBelow(best_root, *real);
  if (!names) return std::nullopt;
  return std::string(1, best->letter) + ":" + DosFolderText(*names);
}

std::string DriveTable::ToEnvironment() const {
  std::vector<const Drive*> ordered;
  for (const Drive& drive : drives_) ordered.push_back(&drive);
  std::sort(ordered.begin(), ordered.end(),
            [](const Drive* a, const Drive* b) { return a->letter < b->letter; });
  auto host_names_path = [](char letter, const std::vector<std::string>& names) {
    std::string path = std::string(1, letter) + ":\\";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) path += '\\';
      path += names[i];
    }
    return path;
  };
  DriveCommandText text;
  for (const Drive* drive : ordered) {
    if (drive->subst_drive != 0) {
      text.substs.push_back({drive->letter, host_names_path(drive->subst_drive, drive->subst_names)});
    } else {
      text.mounts.push_back({drive->letter, drive->kind, drive->media, drive->freesize_kb, drive->loaded});
    }
  }
  for (const Drive* drive : ordered) {
    if (!drive->cwd.empty()) text.cds.push_back({host_names_path(drive->letter, drive->cwd)});
  }
  if (HasDrive(current_)) text.drive = DriveEntry{current_};
  return WriteDriveCommands(text);
}

// --- Building the table from commands -----------------------------------------

namespace {

// A command whose entry is applied once every drive is in the table.
template <typename Entry>
struct Deferred {
  DriveCommand command;
  Entry entry;
};

template <typename Entry>
std::optional<Entry> EntryOr(std::variant<Entry, std::string> read, std::string* error) {
  if (std::string* message = std::get_if<std::string>(&read)) {
    *error = std::move(*message);
    return std::nullopt;
  }
  return std::move(std::get<Entry>(read));
}

}  // namespace

std::variant<DriveTable, std::string> DriveTable::Parse(std::string_view text,
                                                        const std::string& host_cwd) {
  std::string base = RealPath(host_cwd).value_or(host_cwd);
  std::variant<std::vector<DriveCommand>, std::string> read = ReadDriveCommands(text, base);
  if (std::string* error = std::get_if<std::string>(&read)) return *error;

  DriveTable table;
  std::vector<Deferred<SubstEntry>> substs;
  std::vector<Deferred<CdEntry>> cds;
  std::optional<Deferred<DriveEntry>> drive_command;
  std::string error;
  for (const DriveCommand& command : std::get<std::vector<DriveCommand>>(read)) {
    std::string verb = VerbOf(command);
    if (verb == "mount") {
      std::optional<MountEntry> mount = EntryOr(ReadMount(command, table), &error);
      if (!mount) return error;
      table.Mount(*mount);
    } else if (verb == "subst") {
      std::optional<SubstEntry> subst = EntryOr(ReadSubst(command, table), &error);
      if (!subst) return error;
      Drive drive;
      drive.letter = subst->letter;
      table.drives_.push_back(std::move(drive));
      substs.push_back({command, *subst});
    } else if (verb == "cd") {
      std::optional<CdEntry> cd = EntryOr(ReadCd(command), &error);
      if (!cd) return error;
      cds.push_back({command, *cd});
    } else if (verb == "drive") {
      std::optional<DriveEntry> drive = EntryOr(ReadDrive(command), &error);
      if (!drive) return error;
      drive_command = Deferred<DriveEntry>{command, *drive};
    } else {
      return BadEntry(command, "unknown command \"" + command.words[0] + "\"",
                      "use mount, subst, cd, drive or @FILE");
    }
  }

  for (const Deferred<SubstEntry>& subst : substs) {
    if (std::optional<std::string> bad = table.Substitute(subst.command, subst.entry)) return *bad;
  }
  // The current drive and folder: those holding the host's current folder.
  if (!drive_command) {
    if (std::optional<std::string> bad = table.EnterHostFolder(host_cwd)) return *bad;
  }
  for (const Deferred<CdEntry>& cd : cds) {
    if (std::optional<std::string> bad = table.EnterFolder(cd.command, cd.entry)) return *bad;
  }
  if (drive_command) {
    if (!table.HasDrive(drive_command->entry.letter)) {
      return BadEntry(drive_command->command,
                      std::string("drive ") + drive_command->entry.letter + " is not in the table",
                      "mount it first or name a mounted drive");
    }
    table.current_ = drive_command->entry.letter;
  }
  return table;
}

void DriveTable::Mount(const MountEntry& entry) {
  Drive drive;
  drive.letter = entry.letter;
  drive.kind = entry.kind;
  drive.media = entry.media;
  drive.freesize_kb = entry.freesize_kb;
  drive.loaded = entry.loaded;
  drives_.push_back(std::move(drive));
}

std::optional<std::string> DriveTable::Substitute(const DriveCommand& command, const SubstEntry& subst) {
  DosPathParts parts = SplitDosPath(subst.folder);
  const Drive* target = parts.drive != 0 ? Find(parts.drive) : nullptr;
  if (target == nullptr || target->subst_drive != 0 || parts.drive == subst.letter ||
      (target->media.empty())) {
    return BadEntry(command, "\"" + subst.folder + "\" is not a folder of a mounted drive",
                    "mount its drive first and name it as X:\\PATH");
  }
  Root root = MediumRoot(*target, true);
  std::vector<std::string> names;
  if (root.status != 0 || !ValidFolderNames(root.host, Normalise({}, parts.components), &names)) {
    return BadEntry(command, "the folder " + subst.folder + " does not exist",
                    "create it or correct the path");
  }
  Drive* drive = Find(subst.letter);
  drive->subst_drive = parts.drive;
  drive->subst_names = names;
  drive->kind = target->kind;
  return std::nullopt;
}

std::optional<std::string> DriveTable::EnterHostFolder(const std::string& host_cwd) {
  std::optional<std::string> real = RealPath(host_cwd);
  const Drive* best = nullptr;
  std::string best_root;
  if (real) {
    for (const Drive& drive : drives_) {
      Root root = DriveRoot(*this, drive, drive.subst_drive ? Find(drive.subst_drive) : nullptr, false);
      if (root.status != 0 || root.image || !Inside(root.host, *real)) continue;
      if (!NamesBelow(root.host, *real)) continue;
      bool better = best == nullptr || root.host.size() > best_root.size() ||
                    (root.host.size() == best_root.size() &&
                     (best->subst_drive != 0 && drive.subst_drive == 0));
      if (better) {
        best = &drive;
        best_root = root.host;
      }
    }
  }
  if (best == nullptr) {
    return "DOS_DRIVES: no drive holds the current folder " + host_cwd +
           "; mount a drive on it or on a folder above it (for example: mount C " + host_cwd +
           "), or start from a folder of a drive";
  }
  Drive* drive = Find(best->letter);
  drive->cwd = *NamesBelow(best_root, *real);
  current_ = best->letter;
  return std::nullopt;
}

std::optional<std::string> DriveTable::EnterFolder(const DriveCommand& command, const CdEntry& cd) {
  DosPathParts parts = SplitDosPath(cd.folder);
  Drive* drive = parts.drive != 0 ? Find(parts.drive) : nullptr;
  if (drive == nullptr || parts.bad_drive) {
    return BadEntry(command, "\"" + cd.folder + "\" does not name a mounted drive",
                    "write cd X:\\PATH with X a drive of the table");
  }
  std::vector<std::string> names = Normalise({}, parts.components);
  Root root = DriveRoot(*this, *drive, drive->subst_drive ? Find(drive->subst_drive) : nullptr, true);
  if (root.status == status::kDriveNotReady) {
    drive->cwd = names;  // checked when a medium is there
    return std::nullopt;
  }
  std::vector<std::string> host_names;
  if (root.status != 0 || !ValidFolderNames(root.host, names, &host_names)) {
    return BadEntry(command, "the folder " + cd.folder + " does not exist", "create it or correct the path");
  }
  drive->cwd = host_names;
  return std::nullopt;
}

namespace {

std::string DefaultDriveC() {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/diskinst/drive_c";
  const char* home = getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.local/share/diskinst/drive_c";
  return "";
}

// mkdir -p.
bool MakeFolders(const std::string& path, int* err) {
  for (size_t slash = 1; slash != std::string::npos;) {
    slash = path.find('/', slash + 1);
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      *err = errno;
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *err = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

std::string DriveTable::DefaultHardDiskFolder() { return DefaultDriveC(); }

std::string DriveTable::DefaultCommands(const std::string& host_cwd) {
  DriveCommandText text;
  text.mounts.push_back({'A', MediaKind::kFloppy, {host_cwd}, -1, 0});
  std::string drive_c = DefaultDriveC();
  if (!drive_c.empty()) text.mounts.push_back({'C', MediaKind::kDir, {drive_c}, -1, 0});
  return WriteDriveCommands(text);
}

std::variant<DriveTable, std::string> DriveTable::FromEnvironment(const std::string& host_cwd) {
  const char* value = getenv("DOS_DRIVES");
  bool blank = true;
  for (const char* p = value; p != nullptr && *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') blank = false;
  }
  if (!blank) return Parse(value, host_cwd);
  std::string drive_c = DefaultDriveC();
  int err = 0;
  if (!drive_c.empty() && !MakeFolders(drive_c, &err)) {
    return "DOS_DRIVES is not set and the C: folder " + drive_c + " cannot be made (" +
           ErrorText(err) + "); fix that folder or set DOS_DRIVES (for example: mount C ~/dos)";
  }
  return Parse(DefaultCommands(host_cwd), host_cwd);
}

}  // namespace dos
