// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/killed_run_leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/host/beneath.h"

namespace installer {
namespace {

constexpr std::string_view kPrivatePrefix = ".diskinst-";

// "an installation that was killed (process 1234)", the number read from
// a private name ".diskinst-[kind-]1234-N".
std::string KilledRun(std::string_view name) {
  name.remove_prefix(std::min(name.size(), kPrivatePrefix.size()));
  if (name.starts_with("kept-")) name.remove_prefix(5);
  const std::string number(name.substr(0, name.find('-')));
  return "an installation that was killed" + (number.empty() ? std::string() : " (process " + number + ")");
}

// A private name of the prefix: the prefix and a serial number.
bool HasPrefix(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return name.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

// ".diskinst-PID-", the prefix of the LHA stand-in's private files.
bool PrivateFilePrefix(std::string_view prefix) {
  if (!prefix.starts_with(kPrivatePrefix) || !prefix.ends_with('-')) return false;
  const std::string_view number = prefix.substr(kPrivatePrefix.size(), prefix.size() - kPrivatePrefix.size() - 1);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

// Files, not folders, below top: false when nothing (or a folder) stands
// at path.
bool FileThere(int top, const std::string& path) {
  dos::ParentBeneath parent = dos::OpenParentBeneath(top, path);
  struct stat st;
  return parent.error == 0 && fstatat(parent.folder.Get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISDIR(st.st_mode);
}

bool NothingThere(int top, const std::string& path) {
  dos::ParentBeneath parent = dos::OpenParentBeneath(top, path);
  struct stat st;
  return parent.error == 0 && fstatat(parent.folder.Get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT;
}

}  // namespace

std::vector<std::string> ClearLeftovers(int top, const std::string& destination, const RunLeftovers& left,
                                        std::map<std::string, ManifestEntry>* entries) {
  std::vector<std::string> lines;
  for (const auto& [folder, prefix] : left.private_files) {
    if (!PrivateFilePrefix(prefix)) continue;
    dos::UniqueFd listing = dos::OpenBeneathNoLinks(top, folder, O_RDONLY | O_DIRECTORY);
    if (!listing.Valid()) continue;
    for (const std::string& name : dos::NamesInFolder(listing.Get())) {
      struct stat st;
      if (!HasPrefix(name, prefix) || fstatat(listing.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode) || unlinkat(listing.Get(), name.c_str(), 0) != 0) {
        continue;
      }
      lines.push_back(destination + "/" + dos::JoinBeneath(folder == "." ? "" : folder, name) + " was left by " +
                      KilledRun(name) + "; what it held was never installed and is removed");
    }
  }
  for (const auto& [path, aside] : left.moved_aside) {
    if (!FileThere(top, aside)) continue;  // put back or removed by the run itself
    const std::string where = destination + "/" + path;
    const std::string aside_name = aside.substr(aside.rfind('/') + 1);
    auto made = entries->find(path);
    const bool made_there = made != entries->end() && made->second.type != 'd' && FileThere(top, path);
    if ((NothingThere(top, path) || made_there) && dos::RenameBeneath(top, aside, top, path, made_there) == 0) {
      if (made_there) entries->erase(made);
      lines.push_back(where + " is the earlier file again: " + KilledRun(aside_name) + " had moved it aside to " +
                      aside_name);
      continue;
    }
    lines.push_back(destination + "/" + aside + " is an earlier file (" + path + ") that " + KilledRun(aside_name) +
                    " had moved aside; rename it back if it is missing");
  }
  return lines;
}

}  // namespace installer
