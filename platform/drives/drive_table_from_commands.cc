// SPDX-License-Identifier: GPL-2.0-or-later
// The drive table built from DOS_DRIVES commands (read by
// drive_commands.h): each entry applied as the drive table's own rules say,
// and the default table of a run without DOS_DRIVES.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos_status.h"
#include "platform/drives/dos_path.h"
#include "platform/drives/drive_commands.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/drive_table.h"

namespace dos {

namespace {

// A command whose entry is applied once every drive is in the table.
template <typename Entry>
struct Deferred {
  DriveCommand command;
  Entry entry;
};

template <typename Entry>
std::optional<Entry> EntryOr(std::variant<Entry, std::string> read, std::string* error) {
  if (std::string* message = std::get_if<std::string>(&read)) {
    *error = std::move(*message);
    return std::nullopt;
  }
  return std::move(std::get<Entry>(read));
}

// The steps of Parse: a mounted drive added; a substituted drive, the
// current folder found from the host's, and a cd entry applied once every
// drive is in the table (a message for a bad entry).
void Mount(DriveList& drives, const MountEntry& entry) {
  DriveList::Drive drive;
  drive.letter = entry.letter;
  drive.kind = entry.kind;
  drive.media = entry.media;
  drive.freesize_kb = entry.freesize_kb;
  drive.loaded = entry.loaded;
  drive.labels = entry.labels;
  drive.within = entry.within;
  drive.read_only = entry.read_only;
  drives.All().push_back(std::move(drive));
}

std::optional<std::string> Substitute(DriveList& drives, const DriveCommand& command, const SubstEntry& subst) {
  DosPathParts parts = SplitDosPath(subst.folder);
  const DriveList::Drive* target = parts.drive != 0 ? drives.Find(parts.drive) : nullptr;
  if (target == nullptr || target->subst_drive != 0 || parts.drive == subst.letter ||
      (target->media.empty())) {
    return BadEntry(command, "\"" + subst.folder + "\" is not a folder of a mounted drive",
                    "mount its drive first and name it as X:\\PATH");
  }
  Root root = MediumRoot(drives.Settings(), *target, true);
  Walk walk = root.status == 0 ? WalkRoot(root, Normalise({}, parts.components)) : Walk{};
  if (root.status != 0 || walk.status != 0 || !walk.exists || !walk.is_directory) {
    return BadEntry(command, "the folder " + subst.folder + " does not exist",
                    "create it or correct the path");
  }
  DriveList::Drive* drive = drives.Find(subst.letter);
  drive->subst_drive = parts.drive;
  drive->subst_names = walk.names;
  drive->kind = target->kind;
  return std::nullopt;
}

std::optional<std::string> EnterHostFolder(DriveList& drives, DrivePaths& paths, const std::string& host_cwd) {
  std::optional<std::string> real = RealPath(host_cwd);
  const DriveList::Drive* best = nullptr;
  std::string best_root;
  if (real) {
    for (const DriveList::Drive& drive : drives.All()) {
      Root root = drives.RootOf(drive, false);
      if (root.status != 0 || root.image || !Inside(root.host, *real)) continue;
      if (!NamesBelow(root.host, *real)) continue;
      bool better = best == nullptr || root.host.size() > best_root.size() ||
                    (root.host.size() == best_root.size() &&
                     (best->subst_drive != 0 && drive.subst_drive == 0));
      if (better) {
        best = &drive;
        best_root = root.host;
      }
    }
  }
  if (best == nullptr) {
    return "DOS_DRIVES: no drive holds the current folder " + host_cwd +
           "; mount a drive on it or on a folder above it (for example: mount C " + host_cwd +
           "), or start from a folder of a drive";
  }
  DriveList::Drive* drive = drives.Find(best->letter);
  drive->cwd = *NamesBelow(best_root, *real);
  paths.SelectDrive(best->letter);
  return std::nullopt;
}

std::optional<std::string> EnterFolder(DriveList& drives, const DriveCommand& command, const CdEntry& cd) {
  DosPathParts parts = SplitDosPath(cd.folder);
  DriveList::Drive* drive = parts.drive != 0 ? drives.Find(parts.drive) : nullptr;
  if (drive == nullptr || parts.bad_drive) {
    return BadEntry(command, "\"" + cd.folder + "\" does not name a mounted drive",
                    "write cd X:\\PATH with X a drive of the table");
  }
  std::vector<std::string> names = Normalise({}, parts.components);
  Root root = drives.RootOf(*drive, true);
  if (root.status == status::kDriveNotReady) {
    drive->cwd = names;  // checked when a medium is there
    return std::nullopt;
  }
  Walk walk = root.status == 0 ? WalkRoot(root, names) : Walk{};
  if (root.status != 0 || walk.status != 0 || !walk.exists || !walk.is_directory) {
    return BadEntry(command, "the folder " + cd.folder + " does not exist", "create it or correct the path");
  }
  drive->cwd = walk.names;
  return std::nullopt;
}

}  // namespace

std::variant<DriveTable, std::string> DriveTable::Parse(std::string_view text,
                                                        const std::string& host_cwd,
                                                        const HostSettings& settings) {
  std::string base = RealPath(host_cwd).value_or(host_cwd);
  std::variant<std::vector<DriveCommand>, std::string> read = ReadDriveCommands(text, base, settings);
  if (std::string* error = std::get_if<std::string>(&read)) return *error;

  DriveTable table(settings);
  DriveList& drives = table.List();
  std::vector<Deferred<SubstEntry>> substs;
  std::vector<Deferred<CdEntry>> cds;
  std::optional<Deferred<DriveEntry>> drive_command;
  std::string error;
  for (const DriveCommand& command : std::get<std::vector<DriveCommand>>(read)) {
    std::string verb = VerbOf(command);
    if (verb == "mount" || verb == "imgmount") {
      std::optional<MountEntry> mount =
          EntryOr(verb == "mount" ? ReadMount(command, drives) : ReadImgmount(command, drives), &error);
      if (!mount) return error;
      Mount(drives, *mount);
    } else if (verb == "subst") {
      std::optional<SubstEntry> subst = EntryOr(ReadSubst(command, drives), &error);
      if (!subst) return error;
      DriveList::Drive drive;
      drive.letter = subst->letter;
      drives.All().push_back(std::move(drive));
      substs.push_back({command, *subst});
    } else if (verb == "cd") {
      std::optional<CdEntry> cd = EntryOr(ReadCd(command), &error);
      if (!cd) return error;
      cds.push_back({command, *cd});
    } else if (verb == "drive") {
      std::optional<DriveEntry> drive = EntryOr(ReadDrive(command), &error);
      if (!drive) return error;
      drive_command = Deferred<DriveEntry>{command, *drive};
    } else {
      return BadEntry(command, "unknown command \"" + command.words[0] + "\"",
                      "use mount, imgmount, subst, cd, drive or @FILE");
    }
  }

  for (const Deferred<SubstEntry>& subst : substs) {
    if (std::optional<std::string> bad = Substitute(drives, subst.command, subst.entry)) return *bad;
  }
  // The current drive and folder: those holding the host's current folder.
  if (!drive_command) {
    if (std::optional<std::string> bad = EnterHostFolder(drives, table.Paths(), host_cwd)) return *bad;
  }
  for (const Deferred<CdEntry>& cd : cds) {
    if (std::optional<std::string> bad = EnterFolder(drives, cd.command, cd.entry)) return *bad;
  }
  if (drive_command) {
    if (!drives.HasDrive(drive_command->entry.letter)) {
      return BadEntry(drive_command->command,
                      std::string("drive ") + drive_command->entry.letter + " is not in the table",
                      "mount it first or name a mounted drive");
    }
    table.Paths().SelectDrive(drive_command->entry.letter);
  }
  return table;
}

namespace {

std::string DefaultDriveC(const HostSettings& settings) {
  const char* xdg = SettingText(settings.xdg_data_home);
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/diskinst/drive_c";
  const char* home = SettingText(settings.home);
  if (home != nullptr && *home != '\0') return std::string(home) + "/.local/share/diskinst/drive_c";
  return "";
}

// mkdir -p.
bool MakeFolders(const std::string& path, int* err) {
  for (size_t slash = 1; slash != std::string::npos;) {
    slash = path.find('/', slash + 1);
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      *err = errno;
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *err = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

std::string DriveTable::DefaultHardDiskFolder(const HostSettings& settings) {
  return DefaultDriveC(settings);
}

std::string DriveTable::DefaultCommands(const std::string& host_cwd, const HostSettings& settings) {
  DriveCommandText text;
  text.mounts.push_back({'A', MediaKind::kFloppy, {host_cwd}, -1, 0});
  std::string drive_c = DefaultDriveC(settings);
  if (!drive_c.empty()) text.mounts.push_back({'C', MediaKind::kDir, {drive_c}, -1, 0});
  return WriteDriveCommands(text);
}

std::variant<DriveTable, std::string> DriveTable::FromSettings(const HostSettings& settings,
                                                               const std::string& host_cwd) {
  const char* value = SettingText(settings.dos_drives);
  bool blank = true;
  for (const char* p = value; p != nullptr && *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') blank = false;
  }
  if (!blank) return Parse(value, host_cwd, settings);
  std::string drive_c = DefaultDriveC(settings);
  int err = 0;
  if (!drive_c.empty() && !MakeFolders(drive_c, &err)) {
    return "DOS_DRIVES is not set and the C: folder " + drive_c + " cannot be made (" +
           std::strerror(err) + "); fix that folder or set DOS_DRIVES (for example: mount C ~/dos)";
  }
  return Parse(DefaultCommands(host_cwd, settings), host_cwd, settings);
}

}  // namespace dos
