// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The DOS_DRIVES command language (its syntax is described in
// drive_table.h), read and written. Reading cuts the text into commands of
// words, replaces each "@FILE" by the commands of FILE, and reads each verb
// (mount, imgmount, subst, cd, drive) into an entry that the drive table applies;
// writing gives the text of such entries, which reads back the same. Every
// fault is one message that names the entry and its fix.
//
// Command files are bounded: each at most 64 KiB, included at most 8 deep,
// and at most 64 files and 256 KiB of them in all for one text, so that
// files that include each other many times over end with a message instead
// of reading without end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host_settings.h"

namespace dos {

class DriveList;
enum class MediaKind : uint8_t;

constexpr size_t kMaxIncludeDepth = 8;
constexpr size_t kMaxCommandFileBytes = 64 * 1024;
constexpr size_t kMaxCommandFiles = 64;
constexpr size_t kMaxCommandFileBytesInAll = 256 * 1024;

// One command as written: its words, and the host folder that relative host
// paths in it are taken from (the folder of the @FILE that holds it).
struct DriveCommand {
  std::vector<std::string> words;
  std::string base_dir;
};

// The commands of a text, "@FILE" commands replaced by theirs; a message
// when the text or a command file cannot be read. "~" in host paths is the
// settings' HOME.
std::variant<std::vector<DriveCommand>, std::string> ReadDriveCommands(std::string_view text,
                                                                       const std::string& base_dir,
                                                                       const HostSettings& settings);

// The message for a bad entry: "DOS_DRIVES: bad entry "...": problem; fix".
std::string BadEntry(const DriveCommand& command, const std::string& problem, const std::string& fix);

// A word as the commands are written: in quotes unless the reader takes it
// back bare as the same word (a path, never an option or an @FILE).
std::string QuoteCommandWord(const std::string& word);

// A command's verb in lower case.
std::string VerbOf(const DriveCommand& command);

// mount LETTER PATH [PATH...] [-t TYPE] [-freesize KB] [-loaded N]
//       [-label NAME[,NAME...]] [-within FOLDER[,FOLDER...]] [-ro]
struct MountEntry {
  char letter = 0;
  MediaKind kind{};
  std::vector<std::string> media;  // absolute host paths
  int64_t freesize_kb = -1;        // -1: not given
  size_t loaded = 0;               // the medium loaded first, from 0
  std::vector<std::string> labels;  // the volume label of each folder medium, in order
  bool read_only = false;          // -ro: folder media write-protected as images are
  // -within: for each image medium in order, the folder inside it that is
  // the drive's root ("" the image's own root), so that one CD holding
  // DISK1, DISK2, ... folders is that many diskettes.
  std::vector<std::string> within;
};
// subst LETTER X:\PATH
struct SubstEntry {
  char letter = 0;
  std::string folder;  // the DOS folder it stands for
};
// cd X:\PATH
struct CdEntry {
  std::string folder;
};
// drive X
struct DriveEntry {
  char letter = 0;
};

// Each verb's words read into its entry, or the message for a bad entry.
// table: the drives so far, a letter given twice being a bad entry; the
// media of a mount are looked at on the host (a folder or an image file).
std::variant<MountEntry, std::string> ReadMount(const DriveCommand& command, const DriveList& table);

// imgmount LETTER IMAGE [IMAGE...] [-t floppy|iso|hdd] [-fs fat|iso], as
// DOSBox users write it: the mount of those images (-t iso is -t cdrom,
// -t hdd a hard disk; without -t, images named .iso or .cue make a CD
// drive).
std::variant<MountEntry, std::string> ReadImgmount(const DriveCommand& command, const DriveList& table);
std::variant<SubstEntry, std::string> ReadSubst(const DriveCommand& command, const DriveList& table);
std::variant<CdEntry, std::string> ReadCd(const DriveCommand& command);
std::variant<DriveEntry, std::string> ReadDrive(const DriveCommand& command);

// The entries as command text, in this order, separated by "; ".
struct DriveCommandText {
  std::vector<MountEntry> mounts;
  std::vector<SubstEntry> substs;
  std::vector<CdEntry> cds;
  std::optional<DriveEntry> drive;
};
std::string WriteDriveCommands(const DriveCommandText& entries);

}  // namespace dos
