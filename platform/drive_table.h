#pragma once
// The DOS drives of a run: drive letters mapped to host folders or diskette
// images, with a current drive and a current folder per drive, and DOS path
// resolution that never leaves a drive's root.
//
// The table comes from DOS_DRIVES (commands in the style of DOS emulators:
// "mount LETTER PATH [PATH...] [-t floppy|dir|ram|cdrom] [-freesize KB]",
// "subst LETTER X:\PATH", separated by ";" or new lines, "@FILE" to read them
// from a file), or from the defaults: A: a diskette drive holding the host's
// current folder, C: a hard disk in the user's data folder.
//
// DOS paths: "\" separators, "." and "..", ".." at a root stays at the root.
// Names match as DOS matches them (case ignored, 8 + 3 characters count,
// trailing blanks are padding); names this layer creates are upper case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dos {

enum class MediaKind : uint8_t { kFloppy, kDir, kRam, kCdrom };

// What a drive is, as the installer classifies destinations.
enum class DriveClass : uint8_t { kInvalid, kRemovable, kHardDisk, kRamDisk, kSubstituted };

struct ResolvedPath {
  int status = 0;          // 0, or the DOS code: 3 folder missing, 15 no drive, 152 not ready
  char drive = 0;          // upper-case drive letter
  std::string dos_path;    // absolute DOS form, "C:\DIR\FILE.EXT"
  std::string host_path;   // the host file or folder that stands for it
  bool exists = false;     // an entry of that DOS name is there
  bool read_only = false;  // on read-only media (a diskette image, a cdrom)
};

class DriveTable {
 public:
  // Parses commands; on a bad entry gives one message naming the entry and
  // the fix. host_cwd gives the current drive and folder: those holding it.
  static std::variant<DriveTable, std::string> Parse(std::string_view commands,
                                                     const std::string& host_cwd);
  // DOS_DRIVES, or the defaults when it is not set.
  static std::variant<DriveTable, std::string> FromEnvironment(const std::string& host_cwd);

  bool HasDrive(char letter) const;
  std::vector<char> Letters() const;

  char CurrentDrive() const { return current_; }
  // DOS's select-drive: false (nothing changes) when there is no such drive.
  bool SelectDrive(char letter);
  // The current folder of a drive in DOS form: "\" or "\DIR\SUB".
  std::string CurrentDirectory(char letter) const;
  // 0, 3 (no such folder), 15 (no such drive), 152 (no medium).
  int ChangeDirectory(std::string_view dos_path);
  // 0, 5 (exists or refused), 3 (parent missing), 15, 152.
  int MakeDirectory(std::string_view dos_path);

  // Resolves a DOS path, relative to the current drive and folders.
  ResolvedPath Resolve(std::string_view dos_path) const;

  // The free space of a drive in bytes, capped at 2147483647; -1 for a drive
  // that does not exist or has no medium.
  int64_t FreeBytes(char letter) const;
  // A and B are never classified (kRemovable); a substituted drive gives the
  // letter it stands for in *stands_for.
  DriveClass Classify(char letter, char* stands_for) const;

  // Ctrl-F4: every drive that holds several media loads the next one.
  void ChangeMedia();
  // The host path of the medium a drive holds now (for --help and tests).
  std::string LoadedMedium(char letter) const;

  // The host folder of a drive's current DOS folder, and of the current drive.
  std::string HostDirectory(char letter) const;
  std::string HostCurrentDirectory() const { return HostDirectory(current_); }

  // The table as DOS_DRIVES commands, with the current drive and folders, for
  // a child program, which resolves DOS paths exactly as its parent does.
  std::string ToEnvironment() const;

  struct Drive;

  DriveTable();
  ~DriveTable();
  DriveTable(DriveTable&&) noexcept;
  DriveTable& operator=(DriveTable&&) noexcept;

 private:
  std::vector<Drive> drives_;
  char current_ = 'C';
};

// DOS name matching: "readme .txt " matches README.TXT; DISK2.EXEL matches
// DISK2.EXE (only 8 + 3 characters count).
bool DosNamesMatch(std::string_view a, std::string_view b);

}  // namespace dos
