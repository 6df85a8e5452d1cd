// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/host_diagnosis.h"

#include <sys/stat.h>

#include "install/destination_state.h"
#include "platform/dos_status.h"
#include "platform/loader/program_loader.h"

namespace installer {

namespace {

using What = HostFailure::What;

std::string ParentOf(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return host_path;
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

bool IsImage(const std::string& medium) {
  struct stat st;
  return !medium.empty() && stat(medium.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where a DOS folder of a drive is on the host, in words: the host folder,
// or the diskette image (and the folder on it) the drive has loaded.
std::string PlaceOf(const dos::DriveTable& drives, char letter, const std::string& host_folder,
                    const std::string& dos_folder) {
  const std::string medium = drives.Changer().LoadedMedium(letter);
  if (IsImage(medium)) {
    return dos_folder.empty() || dos_folder == "\\" ? "the image " + medium
                                                    : "the folder " + dos_folder + " of the image " + medium;
  }
  if (!host_folder.empty()) return host_folder;
  struct stat st;
  if (!medium.empty() && stat(medium.c_str(), &st) != 0) return medium + ", which does not exist";
  if (!medium.empty()) return medium;
  return std::string(1, letter) + ":" + dos_folder;
}

// The drive letter a DOS path names, or the current drive.
char DriveOf(const dos::DriveTable& drives, std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    char c = dos_path[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return drives.Paths().CurrentDrive();
}

std::string ProgramOf(std::string_view command_text) {
  const size_t blank = command_text.find(' ');
  return std::string(command_text.substr(0, blank));
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The last file name of a DOS path.
std::string BaseName(const std::string& dos_path) {
  const size_t cut = dos_path.find_last_of("\\/:");
  return cut == std::string::npos ? dos_path : dos_path.substr(cut + 1);
}

std::string ScriptLine(const HostFailure& f) {
  const std::string& in = f.place;
  switch (f.status) {
    case dos::status::kFileNotFound:
      return "install.dta not found in " + in + ": start install in the folder of the first diskette, or name the media";
    case dos::status::kPathNotFound:
      return "the current folder " + in + " is gone: start install in the folder of the first diskette";
    case dos::status::kAccessDenied:
      return "install.dta in " + in + " cannot be read (access denied, or it is a folder): make it a readable file";
    case dos::status::kNotEnoughMemory:
      return "install.dta in " + in + " lists more items than memory holds: check that it is an installation script";
    case dos::status::kInvalidNumber:
      return "install.dta in " + in + " has a word that is not a number where one belongs (the disk count on its "
             "first line, or a disk or size of an item line): correct that line";
    case dos::status::kInvalidDrive:
      return "the current drive has gone: set DOS_DRIVES again, or name the media";
    case dos::status::kDriveNotReady:
      return "drive " + f.subject + ": cannot be read (" + in +
             "): name a folder or a diskette or CD image that can be read";
    default:
      return "install.dta in " + in + " could not be read (DOS status " + std::to_string(f.status) +
             "): check the file and the medium";
  }
}

std::string ProgramFix(const HostFailure& f) {
  const std::string name = UpperAscii(BaseName(f.subject));
  if (f.status == dos::status::kFileNotFound) {
    if (name == "PKUNZIP.EXE" || name == "LHARC.EXE") {
      return "copy " + name + " from the set's first diskette beside the archives (diskinst runs its own "
             "extractor in its place)";
    }
    return "put " + f.subject + " there, or correct the script line that names it";
  }
  switch (f.status) {
    case dos::status::kPathNotFound:
      return "the folder it names does not exist: correct the script line that names it";
    case dos::status::kAccessDenied:
      return "make the file readable (and executable if it is a host program)";
    case dos::status::kInvalidFormat:
      return "it is neither a host program nor a DOS program this host can run: install dosbox, or name a DOS "
             "emulator in DOS_EMULATOR";
    case dos::status::kNotEnoughMemory:
      return "the DOS machine has too little memory for it: run it in dosbox (DOS_EMULATOR)";
    case dos::status::kInvalidDrive:
      return "the drive it names does not exist: mount it in DOS_DRIVES";
    case dos::status::kDriveNotReady:
      return "the drive's medium cannot be read: load a readable diskette or image";
    case dos::runner_status::kToolMissing:
      return "the host tool that stands in for it is missing: install unzip (Info-ZIP), or keep cfgsave beside "
             "install";
    case dos::runner_status::kRedirectionRefused:
      return "its parameter text holds < > | or control characters, which the DOS emulator would take as "
             "redirection: correct the script line";
    case dos::runner_status::kEmulatorSetupFailed:
      return "the DOS emulator could not be prepared: check TMPDIR and the drives' folder names";
    case dos::runner_status::kUnreadableProgram:
      return "the file cannot be read: check its permissions and the medium";
    case dos::runner_status::kHostProgramRefused:
      return "it is a host program, not a DOS program, and host programs run only when allowed: give "
             "--host-programs (or DISKINST_HOST_PROGRAMS=1) if you trust the set; it may then write only below "
             "the destination";
    case dos::runner_status::kHostProgramUnconfined:
      return "host programs run only confined to the destination, and Landlock is off (DISKINST_LANDLOCK) or not "
             "in this kernel (Linux 5.13 or later has it)";
    case dos::runner_status::kNoDisplay:
      return "it would run in DOSBox (DOS_RUNNER=dosbox, or a DOS extender that the built-in DOS machine cannot "
             "run), and there is no display to show its window: run the installation in a graphical session "
             "(DISPLAY or WAYLAND_DISPLAY set), or unset DOS_RUNNER for the built-in DOS machine";
    case dos::runner_status::kTimedOut:
      return "an unattended run stops a program after INSTALL_CHILD_TIMEOUT seconds: give it more time (0 for no "
             "limit), or run the installation at a terminal";
    default:
      return "the host could not start a child process: check the system's limits and try again";
  }
}

std::string ProgramLine(const HostFailure& f) {
  std::string what = f.status == dos::status::kFileNotFound ? f.subject + " not found in " + f.place
                     : f.status == dos::runner_status::kTimedOut
                         ? f.subject + " in " + f.place + " did not end in time"
                     : f.status == dos::runner_status::kHostProgramRefused ||
                             f.status == dos::runner_status::kHostProgramUnconfined
                         ? f.subject + " in " + f.place + " was not started"
                         : f.subject + " in " + f.place + " could not be started";
  return what + " (status " + std::to_string(f.status) + "): " + ProgramFix(f);
}

std::string ArchiveFix(dos::ArchiveLoss::Kind kind) {
  using Kind = dos::ArchiveLoss::Kind;
  switch (kind) {
    case Kind::kDestinationFull:
      return "make room in the destination, or choose another, and install again";
    case Kind::kUnsupported:
      return "this host cannot expand it: extract the archive with the archiver that made it, then install from "
             "the extracted files";
    case Kind::kWriteFailed:
      return "check that the destination can be written, then install again";
    case Kind::kDamaged:
      break;
  }
  return "copy the archive again from a sound diskette of the set, and install again";
}

// "DISK4.ZIP in /sets/ledger: TEST.BMP: the destination is full, and 2
// more entries (status -11): make room ..."
std::string ArchiveLine(const HostFailure& f) {
  const dos::ArchiveLoss& loss = f.loss;
  std::string line = (loss.archive.empty() ? f.subject : loss.archive) + " in " + f.place + ": ";
  if (loss.entry.empty()) {
    line += loss.cause;
  } else {
    line += loss.entry + " not extracted whole: " + loss.cause;
  }
  if (loss.more > 0) {
    line += ", and " + std::to_string(loss.more) + " more " + (loss.more == 1 ? "entry" : "entries") + " lost";
  }
  return line + " (status " + std::to_string(f.status) + "): " + ArchiveFix(loss.kind);
}

// Why the destination's host folder (or the nearest one that exists) takes
// no files: read-only media, a read-only file system or folder, a full disk;
// "" when it takes them.
std::string DestinationReason(const InstallRun& run) {
  if (run.DestinationPath.empty()) return "";
  dos::ResolvedPath path = run.drives.Paths().Resolve(run.DestinationPath);
  const char target = DriveOf(run.drives, run.DestinationPath);
  const std::string host = path.host_path.empty() ? run.drives.Paths().HostRoot(target) : path.host_path;
  if (host.empty()) return "";
  if (path.read_only) return "is on read-only media (a CD or a diskette image)";
  const std::string folder = ExistingFolderOf(host);
  std::string reason = FolderWriteProblem(folder);
  return reason.empty() ? FolderFullProblem(folder) : reason;
}

// A name from the diskettes may hold control bytes (an escape sequence):
// the terminal gets them as ^X, as unzip shows them, never as they are.
std::string Visible(const std::string& line) {
  std::string out;
  for (char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out.push_back(c);
      continue;
    }
    out.push_back('^');
    out.push_back(static_cast<char>(u ^ 0x40));
  }
  return out;
}

}  // namespace

void NoteTooLittleSpace(InstallRun& run, int32_t free_kb) {
  HostFailure failure;
  failure.what = What::kSpace;
  failure.subject = run.DestinationPath;
  const char target = DriveOf(run.drives, run.DestinationPath);
  failure.place = run.drives.Paths().HostRoot(target);
  failure.reason = std::to_string(free_kb) + " KB free, " + std::to_string(run.TotalSizeKB) + " KB needed";
  run.HostFailures.push_back(std::move(failure));
}

void NoteProgramFailure(InstallRun& run, std::string_view command_text, int16_t status) {
  HostFailure failure;
  failure.what = What::kProgram;
  failure.status = status;
  failure.subject = ProgramOf(command_text);
  const char letter = DriveOf(run.drives, failure.subject);
  dos::ResolvedPath program = run.drives.Paths().Resolve(failure.subject);
  std::string folder = program.host_path.empty() ? run.drives.Paths().HostDirectory(letter) : ParentOf(program.host_path);
  std::string dos_folder = program.dos_path.empty() ? run.drives.Paths().CurrentDirectory(letter)
                                                    : program.dos_path.substr(2, program.dos_path.rfind('\\') - 2);
  failure.place = PlaceOf(run.drives, letter, folder, dos_folder);
  if (status == dos::runner_status::kArchiveIncomplete && run.loader != nullptr) {
    failure.what = What::kArchive;
    failure.loss = run.loader->LastLoss();
  }
  run.HostFailures.push_back(std::move(failure));
}

void NoteIoError(InstallRun& run) {
  if (!run.HostFailures.empty()) {
    const HostFailure& last = run.HostFailures.back();
    if (last.what == What::kProgram && last.status == run.IoStatus) return;
  }
  HostFailure failure;
  failure.status = run.IoStatus;
  const char letter = run.drives.Paths().CurrentDrive();
  if (run.DestinationPath.empty()) {
    // The dialog has not got past the script.
    failure.what = What::kScript;
    failure.subject = std::string(1, letter);
  } else if (run.IoStatus == 0) {
    failure.what = What::kNoItems;
  } else {
    failure.what = What::kDestination;
    failure.subject = run.DestinationPath;
    const char target = DriveOf(run.drives, run.DestinationPath);
    dos::ResolvedPath path = run.drives.Paths().Resolve(run.DestinationPath);
    failure.place = path.host_path.empty() ? run.drives.Paths().HostRoot(target) : path.host_path;
    failure.reason = DestinationReason(run);
    run.HostFailures.push_back(std::move(failure));
    return;
  }
  failure.place = PlaceOf(run.drives, letter, run.drives.Paths().HostDirectory(letter), run.drives.Paths().CurrentDirectory(letter));
  run.HostFailures.push_back(std::move(failure));
}

std::string DiagnosisLine(const HostFailure& f) {
  switch (f.what) {
    case What::kScript:
      return ScriptLine(f);
    case What::kNoItems:
      return "install.dta in " + f.place + " lists no archive: its item lines follow the six header lines";
    case What::kProgram:
      return ProgramLine(f);
    case What::kArchive:
      return ArchiveLine(f);
    case What::kDestination:
      if (!f.reason.empty()) {
        return "the destination " + f.subject + (f.place.empty() ? std::string() : " (" + f.place + ")") + " " +
               f.reason + ", so it cannot be made or entered (status " + std::to_string(f.status) +
               "): name a folder that can be written";
      }
      return "the destination " + f.subject + (f.place.empty() ? std::string() : " (" + f.place + ")") +
             " cannot be entered (status " + std::to_string(f.status) +
             "): check that the drive is mounted and the folder can be made there";
    case What::kSpace:
      return "the destination drive " + f.subject.substr(0, 2) + (f.place.empty() ? "" : " (" + f.place + ")") +
             " is full for this set: " + f.reason + ": make room there, or install to another drive";
  }
  return {};
}

std::vector<std::string> DiagnosisLines(const InstallRun& run) {
  std::vector<std::string> lines;
  bool destination_said = false;
  for (const HostFailure& failure : run.HostFailures) {
    lines.push_back(DiagnosisLine(failure));
    destination_said = destination_said || failure.what == What::kDestination || failure.what == What::kSpace;
  }
  // The archivers' failures to write are their own messages on the screen;
  // the host says why once.
  const std::string reason = destination_said ? "" : DestinationReason(run);
  if (!reason.empty()) {
    dos::ResolvedPath path = run.drives.Paths().Resolve(run.DestinationPath);
    lines.push_back("the destination " + run.DestinationPath + (path.host_path.empty() ? "" : " (" + path.host_path + ")") +
                    " " + reason + ": what could not be written there is missing; name a folder that can be written");
  }
  for (std::string& line : lines) line = Visible(line);
  return lines;
}

}  // namespace installer
