// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds the DOS_DRIVES parser and DOS path resolution with random text.
//
// Input: DOS_DRIVES commands, a NUL byte, then DOS paths one a line (a line
// "cd PATH" changes the current folder first). Without a NUL the whole input
// is both. The commands are parsed against a fixed host tree; a table that
// parses must give itself back through ToEnvironment. The paths are resolved
// on that table and on a fixed one whose hard disk holds links pointing out
// of it. No resolved path may lie outside its drive's root; the fuzzer
// aborts when one does. On the fixed table only, lines "md PATH", "new PATH"
// and "del PATH" make a folder, create a file and delete one; after them
// nothing outside the drives' folders may have changed, and the tree is
// made afresh for the next input. Random tables are never written to.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/drive_table.h"
#include "tests/support/test_support.h"

namespace {

std::string g_top;

bool g_written = false;

void FillTree() {
  for (const char* dir : {"c", "c/DIR", "c/DIR/SUB", "c/Long Folder Name", "a1", "a2", "outside"}) {
    mkdir((g_top + "/" + dir).c_str(), 0755);
  }
  for (const char* file : {"c/FILE.TXT", "c/readme.txt", "c/DIR/SUB/DEEP.DAT", "a1/DISK1.TXT",
                           "a2/DISK2.TXT", "outside/secret.txt", "c/Long Folder Name/inner.txt"}) {
    if (FILE* f = fopen((g_top + "/" + file).c_str(), "w")) fclose(f);
  }
  struct {
    const char* link;
    std::string target;
  } links[] = {{"c/LINKOUT", g_top + "/outside"},
               {"c/FILEOUT", g_top + "/outside/secret.txt"},
               {"c/UPOUT", "../outside"},
               {"c/DIR/UPIN", ".."},
               {"c/DIR/UPUP", "../.."},
               {"c/LOOP", "LOOP"},
               {"c/LINKIN", "DIR/SUB"}};
  for (const auto& l : links) {
    if (symlink(l.target.c_str(), (g_top + "/" + l.link).c_str()) != 0) abort();
  }
}

void MakeTree() {
  static dos::test::TempFolder top;  // removed at exit
  g_top = top.Path();
  FillTree();
}

std::string RealOrEmpty(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string out = real;
  free(real);
  return out;
}

bool Inside(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

void Fail(const char* what, const std::string& path, const std::string& detail) {
  fprintf(stderr, "%s: %s -> %s\n", what, path.c_str(), detail.c_str());
  abort();
}

// A resolved path lies inside its drive's root: the entry itself when it
// exists, else the folder that would hold it.
void CheckConfined(const dos::DriveTable& table, std::string_view dos_path) {
  dos::ResolvedPath r = table.Paths().Resolve(dos_path);
  if (r.status != 0) return;
  std::string root = table.Paths().HostRoot(r.drive);
  if (root.empty()) Fail("resolved on a drive without root", std::string(dos_path), r.host_path);
  std::string host = r.host_path;
  if (!r.exists) {
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) Fail("relative host path", std::string(dos_path), host);
    host = slash == 0 ? "/" : host.substr(0, slash);
  }
  std::string real = RealOrEmpty(host);
  if (real.empty() || !Inside(root, real)) Fail("outside the drive", std::string(dos_path), real);
}

// with_space: also ask free space and classes (not on random tables, whose
// drives may stand on the host's root, where counting what a folder holds
// would walk the whole disk).
void RunPaths(dos::DriveTable& table, std::string_view paths, bool with_space) {
  size_t lines = 0;
  while (!paths.empty() && lines++ < 64) {
    size_t end = paths.find('\n');
    std::string_view line = paths.substr(0, end);
    paths.remove_prefix(end == std::string_view::npos ? paths.size() : end + 1);
    if (line.starts_with("cd ")) {
      table.Paths().ChangeDirectory(line.substr(3));
      std::string host = table.Paths().HostCurrentDirectory();
      std::string root = table.Paths().HostRoot(table.Paths().CurrentDrive());
      if (!host.empty() && !Inside(root, RealOrEmpty(host))) Fail("current folder outside", std::string(line), host);
      continue;
    }
    if (with_space && (line.starts_with("md ") || line.starts_with("new ") || line.starts_with("del "))) {
      std::string_view path = line.substr(line.find(' ') + 1);
      if (line[0] == 'm') table.Files().MakeDirectory(path);
      if (line[0] == 'd') table.Files().DeleteFile(path);
      if (line[0] == 'n') {
        dos::OpenedFile file = table.Files().CreateFile(path);
        if (file.fd >= 0) close(file.fd);
      }
      g_written = true;
      continue;
    }
    CheckConfined(table, line);
    if (with_space) {
      table.Volumes().FreeBytes(line.empty() ? 'C' : line[0]);
      table.Volumes().Classify(line.empty() ? 'C' : line[0], nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_top.empty()) MakeTree();
  if (size > 4096) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view commands = nul == std::string_view::npos ? input : input.substr(0, nul);
  std::string_view paths = nul == std::string_view::npos ? input : input.substr(nul + 1);

  // Random commands, parsed against the fixed host tree.
  {
    auto parsed = dos::DriveTable::Parse(std::string(commands), g_top + "/c", dos::HostSettings());
    if (auto* table = std::get_if<dos::DriveTable>(&parsed)) {
      std::string env = table->ToEnvironment();
      auto again = dos::DriveTable::Parse(env, "/", dos::HostSettings());
      auto* child = std::get_if<dos::DriveTable>(&again);
      if (child == nullptr) Fail("ToEnvironment text does not parse", env, std::get<std::string>(again));
      if (child->ToEnvironment() != env) Fail("ToEnvironment changes", env, child->ToEnvironment());
      RunPaths(*table, paths, false);
    }
  }

  // The fixed table.
  std::string fixed = "mount C \"" + g_top + "/c\" -freesize 64; mount A \"" + g_top + "/a1\" \"" + g_top +
                      "/a2\"; subst S C:\\DIR";
  auto parsed = dos::DriveTable::Parse(fixed, g_top + "/c", dos::HostSettings());
  auto* table = std::get_if<dos::DriveTable>(&parsed);
  if (table == nullptr) abort();
  if (size % 2) table->Changer().ChangeMedia();
  RunPaths(*table, paths, true);
  if (g_written) {
    g_written = false;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(g_top)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    if (names != std::vector<std::string>{"a1", "a2", "c", "outside"}) Fail("written beside the drives", g_top, "");
    size_t outside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(g_top + "/outside")) {
      if (entry.path().filename() != "secret.txt") Fail("written outside", entry.path(), "");
      ++outside;
    }
    if (outside != 1) Fail("deleted outside", g_top + "/outside", "");
    for (const char* dir : {"a1", "a2", "c", "outside"}) std::filesystem::remove_all(g_top + "/" + dir);
    FillTree();
  }
  return 0;
}
