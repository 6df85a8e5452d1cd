#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace dos {
namespace {

// The kernel answers EAGAIN when a rename elsewhere raced with a ".."
// lookup; the lookup is simply made again.
constexpr int kRaceRetries = 16;

// The longest chain of links followed in one lookup, as the kernel's.
constexpr int kMaxLinks = 40;

// Whether the kernel's lookup is to be used: not where the kernel has no
// openat2 (ENOSYS, remembered), nor when DISKINST_OPENAT2 is "off".
std::atomic<bool> g_no_openat2{false};
bool KernelLookup() {
  if (g_no_openat2.load(std::memory_order_relaxed)) return false;
  const char* setting = getenv("DISKINST_OPENAT2");
  return setting == nullptr || std::strcmp(setting, "off") != 0;
}

// The names of a path, in order.
void PushNames(std::string_view path, std::deque<std::string>* names, bool front) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (front) {
    names->insert(names->begin(), parts.begin(), parts.end());
  } else {
    names->insert(names->end(), parts.begin(), parts.end());
  }
}

// The same lookup made one name at a time from a stack of folder
// descriptors: ".." past the top and absolute paths or link targets are
// EXDEV, links are read and their targets looked up from the link's own
// folder, and nothing is opened through a link the walk did not read.
int WalkBeneath(int top, std::string_view path, int flags, mode_t mode, bool no_links) {
  if (!path.empty() && path[0] == '/') {
    errno = EXDEV;
    return -1;
  }
  std::vector<UniqueFd> folders;
  folders.emplace_back(fcntl(top, F_DUPFD_CLOEXEC, 0));
  if (!folders.back().Valid()) return -1;
  std::deque<std::string> names;
  PushNames(path, &names, false);
  int links = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (folders.size() == 1) {
        errno = EXDEV;
        return -1;
      }
      folders.pop_back();
      continue;
    }
    const int current = folders.back().Get();
    const bool last = names.empty();
    struct stat st;
    bool is_link = fstatat(current, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (is_link && !(last && (flags & O_NOFOLLOW) != 0)) {
      if (no_links || ++links > kMaxLinks) {
        errno = ELOOP;
        return -1;
      }
      std::string target(4096, '\0');
      ssize_t n = readlinkat(current, name.c_str(), target.data(), target.size());
      if (n < 0) return -1;
      target.resize(static_cast<size_t>(n));
      if (target.empty() || target[0] == '/') {
        errno = EXDEV;
        return -1;
      }
      PushNames(target, &names, true);
      if (names.empty()) names.push_back(".");
      continue;
    }
    if (last) {
      // O_NOFOLLOW: a link put there since is never followed.
      return openat(current, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    UniqueFd next(openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.Valid()) return -1;
    folders.push_back(std::move(next));
  }
  // The path ended on a folder ("", ".", "a/.." or a link to a folder).
  return openat(folders.back().Get(), ".", (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC, mode);
}

int OpenAt2(int top, std::string_view path, int flags, mode_t mode, uint64_t resolve) {
  if (!KernelLookup()) return WalkBeneath(top, path, flags, mode, (resolve & RESOLVE_NO_SYMLINKS) != 0);
  std::string name = path.empty() ? std::string(".") : std::string(path);
  struct open_how how = {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = resolve | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0;; ++attempt) {
    long fd = syscall(SYS_openat2, top, name.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == ENOSYS) {
      g_no_openat2.store(true, std::memory_order_relaxed);
      return WalkBeneath(top, path, flags, mode, (resolve & RESOLVE_NO_SYMLINKS) != 0);
    }
    if (errno != EAGAIN || attempt == kRaceRetries) return -1;
  }
}

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

void UniqueFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

UniqueFd OpenTopFolder(const std::string& host_path) {
  return UniqueFd(open(host_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenBeneath(int top, std::string_view path, int flags, mode_t mode) {
  return UniqueFd(OpenAt2(top, path, flags, mode, 0));
}

UniqueFd OpenBeneathNoLinks(int top, std::string_view path, int flags, mode_t mode) {
  return UniqueFd(OpenAt2(top, path, flags, mode, RESOLVE_NO_SYMLINKS));
}

ParentBeneath OpenParentBeneath(int top, std::string_view path) {
  ParentBeneath out;
  path = WithoutTrailingSlashes(path);
  size_t slash = path.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    out.error = EINVAL;
    return out;
  }
  out.folder = OpenBeneath(top, folder, O_PATH | O_DIRECTORY);
  if (!out.folder.Valid()) {
    out.error = errno;
    return out;
  }
  out.name = std::string(name);
  return out;
}

int MakeFolderBeneath(int top, std::string_view path, mode_t mode) {
  ParentBeneath parent = OpenParentBeneath(top, path);
  if (parent.error != 0) return parent.error;
  return mkdirat(parent.folder.Get(), parent.name.c_str(), mode) == 0 ? 0 : errno;
}

int MakeFoldersBeneath(int top, std::string_view path, mode_t mode) {
  path = WithoutTrailingSlashes(path);
  for (size_t end = 0; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    std::string_view prefix = path.substr(0, end);
    std::string_view last = prefix.substr(prefix.rfind('/') + 1);
    if (last.empty() || last == ".") continue;
    int err = MakeFolderBeneath(top, prefix, mode);
    if (err == 0) continue;
    if (err != EEXIST) return err;
    if (!OpenBeneath(top, prefix, O_PATH | O_DIRECTORY).Valid()) {
      return LeadsOut(errno) ? errno : ENOTDIR;
    }
  }
  return 0;
}

int MakeLinkBeneath(int top, std::string_view path, const std::string& target) {
  ParentBeneath parent = OpenParentBeneath(top, path);
  if (parent.error != 0) return parent.error;
  return symlinkat(target.c_str(), parent.folder.Get(), parent.name.c_str()) == 0 ? 0 : errno;
}

int RemoveBeneath(int top, std::string_view path, bool folder) {
  ParentBeneath parent = OpenParentBeneath(top, path);
  if (parent.error != 0) return parent.error;
  int flags = folder ? AT_REMOVEDIR : 0;
  return unlinkat(parent.folder.Get(), parent.name.c_str(), flags) == 0 ? 0 : errno;
}

int RenameBeneath(int from_top, std::string_view from, int to_top, std::string_view to,
                  bool replace) {
  ParentBeneath source = OpenParentBeneath(from_top, from);
  if (source.error != 0) return source.error;
  ParentBeneath target = OpenParentBeneath(to_top, to);
  if (target.error != 0) return target.error;
  if (renameat2(source.folder.Get(), source.name.c_str(), target.folder.Get(), target.name.c_str(),
                replace ? 0 : RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (replace || errno != EINVAL) return errno;
  // A file system without RENAME_NOREPLACE: the check and the rename are
  // two steps there.
  struct stat st;
  if (fstatat(target.folder.Get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(source.folder.Get(), source.name.c_str(), target.folder.Get(), target.name.c_str()) == 0
             ? 0
             : errno;
}

bool LeadsOut(int err) { return err == EXDEV || err == ELOOP; }

bool LinkLeadsDown(int folder_fd, const std::string& name) {
  std::string target(4096, '\0');
  ssize_t n = readlinkat(folder_fd, name.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return false;
  target.resize(static_cast<size_t>(n));
  if (target[0] == '/') return false;
  size_t start = 0;
  while (start <= target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    if (target.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  if (OpenBeneath(folder_fd, name, O_PATH).Valid()) return true;
  return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
}

std::string JoinBeneath(std::string_view a, std::string_view b) {
  if (a.empty() || a == ".") return std::string(b);
  std::string out(a);
  if (out.back() != '/') out.push_back('/');
  out.append(b);
  return out;
}

}  // namespace dos
