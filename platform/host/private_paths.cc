// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/private_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace dos {
namespace {

constexpr int kSlots = 32;
constexpr size_t kPathSize = 4096;
// Deeper trees than this are not ours: our folders hold a diskette's files
// (a DOS path has at most 64 characters) or a single file.
constexpr int kMaxDepth = 48;

enum SlotState : int { kFree = 0, kFilling = 1, kNoted = 2 };

// The states apart from the paths: looking through the states touches one
// page, not one for each path.
std::atomic<int> g_states[kSlots];
char g_paths[kSlots][kPathSize];
std::atomic<pid_t> g_owner{0};
// Files moved aside: where each is, and its own place.
constexpr int kAsideSlots = 16;
std::atomic<int> g_aside_states[kAsideSlots];
char g_asides[kAsideSlots][kPathSize];
char g_aside_places[kAsideSlots][kPathSize];

// The first note of a process: a forked copy does not own its parent's
// paths.
void Own() {
  const pid_t me = getpid();
  if (g_owner.load() == me) return;
  for (std::atomic<int>& state : g_states) state.store(kFree);
  for (std::atomic<int>& state : g_aside_states) state.store(kFree);
  g_owner.store(me);
}

// One record of getdents64, as the kernel lays it out.
struct DirRecord {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes the entry name of the folder parent, whatever it is. Folders are
// emptied by repeated passes, since entries removed during a read of the
// folder can make the read skip others.
void RemoveAt(int parent, const char* name, int depth) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
  if (errno != EISDIR && errno != EPERM && errno != EACCES) return;
  if (depth >= kMaxDepth) return;
  int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0 && errno == EACCES) {
    // A folder its owner cannot read: made readable first.
    fchmodat(parent, name, 0700, 0);
    dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (dir < 0) return;
  fchmod(dir, 0700);
  alignas(8) char buffer[2048];
  for (int pass = 0; pass < 64; ++pass) {
    if (lseek(dir, 0, SEEK_SET) != 0) break;
    bool removed_any = false;
    bool left_any = false;
    for (;;) {
      const long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const DirRecord* record = reinterpret_cast<const DirRecord*>(buffer + at);
        at += record->length;
        if (IsDotOrDotDot(record->name)) continue;
        left_any = true;
        RemoveAt(dir, record->name, depth + 1);
        removed_any = true;
      }
    }
    if (!left_any || !removed_any) break;
  }
  close(dir);
  unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

int NotePrivatePath(const std::string& path) {
  if (path.empty() || path.size() >= kPathSize) return -1;
  Own();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_states[i].compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
    g_states[i].store(kNoted);
    return i;
  }
  return -1;
}

void ForgetPrivatePath(int slot) {
  if (slot < 0 || slot >= kSlots || g_owner.load() != getpid()) return;
  g_states[slot].store(kFree);
}

int NoteMovedAside(const std::string& aside, const std::string& path) {
  if (aside.empty() || path.empty() || aside.size() >= kPathSize || path.size() >= kPathSize) return -1;
  Own();
  for (int i = 0; i < kAsideSlots; ++i) {
    int expected = kFree;
    if (!g_aside_states[i].compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_asides[i], aside.c_str(), aside.size() + 1);
    std::memcpy(g_aside_places[i], path.c_str(), path.size() + 1);
    g_aside_states[i].store(kNoted);
    return i;
  }
  return -1;
}

void ForgetMovedAside(int slot) {
  if (slot < 0 || slot >= kAsideSlots || g_owner.load() != getpid()) return;
  g_aside_states[slot].store(kFree);
}

void RemoveAllPrivatePaths() {
  if (g_owner.load() != getpid()) return;
  for (int i = 0; i < kSlots; ++i) {
    if (g_states[i].load() != kNoted) continue;
    RemovePrivateTree(g_paths[i]);
    g_states[i].store(kFree);
  }
  // Last, so that a file being extracted over the name is gone first.
  for (int i = 0; i < kAsideSlots; ++i) {
    if (g_aside_states[i].load() != kNoted) continue;
    rename(g_asides[i], g_aside_places[i]);
    g_aside_states[i].store(kFree);
  }
}

void RemovePrivateTree(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  // The entry is removed from its folder, reached by the path's folder part.
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    RemoveAt(AT_FDCWD, path, 0);
    return;
  }
  char parent[kPathSize];
  const size_t length = static_cast<size_t>(slash - path);
  if (length >= sizeof parent) return;
  std::memcpy(parent, path, length);
  parent[length == 0 ? 1 : length] = '\0';
  if (length == 0) parent[0] = '/';
  const int dir = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  RemoveAt(dir, slash + 1, 0);
  close(dir);
}

}  // namespace dos
