// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/program_loader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos_name.h"
#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"
#include "platform/host/child_process.h"
#include "platform/host/child_time_limit.h"
#include "platform/host/made_entries.h"
#include "platform/host/private_paths.h"
#include "platform/host/write_confinement.h"
#include "platform/loader/archives/command_tail.h"
#include "platform/loader/archives/extraction_folder.h"
#include "platform/loader/archives/lha_extractor.h"
#include "platform/loader/archives/lha_header.h"
#include "platform/loader/archives/zip_extractor.h"
#include "platform/loader/dos_emulator.h"
#include "platform/loader/machine/dos_machine.h"
#include "platform/loader/readme_pager.h"
#include "platform/terminal/host_terminal.h"

namespace dos {
namespace {

// The end of a ZIP archive: its end-of-central-directory record stands in
// the last 22 bytes plus at most a 64 KiB comment.
constexpr size_t kZipTailSearch = 22 + 65535;
constexpr char kZipEndSignature[] = "PK\x05\x06";

bool HasZipEnd(std::span<const uint8_t> bytes) {
  size_t from = bytes.size() > kZipTailSearch ? bytes.size() - kZipTailSearch : 0;
  std::string_view tail(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from);
  return tail.rfind(std::string_view(kZipEndSignature, 4)) != std::string_view::npos;
}

std::string ProgramEnvironmentTable(const DriveTable& drives) { return "DOS_DRIVES=" + drives.ToEnvironment(); }

}  // namespace

bool NeedsDosExtender(const std::string& host_path) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[16384];
  ssize_t got = pread(fd, head, sizeof head, 0);
  close(fd);
  if (got <= 0) return false;
  std::string_view bytes(head, static_cast<size_t>(got));
  static const char* const kStubs[] = {"DOS/4G", "DOS/16M", "PMODE/W", "DOS32A", "CWSDPMI", "go32-v2",
                                       "Phar Lap", "CauseWay", "DOSX", "PMODSTUB"};
  for (const char* stub : kStubs) {
    if (bytes.find(stub) != std::string_view::npos) return true;
  }
  return false;
}

ProgramKind DetectProgramKind(const std::string& host_path, std::string_view dos_name) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ProgramKind::kUnreadable;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return ProgramKind::kUnreadable;
  }
  char head[4] = {};
  ssize_t got;
  do {
    got = pread(fd, head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    close(fd);
    return ProgramKind::kUnreadable;
  }
  std::string_view start(head, static_cast<size_t>(got));
  auto starts_with = [&](std::string_view magic) { return start.substr(0, magic.size()) == magic; };

  ProgramKind kind = ProgramKind::kUnknown;
  std::string name = DosUpperCase(DosBaseName(dos_name));
  bool mz = starts_with("MZ") || starts_with("ZM");
  auto ends_with = [&](std::string_view ext) {
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  };
  // DOS loads an .EXE without the MZ signature as a .COM image, and
  // self-extracting archives were made in that form too: both are looked
  // into for an archive.
  bool com = ends_with(".COM") || ends_with(".EXE");
  if ((st.st_mode & 0111) != 0 && (starts_with("\x7f" "ELF") || starts_with("#!"))) {
    kind = ProgramKind::kHostExecutable;
  } else if (name == "PKUNZIP.EXE") {
    kind = ProgramKind::kPkunzip;
  } else if (name == "LHARC.EXE") {
    kind = ProgramKind::kLharc;
  } else if (name == "README.COM") {
    kind = ProgramKind::kReadme;
  } else if (name == "CFGSAVE.EXE") {
    kind = ProgramKind::kCfgsave;
  } else if (mz || com) {
    // Look behind the DOS program for an archive: mapped, not copied.
    kind = ProgramKind::kDosProgram;
    size_t size = static_cast<size_t>(st.st_size);
    if (size == 0) {
      close(fd);
      return kind;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      close(fd);
      return ProgramKind::kUnreadable;
    }
    std::span<const uint8_t> bytes(static_cast<const uint8_t*>(mapped), size);
    if (HasZipEnd(bytes)) {
      kind = ProgramKind::kZipSelfExtractor;
    } else if (FindFirstLhaHeader(bytes)) {
      kind = ProgramKind::kLhaSelfExtractor;
    }
    munmap(mapped, size);
  }
  close(fd);
  return kind;
}

HostProgramLoader::HostProgramLoader(DriveTable& drives, Console& console, HostTerminal* terminal,
                                     std::string self_dir)
    : drives_(drives), console_(console), terminal_(terminal), self_dir_(std::move(self_dir)) {}

HostProgramLoader::~HostProgramLoader() = default;

void HostProgramLoader::PassEnded() { unzip_folders_.reset(); }

int16_t HostProgramLoader::Run(std::string_view command_text) {
  last_loss_ = ArchiveLoss();
  CommandText command = SplitCommandText(command_text);
  if (command.program_file.empty()) return status::kFileNotFound;
  ResolvedPath program = drives_.Paths().Resolve(command.program_file);
  if (program.status != 0) return static_cast<int16_t>(program.status);
  if (!program.exists) return status::kFileNotFound;
  if (program.is_directory) return status::kAccessDenied;

  return RunOfKind(DetectProgramKind(program.host_path, program.dos_path), program, command.tail);
}

int16_t HostProgramLoader::RunOfKind(ProgramKind kind, const ResolvedPath& program, const std::string& tail) {
  switch (kind) {
    case ProgramKind::kHostExecutable:
      return RunHostExecutable(program, tail);
    case ProgramKind::kCfgsave:
      return RunCfgsave(tail);
    case ProgramKind::kPkunzip:
      return RunZip(tail, std::string());
    case ProgramKind::kZipSelfExtractor:
      return RunZip(tail, program.host_path);
    case ProgramKind::kLharc:
    case ProgramKind::kLhaSelfExtractor: {
      LhaExtractor lharc(console_);
      lharc.SetAsking(!pass_item_);
      int16_t status = lharc.Run(drives_, tail, kind == ProgramKind::kLharc ? std::string() : program.host_path);
      last_loss_ = lharc.Loss();
      return status;
    }
    case ProgramKind::kReadme:
      return RunReadme(tail);
    case ProgramKind::kDosProgram:
      return RunDos(program, tail);
    case ProgramKind::kUnreadable:
      return runner_status::kUnreadableProgram;
    case ProgramKind::kUnknown:
      break;
  }
  return status::kInvalidFormat;
}

static bool DosboxAsked(const HostSettings& settings) {
  const char* runner = SettingText(settings.dos_runner);
  return runner != nullptr && DosUpperCase(runner) == "DOSBOX";
}

int16_t HostProgramLoader::RunDos(const ResolvedPath& program, const std::string& tail) {
  // DOSBox when the setting asks for it, or for a program whose DOS
  // extender stub says it runs in protected mode; else this machine.
  const HostSettings& settings = drives_.List().Settings();
  if (DosboxAsked(settings) || NeedsDosExtender(program.host_path)) {
    std::optional<std::string> emulator = DosEmulator::Find(settings);
    if (emulator && !DosEmulator::CanBeSeen(settings)) {
      console_.WriteLine(std::string(DosboxAsked(settings) ? "DOS_RUNNER=dosbox" : "A DOS extender") +
                         ": DOSBox needs a display; run this in a graphical session");
      return runner_status::kNoDisplay;
    }
    if (emulator) {
      // The emulator writes the host's files itself: nobody tells them.
      UntoldWrites untold(drives_.Files().Made());
      return DosEmulator(*emulator, console_).Run(drives_, program.dos_path, tail);
    }
    if (DosboxAsked(settings)) return status::kInvalidFormat;
  }
  MachineOptions options;
  options.video_mode = video_mode_;
  if (std::optional<std::chrono::milliseconds> limit = ChildTimeLimit(settings)) options.time_limit_ms = limit->count();
  options.exec = [this, &program](const std::string& dos_path, const std::string& child_tail) -> std::optional<int> {
    ResolvedPath child = drives_.Paths().Resolve(dos_path);
    ProgramKind kind = DetectProgramKind(child.host_path, child.dos_path);
    if (kind == ProgramKind::kDosProgram && !NeedsDosExtender(child.host_path)) return std::nullopt;
    const int16_t status = RunOfKind(kind, child, child_tail);
    // The DOS program only learns that its EXEC failed: the host hears why.
    if (status == runner_status::kHostProgramRefused || status == runner_status::kHostProgramUnconfined) {
      const std::string folder = child.host_path.substr(0, child.host_path.find_last_of('/'));
      started_host_programs_refused_.push_back(
          child.dos_path + " in " + folder + ", started by " + program.dos_path + ", was not started (status " +
          std::to_string(status) + "): " +
          (status == runner_status::kHostProgramRefused
               ? "it is a host program, not a DOS program, and host programs run only when allowed: give "
                 "--host-programs (or DISKINST_HOST_PROGRAMS=1) if you trust the set"
               : "host programs run only confined to the destination, and Landlock is off (DISKINST_LANDLOCK) "
                 "or not in this kernel"));
    }
    return status;
  };
  struct Running {
    const std::function<void(bool)>& hook;
    explicit Running(const std::function<void(bool)>& h) : hook(h) {
      if (hook) hook(true);
    }
    ~Running() {
      if (hook) hook(false);
    }
  } running(dos_program_hook_);
  MachineResult result = RunDosProgram(drives_, console_, options, program.dos_path, tail);
  if (result.timed_out) return runner_status::kTimedOut;
  return static_cast<int16_t>(result.status);
}

int16_t HostProgramLoader::RunHost(const std::string& path, const std::string& tail,
                                   const std::vector<std::string>& args, const ChildSpec* confined) {
  ChildSpec spec;
  spec.path = path;
  spec.argv = {path};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  std::vector<std::string> set = {"DOS_CMDTAIL=" + tail, ProgramEnvironmentTable(drives_)};
  if (confined != nullptr) {
    spec.write_beneath = confined->write_beneath;
    spec.write_beneath_also = confined->write_beneath_also;
    spec.landlock = LandlockWanted(drives_.List().Settings());
    set.insert(set.end(), confined->env.begin(), confined->env.end());
  }
  spec.env = ChildEnvironment(drives_.List().Settings(), {}, set);
  spec.working_dir =
      confined != nullptr && !confined->working_dir.empty() ? confined->working_dir : drives_.Paths().HostCurrentDirectory();
  spec.foreground = terminal_ != nullptr;
  spec.time_limit = ChildTimeLimit(drives_.List().Settings());
  console_.Flush();
  if (terminal_ != nullptr) terminal_->HandOver();
  ChildResult result;
  {
    // A host program writes the host's files itself: nobody tells them.
    UntoldWrites untold(drives_.Files().Made());
    result = RunChild(spec);
  }
  if (terminal_ != nullptr) terminal_->TakeBack();
  if (result.timed_out) console_.WriteLine(ChildTimeLimitLine(path.substr(path.find_last_of('/') + 1), *spec.time_limit));
  return LoaderStatusOf(result);
}

int16_t HostProgramLoader::RunHostExecutable(const ResolvedPath& program, const std::string& tail) {
  if (!host_programs_allowed_) {
    console_.WriteLine(program.dos_path + " is a host program, not a DOS program: not started (host programs run "
                       "only with --host-programs or DISKINST_HOST_PROGRAMS=1)");
    return runner_status::kHostProgramRefused;
  }
  // Allowed means allowed confined: where the kernel cannot hold it to
  // the destination it is not started at all.
  if (LandlockAbi(LandlockWanted(drives_.List().Settings())) <= 0) {
    console_.WriteLine(program.dos_path + " is a host program and cannot be confined here (Landlock is off or not "
                       "in this kernel): not started");
    return runner_status::kHostProgramUnconfined;
  }
  // Its own temporary folder, the one place beside the destination where
  // it may write; gone when it ends.
  const char* tmpdir = SettingText(drives_.List().Settings().tmpdir);
  std::string folder = std::string(tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp") + "/diskinst-host-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    console_.WriteLine(program.dos_path + ": no private temporary folder can be made: " + std::strerror(errno));
    return runner_status::kStartFailed;
  }
  const int slot = NotePrivatePath(folder);
  ChildSpec confined;
  // A destination on a read-only drive (the set's diskette chosen as the
  // destination) is no place to write either.
  const std::optional<std::string> at = drives_.Paths().DosPathOf(destination_);
  confined.write_beneath = at && drives_.Paths().Resolve(*at).read_only ? std::string() : destination_;
  confined.write_beneath_also = {folder};
  confined.env = {"TMPDIR=" + folder};
  const int16_t status = RunHost(program.host_path, tail, SplitArguments(tail), &confined);
  RemovePrivateTree(folder.c_str());
  ForgetPrivatePath(slot);
  return status;
}

int16_t HostProgramLoader::RunCfgsave(const std::string& tail) {
  std::string cfgsave = self_dir_ + "/cfgsave";
  if (!FindExecutable(cfgsave, drives_.List().Settings())) {
    console_.WriteLine("The program cfgsave is missing beside install");
    return runner_status::kToolMissing;
  }
  // Every word of the tail, as DOS hands a program its parameters: the
  // product folder first, switches written after it too. The folder is a
  // DOS path, resolved here ("/some/folder" is \SOME\FOLDER on the current
  // drive, as DOS takes it); none is the current folder.
  std::vector<std::string> words = SplitArguments(tail);
  const char drive = drives_.Paths().CurrentDrive();
  const std::string first = words.empty() ? std::string(1, drive) + ":" + drives_.Paths().CurrentDirectory(drive) : words[0];
  const ResolvedPath folder = drives_.Paths().Resolve(first);
  if (folder.status != 0) {
    const char* why = folder.status == status::kInvalidDrive     ? "no such drive"
                      : folder.status == status::kDriveNotReady  ? "the drive is not ready"
                                                                 : "no such folder";
    console_.WriteLine("CFGSAVE: " + first + " is no folder on the DOS drives (" + why + "): not started");
    return static_cast<int16_t>(folder.status);
  }
  std::string dos_folder = folder.dos_path;
  if ((first.back() == '\\' || first.back() == '/') && dos_folder.back() != '\\') dos_folder += '\\';
  if (words.empty()) {
    words.push_back(dos_folder);
  } else {
    words[0] = dos_folder;
  }
  // It runs in an empty folder of its own, so that nothing it is given can
  // name a host folder, and writes only in the product folder.
  const char* tmpdir = SettingText(drives_.List().Settings().tmpdir);
  std::string own = std::string(tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp") + "/diskinst-cfgsave-XXXXXX";
  if (mkdtemp(own.data()) == nullptr) {
    console_.WriteLine("CFGSAVE: no private folder can be made: " + std::string(std::strerror(errno)));
    return runner_status::kStartFailed;
  }
  const int slot = NotePrivatePath(own);
  ChildSpec confined;
  confined.write_beneath = folder.exists && folder.is_directory && !folder.read_only ? folder.host_path : std::string();
  confined.working_dir = own;
  const int16_t status = RunHost(cfgsave, tail, words, &confined);
  RemovePrivateTree(own.c_str());
  ForgetPrivatePath(slot);
  return status;
}

int16_t HostProgramLoader::RunZip(const std::string& tail, const std::string& self_archive) {
  // PATH is this process's own and does not change during a run: the
  // search is made once, and again only while unzip has not been found.
  if (unzip_.empty()) unzip_ = FindExecutable("unzip", drives_.List().Settings()).value_or("");
  if (unzip_.empty()) {
    console_.WriteLine("Info-ZIP unzip is missing: install the package unzip");
    return runner_status::kToolMissing;
  }
  if (!unzip_folders_) unzip_folders_ = std::make_unique<ExtractionFolders>();
  ZipExtractor pkunzip(console_, unzip_);
  pkunzip.SetExtractionFolders(unzip_folders_.get());
  int16_t status = pkunzip.Run(drives_, tail, self_archive);
  last_loss_ = pkunzip.Loss();
  return status;
}

int16_t HostProgramLoader::RunReadme(const std::string& tail) {
  std::string document;
  for (const std::string& word : SplitArguments(tail)) {
    if (word[0] != '/' && word[0] != '-') {
      document = word;
      break;
    }
  }
  if (document.empty()) {
    console_.WriteLine("README: no document named");
    return 0;
  }
  ResolvedPath path = drives_.Paths().Resolve(document);
  std::string host = path.status == 0 && path.exists && !path.is_directory ? path.host_path : std::string();
  // Paging needs someone at the terminal; an unattended run (input or output
  // not a terminal) gets the document in its log. So does a terminal that
  // shows plain lines: a pager there only warns that the terminal is not
  // fully functional and waits for RETURN.
  bool attended = terminal_ != nullptr && terminal_->Attended();
  return ReadmePager(console_, attended ? terminal_ : nullptr, drives_.List().Settings()).Show(host, document);
}

}  // namespace dos
