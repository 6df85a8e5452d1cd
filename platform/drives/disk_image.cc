#include "platform/drives/disk_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/child_process.h"
#include "platform/drives/dos_name.h"
#include "platform/dos_status.h"
#include "platform/drives/fat_image.h"
#include "platform/little_endian.h"


namespace dos {

namespace {

// --- The private copies of the process ------------------------------------

// The copies this process made that are still there, removed at exit. Never
// destroyed, so that copies released by other objects' destructors at exit
// still find it.
std::vector<std::string>& Copies() {
  static auto* copies = new std::vector<std::string>();
  return *copies;
}
pid_t g_copies_owner = 0;

// Removes a tree made by this file: the copies are read-only, so folders
// are made writable again before their entries go. Symbolic links are
// removed, never followed.
void RemoveTree(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno != EISDIR) return;
  chmod(path.c_str(), 0700);
  if (DIR* dir = opendir(path.c_str())) {
    std::vector<std::string> folders;
    while (dirent* entry = readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (entry->d_type == DT_DIR || (unlinkat(dirfd(dir), entry->d_name, 0) != 0 && errno == EISDIR)) {
        folders.emplace_back(name);
      }
    }
    closedir(dir);
    for (const std::string& name : folders) RemoveTree(path + "/" + name);
  }
  rmdir(path.c_str());
}

void RemoveCopiesAtExit() {
  // A forked child that exits without exec must not take the parent's copies.
  if (getpid() != g_copies_owner) return;
  for (const std::string& folder : Copies()) RemoveTree(folder);
  Copies().clear();
}

void ForgetCopy(const std::string& folder) {
  if (getpid() != g_copies_owner) return;
  std::vector<std::string>& copies = Copies();
  copies.erase(std::remove(copies.begin(), copies.end(), folder), copies.end());
}

constexpr std::string_view kCachePrefix = "diskinst-media-";

// Removes the cache folders of processes of this user that ended without
// removing theirs (killed, or ended without running exit handlers). A
// folder's name carries its owner's process id: "diskinst-media-PID-XXXXXX".
void RemoveStaleCaches(const std::string& base) {
  DIR* dir = opendir(base.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(kCachePrefix)) continue;
    std::string_view rest = name.substr(kCachePrefix.size());
    size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10) continue;
    long pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9') digits = false;
      pid = pid * 10 + (c - '0');
    }
    if (!digits || pid <= 0 || pid > INT32_MAX) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string path = base + "/" + std::string(name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
      stale.push_back(path);
    }
  }
  closedir(dir);
  for (const std::string& path : stale) RemoveTree(path);
}

// A fresh folder for one image's copy, "$TMPDIR/diskinst-media-PID-XXXXXX",
// open to its owner only. Each copy is a folder of its own, not one inside a
// folder of the process: on a file system that discards freed blocks,
// removing a folder is the dearest part of a copy.
std::string MakeCopyFolder() {
  static bool handler_set = false;
  const char* tmp = getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  if (g_copies_owner != getpid()) {
    // The first copy of this process; a forked child keeps its own list,
    // since the parent's copies go when the parent exits.
    Copies().clear();
    g_copies_owner = getpid();
    RemoveStaleCaches(base);
  }
  std::string pattern = base + "/" + std::string(kCachePrefix) + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return std::string();
  if (!handler_set) std::atexit(RemoveCopiesAtExit);
  handler_set = true;
  Copies().emplace_back(buffer.data());
  return Copies().back();
}

// --- Running mtools ----------------------------------------------------------

// Runs an mtools program (never through a shell) in the C locale, so that
// its listing has one fixed form, and without the user's own mtools drive
// letters, which must not change what an image is. Its standard output is
// returned in *out when out is given; the rest of what it writes is
// dropped. Returns the exit status, or -1 when it could not be run.
int RunTool(const std::vector<std::string>& args, std::string* out) {
  std::optional<std::string> path = FindExecutable(args[0]);
  if (!path) return -1;
  ChildSpec spec;
  spec.path = *path;
  spec.argv = args;
  spec.env = ChildEnvironment({}, {"LC_ALL=C", "MTOOLSRC=/dev/null"});
  spec.capture_output = out != nullptr;
  spec.detach_input = true;
  spec.quiet = true;
  return RunChild(spec, [out](std::string_view piece) { out->append(piece); }).ExitCode();
}

// --- The boot sector ---------------------------------------------------------

// Offsets of the BIOS parameter block in a FAT boot sector.
constexpr size_t kBytesPerSectorOffset = 11;
constexpr size_t kSectorsPerClusterOffset = 13;
constexpr size_t kReservedSectorsOffset = 14;
constexpr size_t kFatCountOffset = 16;
constexpr size_t kSmallSectorCountOffset = 19;  // 0 means: see the large count
constexpr size_t kLargeSectorCountOffset = 32;
constexpr size_t kBootSectorSize = 512;

// The size in bytes the boot sector declares for the file system, or 0 when
// the sector is not a FAT boot sector.
uint64_t DeclaredImageBytes(int fd) {
  unsigned char sector[kBootSectorSize];
  ssize_t got = pread(fd, sector, sizeof sector, 0);
  if (got != static_cast<ssize_t>(sizeof sector)) return 0;
  unsigned bytes_per_sector = ReadLe16(sector + kBytesPerSectorOffset);
  unsigned sectors_per_cluster = sector[kSectorsPerClusterOffset];
  unsigned reserved = ReadLe16(sector + kReservedSectorsOffset);
  unsigned fats = sector[kFatCountOffset];
  uint64_t sectors = ReadLe16(sector + kSmallSectorCountOffset);
  if (sectors == 0) sectors = ReadLe32(sector + kLargeSectorCountOffset);
  bool sector_size_ok = bytes_per_sector == 512 || bytes_per_sector == 1024 ||
                        bytes_per_sector == 2048 || bytes_per_sector == 4096;
  bool cluster_ok = sectors_per_cluster != 0 && (sectors_per_cluster & (sectors_per_cluster - 1)) == 0;
  if (!sector_size_ok || !cluster_ok || reserved == 0 || fats == 0 || fats > 2 || sectors == 0) {
    return 0;
  }
  return sectors * bytes_per_sector;
}

// --- The listing -------------------------------------------------------------

struct ListedEntry {
  std::string folder;      // host-relative folder as mcopy writes it ("" or "Long Dir/SUB")
  std::string dos_name;    // "LONGFI~1.TXT"
  std::string host_name;   // the long name when there is one, else dos_name
  bool is_directory = false;
  int64_t size = 0;
};

struct Listing {
  std::vector<ListedEntry> entries;
  int64_t free_bytes = -1;
};

std::string Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The next blank-separated token of *rest, removed from it.
std::string_view NextToken(std::string_view* rest) {
  while (!rest->empty() && rest->front() == ' ') rest->remove_prefix(1);
  size_t end = rest->find(' ');
  if (end == std::string_view::npos) end = rest->size();
  std::string_view token = rest->substr(0, end);
  rest->remove_prefix(end);
  return token;
}

int64_t DigitsValue(std::string_view text) {
  int64_t value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
      if (value > (int64_t{1} << 50)) return -1;
    } else if (c != ' ') {
      return -1;
    }
  }
  return any ? value : -1;
}

// Reads the output of "mdir -/ -a": "Directory for ::/PATH" headers, entry
// lines of a fixed layout (name in columns 0-7, extension 9-11, then size or
// <DIR>, date, time and, after two blanks, the long name) and the closing
// "N bytes free" line.
bool ParseListing(std::string_view text, Listing* listing) {
  constexpr std::string_view kHeader = "Directory for ::/";
  constexpr std::string_view kFree = " bytes free";
  std::string folder;
  bool in_folder = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (line.starts_with(kHeader)) {
      folder = std::string(line.substr(kHeader.size()));
      in_folder = true;
      continue;
    }
    if (line == "No files") continue;
    if (line.starts_with("Total files listed")) {
      in_folder = false;
      continue;
    }
    if (line.ends_with(kFree)) {
      listing->free_bytes = DigitsValue(line.substr(0, line.size() - kFree.size()));
      continue;
    }
    if (!in_folder || line.empty() || line.front() == ' ') continue;
    if (line.size() < 13 || line[8] != ' ') return false;
    ListedEntry entry;
    std::string base = Trim(line.substr(0, 8));
    std::string extension = Trim(line.substr(9, 3));
    if (base == "." || base == "..") continue;
    entry.dos_name = extension.empty() ? base : base + "." + extension;
    std::string_view rest = line.substr(12);
    std::string_view size = NextToken(&rest);
    if (size == "<DIR>") {
      entry.is_directory = true;
    } else {
      entry.size = DigitsValue(size);
      if (entry.size < 0) return false;
    }
    NextToken(&rest);  // date
    NextToken(&rest);  // time
    entry.host_name = rest.starts_with("  ") ? std::string(rest.substr(2)) : entry.dos_name;
    if (entry.host_name.empty() || entry.host_name.find('/') != std::string::npos ||
        entry.host_name == "." || entry.host_name == "..") {
      return false;
    }
    entry.folder = folder;
    listing->entries.push_back(std::move(entry));
  }
  return listing->free_bytes >= 0;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Checks that every listed entry came out whole, gives entries with long
// names the short names DOS sees, and makes the copy read-only. The listing
// names parents before their contents, so working backwards renames what a
// folder holds before the folder itself.
bool CheckAndSettle(const std::string& root, const Listing& listing) {
  for (auto it = listing.entries.rbegin(); it != listing.entries.rend(); ++it) {
    std::string host = root + "/" + Join(it->folder, it->host_name);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return false;
    if (it->is_directory != S_ISDIR(st.st_mode)) return false;
    if (!it->is_directory && (!S_ISREG(st.st_mode) || st.st_size != it->size)) return false;
    std::string target = host;
    if (DosShortName(it->host_name) != DosUpperCase(it->dos_name)) {
      target = root + "/" + Join(it->folder, it->dos_name);
      if (rename(host.c_str(), target.c_str()) != 0) return false;
    }
    chmod(target.c_str(), it->is_directory ? 0555 : 0444);
  }
  return true;
}

// Lists an image with mdir: its entries and free space.
bool ListWithMtools(const std::string& image_path, Listing* listing) {
  std::string listing_text;
  if (RunTool({"mdir", "-/", "-a", "-i", image_path, "::/"}, &listing_text) == 0) {
    return ParseListing(listing_text, listing);
  }
  // mdir's recursive listing fails on a disk without a single file; the
  // plain listing of such a disk holds nothing but the free space.
  listing_text.clear();
  return RunTool({"mdir", "-a", "-i", image_path, "::/"}, &listing_text) == 0 &&
         ParseListing(listing_text, listing) && listing->entries.empty();
}

// Copies the listed files out with mcopy and checks the copy.
bool CopyWithMtools(const std::string& image_path, const std::string& folder, const Listing& listing) {
  if (!listing.entries.empty() &&
      RunTool({"mcopy", "-n", "-s", "-m", "-i", image_path, "::*", folder + "/"}, nullptr) != 0) {
    return false;
  }
  return CheckAndSettle(folder, listing);
}

// The host time of a DOS date and time stamp (local time, as DOS keeps it).
struct timespec HostTime(uint16_t date, uint16_t time) {
  struct tm fields = {};
  fields.tm_year = 80 + (date >> 9);
  fields.tm_mon = ((date >> 5) & 0x0F) - 1;
  fields.tm_mday = date & 0x1F;
  fields.tm_hour = time >> 11;
  fields.tm_min = (time >> 5) & 0x3F;
  fields.tm_sec = (time & 0x1F) * 2;
  fields.tm_isdst = -1;
  struct timespec at = {};
  time_t seconds = mktime(&fields);
  at.tv_sec = seconds == static_cast<time_t>(-1) ? 0 : seconds;
  return at;
}

bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Copies every file and folder of an image read in-process into folder:
// the names as other systems spell them on a host (DOS's own names, with
// the lower-case marks applied), the stamps of the entries, read-only.
bool CopyOutEntries(const FatImage& fat, const std::string& folder) {
  const std::vector<FatEntry>& entries = fat.entries();
  for (const FatEntry& entry : entries) {
    const std::string target = folder + "/" + entry.host_path;
    if (entry.is_directory) {
      if (mkdir(target.c_str(), 0700) != 0) return false;
      continue;
    }
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return false;
    bool ok = fat.ReadFile(entry, [out](const uint8_t* data, size_t length) { return WriteAll(out, data, length); });
    const struct timespec stamp = HostTime(entry.date, entry.time);
    const struct timespec times[2] = {stamp, stamp};
    ok = ok && futimens(out, times) == 0 && fchmod(out, 0444) == 0;
    if (close(out) != 0) ok = false;
    if (!ok) return false;
  }
  // Folders last, innermost first: writing their contents moved their times.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!it->is_directory) continue;
    const std::string target = folder + "/" + it->host_path;
    const struct timespec stamp = HostTime(it->date, it->time);
    const struct timespec times[2] = {stamp, stamp};
    if (utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 || chmod(target.c_str(), 0555) != 0) {
      return false;
    }
  }
  return true;
}

// Copies out as CopyOutEntries does. A write past the process's file-size
// limit fails as a full disk does (the copy is refused) instead of ending
// the process, as it did when a separate program wrote the copy.
bool CopyOut(const FatImage& fat, const std::string& folder) {
  sigset_t size_signal, old_mask;
  sigemptyset(&size_signal);
  sigaddset(&size_signal, SIGXFSZ);
  bool blocked = pthread_sigmask(SIG_BLOCK, &size_signal, &old_mask) == 0;
  bool whole = CopyOutEntries(fat, folder);
  if (blocked) {
    if (sigismember(&old_mask, SIGXFSZ) == 0) {
      const struct timespec now = {0, 0};
      while (sigtimedwait(&size_signal, nullptr, &now) == SIGXFSZ) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }
  return whole;
}

}  // namespace

std::unique_ptr<DiskImage> DiskImage::Load(const std::string& image_path, int* status) {
  return Load(image_path, status, /*read_in_process=*/true);
}

std::unique_ptr<DiskImage> DiskImage::LoadWithMtools(const std::string& image_path, int* status) {
  return Load(image_path, status, /*read_in_process=*/false);
}

std::unique_ptr<DiskImage> DiskImage::Load(const std::string& image_path, int* status, bool read_in_process) {
  *status = status::kDriveNotReady;
  int fd = open(image_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  uint64_t declared = regular ? DeclaredImageBytes(fd) : 0;
  // A truncated image would give short or zero-filled files: refuse it whole.
  if (declared == 0 || static_cast<uint64_t>(st.st_size) < declared) {
    close(fd);
    return nullptr;
  }

  // The image is read here when its file system is one this process reads
  // itself; others go to mtools. A damaged one is refused either way.
  FatImageFile bytes(fd, static_cast<uint64_t>(st.st_size));
  std::unique_ptr<FatImage> fat;
  FatRead read = read_in_process ? FatImage::Open(bytes, &fat) : FatRead::kUnsupported;
  if (read == FatRead::kDamaged) {
    close(fd);
    return nullptr;
  }

  Listing listing;
  if (read == FatRead::kUnsupported) {
    close(fd);
    if (!ListWithMtools(image_path, &listing)) return nullptr;
  }

  std::string folder = MakeCopyFolder();
  bool whole = false;
  if (!folder.empty()) {
    whole = read == FatRead::kOk ? CopyOut(*fat, folder) : CopyWithMtools(image_path, folder, listing);
  }
  if (read == FatRead::kOk) close(fd);
  if (!whole) {
    if (!folder.empty()) {
      RemoveTree(folder);
      ForgetCopy(folder);
    }
    return nullptr;
  }
  chmod(folder.c_str(), 0500);

  std::unique_ptr<DiskImage> image(new DiskImage());
  image->image_path_ = image_path;
  image->folder_ = folder;
  image->free_bytes_ = read == FatRead::kOk ? static_cast<int64_t>(fat->free_bytes()) : listing.free_bytes;
  image->size_ = st.st_size;
  image->mtime_ns_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  image->inode_ = st.st_ino;
  *status = status::kOk;
  return image;
}

DiskImage::~DiskImage() {
  if (folder_.empty()) return;
  RemoveTree(folder_);
  ForgetCopy(folder_);
}

bool DiskImage::Unchanged() const {
  struct stat st;
  if (stat(image_path_.c_str(), &st) != 0) return false;
  int64_t mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return st.st_size == size_ && mtime_ns == mtime_ns_ && st.st_ino == inode_;
}

}  // namespace dos
