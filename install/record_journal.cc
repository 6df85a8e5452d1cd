// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/record_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <span>

#include "install/install_record.h"
#include "install/killed_run_leftovers.h"
#include "install/record_fields.h"
#include "install/record_path.h"
#include "install/record_seal.h"
#include "install/tree_snapshot.h"
#include "platform/full_io.h"
#include "platform/hmac_sha256.h"
#include "platform/host/beneath.h"
#include "platform/host/made_entries.h"
#include "platform/sha256.h"

namespace installer {
namespace {

constexpr std::string_view kHeader = "diskinst journal 1";
constexpr std::string_view kSuffix = ".journal";

struct Journal {
  std::string title, destination;
  std::map<std::string, ManifestEntry> entries;  // by EntryKey
  // The tree before a program whose writes nobody tells, when the journal
  // ends while it runs.
  std::optional<TreeSnapshot> untold_before;
  RunLeftovers left;  // what a run killed outright may have left
};

// The key of an entry in Journal::entries: its path, after its place and a
// line end when it is outside the destination.
std::string EntryKey(const std::string& place, const std::string& path) {
  return place.empty() ? path : place + '\n' + path;
}

std::string Tag(std::span<const uint8_t> key, std::string_view chain, std::string_view body) {
  return dos::HmacSha256Hex(key, std::string(chain) + "\n" + std::string(body));
}

// The journal's text, every whole line of it up to the first whose tag
// does not fit (a line cut short by the end of the run is passed over);
// nothing when its head is not readable.
std::optional<Journal> ParseJournal(std::string_view text, std::span<const uint8_t> key) {
  Journal journal;
  std::vector<std::string_view> lines;
  std::string chain;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(start, end - start);
    const size_t blank = line.rfind(' ');
    if (blank == std::string_view::npos) break;
    const std::string_view body = line.substr(0, blank), tag = line.substr(blank + 1);
    if (!dos::EqualInConstantTime(tag, Tag(key, chain, body))) break;
    chain = std::string(tag);
    lines.push_back(body);
    start = end + 1;
  }
  if (lines.size() < 3 || lines[0] != kHeader) return std::nullopt;
  std::string* heads[] = {&journal.title, &journal.destination};
  const char* keys[] = {"title", "destination"};
  for (int i = 0; i < 2; ++i) {
    auto words = RecordFields(lines[1 + i]);
    if (words.size() != 2 || words[0] != keys[i] || !UnescapeField(words[1], heads[i])) return std::nullopt;
  }
  if (journal.destination.empty() || journal.destination[0] != '/') return std::nullopt;
  for (size_t i = 3; i < lines.size(); ++i) {
    std::string path;
    SeenEntry seen;
    if (lines[i] == "<") {
      journal.untold_before.emplace();
      continue;
    }
    if (lines[i] == ">") {
      journal.untold_before.reset();
      continue;
    }
    if (lines[i].starts_with("= ") && journal.untold_before && ParseSeenLine(lines[i].substr(2), &path, &seen)) {
      (*journal.untold_before)[path] = seen;
      continue;
    }
    auto words = RecordFields(lines[i]);
    std::string second;
    if (words.size() == 3 && (words[0] == "~" || words[0] == "^") && UnescapeField(words[1], &path) &&
        UnescapeField(words[2], &second) && !path.starts_with("/") && !StepsUp(path) &&
        !StepsUp(second) && !second.starts_with("/")) {
      (words[0] == "~" ? journal.left.private_files : journal.left.moved_aside).emplace_back(path, second);
      continue;
    }
    std::string place;
    if ((words.size() == 2 || words.size() == 3) && words[0] == "-" && UnescapeField(words[1], &path) &&
        (words.size() == 2 || (UnescapeField(words[2], &place) && place.starts_with("/")))) {
      const std::string gone = EntryKey(place, path);
      auto first = journal.entries.lower_bound(gone);
      while (first != journal.entries.end() &&
             (first->first == gone || (first->first.starts_with(gone) && first->first[gone.size()] == '/'))) {
        first = journal.entries.erase(first);
      }
      continue;
    }
    ManifestEntry entry;
    if (words.size() == 7) {
      // An entry outside the destination: the folder it is below.
      if (!UnescapeField(words[6], &entry.place) || !entry.place.starts_with("/")) continue;
      words.pop_back();
    }
    if (words.size() != 6 || words[0] != "+" || words[1].size() != 1 ||
        std::string_view("fld").find(words[1][0]) == std::string_view::npos ||
        !UnescapeField(words[3], &entry.sha256) || !UnescapeField(words[4], &entry.source) ||
        !UnescapeField(words[5], &entry.path) || entry.path.empty() || entry.path[0] == '/' || StepsUp(entry.path)) {
      continue;
    }
    entry.type = words[1][0];
    entry.size = std::strtoull(std::string(words[2]).c_str(), nullptr, 10);
    if (entry.sha256 == "?") entry.sha256.clear();
    const std::string made = EntryKey(entry.place, entry.path);
    journal.entries[made] = std::move(entry);
  }
  return journal;
}

// A file whose contents the run never came to know, hashed as it stands
// now; false when it is no longer there as a file.
bool HashAsItStands(int top, ManifestEntry* entry) {
  dos::UniqueFd file = dos::OpenBeneathNoLinks(top, entry->path, O_RDONLY);
  struct stat st;
  if (!file.Valid() || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::optional<std::string> digest = dos::Sha256OfFile(file.Get());
  if (!digest) return false;
  entry->size = uint64_t(st.st_size);
  entry->sha256 = *digest;
  return true;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  return text;
}

}  // namespace

RecordJournal::~RecordJournal() {
  if (fd_ >= 0) close(fd_);
}

bool RecordJournal::Open(const std::string& directory, std::string_view title, const std::string& destination,
                         std::string* error) {
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    // The parents may be missing too (a fresh home).
    for (size_t slash = 1; slash != std::string::npos; slash = directory.find('/', slash + 1)) {
      mkdir(directory.substr(0, slash).c_str(), 0700);
    }
    mkdir(directory.c_str(), 0700);
  }
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = directory + "/run-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + std::string(kSuffix);
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    *error = "cannot make " + path_ + ": " + std::strerror(errno);
    return false;
  }
  std::optional<SealKey> key = LoadSealKey(directory, true, error);
  if (!key) {
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
    return false;
  }
  key_.assign(key->bytes.begin(), key->bytes.end());
  // Held until this process ends, however it ends.
  flock(fd_, LOCK_EX);
  Append(std::string(kHeader));
  Append("title " + EscapeField(title));
  Append("destination " + EscapeField(destination));
  return true;
}

void RecordJournal::Append(const std::string& body) {
  if (fd_ < 0) return;
  chain_ = Tag(key_, chain_, body);
  const std::string line = body + " " + chain_ + "\n";
  dos::WriteAll(fd_, line.data(), line.size());
}

void RecordJournal::Add(char type, uint64_t size, std::string_view sha256, std::string_view source,
                        std::string_view path, std::string_view place) {
  std::string line = "+ ";
  line += type;
  line += ' ' + std::to_string(size) + ' ' + EscapeField(sha256.empty() ? std::string_view("?") : sha256) + ' ' +
          EscapeField(source) + ' ' + EscapeField(path);
  if (!place.empty()) line += ' ' + EscapeField(place);
  Append(line);
}

void RecordJournal::Remove(std::string_view path, std::string_view place) {
  Append("- " + EscapeField(path) + (place.empty() ? std::string() : ' ' + EscapeField(place)));
}

void RecordJournal::WritingPrivately(std::string_view folder, std::string_view prefix) {
  if (!private_folders_.insert(std::string(folder) + '/' + std::string(prefix)).second) return;
  Append("~ " + EscapeField(folder) + ' ' + EscapeField(prefix));
}

void RecordJournal::MovedAside(std::string_view path, std::string_view aside) {
  Append("^ " + EscapeField(path) + ' ' + EscapeField(aside));
}

void RecordJournal::UntoldBegin(const TreeSnapshot& before) {
  Append("<");
  for (const auto& [path, seen] : before) Append("= " + SeenLine(path, seen));
}

void RecordJournal::UntoldEnd() { Append(">"); }

void RecordJournal::Discard() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

std::vector<std::string> RecoverJournals(const std::string& directory) {
  std::vector<std::string> lines;
  dos::UniqueFd folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) return lines;
  std::string problem;
  std::optional<SealKey> key;
  for (const std::string& name : dos::NamesInFolder(folder.Get())) {
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) continue;
    dos::UniqueFd file(openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid() || flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // its run is still on
    struct stat st;
    if (fstat(file.Get(), &st) != 0 || st.st_nlink == 0 || !S_ISREG(st.st_mode)) continue;  // recovered meanwhile
    const std::string path = directory + "/" + name;
    if (!key) key = LoadSealKey(directory, false, &problem);
    if (!key) {
      lines.push_back("the journal " + path + " of an installation that ended early is not taken: " + problem);
      continue;
    }
    std::optional<Journal> journal = ParseJournal(ReadAll(file.Get()), key->bytes);
    if (!journal) {
      lines.push_back(path + " is not a readable journal of an installation; it is left as it is");
      continue;
    }
    std::vector<ManifestEntry> entries;
    dos::UniqueFd top = dos::OpenTopFolder(journal->destination);
    if (top.Valid()) {
      for (std::string& line : ClearLeftovers(top.Get(), journal->destination, journal->left, &journal->entries)) {
        lines.push_back(std::move(line));
      }
    }
    if (journal->untold_before && top.Valid()) {
      // The run ended while a host program ran: what that made is what
      // changed in the tree since.
      for (const std::string& changed : ChangedEntries(*journal->untold_before, SnapshotTree(journal->destination))) {
        dos::ParentBeneath parent = dos::OpenParentBeneath(top.Get(), changed);
        std::optional<dos::MadeEntry> made =
            parent.error == 0 ? dos::DescribeEntry(parent.folder.Get(), parent.name) : std::nullopt;
        if (!made) continue;
        journal->entries[changed] = ManifestEntry{made->type, made->size, made->sha256,
                                                  "a program that ran when the installation ended", changed};
      }
    }
    for (auto& [entry_key, entry] : journal->entries) {
      dos::UniqueFd place = entry.place.empty() ? dos::UniqueFd() : dos::OpenTopFolder(entry.place);
      const int anchor = entry.place.empty() ? top.Get() : place.Get();
      if (entry.sha256.empty() && !(anchor >= 0 && HashAsItStands(anchor, &entry))) continue;
      entries.push_back(std::move(entry));
    }
    std::string record, error;
    if (entries.empty()) {
      unlinkat(folder.Get(), name.c_str(), 0);
      continue;
    }
    if (!SaveRecord(directory, journal->title, journal->destination, entries, false, &record, &error)) {
      lines.push_back("the journal " + path + " of an installation that ended early cannot be saved as its record: " +
                      error);
      continue;
    }
    unlinkat(folder.Get(), name.c_str(), 0);
    lines.push_back("an installation of " + journal->title + " into " + journal->destination +
                    " ended before it could save its record; what it had made is recorded as " + record +
                    ", marked incomplete (see diskinst installed)");
  }
  return lines;
}

}  // namespace installer
