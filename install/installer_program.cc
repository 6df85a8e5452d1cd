// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/installer_program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "install/changer_display.h"
#include "install/command_line.h"
#include "install/distribution_check.h"
#include "install/host_diagnosis.h"
#include "install/install_record.h"
#include "install/installed_products.h"
#include "install/installer_run.h"
#include "install/media_changer.h"
#include "install/named_media.h"
#include "install/record_journal.h"
#include "install/run_needs.h"
#include "install/script_listing.h"
#include "platform/console/console.h"
#include "platform/drives/drive_table.h"
#include "platform/host/process_exit.h"
#include "platform/keys/keyboard.h"
#include "platform/loader/program_loader.h"

namespace installer {
namespace {

std::string SelfDirectory() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

// Why image media could not be read, once the terminal is the host's
// again: the DOS side only ever sees "drive not ready".
void ReportMediumProblems(const dos::DriveTable& drives, std::FILE* err) {
  for (const std::string& problem : drives.Changer().MediumProblems()) std::fprintf(err, "diskinst: %s\n", problem.c_str());
}

// The record of what the run made, and the lines about runs before it
// (recovered: the records of runs that ended before they could save them).
void SaveRunRecord(InstallRecord& record, const std::vector<std::string>& recovered, const std::string& title,
                   bool complete, const dos::HostSettings& settings, std::FILE* err) {
  for (const std::string& line : recovered) std::fprintf(err, "diskinst: %s\n", line.c_str());
  for (const std::string& line : record.Notices()) std::fprintf(err, "diskinst: %s\n", line.c_str());
  if (record.Empty()) return;
  std::string name, problem;
  if (!record.Save(ManifestDirectory(settings), title, &name, &problem, complete)) {
    std::fprintf(err, "diskinst: the record of what was installed is not saved: %s\n", problem.c_str());
  }
}

// What standard error gets about the run once it has ended, in the log as
// well when one is written (before it is closed): why a failed command
// failed (an archive that lost data: which entry and why), what killed runs
// left in the destination, why media could not be read.
void LogHostLines(const std::vector<std::vector<std::string>>& groups, dos::HostTerminal& terminal) {
  for (const std::vector<std::string>& lines : groups) {
    for (const std::string& line : lines) terminal.WriteLogNote("diskinst: " + line);
  }
}

// The script read once before the form (a note on err for lone LFs); with
// check_needs, false with a line on err for each thing the run will need
// whatever the answers that is not there (media_too: the named media's files).
bool ReadyToRun(dos::DriveTable& drives, bool check_needs, bool media_too, std::FILE* err) {
  UnshownRun unshown(drives);
  unshown.notes = err;
  if (!unshown.ReadScript(nullptr)) return true;  // the run itself says so, as DOS did
  if (!check_needs) return true;
  std::vector<std::string> missing = MissingNeeds(FindRunNeeds(unshown.run), media_too);
  for (const std::string& line : missing) std::fprintf(err, "diskinst: %s\n", line.c_str());
  return missing.empty();
}

// --installed and --uninstall, after the records of runs that ended before
// they could save them.
int RecordsAction(const InstallArguments& args, const dos::HostSettings& settings, std::FILE* out,
                  std::FILE* err) {
  for (const std::string& line : RecoverJournals(ManifestDirectory(settings))) {
    std::fprintf(err, "diskinst: %s\n", line.c_str());
  }
  if (args.action == InstallArguments::Action::kInstalled) return ListInstalled(ManifestDirectory(settings), out, args.json);
  return Uninstall(ManifestDirectory(settings), args.record, out, err);
}

// A line for the log named on the command line when the run ends before
// the log is started (media that cannot be used): the log holds why.
void LogBeforeStart(const std::string& log_path, const std::string& line) {
  if (log_path.empty()) return;
  if (std::FILE* log = std::fopen(log_path.c_str(), "we")) {
    std::fprintf(log, "diskinst: %s\n", line.c_str());
    std::fclose(log);
  }
}

// The set is the user's: the diskette drive holding it refuses every
// write, its folders as its images, whatever program the run starts.
void ProtectTheSet(dos::DriveTable& drives) {
  if (drives.Volumes().Kind(drives.Paths().CurrentDrive()) == dos::MediaKind::kFloppy) drives.Changer().WriteProtect(drives.Paths().CurrentDrive());
}

// A look at a set (--list, --check) leaves the host as it found it: a
// folder for drive C that it has to make to measure is taken away again.
std::filesystem::path TargetToMake(const std::string& target) {
  std::error_code ec;
  if (target.empty() || std::filesystem::exists(target, ec)) return {};
  return std::filesystem::absolute(target, ec);
}

// After a run that chose drive C's folder itself (no --target, no
// DOS_DRIVES): the host folder the files went to.
void SayWhereFilesWent(const InstallRun& run, std::FILE* err) {
  if (run.DestinationPath.empty()) return;
  const dos::ResolvedPath folder = run.drives.Paths().Resolve(run.DestinationPath);
  if (folder.host_path.empty()) return;
  std::fprintf(err, "diskinst: %s is the folder %s (--target DIR names another folder for drive C)\n",
               run.DestinationPath.c_str(), folder.host_path.c_str());
}

// The root of the drive that holds a host path, the outermost when several
// do (a drive substituted for a folder of another): where the record keeps
// what the run's DOS programs make outside the destination. Empty when no
// drive holds it.
std::string DriveRootHolding(const dos::DriveTable& drives, const std::string& host_path) {
  std::string best;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = drives.Paths().HostRoot(letter);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.size() < 2 || host_path.size() <= root.size() || !host_path.starts_with(root) ||
        host_path[root.size()] != '/') {
      continue;
    }
    if (best.empty() || root.size() < best.size()) best = root;
  }
  return best;
}

}  // namespace

int InstallerMain(const std::vector<std::string>& words, const dos::HostSettings& settings,
                  const TerminalOpener& open_terminal, std::FILE* out, std::FILE* err) {
  using Action = InstallArguments::Action;
  auto parsed = ParseInstallArguments(std::vector<std::string>(words.begin() + (words.empty() ? 0 : 1), words.end()));
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(err, "diskinst: %s\n%s", error->c_str(), InstallerUsageText().c_str());
    return 2;
  }
  const InstallArguments& args = std::get<InstallArguments>(parsed);
  if (args.action == Action::kHelp) return std::fputs(InstallerHelpText().c_str(), out), 0;
  if (args.action == Action::kVersion) return std::fputs(InstallerVersionText().c_str(), out), 0;
  if (args.action == Action::kInstalled || args.action == Action::kUninstall) return RecordsAction(args, settings, out, err);

  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  std::string note;
  const bool look_only = args.action == Action::kList || args.action == Action::kCheck;
  const std::filesystem::path made_target = look_only ? TargetToMake(args.target) : std::filesystem::path();
  bool from_environment = false;
  auto table = DrivesForRun(args.media, args.target, cwd, settings, &note, &from_environment);
  if (auto* error = std::get_if<std::string>(&table)) {
    std::fprintf(err, "diskinst: %s\n", error->c_str());
    LogBeforeStart(args.log_path, *error);
    return 2;
  }
  if (!note.empty()) std::fprintf(err, "diskinst: %s\n", note.c_str());
  dos::DriveTable& drives = std::get<dos::DriveTable>(table);
  ProtectTheSet(drives);
  if (look_only) {
    const int code = args.action == Action::kList ? ListInstallScript(drives, out, err, args.json)
                                                    : CheckDistribution(drives, out, err, args.json);
    ReportMediumProblems(drives, err);
    if (!made_target.empty()) std::filesystem::remove(made_target, ec);  // only while it is empty
    return code;
  }

  // What the run will need, before the form asks anything: from media named
  // on the command line every archive and program, and always a
  // destination that can be written. DOS_DRIVES gives a table whose media
  // may still change while a prompt waits.
  if (!ReadyToRun(drives, !from_environment, !args.media.empty(), err)) return 2;

  std::string error;
  std::unique_ptr<dos::HostTerminal> terminal = open_terminal(&error);
  if (!terminal) {
    std::fprintf(err, "diskinst: %s\n", error.c_str());
    return 2;
  }
  if (!args.log_path.empty() && !terminal->StartLog(args.log_path, &error)) {
    terminal->Shutdown();
    std::fprintf(err, "diskinst: %s\n", error.c_str());
    return 2;
  }
  dos::Keyboard keyboard(terminal->Keys());
  // The changer shown beside the screen while a prompt for a diskette
  // waits, and while a DOS program runs (it may ask for a diskette in its
  // own words): Ctrl-F4 changes the media and the line says what is loaded
  // now.
  char changer_drive = 0;
  bool dos_program_running = false;
  ChangerDisplay changer(*terminal, err, isatty(fileno(err)) != 0);
  keyboard.SetChangeMediaHandler([&drives, &changer, &changer_drive, &dos_program_running] {
    drives.Changer().ChangeMedia();
    if (changer_drive != 0 || dos_program_running) changer.Show(ChangerStatus(drives, changer_drive));
  });
  dos::Console console(terminal->Screen(), keyboard);
  console.SetFlusher([&terminal] { terminal->Flush(); }, [&terminal] { terminal->Refresh(); });
  dos::HostProgramLoader loader(drives, console, terminal.get(), SelfDirectory());
  loader.AllowHostPrograms(HostProgramsAllowed(args, dos::SettingText(settings.host_programs)));
  loader.SetVideoMode(terminal->VideoMode());
  // Only the drives that hold several media are named for a DOS program.
  loader.SetDosProgramHook([&drives, &changer, &dos_program_running](bool running) {
    dos_program_running = running;
    changer.Show(running ? ChangerStatus(drives, 0) : std::string());
  });

  InstallRun run(console, drives, &loader);
  const std::vector<std::string> recovered = RecoverJournals(ManifestDirectory(settings));
  InstallRecord record([&drives](const std::string& host_path) { return DriveRootHolding(drives, host_path); });
  record.KeepJournal(ManifestDirectory(settings));
  drives.Files().SetMadeEntries(run.Record = &record);
  run.Video.Mode = terminal->VideoMode();
  run.StartAttribute = terminal->StartAttribute();
  run.Host.changer = [&drives, &changer, &changer_drive](char drive) {
    changer_drive = drive;
    changer.Show(drive != 0 ? ChangerStatus(drives, drive) : std::string());
  };
  if (!terminal->Addressable() || !args.log_path.empty()) {
    console.SetNoteWriter(run.Host.note = [&terminal](std::string_view line) { terminal->WriteNote(line); });
  }
  int code = 2;
  std::string failure;
  bool got_to_its_end = false;  // else the record of what it made is incomplete
  try {
    code = RunInstaller(run);
    got_to_its_end = true;
  } catch (const dos::ProcessExit& exit) {
    code = exit.code;
  } catch (const std::exception& e) {
    failure = e.what();  // a fault of this program: still restore the terminal
  }
  std::vector<std::string> diagnosis = DiagnosisLines(run);
  LogHostLines({failure.empty() ? std::vector<std::string>() : std::vector<std::string>{failure}, diagnosis,
                drives.Changer().MediumProblems(), recovered, record.Notices()},
               *terminal);
  terminal->Shutdown();
  if (!failure.empty()) std::fprintf(err, "diskinst: %s\n", failure.c_str());
  for (const std::string& line : loader.RefusedHostPrograms()) diagnosis.push_back(line);
  // "IO Error #" ends without a line end: the host's lines start on their own.
  if ((!diagnosis.empty() || !drives.Changer().MediumProblems().empty()) && isatty(fileno(err)) &&
      terminal->Screen().CursorColumn() != 1) {
    std::fputs("\n", err);
  }
  for (const std::string& line : diagnosis) std::fprintf(err, "diskinst: %s\n", line.c_str());
  ReportMediumProblems(drives, err);
  drives.Files().SetMadeEntries(nullptr);
  SaveRunRecord(record, recovered, run.Script.Title, got_to_its_end, settings, err);
  if (code == 0 && args.target.empty() && !from_environment) SayWhereFilesWent(run, err);
  return code;
}

}  // namespace installer
