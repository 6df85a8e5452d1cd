// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos_name.h"
#include "platform/drives/drive_list.h"

namespace dos {
namespace {

constexpr int64_t kMaxFreeSizeKB = int64_t{1} << 32;

// The command as the message shows it: one line, control characters as "?".
std::string EntryText(const DriveCommand& command) {
  std::string out;
  for (const std::string& word : command.words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return out;
}

}  // namespace

std::string BadEntry(const DriveCommand& command, const std::string& problem, const std::string& fix) {
  return "DOS_DRIVES: bad entry \"" + EntryText(command) + "\": " + problem + "; " + fix;
}

namespace {

// The entry's error when the table has a drive for letter already.
std::optional<std::string> LetterTaken(const DriveList& table, const DriveCommand& command, char letter) {
  if (!table.HasDrive(letter)) return std::nullopt;
  return BadEntry(command, std::string("drive ") + letter + " is already in the table",
                  "remove one of the entries for that letter");
}

// Splits command text into commands of words (see drive_table.h).
bool SplitCommands(std::string_view text, const std::string& base_dir, std::vector<DriveCommand>* out,
                   std::string* error) {
  DriveCommand current;
  current.base_dir = base_dir;
  std::string word;
  bool in_word = false;
  auto end_word = [&] {
    if (in_word) current.words.push_back(word);
    word.clear();
    in_word = false;
  };
  auto end_command = [&] {
    end_word();
    if (!current.words.empty()) out->push_back(current);
    current.words.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      in_word = true;
      size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        if (text[j] == '\\' && j + 1 < text.size() && (text[j + 1] == '"' || text[j + 1] == '\\')) {
          ++j;
        }
        word += text[j];
      }
      if (j >= text.size()) {
        *error = "DOS_DRIVES: a quoted word is not closed (" + std::string(text.substr(i, 40)) +
                 "); end it with a double quote";
        for (char& e : *error) {
          if (static_cast<unsigned char>(e) < 0x20) e = '?';
        }
        return false;
      }
      i = j;
    } else if (c == ';' || c == '\n' || c == '\r') {
      end_command();
    } else if (c == ' ' || c == '\t') {
      end_word();
    } else {
      in_word = true;
      word += c;
    }
  }
  end_command();
  return true;
}

// A word as ToEnvironment writes it: bare when the parser reads it back
// unchanged, else in quotes with \ and " escaped.
std::string QuoteWord(const std::string& word) {
  bool bare = !word.empty() && word.front() != '@' && word.front() != '-';
  for (char c : word) {
    if (c == ' ' || c == '\t' || c == ';' || c == '"' || static_cast<unsigned char>(c) < 0x20) {
      bare = false;
    }
  }
  if (bare) return word;
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A drive letter word: "C" or "C:", either case.
std::optional<char> LetterWord(const std::string& word) {
  char letter = word.empty() ? '\0' : DosUpperCase(word.substr(0, 1))[0];
  if ((word.size() == 1 || (word.size() == 2 && word[1] == ':')) && letter >= 'A' && letter <= 'Z') {
    return letter;
  }
  return std::nullopt;
}

std::optional<int64_t> NumberWord(const std::string& word, int64_t max) {
  if (word.empty() || word.size() > 12) return std::nullopt;
  int64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

std::string HostPathWord(const std::string& word, const std::string& base_dir, const HostSettings& settings) {
  std::string path = word;
  if (path == "~" || path.starts_with("~/")) {
    const char* home = SettingText(settings.home);
    if (home != nullptr && *home != '\0') path = std::string(home) + path.substr(1);
  }
  if (path.empty() || path.front() != '/') path = (base_dir == "/" ? "" : base_dir) + "/" + path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  path = real;
  free(real);
  return path;
}

bool ReadCommandFile(const std::string& path, std::string* text, int* err) {
  // Non-blocking, so that naming a pipe does not wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > static_cast<off_t>(kMaxCommandFileBytes)) {
    *err = (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) ? EISDIR : EFBIG;
    close(fd);
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
    if (text->size() > kMaxCommandFileBytes) {
      *err = EFBIG;
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

// How much the command files of one text have read so far.
struct IncludeBudget {
  size_t files = 0;
  size_t bytes = 0;
};

// Expands "@FILE" commands in place, up to a fixed depth and within the
// budget of files and bytes for the whole text.
bool ExpandIncludes(std::vector<DriveCommand>* commands, size_t depth, IncludeBudget* budget,
                    const HostSettings& settings, std::string* error) {
  std::vector<DriveCommand> out;
  for (DriveCommand& command : *commands) {
    if (!command.words[0].starts_with("@")) {
      out.push_back(std::move(command));
      continue;
    }
    if (command.words.size() != 1 || command.words[0].size() == 1) {
      *error = BadEntry(command, "\"@\" must be followed by one file name", "write @FILE alone");
      return false;
    }
    if (depth >= kMaxIncludeDepth) {
      *error = BadEntry(command, "command files include each other too deeply",
                        "remove the loop of @FILE entries");
      return false;
    }
    if (budget->files >= kMaxCommandFiles) {
      *error = BadEntry(command,
                        "more than " + std::to_string(kMaxCommandFiles) + " command files are read in all",
                        "include each command file once, from fewer @FILE entries");
      return false;
    }
    std::string path = HostPathWord(command.words[0].substr(1), command.base_dir, settings);
    std::string text;
    int err = 0;
    if (!ReadCommandFile(path, &text, &err)) {
      std::string why = err == EFBIG ? "it is larger than 64 KiB"
                        : err == EISDIR ? "it is not a regular file"
                                        : std::strerror(err);
      *error = BadEntry(command, "cannot read the command file " + path + " (" + why + ")",
                        "name a readable file of commands");
      return false;
    }
    ++budget->files;
    budget->bytes += text.size();
    if (budget->bytes > kMaxCommandFileBytesInAll) {
      *error = BadEntry(command, "the command files hold more than " +
                                     std::to_string(kMaxCommandFileBytesInAll / 1024) + " KiB in all",
                        "put fewer commands in them or include each file once");
      return false;
    }
    std::string dir = path.substr(0, path.rfind('/'));
    if (dir.empty()) dir = "/";
    std::vector<DriveCommand> included;
    if (!SplitCommands(text, dir, &included, error) ||
        !ExpandIncludes(&included, depth + 1, budget, settings, error)) {
      return false;
    }
    for (DriveCommand& c : included) out.push_back(std::move(c));
  }
  *commands = std::move(out);
  return true;
}

std::optional<MediaKind> KindWord(const std::string& word) {
  std::string lower = LowerAscii(word);
  if (lower == "floppy") return MediaKind::kFloppy;
  if (lower == "dir") return MediaKind::kDir;
  if (lower == "ram") return MediaKind::kRam;
  if (lower == "cdrom") return MediaKind::kCdrom;
  return std::nullopt;
}


}  // namespace

std::variant<std::vector<DriveCommand>, std::string> ReadDriveCommands(std::string_view text,
                                                                       const std::string& base_dir,
                                                                       const HostSettings& settings) {
  std::vector<DriveCommand> commands;
  std::string error;
  IncludeBudget budget;
  if (!SplitCommands(text, base_dir, &commands, &error) ||
      !ExpandIncludes(&commands, 0, &budget, settings, &error)) {
    return error;
  }
  return commands;
}

std::string VerbOf(const DriveCommand& command) { return LowerAscii(command.words[0]); }

namespace {

// The volume labels of -label: one per medium, between commas (a comma
// cannot stand in a label), each at most 11 characters DOS allows in a
// label, upper-cased; an empty one leaves its medium without a label.
std::optional<std::vector<std::string>> LabelsWord(const std::string& value) {
  std::vector<std::string> labels(1);
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ',') {
      labels.emplace_back();
      continue;
    }
    if (u < 0x20 || u == 0x7F || std::strchr("*?/\\|.;:+=<>[]\"", c) != nullptr || labels.back().size() >= 11) {
      return std::nullopt;
    }
    labels.back() += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (std::string& label : labels) {
    while (!label.empty() && label.back() == ' ') label.pop_back();
  }
  return labels;
}

// A mount option and its value, read into the entry; the message for a bad
// one. *i is at the option and moves to its value.
std::optional<std::string> ReadMountOption(const DriveCommand& command, size_t* i, MountEntry* entry,
                                           std::optional<int64_t>* loaded) {
  const std::string& word = command.words[*i];
  std::string option = LowerAscii(word);
  if (*i + 1 >= command.words.size()) {
    return BadEntry(command, word + " needs a value",
                    option == "-t"       ? "write -t floppy, dir, ram or cdrom"
                    : option == "-label" ? "write -label and a volume label"
                    : option == "-within" ? "write -within and a folder of the image per medium"
                                         : "write " + option + " and a number");
  }
  const std::string& value = command.words[++*i];
  if (option == "-t") {
    std::optional<MediaKind> kind = KindWord(value);
    if (!kind) {
      return BadEntry(command, "unknown type \"" + value + "\"", "write -t floppy, dir, ram or cdrom");
    }
    entry->kind = *kind;
  } else if (option == "-within") {
    std::vector<std::string> folders(1);
    for (char c : value) {
      if (c == ',') {
        folders.emplace_back();
      } else if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == ':') {
        return BadEntry(command, "\"" + value + "\" is not a list of folders of the images",
                        "write -within and DOS folders of the images (DISK1,DISK2), one per medium, between commas");
      } else {
        folders.back() += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      }
    }
    entry->within = folders;
  } else if (option == "-label") {
    std::optional<std::vector<std::string>> labels = LabelsWord(value);
    if (!labels) {
      return BadEntry(command, "\"" + value + "\" is not a list of volume labels",
                      "write -label and labels of up to 11 characters, one per medium, between commas "
                      "(none of * ? / \\ | . ; : + = < > [ ] \")");
    }
    entry->labels = *labels;
  } else if (option == "-freesize") {
    std::optional<int64_t> kb = NumberWord(value, kMaxFreeSizeKB);
    if (!kb) {
      return BadEntry(command, "\"" + value + "\" is not a size in KB",
                      "write -freesize and a whole number of KB");
    }
    entry->freesize_kb = *kb;
  } else {
    *loaded = NumberWord(value, 1 << 20);
    if (!*loaded || **loaded == 0) {
      return BadEntry(command, "\"" + value + "\" is not a medium number", "write -loaded and a number from 1");
    }
  }
  return std::nullopt;
}

}  // namespace

std::variant<MountEntry, std::string> ReadMount(const DriveCommand& command, const DriveList& table) {
  if (command.words.size() < 2) {
    return BadEntry(command, "no drive letter", "write mount LETTER PATH");
  }
  std::optional<char> letter = LetterWord(command.words[1]);
  if (!letter) {
    return BadEntry(command, "\"" + command.words[1] + "\" is not a drive letter",
                    "write a letter from A to Z after mount");
  }
  if (std::optional<std::string> taken = LetterTaken(table, command, *letter)) return *taken;
  MountEntry entry;
  entry.letter = *letter;
  entry.kind = (*letter == 'A' || *letter == 'B') ? MediaKind::kFloppy : MediaKind::kDir;
  std::optional<int64_t> loaded;
  for (size_t i = 2; i < command.words.size(); ++i) {
    const std::string& word = command.words[i];
    std::string option = LowerAscii(word);
    if (option == "-ro") {
      entry.read_only = true;
    } else if (option == "-t" || option == "-freesize" || option == "-loaded" || option == "-label" ||
               option == "-within") {
      if (std::optional<std::string> bad = ReadMountOption(command, &i, &entry, &loaded)) return *bad;
    } else if (word.size() > 1 && word.front() == '-') {
      return BadEntry(command, "unknown option \"" + word + "\"",
                      "use -t, -freesize, -loaded, -label or -ro (write ./" + word + " for a path)");
    } else {
      entry.media.push_back(HostPathWord(word, command.base_dir, table.Settings()));
    }
  }
  if (entry.media.empty()) {
    return BadEntry(command, "no folder or image to mount", std::string("write mount ") + *letter + " PATH");
  }
  if (loaded && static_cast<size_t>(*loaded) > entry.media.size()) {
    return BadEntry(command, "-loaded names medium " + std::to_string(*loaded) + " of " +
                                 std::to_string(entry.media.size()),
                    "give a number up to the count of media");
  }
  if (loaded) entry.loaded = static_cast<size_t>(*loaded - 1);
  for (const std::string& medium : entry.media) {
    struct stat st;
    bool exists = stat(medium.c_str(), &st) == 0;
    if (exists && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
      return BadEntry(command, medium + " is neither a folder nor a diskette image",
                      "name a folder or a .img/.ima file");
    }
    if (!exists && (entry.kind == MediaKind::kDir || entry.kind == MediaKind::kRam)) {
      return BadEntry(command, "the folder " + medium + " does not exist", "create it or correct the path");
    }
  }
  return entry;
}

std::variant<MountEntry, std::string> ReadImgmount(const DriveCommand& command, const DriveList& table) {
  // DOSBox's own form, read as the mount it stands for: the image types
  // by their names here, -fs fat and -fs iso as what the image holds anyway.
  DriveCommand mount{{"mount"}, command.base_dir};
  bool typed = false;
  for (size_t i = 1; i < command.words.size(); ++i) {
    const std::string& word = command.words[i];
    const std::string option = LowerAscii(word);
    if ((option == "-t" || option == "-fs") && i + 1 >= command.words.size()) {
      return BadEntry(command, word + " needs a value",
                      option == "-t" ? "write -t floppy, iso or hdd" : "write -fs fat");
    }
    if (option == "-t") {
      const std::string type = LowerAscii(command.words[++i]);
      const char* kind = type == "floppy"                   ? "floppy"
                         : (type == "iso" || type == "cdrom") ? "cdrom"
                         : type == "hdd"                      ? "dir"
                                                              : nullptr;
      if (kind == nullptr) {
        return BadEntry(command, "unknown image type \"" + command.words[i] + "\"", "write -t floppy, iso or hdd");
      }
      mount.words.insert(mount.words.end(), {"-t", kind});
      typed = true;
    } else if (option == "-fs") {
      const std::string fs = LowerAscii(command.words[++i]);
      if (fs != "fat" && fs != "iso") {
        return BadEntry(command, "-fs " + command.words[i] + " is not read here",
                        "write -fs fat (or -fs iso for a CD image), or leave it out");
      }
    } else if (word.size() > 1 && word.front() == '-') {
      return BadEntry(command, "unknown imgmount option \"" + word + "\"",
                      "use -t floppy|iso|hdd and -fs fat (DOSBox's other imgmount options are not read here)");
    } else {
      if (i >= 2) {
        struct stat st;
        if (stat(HostPathWord(word, command.base_dir, table.Settings()).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
          return BadEntry(command, word + " is a folder", "imgmount takes image files; write mount for a folder");
        }
      }
      mount.words.push_back(word);
    }
  }
  // Without -t, a drive of CD images is a CD drive, as DOSBox tells ISO
  // images by their name.
  if (!typed && mount.words.size() > 2) {
    bool all_cd = true;
    for (size_t i = 2; i < mount.words.size(); ++i) {
      const std::string name = LowerAscii(mount.words[i]);
      all_cd = all_cd && (name.ends_with(".iso") || name.ends_with(".cue"));
    }
    if (all_cd) mount.words.insert(mount.words.end(), {"-t", "cdrom"});
  }
  return ReadMount(mount, table);
}

std::variant<SubstEntry, std::string> ReadSubst(const DriveCommand& command, const DriveList& table) {
  std::optional<char> letter = command.words.size() == 3 ? LetterWord(command.words[1]) : std::nullopt;
  if (!letter) {
    return BadEntry(command, "not of the form subst LETTER X:\\PATH",
                    "write subst, a drive letter and a DOS folder such as C:\\GAMES");
  }
  if (std::optional<std::string> taken = LetterTaken(table, command, *letter)) return *taken;
  return SubstEntry{*letter, command.words[2]};
}

std::variant<CdEntry, std::string> ReadCd(const DriveCommand& command) {
  if (command.words.size() != 2) {
    return BadEntry(command, "not of the form cd X:\\PATH", "write cd and one DOS folder");
  }
  return CdEntry{command.words[1]};
}

std::variant<DriveEntry, std::string> ReadDrive(const DriveCommand& command) {
  std::optional<char> letter = command.words.size() == 2 ? LetterWord(command.words[1]) : std::nullopt;
  if (!letter) {
    return BadEntry(command, "not of the form drive LETTER", "write drive and one letter");
  }
  return DriveEntry{*letter};
}

std::string WriteDriveCommands(const DriveCommandText& entries) {
  std::vector<std::string> commands;
  for (const MountEntry& mount : entries.mounts) {
    std::string command = "mount ";
    command += mount.letter;
    for (const std::string& medium : mount.media) command += " " + QuoteWord(medium);
    static const char* const kTypes[] = {"floppy", "dir", "ram", "cdrom"};
    command += " -t ";
    command += kTypes[static_cast<int>(mount.kind)];
    if (mount.freesize_kb >= 0) command += " -freesize " + std::to_string(mount.freesize_kb);
    if (mount.loaded != 0) command += " -loaded " + std::to_string(mount.loaded + 1);
    if (!mount.labels.empty()) {
      std::string list;
      for (size_t i = 0; i < mount.labels.size(); ++i) list += (i > 0 ? "," : "") + mount.labels[i];
      command += " -label " + QuoteWord(list);
    }
    if (mount.read_only) command += " -ro";
    if (!mount.within.empty()) {
      std::string list;
      for (size_t i = 0; i < mount.within.size(); ++i) list += (i > 0 ? "," : "") + mount.within[i];
      command += " -within " + QuoteWord(list);
    }
    commands.push_back(command);
  }
  for (const SubstEntry& subst : entries.substs) {
    commands.push_back(std::string("subst ") + subst.letter + " " + QuoteWord(subst.folder));
  }
  for (const CdEntry& cd : entries.cds) commands.push_back("cd " + QuoteWord(cd.folder));
  if (entries.drive) commands.push_back(std::string("drive ") + entries.drive->letter);
  std::string out;
  for (const std::string& command : commands) {
    if (!out.empty()) out += "; ";
    out += command;
  }
  return out;
}

std::string QuoteCommandWord(const std::string& word) { return QuoteWord(word); }

}  // namespace dos
