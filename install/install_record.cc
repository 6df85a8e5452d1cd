// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/install_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "install/record_fields.h"
#include "install/record_path.h"
#include "install/record_seal.h"
#include "platform/host/beneath.h"
#include "platform/sha256.h"

namespace installer {

namespace {

constexpr std::string_view kHeader = "diskinst manifest 2";

}  // namespace

// Fields are written with %XX for "%", blanks, control bytes and DEL, so a
// line always holds its fields whatever bytes a name has.
std::string EscapeField(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += char(c);
    }
  }
  return out.empty() ? "%00" : out;  // an empty field still stands as one
}

bool UnescapeField(std::string_view text, std::string* out) {
  out->clear();
  if (text == "%00") return true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return false;
    }
    char hex[3] = {text[i + 1], text[i + 2], 0};
    long value = std::strtol(hex, nullptr, 16);
    out->push_back(char(value));
    i += 2;
  }
  return true;
}

namespace {

// "folder DEVICE INODE".
bool ParseFolderLine(const std::string& line, uint64_t* device, uint64_t* inode) {
  auto fields = RecordFields(line);
  if (fields.size() != 3 || fields[0] != "folder") return false;
  uint64_t* out[] = {device, inode};
  for (int i = 0; i < 2; ++i) {
    std::string number(fields[size_t(i) + 1]);
    char* end = nullptr;
    errno = 0;
    *out[i] = std::strtoull(number.c_str(), &end, 10);
    if (number.empty() || number[0] < '0' || number[0] > '9' || *end != '\0' || errno != 0) return false;
  }
  return true;
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}


}  // namespace

std::string ManifestDirectory(const dos::HostSettings& settings) {
  const char* state = dos::SettingText(settings.xdg_state_home);
  if (state != nullptr && state[0] == '/') return std::string(state) + "/diskinst";
  const char* home = dos::SettingText(settings.home);
  return std::string(home != nullptr && home[0] != '\0' ? home : "/") + "/.local/state/diskinst";
}

bool ReadManifestFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

std::string ManifestName(std::string_view title) {
  std::string out;
  bool gap = false;
  for (unsigned char c : title) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += '-';
    gap = false;
    out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out.empty() ? "product" : out;
}

std::string FormatManifest(const Manifest& manifest) {
  std::string text(kHeader);
  text += "\nname " + EscapeField(manifest.name);
  text += "\ntitle " + EscapeField(manifest.title);
  text += "\ndestination " + EscapeField(manifest.destination);
  text += "\nfolder " + std::to_string(manifest.device) + ' ' + std::to_string(manifest.inode);
  text += "\nwritten " + EscapeField(manifest.written) + "\n";
  if (!manifest.complete) text += "state incomplete\n";
  // "place N DEVICE INODE FOLDER", and entries below it end with N.
  std::set<std::string> used;
  for (const ManifestEntry& entry : manifest.entries) used.insert(entry.place);
  std::map<std::string, size_t> place_numbers;
  for (const Manifest::Place& place : manifest.places) {
    const size_t number = place_numbers.size() + 1;
    if (!used.count(place.folder) || !place_numbers.emplace(place.folder, number).second) continue;
    text += "place " + std::to_string(number) + ' ' + std::to_string(place.device) + ' ' +
            std::to_string(place.inode) + ' ' + EscapeField(place.folder) + '\n';
  }
  for (const ManifestEntry& entry : manifest.entries) {
    auto place = place_numbers.find(entry.place);
    if (!entry.place.empty() && place == place_numbers.end()) continue;  // not anchored: never written
    text += entry.type;
    text += ' ' + std::to_string(entry.size) + ' ' + EscapeField(entry.sha256) + ' ' + EscapeField(entry.source) + ' ' +
            EscapeField(entry.path);
    if (!entry.place.empty()) text += ' ' + std::to_string(place->second);
    text += '\n';
  }
  text += "check " + dos::Sha256Hex(text) + "\n";
  return text;
}

std::variant<Manifest, std::string> ParseManifest(std::string_view text) {
  size_t check = text.rfind("check ");
  if (check == std::string_view::npos || (check != 0 && text[check - 1] != '\n')) {
    return std::string("it has no checksum line");
  }
  std::string_view body = text.substr(0, check);
  std::string_view sum = text.substr(check + 6);
  if (!sum.empty() && sum.back() == '\n') sum.remove_suffix(1);
  if (sum != dos::Sha256Hex(body)) return std::string("its checksum does not match: it was edited or damaged");

  Manifest manifest;
  std::istringstream lines{std::string(body)};
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) {
    return "it does not start with \"" + std::string(kHeader) + "\"";
  }
  std::string* heads[] = {&manifest.name, &manifest.title, &manifest.destination, &manifest.written};
  const char* keys[] = {"name", "title", "destination", "written"};
  for (int i = 0; i < 4; ++i) {
    if (!std::getline(lines, line)) return std::string("it ends before its ") + keys[i] + " line";
    auto fields = RecordFields(line);
    if (fields.size() != 2 || fields[0] != keys[i] || !UnescapeField(fields[1], heads[i])) {
      return std::string("its ") + keys[i] + " line is not readable";
    }
    if (heads[i] != &manifest.destination) continue;
    if (!std::getline(lines, line) || !ParseFolderLine(line, &manifest.device, &manifest.inode)) {
      return std::string("its folder line is not readable");
    }
  }
  while (std::getline(lines, line)) {
    if (line == "state incomplete") {
      manifest.complete = false;
      continue;
    }
    auto fields = RecordFields(line);
    if (fields.size() == 5 && fields[0] == "place") {
      Manifest::Place place;
      if (!ParseFolderLine("folder " + std::string(fields[2]) + ' ' + std::string(fields[3]), &place.device,
                           &place.inode) ||
          fields[1] != std::to_string(manifest.places.size() + 1) || !UnescapeField(fields[4], &place.folder) ||
          place.folder.empty() || place.folder[0] != '/') {
        return "a place line is not readable: " + line;
      }
      manifest.places.push_back(std::move(place));
      continue;
    }
    ManifestEntry entry;
    if (fields.size() == 6) {
      // Below a place: its number.
      const std::string number(fields[5]);
      char* end = nullptr;
      const unsigned long n = std::strtoul(number.c_str(), &end, 10);
      if (number.empty() || *end != '\0' || n == 0 || n > manifest.places.size()) {
        return "an entry names no place: " + line;
      }
      entry.place = manifest.places[n - 1].folder;
      fields.pop_back();
    }
    if (fields.size() != 5 || fields[0].size() != 1 || std::string_view("fld").find(fields[0][0]) == std::string_view::npos ||
        !UnescapeField(fields[2], &entry.sha256) || !UnescapeField(fields[3], &entry.source) ||
        !UnescapeField(fields[4], &entry.path)) {
      return "an entry line is not readable: " + line;
    }
    entry.type = fields[0][0];
    char* end = nullptr;
    std::string size(fields[1]);
    entry.size = std::strtoull(size.c_str(), &end, 10);
    if (size.empty() || *end != '\0') return "an entry line is not readable: " + line;
    if (entry.path.empty() || entry.path[0] == '/' || StepsUp(entry.path)) {
      return "an entry names a path outside the destination: " + line;
    }
    manifest.entries.push_back(std::move(entry));
  }
  if (manifest.destination.empty() || manifest.destination[0] != '/') {
    return std::string("its destination is not an absolute host folder");
  }
  return manifest;
}

namespace {

// Writes text into a file of its own next to final_path (no other run can
// write into it) and puts it at final_path: over the file there when
// replace is set, else only where no file is (*taken set when one is, and
// nothing written). False with *error set when it cannot be written.
bool PutFile(const std::string& final_path, const std::string& text, bool replace, bool* taken,
             std::string* error) {
  *taken = false;
  static int serial = 0;
  const std::string temporary = final_path + "." + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  // No fsync: it costs a good part of a small installation's time, and a
  // record cut short by a crash is refused by its checksum when read.
  bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  written = (close(fd) == 0) && written;
  int put = -1;
  if (written && replace) {
    put = rename(temporary.c_str(), final_path.c_str());
  } else if (written) {
    // Claimed only while free: another installation of the same product may
    // be saving its record under the same new name at the same moment.
    put = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE);
    if (put != 0 && errno == EINVAL) {  // a file system without it: a link is claimed as atomically
      put = link(temporary.c_str(), final_path.c_str());
      if (put == 0) unlink(temporary.c_str());
    }
  }
  if (put != 0) {
    const int e = errno;
    unlink(temporary.c_str());
    if (written && !replace && e == EEXIST) {
      *taken = true;
      return true;
    }
    *error = "cannot write " + final_path + ": " + std::strerror(written ? e : EIO);
    return false;
  }
  return true;
}

bool MakeFolders(const std::string& directory, std::string* error) {
  if (mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST) return true;
  // The parents may be missing too (a fresh home).
  std::string partial;
  for (size_t slash = 1; slash != std::string::npos; slash = directory.find('/', slash + 1)) {
    partial = directory.substr(0, slash);
    mkdir(partial.c_str(), 0700);
  }
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + directory + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool SaveRecord(const std::string& directory, std::string_view title, const std::string& given_destination,
                const std::vector<ManifestEntry>& entries, bool complete, std::string* name, std::string* error) {
  std::string base = ManifestName(title);
  if (!MakeFolders(directory, error)) return false;
  std::optional<SealKey> key = LoadSealKey(directory, true, error);
  if (!key) return false;
  // The folder as the uninstall will open it: every link on the way taken
  // now, while it is the folder installed into.
  char* real = realpath(given_destination.c_str(), nullptr);
  struct stat folder;
  if (real == nullptr || stat(real, &folder) != 0) {
    *error = "the destination " + given_destination + " cannot be looked at: " + std::strerror(errno);
    std::free(real);
    return false;
  }
  const std::string destination = real;
  std::free(real);
  // The title as the form centred it, without the centring blanks.
  size_t first = title.find_first_not_of(' ');
  size_t last = title.find_last_not_of(' ');
  const std::string shown_title =
      first == std::string_view::npos ? std::string() : std::string(title.substr(first, last - first + 1));
  // The folders of entries outside the destination, as the uninstall will
  // open them; an entry whose folder cannot be looked at is left out.
  std::map<std::string, Manifest::Place> places;  // by the folder as given
  std::vector<ManifestEntry> anchored;
  for (const ManifestEntry& entry : entries) {
    if (!entry.place.empty() && !places.count(entry.place)) {
      char* real_place = realpath(entry.place.c_str(), nullptr);
      struct stat st;
      if (real_place != nullptr && stat(real_place, &st) == 0) {
        places[entry.place] = Manifest::Place{real_place, uint64_t(st.st_dev), uint64_t(st.st_ino)};
      }
      std::free(real_place);
    }
    if (entry.place.empty() || places.count(entry.place)) {
      anchored.push_back(entry);
      if (!entry.place.empty()) anchored.back().place = places[entry.place].folder;
    }
  }
  std::set<std::string> given;
  for (const ManifestEntry& entry : anchored) given.insert(entry.place + '\n' + entry.path);
  // The same product in the same destination: the earlier record is merged
  // (what this run made wins); another destination gets a name of its own.
  for (int n = 1; n < 1000; ++n) {
    Manifest manifest;
    manifest.name = n == 1 ? base : base + "-" + std::to_string(n);
    const std::string final_path = directory + "/" + manifest.name + ".manifest";
    std::string text;
    const bool earlier_there = ReadManifestFile(final_path, &text);
    if (earlier_there) {
      std::string body, refused;
      if (!OpenSealedRecord(text, *key, &body, &refused)) continue;
      auto earlier = ParseManifest(body);
      auto* old = std::get_if<Manifest>(&earlier);
      if (old == nullptr || old->destination != destination || old->device != uint64_t(folder.st_dev) ||
          old->inode != uint64_t(folder.st_ino)) {
        continue;
      }
      for (const ManifestEntry& entry : old->entries) {
        if (!given.count(entry.place + '\n' + entry.path)) manifest.entries.push_back(entry);
      }
      manifest.places = old->places;
    }
    manifest.title = shown_title;
    manifest.destination = destination;
    manifest.device = uint64_t(folder.st_dev);
    manifest.inode = uint64_t(folder.st_ino);
    manifest.written = UtcNow();
    manifest.complete = complete;
    for (const auto& by_folder : places) {
      // A folder of the earlier record takes what it is now.
      const Manifest::Place& place = by_folder.second;
      std::erase_if(manifest.places, [&](const Manifest::Place& p) { return p.folder == place.folder; });
      manifest.places.push_back(place);
    }
    for (const ManifestEntry& entry : anchored) manifest.entries.push_back(entry);
    bool taken = false;
    if (!PutFile(final_path, SealRecord(FormatManifest(manifest), *key), earlier_there, &taken, error)) return false;
    if (taken) {
      --n;  // another run saved under this name meanwhile: look at it again
      continue;
    }
    *name = manifest.name;
    return true;
  }
  *error = "too many records named " + base + " in " + directory;
  return false;
}

}  // namespace installer
