// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/named_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "install/diskette_folders.h"
#include "install/install_script.h"
#include "platform/console/console.h"
#include "platform/drives/drive_commands.h"
#include "platform/keys/key_source.h"
#include "platform/keys/keyboard.h"
#include "platform/screen/text_screen.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// <0, 0, >0 as a is before, the same as, or after b in natural order.
int NaturalCompare(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t i_end = i, j_end = j;
      while (i_end < a.size() && IsDigit(a[i_end])) ++i_end;
      while (j_end < b.size() && IsDigit(b[j_end])) ++j_end;
      size_t i_first = i, j_first = j;
      while (i_first + 1 < i_end && a[i_first] == '0') ++i_first;
      while (j_first + 1 < j_end && b[j_first] == '0') ++j_first;
      const size_t i_len = i_end - i_first, j_len = j_end - j_first;
      if (i_len != j_len) return i_len < j_len ? -1 : 1;
      if (int c = a.compare(i_first, i_len, b, j_first, j_len); c != 0) return c;
      i = i_end;
      j = j_end;
      continue;
    }
    const char x = LowerAscii(a[i]), y = LowerAscii(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return a.compare(b);
}

std::string FileName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// A medium as it was named and as the host knows it.
struct Medium {
  std::string named;     // as on the command line
  std::string absolute;  // made absolute, links resolved
  dev_t device = 0;
  ino_t inode = 0;
  bool folder = false;
  std::string within;    // a diskette folder inside a CD image ("" its root)
};

// True for an ISO 9660 image: "CD001" in its first volume descriptor.
bool IsIsoImage(const std::string& path) {
  constexpr off_t kDescriptor = 16 * 2048 + 1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[5] = {};
  const bool iso = pread(fd, magic, sizeof magic, kDescriptor) == static_cast<ssize_t>(sizeof magic) &&
                   std::string_view(magic, sizeof magic) == "CD001";
  ::close(fd);
  return iso;
}

// The diskette folders (DISK1, DISK2, ...) at the top of a CD image that
// holds no install.dta there, in the order of their numbers.
std::vector<std::string> CdDisketteFolders(const std::string& image, const std::string& host_cwd,
                                           const dos::HostSettings& settings) {
  if (!IsIsoImage(image)) return {};
  auto parsed = dos::DriveTable::Parse("mount A " + dos::QuoteCommandWord(image) + " -t floppy; drive A", host_cwd,
                                       settings);
  if (!std::holds_alternative<dos::DriveTable>(parsed)) return {};
  std::vector<dos::DriveFiles::DosEntry> entries;
  if (std::get<dos::DriveTable>(parsed).Files().ListDirectory("A:\\", &entries) != 0) return {};
  std::vector<std::pair<int, std::string>> found;
  for (const dos::DriveFiles::DosEntry& entry : entries) {
    if (!entry.is_directory && entry.name == "INSTALL.DTA") return {};
    if (!entry.is_directory) continue;
    if (std::optional<int> number = DisketteFolderNumber(entry.name)) found.emplace_back(*number, entry.name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> folders;
  for (auto& [number, name] : found) folders.push_back(name);
  return folders;
}

std::optional<std::string> Describe(const std::string& named, const std::string& host_cwd, Medium* out) {
  fs::path path(named);
  if (path.is_relative()) path = fs::path(host_cwd) / path;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return named + " does not exist: name the folders or diskette images of the set";
  }
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    return named + " is neither a folder nor a diskette image: name the folders or image files of the set";
  }
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  out->named = named;
  out->absolute = ec ? path.lexically_normal().string() : real.string();
  out->device = st.st_dev;
  out->inode = st.st_ino;
  out->folder = S_ISDIR(st.st_mode);
  return std::nullopt;
}

std::string MountCommand(char letter, const std::vector<Medium>& media, const char* type, size_t loaded) {
  std::string command = std::string("mount ") + letter;
  for (const Medium& medium : media) command += " " + dos::QuoteCommandWord(medium.absolute);
  command += std::string(" -t ") + type;
  if (loaded > 0) command += " -loaded " + std::to_string(loaded + 1);
  if (std::any_of(media.begin(), media.end(), [](const Medium& m) { return !m.within.empty(); })) {
    std::string list;
    for (size_t i = 0; i < media.size(); ++i) list += (i > 0 ? "," : "") + media[i].within;
    command += " -within " + dos::QuoteCommandWord(list);
  }
  return command;
}

// The folder of drive C: the target (made when its parent folder exists) or
// the default one (made as the default table makes it).
std::optional<std::string> HardDiskFolder(const std::string& target, const std::string& host_cwd,
                                          const dos::HostSettings& settings, std::string* folder) {
  std::error_code ec;
  if (target.empty()) {
    *folder = dos::DriveTable::DefaultHardDiskFolder(settings);
    if (folder->empty()) return "neither XDG_DATA_HOME nor HOME says where drive C is: name it with --target DIR";
    fs::create_directories(*folder, ec);
    if (ec) return "the C: folder " + *folder + " cannot be made (" + ec.message() + "): name another with --target DIR";
    return std::nullopt;
  }
  fs::path path(target);
  if (path.is_relative()) path = fs::path(host_cwd) / path;
  *folder = path.lexically_normal().string();
  if (fs::is_directory(path, ec)) return std::nullopt;
  if (fs::exists(path, ec)) return "--target " + target + " is not a folder: name a folder for drive C";
  if (!fs::is_directory(path.parent_path(), ec)) {
    return "--target " + target + " lies in a folder that does not exist: make " +
           path.parent_path().string() + " first";
  }
  fs::create_directory(path, ec);
  if (ec) return "--target " + target + " cannot be made (" + ec.message() + "): name a folder you can write";
  return std::nullopt;
}

// True when the loaded medium of drive A holds the DOS file name.
bool Holds(const dos::DriveTable& drives, std::string_view name) {
  dos::OpenedFile file = drives.Files().OpenForRead(std::string("A:\\") + std::string(name));
  if (file.fd < 0) return false;
  ::close(file.fd);
  return true;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  if (int by_name = NaturalCompare(FileName(a), FileName(b)); by_name != 0) return by_name < 0;
  return NaturalCompare(a, b) < 0;
}

MediaCommands CommandsForMedia(const std::vector<std::string>& named, const std::string& target,
                               const std::string& host_cwd, const dos::HostSettings& settings) {
  MediaCommands result;
  // A medium of diskette folders (DISK1, DISK2, ...) stands for them: a
  // folder's as folders of their own, a CD image's as folders within it.
  std::vector<std::pair<std::string, std::string>> expanded;  // medium, folder within
  for (const std::string& name : named) {
    fs::path path(name);
    if (path.is_relative()) path = fs::path(host_cwd) / path;
    std::vector<std::string> diskettes = DisketteFolders(path.string());
    for (const std::string& folder : diskettes) expanded.emplace_back(folder, "");
    std::vector<std::string> within = diskettes.empty() ? CdDisketteFolders(path.string(), host_cwd, settings)
                                                        : std::vector<std::string>();
    for (const std::string& folder : within) expanded.emplace_back(name, folder);
    if (diskettes.empty() && within.empty()) expanded.emplace_back(name, "");
  }
  std::vector<Medium> media;
  for (const auto& [name, within] : expanded) {
    Medium medium;
    if (std::optional<std::string> fault = Describe(name, host_cwd, &medium)) {
      result.error = *fault;
      return result;
    }
    medium.within = within;
    for (const Medium& earlier : media) {
      if (earlier.device == medium.device && earlier.inode == medium.inode && earlier.within == medium.within) {
        result.error = (earlier.named == name ? name + " is named twice"
                                              : earlier.named + " and " + name + " are the same medium") +
                       ": name each diskette of the set once";
        return result;
      }
    }
    media.push_back(medium);
  }
  std::stable_sort(media.begin(), media.end(),
                   [](const Medium& a, const Medium& b) { return NaturalLess(a.absolute, b.absolute); });

  std::string drive_c;
  if (std::optional<std::string> fault = HardDiskFolder(target, host_cwd, settings, &drive_c)) {
    result.error = *fault;
    return result;
  }
  const std::string tail = "; mount C " + dos::QuoteCommandWord(drive_c) + " -t dir; drive A";
  auto parsed = dos::DriveTable::Parse(MountCommand('A', media, "floppy", 0) + tail, host_cwd, settings);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    result.error = *error;
    return result;
  }
  dos::DriveTable& drives = std::get<dos::DriveTable>(parsed);

  // Which media hold the script: exactly one may.
  std::optional<size_t> first;
  ScriptSource script;
  for (size_t i = 0; i < media.size(); ++i) {
    drives.Changer().LoadMedium('A', i);
    if (!media[i].folder && drives.Paths().HostRoot('A').empty()) {
      const std::string why = drives.Changer().MediumProblem('A');
      // An image in a known format that does not hold together is damaged
      // (or made to harm): another format would not help.
      const bool known_format = !why.empty() && !why.starts_with("it is in no image format") &&
                                !why.starts_with("it cannot be opened") && !why.starts_with("it is not a regular");
      result.error = media[i].named + " cannot be read as a diskette image" + (why.empty() ? "" : " (" + why + ")") +
                     (known_format ? ": nothing of it was used; make the image again from a sound diskette, or name "
                                     "a folder holding the diskette's files"
                                   : ": name a diskette or CD image (raw FAT, ImageDisk, Teledisk, CopyQM, ISO 9660) "
                                     "or a folder holding the diskette's files");
      return result;
    }
    if (!Holds(drives, "INSTALL.DTA")) continue;
    ScriptSource source = LoadScriptSource(drives);
    if (first) {
      result.error = media[*first].named + " and " + media[i].named +
                     (script.bytes == source.bytes ? " both hold the same install.dta: name the first diskette once"
                                                : " hold different install.dta files: they are of different sets; "
                                                  "name the media of one set");
      return result;
    }
    first = i;
    script = std::move(source);
  }
  if (!first) {
    result.error = media.size() == 1
                       ? "install.dta not found in " + media[0].absolute +
                             ": name the folder or image of the first diskette"
                       : "install.dta is on none of the media named: name the first diskette of the set too";
    return result;
  }

  // Every other medium must hold an archive of the script: one that holds
  // none is a diskette of another set.
  drives.Changer().LoadMedium('A', *first);
  dos::TextScreen screen;
  dos::ScriptedKeys keys;
  dos::Keyboard keyboard(keys);
  dos::Console console(screen, keyboard);
  InstallRun run(console, drives, nullptr);
  ParseInstallScript(run, script);
  for (size_t i = 0; i < media.size(); ++i) {
    if (i == *first) continue;
    drives.Changer().LoadMedium('A', i);
    bool ours = false;
    for (const InstallItem& item : run.Items) {
      if (Holds(drives, item.ArchiveName)) {
        ours = true;
        break;
      }
    }
    if (!ours) {
      result.error = media[i].named + " holds none of the archives that install.dta of " + media[*first].named +
                     " lists: it is of another set; leave it out";
      return result;
    }
  }
  result.commands = MountCommand('A', media, "floppy", *first) + tail;
  drives.Changer().LoadMedium('A', *first);
  result.drives = std::move(drives);
  return result;
}

std::variant<dos::DriveTable, std::string> DrivesForRun(const std::vector<std::string>& media,
                                                        const std::string& target,
                                                        const std::string& host_cwd,
                                                        const dos::HostSettings& settings, std::string* note,
                                                        bool* from_environment) {
  const char* value = dos::SettingText(settings.dos_drives);
  bool set = false;
  for (const char* p = value; p != nullptr && *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') set = true;
  }
  if (from_environment != nullptr) *from_environment = set;
  // Started in a folder of diskette folders: they are the media.
  if (!set && media.empty() && !DisketteFolders(host_cwd).empty()) {
    MediaCommands commands = CommandsForMedia({host_cwd}, target, host_cwd, settings);
    if (!commands.error.empty()) return commands.error;
    return std::move(*commands.drives);
  }
  if (set || (media.empty() && target.empty())) {
    if (set && (!media.empty() || !target.empty())) {
      *note = "DOS_DRIVES is set, so it gives the drives: the media and --target of the command line are not used";
    }
    return dos::DriveTable::FromSettings(settings, host_cwd);
  }
  if (media.empty()) {
    std::string drive_c;
    if (std::optional<std::string> fault = HardDiskFolder(target, host_cwd, settings, &drive_c)) return *fault;
    return dos::DriveTable::Parse("mount A " + dos::QuoteCommandWord(host_cwd) + " -t floppy; mount C " +
                                      dos::QuoteCommandWord(drive_c) + " -t dir",
                                  host_cwd, settings);
  }
  MediaCommands commands = CommandsForMedia(media, target, host_cwd, settings);
  if (!commands.error.empty()) return commands.error;
  return std::move(*commands.drives);
}

}  // namespace installer
