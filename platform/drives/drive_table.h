// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The DOS drives of a run: drive letters mapped to host folders or diskette
// images, read from DOS_DRIVES commands and written back as them, and the
// parts that serve them: the drives by letter (drive_list.h), where DOS
// paths lead (drive_paths.h), the DOS file services (drive_files.h), the
// media and their changer (drive_changer.h), and what a drive is as a
// whole, its free space and label (drive_volumes.h).
//
// The table comes from DOS_DRIVES, or from the defaults when it is not set
// (or blank): A: a diskette drive holding the host's current folder, C: a
// hard disk at ${XDG_DATA_HOME:-$HOME/.local/share}/diskinst/drive_c (made
// when the table is built).
//
// DOS_DRIVES syntax. Commands are separated by ";" or new lines; words by
// blanks or tabs; a word may be written in double quotes to hold blanks,
// ";" or new lines, with \" and \\ standing for " and \ inside the quotes.
// Command names, options, types and letters are not case sensitive.
//   mount LETTER PATH [PATH...] [-t floppy|dir|ram|cdrom] [-freesize KB]
//         [-loaded N] [-label NAME[,NAME...]] [-ro]
//       A drive whose media are host folders or images: raw FAT12/FAT16
//       diskette images, ImageDisk, Teledisk, CopyQM and the other archival
//       diskette formats, ISO 9660 CD images (told by their content). The first medium is loaded, or the Nth (from 1) with
//       -loaded; ChangeMedia loads the next one, wrapping round. Type floppy
//       for A and B and dir for the others unless -t says otherwise.
//       A medium that is a regular file is an image (read-only).
//       -freesize declares the drive's size in KB: its free space is that
//       less what the drive's folder holds (never more than the host disk
//       has free); an image medium reports its own free space. -label
//       gives the volume label of each folder medium in order (an image
//       has its own), as programs that check which diskette is in the drive
//       read it. -ro write-protects the drive's folder media as its
//       images are: every write there is refused (150), so that a set of
//       diskettes kept in folders stays as it was. Relative
//       paths are taken from the host's current folder, or, inside an
//       @FILE, from the folder holding FILE; "~/" is the home folder. The
//       media of a dir or ram drive must exist; a floppy or cdrom medium
//       that is missing or unreadable makes the drive "not ready" (152)
//       while it is loaded.
//   subst LETTER X:\PATH
//       A substituted drive standing for the folder X:\PATH, which must exist
//       (X a mounted drive that is not itself substituted).
//   cd X:\PATH
//       The current folder of drive X (names as the host spells them or as
//       DOS matches them).
//   drive X
//       The current drive. Without it, the current drive and folder are
//       those holding the host's current folder (the most specific root).
//   @FILE
//       The commands of FILE (a regular file of at most 64 KiB).
// ToEnvironment writes the table in this syntax, so that a child started
// with it in DOS_DRIVES resolves every DOS path exactly as its parent.
//
// A DOS path resolves as drive_paths.h says.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/drives/drive_changer.h"
#include "platform/drives/drive_files.h"
#include "platform/drives/drive_list.h"
#include "platform/drives/drive_paths.h"
#include "platform/drives/drive_volumes.h"
#include "platform/host_settings.h"

namespace dos {

class DriveTable {
 public:
  // Parses commands; on a bad entry gives one message naming the entry and
  // the fix. host_cwd gives the current drive and folder: those holding it
  // (unless a "drive" command names it); when no drive holds it, a message.
  // The table keeps the host settings: "~" in host paths is their HOME, and
  // image copies go where they say.
  static std::variant<DriveTable, std::string> Parse(std::string_view commands,
                                                     const std::string& host_cwd,
                                                     const HostSettings& settings);
  // The settings' DOS_DRIVES, or the defaults when it is not set.
  static std::variant<DriveTable, std::string> FromSettings(const HostSettings& settings,
                                                            const std::string& host_cwd);
  // The default table's text for a host folder ("mount A CWD; mount C ...").
  static std::string DefaultCommands(const std::string& host_cwd, const HostSettings& settings);
  // The host folder of the default drive C (empty when neither XDG_DATA_HOME
  // nor HOME says where it is); not made here.
  static std::string DefaultHardDiskFolder(const HostSettings& settings);

  // The table as DOS_DRIVES commands, with the current drive and folders, for
  // a child program, which resolves DOS paths exactly as its parent does.
  std::string ToEnvironment() const;

  // The drives by letter and the host settings they were made with.
  DriveList& List() { return parts_->drives; }
  const DriveList& List() const { return parts_->drives; }
  // The current drive and folders, and where a DOS path leads.
  DrivePaths& Paths() { return parts_->paths; }
  const DrivePaths& Paths() const { return parts_->paths; }
  // The DOS file services, and the record they tell what they make.
  DriveFiles& Files() { return parts_->files; }
  const DriveFiles& Files() const { return parts_->files; }
  // The medium each drive holds, and its changes.
  DriveChanger& Changer() { return parts_->changer; }
  const DriveChanger& Changer() const { return parts_->changer; }
  // Free space, class, media type and label of a drive.
  const DriveVolumes& Volumes() const { return parts_->volumes; }

  // A table with no drives, made with the default host settings.
  DriveTable();
  ~DriveTable();
  DriveTable(DriveTable&&) noexcept;
  DriveTable& operator=(DriveTable&&) noexcept;

 private:
  // The parts, each bound to the drive list (and the file services to the
  // paths), kept in one place so that a table moves without rebinding them.
  struct Parts {
    explicit Parts(const HostSettings& settings)
        : drives(settings), paths(drives), files(drives, paths), changer(drives), volumes(drives) {}
    DriveList drives;
    DrivePaths paths;
    DriveFiles files;
    DriveChanger changer;
    DriveVolumes volumes;
  };

  explicit DriveTable(const HostSettings& settings);

  std::unique_ptr<Parts> parts_;
};

// DOS name matching: "readme .txt " matches README.TXT; DISK2.EXEL matches
// DISK2.EXE (only 8 + 3 characters count). Declared with the other name
// rules in dos_name.h.
bool DosNamesMatch(std::string_view a, std::string_view b);

}  // namespace dos
