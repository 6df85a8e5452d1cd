// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/installed_products.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "install/install_record.h"
#include "install/json_lines.h"
#include "install/record_seal.h"
#include "platform/host/beneath.h"
#include "platform/sha256.h"

namespace installer {

namespace {

constexpr std::string_view kSuffix = ".manifest";

// A record's name is what `installed` shows: letters, digits and "-" only,
// so it can never name a path.
bool PlainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A record read, its seal checked with the user's key and its text parsed;
// the reason when it is refused. Its own name line must be the file's: a
// sealed record put under another product's name is not that product's.
std::variant<Manifest, std::string> ReadRecord(const std::string& directory, const std::string& name,
                                               bool* missing) {
  *missing = false;
  std::string text;
  if (!ReadManifestFile(directory + "/" + name + std::string(kSuffix), &text)) {
    *missing = true;
    return std::string("it cannot be read");
  }
  std::string problem, body;
  std::optional<SealKey> key = LoadSealKey(directory, false, &problem);
  if (!key) return problem;
  if (!OpenSealedRecord(text, *key, &body, &problem)) return problem;
  auto parsed = ParseManifest(body);
  if (auto* manifest = std::get_if<Manifest>(&parsed); manifest != nullptr && manifest->name != name) {
    return "it was written as the record " + manifest->name;
  }
  return parsed;
}

// The destination folder, opened from the root one name at a time without
// following any link, and only when it is the folder the record was made
// for (same device and inode): a folder swapped for a link, or for another
// folder, is not the installation's. Invalid with *why set otherwise
// (*gone when nothing stands at the path).
dos::UniqueFd OpenRecordedFolder(const Manifest::Place& recorded, bool* gone, std::string* why) {
  *gone = false;
  dos::UniqueFd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string_view path(recorded.folder);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  dos::UniqueFd folder =
      root.Valid() ? dos::OpenBeneathNoLinks(root.Get(), path, O_PATH | O_DIRECTORY) : dos::UniqueFd();
  if (!folder.Valid()) {
    const int error = errno;
    *gone = error == ENOENT;
    *why = dos::LeadsOut(error) ? "a link stands on its path" : std::strerror(error);
    return dos::UniqueFd();
  }
  struct stat st;
  if (fstat(folder.Get(), &st) != 0) {
    *why = std::strerror(errno);
    return dos::UniqueFd();
  }
  if (uint64_t(st.st_dev) != recorded.device || uint64_t(st.st_ino) != recorded.inode) {
    *why = "it is not the folder that was installed into (it was replaced)";
    return dos::UniqueFd();
  }
  return folder;
}

// Removes the destination folder itself when it is empty and still the one
// open at top.
void RemoveRecordedFolder(const Manifest& manifest, int top) {
  const size_t slash = manifest.destination.find_last_of('/');
  if (slash == std::string::npos || slash + 1 >= manifest.destination.size()) return;
  dos::UniqueFd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string_view parent_path(manifest.destination.data(), slash);
  while (!parent_path.empty() && parent_path.front() == '/') parent_path.remove_prefix(1);
  dos::UniqueFd parent =
      root.Valid() ? dos::OpenBeneathNoLinks(root.Get(), parent_path, O_PATH | O_DIRECTORY) : dos::UniqueFd();
  if (!parent.Valid()) return;
  const std::string name = manifest.destination.substr(slash + 1);
  struct stat there, open_top;
  if (fstatat(parent.Get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || fstat(top, &open_top) != 0 ||
      there.st_dev != open_top.st_dev || there.st_ino != open_top.st_ino) {
    return;
  }
  unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR);
}

enum class Outcome { kRemoved, kGone, kChanged, kFailed };

// Removes one recorded file or link when it is still what the record says.
Outcome RemoveIfUnchanged(int top, const ManifestEntry& entry, std::string* why) {
  dos::ParentBeneath parent = dos::OpenParentBeneath(top, entry.path);
  if (!parent.folder.Valid()) return parent.error == ENOENT ? Outcome::kGone : Outcome::kChanged;
  struct stat st;
  if (fstatat(parent.folder.Get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Outcome::kGone : Outcome::kFailed;
  }
  if (entry.type == 'l') {
    if (!S_ISLNK(st.st_mode)) return Outcome::kChanged;
    char target[4096];
    ssize_t length = readlinkat(parent.folder.Get(), parent.name.c_str(), target, sizeof target);
    if (length < 0 || dos::Sha256Hex(std::string_view(target, size_t(length))) != entry.sha256) {
      return Outcome::kChanged;
    }
  } else {
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) != entry.size) return Outcome::kChanged;
    dos::UniqueFd file = dos::OpenBeneathNoLinks(top, entry.path, O_RDONLY);
    if (!file.Valid()) return Outcome::kChanged;
    auto digest = dos::Sha256OfFile(file.Get());
    if (!digest || *digest != entry.sha256) return Outcome::kChanged;
  }
  int err = dos::RemoveBeneath(top, entry.path);
  if (err != 0 && err != ENOENT) {
    *why = std::strerror(err);
    return Outcome::kFailed;
  }
  return err == ENOENT ? Outcome::kGone : Outcome::kRemoved;
}

// What an uninstall did so far.
struct Removal {
  size_t removed = 0, gone = 0, elsewhere = 0;  // elsewhere: removed outside the destination
  std::vector<std::string> kept;                // host paths changed since they were installed
  bool failed = false;
  bool made_destination = false;  // the record names the destination folder itself
};

// Removes the entries of place (empty: the destination) below the folder
// open at top (its host path: folder): the files and links still as
// recorded, then the folders made, deepest first, when they are empty.
void RemoveRecorded(int top, const std::string& folder, const std::vector<ManifestEntry>& entries,
                    const std::string& place, std::FILE* err, Removal* removal) {
  std::vector<std::string> folders;
  for (const ManifestEntry& entry : entries) {
    if (entry.place != place) continue;
    if (entry.type == 'd') {
      folders.push_back(entry.path);
      continue;
    }
    std::string why;
    switch (RemoveIfUnchanged(top, entry, &why)) {
      case Outcome::kRemoved:
        ++removal->removed;
        removal->elsewhere += place.empty() ? 0 : 1;
        break;
      case Outcome::kGone: ++removal->gone; break;
      case Outcome::kChanged: removal->kept.push_back(folder + "/" + entry.path); break;
      case Outcome::kFailed:
        std::fprintf(err, "diskinst: cannot remove %s/%s: %s\n", folder.c_str(), entry.path.c_str(), why.c_str());
        removal->failed = true;
        break;
    }
  }
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a > b; });
  for (const std::string& made : folders) {
    if (made == ".") {
      removal->made_destination = true;
    } else {
      dos::RemoveBeneath(top, made, true);
    }
  }
}

}  // namespace

int ListInstalled(const std::string& directory, std::FILE* out, bool json) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    if (!json) std::fprintf(out, "No installations are recorded in %s.\n", directory.c_str());
    return 0;
  }
  for (const std::string& file : names) {
    std::string name = file.substr(0, file.size() - kSuffix.size());
    bool missing = false;
    auto parsed = ReadRecord(directory, name, &missing);
    if (missing || std::holds_alternative<std::string>(parsed)) {
      const std::string problem = missing ? "cannot be read" : "refused record (" + std::get<std::string>(parsed) + ")";
      if (json) {
        JsonLine().Text("name", name).Text("problem", problem).WriteTo(out);
      } else {
        std::fprintf(out, "%s: %s\n", name.c_str(), problem.c_str());
      }
      continue;
    }
    const Manifest& manifest = std::get<Manifest>(parsed);
    size_t files = std::count_if(manifest.entries.begin(), manifest.entries.end(),
                                 [](const ManifestEntry& e) { return e.type != 'd'; });
    struct stat st;
    bool gone = stat(manifest.destination.c_str(), &st) != 0 && errno == ENOENT;
    if (json) {
      JsonLine()
          .Text("name", name)
          .Cp437("title", manifest.title)
          .Text("destination", manifest.destination)
          .Number("files", int64_t(files))
          .Text("written", manifest.written)
          .Flag("complete", manifest.complete)
          .Flag("folder_gone", gone)
          .WriteTo(out);
      continue;
    }
    std::fprintf(out, "%s\t%s\t%s\t%zu files\t%s%s%s\n", name.c_str(), manifest.title.c_str(),
                 manifest.destination.c_str(), files, manifest.written.c_str(),
                 manifest.complete ? "" : "\t(incomplete: the installation did not get to its end)",
                 gone ? "\t(folder gone)" : "");
  }
  return 0;
}

int Uninstall(const std::string& directory, const std::string& name, std::FILE* out, std::FILE* err) {
  if (!PlainName(name)) {
    std::fprintf(err, "diskinst: \"%s\" is not the name of a record: see diskinst installed\n", name.c_str());
    return 1;
  }
  std::string path = directory + "/" + name + std::string(kSuffix);
  bool missing = false;
  auto parsed = ReadRecord(directory, name, &missing);
  if (missing) {
    std::fprintf(err, "diskinst: no installation named %s is recorded in %s: see diskinst installed\n",
                 name.c_str(), directory.c_str());
    return 1;
  }
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    std::fprintf(err, "diskinst: the record %s is refused, %s; nothing was removed\n", path.c_str(),
                 problem->c_str());
    return 2;
  }
  const Manifest& manifest = std::get<Manifest>(parsed);
  bool folder_gone = false;
  std::string why_not;
  const Manifest::Place destination{manifest.destination, manifest.device, manifest.inode};
  dos::UniqueFd top = OpenRecordedFolder(destination, &folder_gone, &why_not);
  if (!top.Valid() && !folder_gone) {
    std::fprintf(err, "diskinst: the destination %s of the record %s is refused, %s; nothing was removed\n",
                 manifest.destination.c_str(), name.c_str(), why_not.c_str());
    return 2;
  }
  Removal removal;
  if (top.Valid()) {
    RemoveRecorded(top.Get(), manifest.destination, manifest.entries, "", err, &removal);
    // The destination folder goes last, and only when it is empty.
    if (removal.made_destination && !removal.failed) RemoveRecordedFolder(manifest, top.Get());
  } else {
    // The product's folder was removed by other means: nothing is left to
    // remove there.
    std::fprintf(out, "The folder %s of %s is gone; its record is dropped.\n", manifest.destination.c_str(),
                 manifest.title.c_str());
  }
  // What the run made outside its destination, below the roots of drives.
  for (const Manifest::Place& place : manifest.places) {
    bool place_gone = false;
    std::string refused;
    dos::UniqueFd folder = OpenRecordedFolder(place, &place_gone, &refused);
    if (folder.Valid()) {
      RemoveRecorded(folder.Get(), place.folder, manifest.entries, place.folder, err, &removal);
    } else if (!place_gone) {
      std::fprintf(err, "diskinst: the folder %s of the record %s is refused, %s; what it made there stays\n",
                   place.folder.c_str(), name.c_str(), refused.c_str());
      removal.failed = true;
    }
  }

  for (const std::string& file : removal.kept) {
    std::fprintf(out, "Kept %s: changed since it was installed\n", file.c_str());
  }
  if (top.Valid() || removal.removed > 0) {
    std::fprintf(out, "Removed %zu files of %s from %s", removal.removed, manifest.title.c_str(),
                 manifest.destination.c_str());
    if (removal.elsewhere > 0) std::fprintf(out, " (%zu of them outside it)", removal.elsewhere);
    if (removal.gone > 0) std::fprintf(out, " (%zu already gone)", removal.gone);
    std::fprintf(out, "; %zu changed files kept.\n", removal.kept.size());
  }
  if (removal.failed) return 2;
  if (unlink(path.c_str()) != 0) {
    std::fprintf(err, "diskinst: cannot remove the record %s: %s\n", path.c_str(), std::strerror(errno));
    return 2;
  }
  return 0;
}

}  // namespace installer
