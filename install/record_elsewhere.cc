// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/record_elsewhere.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "install/record_journal.h"
#include "install/record_path.h"
#include "platform/host/beneath.h"
#include "platform/sha256.h"

namespace installer {
namespace {

// host_path itself or a path below it.
bool AtOrBelow(const std::string& path, const std::string& host_path) {
  return path == host_path || (path.starts_with(host_path) && path[host_path.size()] == '/');
}

}  // namespace

bool RecordedElsewhere::Locate(const std::string& host_path, ManifestEntry* entry) const {
  if (!place_of_) return false;
  std::string place = place_of_(host_path);
  while (place.size() > 1 && place.back() == '/') place.pop_back();
  if (place.empty() || host_path.size() <= place.size() + 1 || !host_path.starts_with(place) ||
      host_path[place.size()] != '/') {
    return false;
  }
  const std::string path = host_path.substr(place.size() + 1);
  if (path.empty() || path.starts_with("/") || path.ends_with("/") || StepsUp(path)) {
    return false;
  }
  entry->place = std::move(place);
  entry->path = path;
  return true;
}

void RecordedElsewhere::Put(const std::string& host_path, ManifestEntry entry, RecordJournal* journal) {
  auto earlier = entries_.find(host_path);
  if (earlier != entries_.end() && earlier->second.type == 'd' && entry.type == 'd') return;
  if (journal != nullptr) journal->Add(entry.type, entry.size, entry.sha256, entry.source, entry.path, entry.place);
  entries_[host_path] = std::move(entry);
}

void RecordedElsewhere::Made(const std::string& host_path, const dos::MadeEntry& made, const std::string& source,
                             RecordJournal* journal) {
  ManifestEntry entry{made.type, made.size, made.type == 'd' ? "-" : made.sha256, source, {}, {}};
  if (!Locate(host_path, &entry) || theirs_.count(host_path)) return;
  struct stat st;
  if (made.type != 'd' && !entries_.count(host_path) && lstat(host_path.c_str(), &st) == 0) {
    theirs_.insert(host_path);  // told before it is rewritten: the user's
    return;
  }
  Put(host_path, std::move(entry), journal);
  if (made.type != 'd' && (made.sha256.empty() || source.empty())) unsettled_.push_back(host_path);
}

std::vector<std::pair<std::string, ManifestEntry>> RecordedElsewhere::Take(const std::string& host_path,
                                                                          RecordJournal* journal) {
  std::vector<std::pair<std::string, ManifestEntry>> taken;
  ManifestEntry at;
  // Something the run did not make goes (deleted or renamed away): its
  // name stays the user's.
  if (!entries_.count(host_path) && Locate(host_path, &at)) theirs_.insert(host_path);
  for (auto it = entries_.lower_bound(host_path); it != entries_.end() && AtOrBelow(it->first, host_path);) {
    taken.emplace_back(it->first.substr(host_path.size()), std::move(it->second));
    it = entries_.erase(it);
  }
  if (!taken.empty() && journal != nullptr && Locate(host_path, &at)) journal->Remove(at.path, at.place);
  return taken;
}

void RecordedElsewhere::PutMoved(const std::string& host_path, std::vector<std::pair<std::string, ManifestEntry>> moved,
                                 RecordJournal* journal) {
  for (auto& [rest, entry] : moved) {
    if (Locate(host_path + rest, &entry) && !theirs_.count(host_path + rest)) {
      // A file not settled yet is settled under its new name.
      if (entry.type != 'd' && entry.sha256.empty()) unsettled_.push_back(host_path + rest);
      Put(host_path + rest, std::move(entry), journal);
    }
  }
}

void RecordedElsewhere::Touched(const std::string& host_path) {
  auto it = entries_.find(host_path);
  if (it == entries_.end() || it->second.type != 'f') return;
  it->second.sha256.clear();
  unsettled_.push_back(host_path);
}

void RecordedElsewhere::AfterCommand(const std::string& source, RecordJournal* journal) {
  for (const std::string& host_path : std::vector<std::string>(std::move(unsettled_))) {
    auto it = entries_.find(host_path);
    if (it == entries_.end()) continue;
    ManifestEntry entry = it->second;
    if (entry.source.empty()) entry.source = source;
    dos::UniqueFd place = dos::OpenTopFolder(entry.place);
    dos::UniqueFd file = place.Valid() ? dos::OpenBeneathNoLinks(place.Get(), entry.path, O_RDONLY) : dos::UniqueFd();
    struct stat st;
    std::optional<std::string> digest;
    if (file.Valid() && fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode)) digest = dos::Sha256OfFile(file.Get());
    if (!digest) {
      Take(host_path, journal);  // gone, or no longer a file the run made
      continue;
    }
    entry.size = uint64_t(st.st_size);
    entry.sha256 = *digest;
    Put(host_path, std::move(entry), journal);
  }
  unsettled_.clear();
}

void RecordedElsewhere::AppendTo(std::vector<ManifestEntry>* out) const {
  for (const auto& [host_path, entry] : entries_) out->push_back(entry);
}

}  // namespace installer
