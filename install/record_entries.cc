// SPDX-License-Identifier: GPL-2.0-or-later
// InstallRecord's entries: what the programs of the run tell they made,
// kept by path below the destination, each also in the run's journal; the
// destination's lock; the look before and after a program whose writes
// nobody tells. (Manifests' text and saving: install_record.cc.)

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "install/install_record.h"
#include "install/record_journal.h"
#include "platform/host/private_paths.h"
#include "platform/sha256.h"

namespace installer {
namespace {

// The private entries of a run in its destination, each ".diskinst-"
// followed by the kind (or none), the process number and a serial.
struct PrivateName {
  std::string_view kind;  // "unzip", "kept" or "" (a file being written)
  pid_t owner = 0;
};

std::optional<PrivateName> ParsePrivateName(std::string_view name) {
  constexpr std::string_view kPrefix = ".diskinst-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  PrivateName out;
  for (std::string_view kind : {"unzip-", "kept-"}) {
    if (name.starts_with(kind)) {
      out.kind = kind.substr(0, kind.size() - 1);
      name.remove_prefix(kind.size());
    }
  }
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return std::nullopt;
  for (char c : name) {
    if ((c < '0' || c > '9') && c != '-') return std::nullopt;
  }
  out.owner = static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
  return out;
}

// Whether the process is still running: one that is ending (its files,
// and so its locks, may be closed already) or has ended and is not yet
// waited for by its parent (a zombie) is not.
bool StillRunning(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char stat[512];
  const ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return true;
  const std::string_view text(stat, size_t(n));
  const size_t name_end = text.rfind(')');  // "PID (NAME) STATE ..."
  if (name_end == std::string_view::npos || name_end + 2 >= text.size()) return true;
  // "STATE PPID PGRP SESSION TTY TPGID FLAGS ...": PF_EXITING is 4.
  constexpr unsigned long kExiting = 0x4;
  const char state = text[name_end + 2];
  std::string rest(text.substr(name_end + 2));
  unsigned long flags = 0;
  if (std::sscanf(rest.c_str(), "%*c %*d %*d %*d %*d %*d %lu", &flags) == 1 && (flags & kExiting) != 0) return false;
  return state != 'Z' && state != 'X';
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A run killed outright (SIGKILL, a crash of the machine) could not clear
// its private entries at the top of its destination (open at top): they
// are named, and those that hold nothing the user had are removed.
void ReportLeftovers(const dos::UniqueFd& top, const std::string& destination, std::vector<std::string>& notices) {
  if (!top.Valid()) return;
  dos::UniqueFd listing = dos::OpenBeneathNoLinks(top.Get(), ".", O_RDONLY | O_DIRECTORY);
  if (!listing.Valid()) return;
  for (const std::string& name : dos::NamesInFolder(listing.Get())) {
    std::optional<PrivateName> left = ParsePrivateName(name);
    if (!left || left->owner == getpid() || StillRunning(left->owner)) continue;
    const std::string where = destination + "/" + name;
    const std::string by = "an installation that was killed (process " + std::to_string(left->owner) + ")";
    if (left->kind == "kept") {
      notices.push_back(where + " is an earlier file that " + by +
                         " had moved aside; rename it back if it is missing");
      continue;
    }
    dos::RemovePrivateTree(where.c_str());
    notices.push_back(where + " was left by " + by + "; what it held was never installed and is removed");
  }
}

}  // namespace

InstallRecord::InstallRecord(RecordedElsewhere::PlaceOf place_of) { elsewhere_.SetPlaceOf(std::move(place_of)); }
InstallRecord::~InstallRecord() {
  // Nothing to recover: the journal of a run that made nothing goes. A
  // record that could not be saved keeps its journal, for the next run.
  if (journal_ && Empty()) journal_->Discard();
}

void InstallRecord::BeforeCommand(const std::string& destination_host, std::string_view command,
                                  const std::function<void()>& waiting) {
  current_command_ = std::string(command);
  unsettled_.clear();
  if (destination_host.empty()) return;
  const std::string destination = WithoutTrailingSlash(destination_host);
  if (!destination_.empty() && destination_ != destination) return;
  if (destination_.empty()) destination_ = destination;
  // Locked and looked at once the folder is there (the first archive may
  // make it).
  if (!lock_.Held()) {
    if (!lock_.TryTake(destination_) && !lock_.Failed()) {
      if (waiting) waiting();
      lock_.Wait();
      // The run waited for may have been killed: its journal, and what it
      // left below the destination, are taken now that its lock is free.
      if (!journal_directory_.empty()) {
        for (std::string& line : RecoverJournals(journal_directory_)) notices_.push_back(std::move(line));
      }
    }
    if (lock_.Held()) {
      top_ = dos::UniqueFd(open(destination_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ReportLeftovers(top_, destination_, notices_);
    }
  }
  if (journal_directory_.empty()) return;
  const std::string directory = std::exchange(journal_directory_, std::string());  // tried once
  journal_ = std::make_unique<RecordJournal>();
  std::string error;
  if (!journal_->Open(directory, journal_title_, destination_, &error)) {
    notices_.push_back("the journal of the record is not kept: " + error);
    journal_.reset();
    return;
  }
  if (destination_made_) journal_->Add('d', 0, "-", "the destination folder", ".");
  for (const auto& [path, entry] : entries_) journal_->Add(entry.type, entry.size, entry.sha256, entry.source, path);
}

void InstallRecord::AfterCommand(std::string_view command) {
  for (const std::string& path : unsettled_) {
    auto it = entries_.find(path);
    if (it == entries_.end()) continue;
    if (it->second.source.empty()) it->second.source = std::string(command);
    if (it->second.sha256.empty()) Settle(path);
  }
  unsettled_.clear();
  elsewhere_.AfterCommand(std::string(command), journal_.get());
  current_command_.clear();
}

void InstallRecord::NoteDestinationMade(const std::string& destination_host) {
  const std::string destination = WithoutTrailingSlash(destination_host);
  if (!destination_.empty() && destination_ != destination) return;
  destination_ = destination;
  destination_made_ = true;
  if (journal_) journal_->Add('d', 0, "-", "the destination folder", ".");
}

std::optional<std::string> InstallRecord::Below(const std::string& host_path) const {
  if (destination_.empty() || host_path.size() <= destination_.size() + 1 ||
      host_path.compare(0, destination_.size(), destination_) != 0 || host_path[destination_.size()] != '/') {
    return std::nullopt;
  }
  std::string path = WithoutTrailingSlash(host_path.substr(destination_.size() + 1));
  if (path.empty() || path == "." || path.find("..") != std::string::npos) return std::nullopt;
  return path;
}

void InstallRecord::Put(ManifestEntry entry) {
  // A folder made earlier in the run stays the run's even when later
  // commands fill it.
  auto earlier = entries_.find(entry.path);
  if (earlier != entries_.end() && earlier->second.type == 'd' && entry.type == 'd') return;
  if (journal_) journal_->Add(entry.type, entry.size, entry.sha256, entry.source, entry.path);
  const std::string path = entry.path;
  entries_[path] = std::move(entry);
}

void InstallRecord::Drop(const std::string& path) {
  auto first = entries_.lower_bound(path);
  bool any = false;
  while (first != entries_.end() &&
         (first->first == path || (first->first.starts_with(path) && first->first[path.size()] == '/'))) {
    first = entries_.erase(first);
    any = true;
  }
  if (any && journal_) journal_->Remove(path);
}

void InstallRecord::Settle(const std::string& path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return;
  if (!top_.Valid()) top_ = dos::UniqueFd(open(destination_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top_.Valid()) return;
  dos::UniqueFd file = dos::OpenBeneathNoLinks(top_.Get(), path, O_RDONLY);
  struct stat st;
  std::optional<std::string> digest;
  if (file.Valid() && fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode)) digest = dos::Sha256OfFile(file.Get());
  if (!digest) {
    Drop(path);  // it is gone, or no longer a file the run made
    return;
  }
  ManifestEntry entry = it->second;
  entry.size = uint64_t(st.st_size);
  entry.sha256 = *digest;
  Put(std::move(entry));
}

void InstallRecord::Made(const std::string& host_path, const dos::MadeEntry& made) {
  if (untold_depth_ > 0) return;  // the look after the program sees it
  if (made.type == 'd' && !destination_.empty() && WithoutTrailingSlash(host_path) == destination_) {
    if (!destination_made_) NoteDestinationMade(destination_);
    return;
  }
  std::optional<std::string> path = Below(host_path);
  if (!path) {
    // Outside the destination, once a command runs (the dialog makes the
    // destination's parents before).
    if (!current_command_.empty()) elsewhere_.Made(host_path, made, current_command_, journal_.get());
    return;
  }
  ManifestEntry entry{made.type, made.size, made.sha256, current_command_, *path, {}};
  if (made.type == 'd') entry.sha256 = "-";
  Put(std::move(entry));
  if (made.sha256.empty() || current_command_.empty()) unsettled_.push_back(*path);
}

void InstallRecord::Gone(const std::string& host_path) {
  if (untold_depth_ > 0) return;
  if (std::optional<std::string> path = Below(host_path)) {
    Drop(*path);
  } else {
    elsewhere_.Take(host_path, journal_.get());
  }
}

void InstallRecord::Renamed(const std::string& from, const std::string& to) {
  if (untold_depth_ > 0) return;
  std::optional<std::string> old_path = Below(from);
  std::optional<std::string> new_path = Below(to);
  // What was the run's at from and below it, by the rest of its path.
  std::vector<std::pair<std::string, ManifestEntry>> moved;
  if (old_path) {
    for (auto it = entries_.lower_bound(*old_path); it != entries_.end(); ++it) {
      const std::string& p = it->first;
      if (p != *old_path && !(p.starts_with(*old_path) && p[old_path->size()] == '/')) break;
      moved.emplace_back(p.substr(old_path->size()), it->second);
    }
    Drop(*old_path);
  } else {
    moved = elsewhere_.Take(from, journal_.get());
  }
  if (!new_path) {
    elsewhere_.PutMoved(to, std::move(moved), journal_.get());
    return;
  }
  for (auto& [rest, entry] : moved) {
    entry.path = *new_path + rest;
    entry.place.clear();
    Put(std::move(entry));
  }
}

void InstallRecord::Touched(const std::string& host_path) {
  if (untold_depth_ > 0) return;
  std::optional<std::string> path = Below(host_path);
  if (!path) {
    elsewhere_.Touched(host_path);
    return;
  }
  auto it = entries_.find(*path);
  if (it == entries_.end() || it->second.type != 'f') return;
  it->second.sha256.clear();
  unsettled_.push_back(*path);
}

void InstallRecord::UntoldWritesBegin() {
  if (untold_depth_++ > 0 || destination_.empty()) return;
  before_ = SnapshotTree(destination_);
  // Should the run end while the program runs, the next look at the
  // records compares the tree with this.
  if (journal_) journal_->UntoldBegin(before_);
}

void InstallRecord::UntoldWritesEnd() {
  if (untold_depth_ == 0 || --untold_depth_ > 0 || destination_.empty()) return;
  if (!top_.Valid()) top_ = dos::UniqueFd(open(destination_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top_.Valid()) return;
  TreeSnapshot after = SnapshotTree(destination_);
  for (const std::string& path : ChangedEntries(before_, after)) {
    dos::ParentBeneath parent = dos::OpenParentBeneath(top_.Get(), path);
    if (parent.error != 0) continue;
    std::optional<dos::MadeEntry> made = dos::DescribeEntry(parent.folder.Get(), parent.name);
    if (!made) continue;
    Put(ManifestEntry{made->type, made->size, made->sha256, current_command_, path});
    if (current_command_.empty()) unsettled_.push_back(path);
  }
  // Whatever the run had recorded and the program removed is no longer its.
  std::vector<std::string> removed;
  for (const auto& [path, entry] : entries_) {
    if (before_.count(path) && !after.count(path)) removed.push_back(path);
  }
  for (const std::string& path : removed) Drop(path);
  before_.clear();
  if (journal_) journal_->UntoldEnd();
}

void InstallRecord::WritingPrivately(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  if (!journal_ || slash == std::string::npos) return;
  const std::string folder_host = host_path.substr(0, slash), name = host_path.substr(slash + 1);
  std::optional<std::string> folder =
      folder_host == destination_ ? std::optional<std::string>(".") : Below(folder_host);
  const size_t serial = name.rfind('-');
  if (!folder || serial == std::string::npos) return;
  journal_->WritingPrivately(*folder, name.substr(0, serial + 1));
}

void InstallRecord::MovedAside(const std::string& host_path, const std::string& aside_path) {
  std::optional<std::string> path = Below(host_path), aside = Below(aside_path);
  if (journal_ && path && aside) journal_->MovedAside(*path, *aside);
}

std::vector<ManifestEntry> InstallRecord::Entries() const {
  std::vector<ManifestEntry> out;
  if (destination_made_) out.push_back({'d', 0, "-", "the destination folder", "."});
  for (const auto& [path, entry] : entries_) out.push_back(entry);
  elsewhere_.AppendTo(&out);
  return out;
}

bool InstallRecord::Save(const std::string& directory, std::string_view title, std::string* name,
                         std::string* error, bool complete) {
  // Files whose contents were never known (a command that did not end) are
  // hashed as they stand.
  for (const std::string& path : std::vector<std::string>(unsettled_)) Settle(path);
  unsettled_.clear();
  elsewhere_.AfterCommand(current_command_, journal_.get());
  if (!SaveRecord(directory, title, destination_, Entries(), complete, name, error)) return false;
  if (journal_) journal_->Discard();
  journal_.reset();
  return true;
}

}  // namespace installer
