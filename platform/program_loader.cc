#include "platform/program_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/archive_destination.h"
#include "platform/child_process.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/dos_emulator.h"
#include "platform/dos_name.h"
#include "platform/dos_status.h"
#include "platform/drive_table.h"
#include "platform/host_terminal.h"
#include "platform/lha_extractor.h"
#include "platform/lha_header.h"
#include "platform/readme_pager.h"
#include "platform/zip_extractor.h"

namespace dos {
namespace {

// The end of a ZIP archive: its end-of-central-directory record stands in
// the last 22 bytes plus at most a 64 KiB comment.
constexpr size_t kZipTailSearch = 22 + 65535;
constexpr char kZipEndSignature[] = "PK\x05\x06";
constexpr size_t kMaxProgramRead = 64 * 1024 * 1024;

std::string BaseName(std::string_view dos_path) {
  size_t cut = dos_path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1));
}

bool ReadAll(int fd, std::vector<uint8_t>* out, size_t limit) {
  uint8_t buffer[65536];
  while (out->size() < limit) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out->insert(out->end(), buffer, buffer + n);
  }
  return true;
}

bool HasZipEnd(const std::vector<uint8_t>& bytes) {
  size_t from = bytes.size() > kZipTailSearch ? bytes.size() - kZipTailSearch : 0;
  std::string_view tail(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from);
  return tail.rfind(std::string_view(kZipEndSignature, 4)) != std::string_view::npos;
}

std::string ProgramEnvironmentTable(const DriveTable& drives) { return "DOS_DRIVES=" + drives.ToEnvironment(); }

std::string FirstWord(std::string_view tail) {
  std::vector<std::string> words = SplitArguments(tail);
  return words.empty() ? std::string() : words[0];
}

}  // namespace

int16_t LoaderStatusOf(const ChildResult& result) {
  using Stage = ChildResult::Stage;
  switch (result.stage) {
    case Stage::kEnded:
      return 0;
    case Stage::kPipeFailed:
    case Stage::kForkFailed:
      return runner_status::kNoChildProcess;
    case Stage::kWaitFailed:
      return runner_status::kWaitFailed;
    case Stage::kChdirFailed:
      return status::kPathNotFound;
    case Stage::kExecFailed:
      switch (result.error) {
        case ENOENT:
          return status::kFileNotFound;
        case ENOTDIR:
          return status::kPathNotFound;
        case EACCES:
        case EPERM:
          return status::kAccessDenied;
        case ENOMEM:
        case E2BIG:
          return status::kNotEnoughMemory;
        case ENOEXEC:
          return status::kInvalidFormat;
        default:
          return runner_status::kStartFailed;
      }
  }
  return runner_status::kStartFailed;
}

ProgramKind DetectProgramKind(const std::string& host_path, std::string_view dos_name) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ProgramKind::kUnreadable;
  struct stat st;
  std::vector<uint8_t> bytes;
  bool ok = fstat(fd, &st) == 0 && ReadAll(fd, &bytes, kMaxProgramRead);
  close(fd);
  if (!ok) return ProgramKind::kUnreadable;

  auto starts_with = [&](std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
  };
  if ((st.st_mode & 0111) != 0 && (starts_with("\x7f" "ELF") || starts_with("#!"))) {
    return ProgramKind::kHostExecutable;
  }
  std::string name = DosUpperCase(BaseName(dos_name));
  if (name == "PKUNZIP.EXE") return ProgramKind::kPkunzip;
  if (name == "LHARC.EXE") return ProgramKind::kLharc;
  if (name == "README.COM") return ProgramKind::kReadme;
  if (name == "CFGSAVE.EXE") return ProgramKind::kCfgsave;
  bool mz = starts_with("MZ") || starts_with("ZM");
  if (mz && HasZipEnd(bytes)) return ProgramKind::kZipSelfExtractor;
  if (mz && FindFirstLhaHeader(bytes)) return ProgramKind::kLhaSelfExtractor;
  bool com = name.size() > 4 && name.compare(name.size() - 4, 4, ".COM") == 0;
  if (mz || com) return ProgramKind::kDosProgram;
  return ProgramKind::kUnknown;
}

HostProgramLoader::HostProgramLoader(DriveTable& drives, Console& console, HostTerminal* terminal,
                                     std::string self_dir)
    : drives_(drives), console_(console), terminal_(terminal), self_dir_(std::move(self_dir)) {}

int16_t HostProgramLoader::Run(std::string_view command_text) {
  CommandText command = SplitCommandText(command_text);
  if (command.program_file.empty()) return status::kFileNotFound;
  ResolvedPath program = drives_.Resolve(command.program_file);
  if (program.status != 0) return static_cast<int16_t>(program.status);
  if (!program.exists) return status::kFileNotFound;
  if (program.is_directory) return status::kAccessDenied;

  const std::string& tail = command.tail;
  switch (DetectProgramKind(program.host_path, program.dos_path)) {
    case ProgramKind::kHostExecutable:
      return RunHost(program.host_path, tail, SplitArguments(tail));
    case ProgramKind::kCfgsave: {
      std::string cfgsave = self_dir_ + "/cfgsave";
      if (!FindExecutable(cfgsave)) {
        console_.WriteLine("The program cfgsave is missing beside install");
        return runner_status::kToolMissing;
      }
      std::vector<std::string> args;
      if (std::string word = FirstWord(tail); !word.empty()) args.push_back(word);
      return RunHost(cfgsave, tail, args);
    }
    case ProgramKind::kPkunzip:
      return RunZip(ParsePkunzipTail(tail, false), std::string());
    case ProgramKind::kZipSelfExtractor:
      return RunZip(ParsePkunzipTail(tail, true), program.host_path);
    case ProgramKind::kLharc:
      return RunLha(ParseLharcTail(tail, false), std::string());
    case ProgramKind::kLhaSelfExtractor:
      return RunLha(ParseLharcTail(tail, true), program.host_path);
    case ProgramKind::kReadme:
      return RunReadme(tail);
    case ProgramKind::kDosProgram: {
      std::optional<std::string> emulator = DosEmulator::Find();
      if (!emulator) return status::kInvalidFormat;
      return DosEmulator(*emulator, console_).Run(drives_, program.dos_path, tail);
    }
    case ProgramKind::kUnreadable:
      return runner_status::kUnreadableProgram;
    case ProgramKind::kUnknown:
      break;
  }
  return status::kInvalidFormat;
}

int16_t HostProgramLoader::RunHost(const std::string& path, const std::string& tail,
                                   const std::vector<std::string>& args) {
  ChildSpec spec;
  spec.path = path;
  spec.argv = {path};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = ChildEnvironment({}, {"DOS_CMDTAIL=" + tail, ProgramEnvironmentTable(drives_)});
  spec.working_dir = drives_.HostCurrentDirectory();
  spec.foreground = terminal_ != nullptr;
  console_.Flush();
  if (terminal_ != nullptr) terminal_->HandOver();
  ChildResult result = RunChild(spec);
  if (terminal_ != nullptr) terminal_->TakeBack();
  return LoaderStatusOf(result);
}

// Finds the archive a DOS archiver's command line names; LHARC adds ".LZH"
// to a name without an extension.
static ResolvedPath FindArchive(const DriveTable& drives, const std::string& name, bool lharc) {
  ResolvedPath archive = drives.Resolve(name);
  if (lharc && (archive.status != 0 || !archive.exists) && BaseName(name).find('.') == std::string::npos) {
    ResolvedPath with_extension = drives.Resolve(name + ".LZH");
    if (with_extension.status == 0 && with_extension.exists) return with_extension;
  }
  return archive;
}

int16_t HostProgramLoader::RunZip(const PkunzipOptions& options, std::string archive_path) {
  std::optional<std::string> unzip = FindExecutable("unzip");
  if (!unzip) {
    console_.WriteLine("Info-ZIP unzip is missing: install the package unzip");
    return runner_status::kToolMissing;
  }
  if (archive_path.empty()) {
    if (options.archive.empty()) {
      console_.WriteLine("PKUNZIP: no archive named");
      return 0;
    }
    ResolvedPath archive = FindArchive(drives_, options.archive, false);
    if (archive.status != 0 || !archive.exists || archive.is_directory) {
      console_.WriteLine("PKUNZIP: archive " + options.archive + " not found");
      return 0;
    }
    archive_path = archive.host_path;
  }
  DestinationFolder destination = PrepareDestination(drives_, options.destination);
  if (destination.host_path.empty()) {
    console_.WriteLine(destination.error);
    return 0;
  }
  return ZipExtractor(console_, *unzip).Extract(archive_path, destination.host_path, options);
}

int16_t HostProgramLoader::RunLha(const LharcOptions& options, std::string archive_path) {
  if (archive_path.empty()) {
    if (options.archive.empty()) {
      console_.WriteLine("LHARC: no archive named");
      return 0;
    }
    ResolvedPath archive = FindArchive(drives_, options.archive, true);
    if (archive.status != 0 || !archive.exists || archive.is_directory) {
      console_.WriteLine("LHARC: archive " + options.archive + " not found");
      return 0;
    }
    archive_path = archive.host_path;
  }
  DestinationFolder destination = PrepareDestination(drives_, options.destination);
  if (destination.host_path.empty()) {
    console_.WriteLine(destination.error);
    return 0;
  }
  return LhaExtractor(console_).Extract(archive_path, destination.host_path, options);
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
  ResolvedPath path = drives_.Resolve(document);
  std::string host = path.status == 0 && path.exists && !path.is_directory ? path.host_path : std::string();
  return ReadmePager(console_, terminal_).Show(host, document);
}

}  // namespace dos
