// SPDX-License-Identifier: GPL-2.0-or-later
// An unattended install of the sample distribution, against running the
// same extractions (and the same two follow-up programs) with the host
// archivers directly; and the installer's memory while its children run.
//
//   install_bench [--runs N] [--sample DIR] [--install PATH]
//
// Each install run starts the built `install` in sample/disk1 with drive A
// holding the three diskettes and a fresh drive C, its keys from
// sample/answers.keys and its output to a log file. The direct runs start
// unzip and lhasa on the same archives in a fresh folder, then the
// name-install and setup programs there, each in the DOS machine by
// run_dos_program (DirectOnce lists them). After the
// first run of each the two folders must hold the same files (names
// compared in capitals) with the same contents. Both are timed by the wall clock, alternating, and the medians
// are compared.
//
// Memory: in separate runs an "unzip" first on the PATH notes the
// installer's VmRSS and VmHWM from /proc as each archiver child starts (a
// line in the installer's log), then runs the real unzip. The largest figures are reported, and wait4's peak
// for the installer and its children.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::Fail;
using bench::FilesUnder;
using bench::Which;
using bench::Options;
using bench::Pointers;

std::vector<std::string> Environment(const std::vector<std::string>& set) {
  return bench::Environment({"DOS_DRIVES", "TERM", "INSTALL_RECORD"}, set);
}

// Starts a program with its standard input from in_path (or /dev/null) and
// its output appended to log_path, in folder cwd; gives its pid.
pid_t Start(std::vector<std::string> argv, const std::string& cwd, const std::string& in_path,
            const std::string& log_path, std::vector<std::string> env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.empty() ? "/dev/null" : in_path.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The folder change is the child's: posix_spawn has no portable way, so the
  // path of the program is absolute and the folder is set around the spawn.
  std::string here = fs::current_path().string();
  if (::chdir(cwd.c_str()) != 0) Fail("cannot enter " + cwd);
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = 0;
  int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  if (::chdir(here.c_str()) != 0) Fail("cannot go back to " + here);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) Fail("cannot start " + argv[0] + ": " + std::strerror(err));
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid failed");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Tree {
  std::string root;
  std::string drive_c;
  std::string direct;
  std::string log;
};

void Fresh(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

std::vector<std::string> InstallEnvironment(const Options& o, const Tree& t) {
  return Environment({"DOS_DRIVES=mount A " + o.sample + "/disk1 " + o.sample + "/disk2 " +
                      o.sample + "/disk3 -t floppy; mount C " + t.drive_c});
}

double InstallOnce(const Options& o, const Tree& t) {
  Fresh(t.drive_c);
  auto start = Clock::now();
  pid_t pid = Start({o.install}, o.sample + "/disk1", o.sample + "/answers.keys", t.log,
                    InstallEnvironment(o, t));
  int code = Wait(pid);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (code != 0) Fail("install ended with exit code " + std::to_string(code) + "; see " + t.log);
  return seconds;
}

// How the direct side runs the two follow-up programs.
enum class FollowUp {
  kDosMachine,  // each by run_dos_program, in the DOS machine as the installer runs it
  kShell,       // not run: the files they write written by /bin/sh printf instead
};

// The same work without the installer: each archive extracted by the host
// archiver into the product folder, then the two follow-up programs there.
// unzip is run as the installer runs it (in the product folder, "-o" and the
// archive, its list of files written to the log); the two LHA archives, which
// the installer unpacks itself with liblhasa, by the lhasa command (force
// overwrite, quiet, into the folder); the self-extracting ZIP (DISK2.EXE) by
// unzip and the self-extracting LHA archive (DISK3.EXE) by lhasa. The
// follow-up programs are DOS programs the installer runs in its DOS machine,
// in its own process; here each is run by run_dos_program (a process of its
// own, the same machine, C: the folder, A: the first diskette), or, as a
// second figure, the two files they write are written by the shell.
std::vector<std::vector<std::string>> DirectSteps(const Options& o, const std::string& d,
                                                  const std::string& unzip,
                                                  const std::string& lhasa, FollowUp follow_up) {
  std::vector<std::vector<std::string>> steps = {
      {unzip, "-o", o.sample + "/disk1/LEDGER.ZIP"},
      {unzip, "-o", o.sample + "/disk1/HELP.ZIP"},
      {lhasa, "xfq2w=" + d, o.sample + "/disk2/SAMPLES.LZH"},
      {unzip, "-o", o.sample + "/disk2/DISK2.EXE"},
      {lhasa, "xfq2w=" + d, o.sample + "/disk3/DISK3.EXE"},
  };
  if (follow_up == FollowUp::kDosMachine) {
    steps.push_back({RUN_DOS_PROGRAM_BINARY, "C:\\NAMEINST.EXE"});
    steps.push_back({RUN_DOS_PROGRAM_BINARY, "C:\\SETUP.EXE"});
  } else {
    steps.push_back({"/bin/sh", "-c", "printf 'Registered to: Sample User\\r\\n' > NAME.DAT"});
    steps.push_back(
        {"/bin/sh", "-c", "printf '[Ledger]\\r\\nPrinter=EPSON\\r\\nCurrency=USD\\r\\n' > LEDGER.CFG"});
  }
  return steps;
}

// How the direct steps are started.
enum class Starter {
  kBench,     // each by this benchmark itself
  kShell,     // by one /bin/sh running them as a script, as a user would
  kRunSteps,  // by run_steps, a program that does nothing else
  // By run_steps, only the programs the installer itself starts as
  // children (unzip three times) and no LHA archive and no follow-up step
  // at all: less work than any installer does, so a bound below every
  // installer's time.
  kRunStepsChildrenOnly,
};

std::string ShellQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double DirectOnce(const Options& o, const Tree& t, const std::string& unzip,
                  const std::string& lhasa, Starter starter,
                  FollowUp follow_up = FollowUp::kDosMachine) {
  Fresh(t.direct);
  const std::string& d = t.direct;
  std::vector<std::vector<std::string>> steps = DirectSteps(o, d, unzip, lhasa, follow_up);
  if (starter == Starter::kRunStepsChildrenOnly) {
    std::erase_if(steps, [&](const std::vector<std::string>& step) { return step[0] != unzip; });
  }
  // The drives of run_dos_program (the archivers do not read them).
  std::vector<std::string> env =
      Environment({"DOS_DRIVES=mount A " + o.sample + "/disk1 -t floppy; mount C " + d});
  std::vector<std::string> whole;  // the one command of a shell or run_steps
  if (starter == Starter::kShell) {
    std::string script = "set -e\n";
    for (const std::vector<std::string>& step : steps) {
      for (const std::string& word : step) script += ShellQuoted(word) + " ";
      script += "</dev/null\n";
    }
    whole = {"/bin/sh", "-c", script};
  } else if (starter == Starter::kRunSteps || starter == Starter::kRunStepsChildrenOnly) {
    whole = {RUN_STEPS_BINARY};
    for (const std::vector<std::string>& step : steps) {
      if (whole.size() > 1) whole.push_back("--");
      whole.insert(whole.end(), step.begin(), step.end());
    }
  }
  auto start = Clock::now();
  if (!whole.empty()) {
    int code = Wait(Start(whole, d, "", t.log, env));
    if (code != 0) Fail(whole[0] + " ended with exit code " + std::to_string(code));
  } else {
    for (const std::vector<std::string>& step : steps) {
      int code = Wait(Start(step, d, "", t.log, env));
      if (code != 0) Fail(step[0] + " ended with exit code " + std::to_string(code));
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}


// Both sides must have done the same work: the product folder of the
// installation and the folder of the direct run hold the same files.
void CheckSameResult(const Tree& t) {
  auto installed = FilesUnder(t.drive_c + "/LEDGER");
  auto direct = FilesUnder(t.direct);
  if (installed == direct) return;
  std::string names;
  for (const auto& [name, contents] : installed) names += " " + name;
  names += " /";
  for (const auto& [name, contents] : direct) names += " " + name;
  Fail("the installation and the direct run left different files:" + names);
}

struct MemoryFigures {
  long rss_kb = 0;
  long hwm_kb = 0;
  int samples = 0;
  long peak_tree_kb = 0;  // wait4's figure: install or the largest of its children
  long hwm_at_end_kb = 0;  // the installer's VmHWM as it ends: its peak over the whole run
  bool untraced = false;   // ptrace refused: no figure at the end
};

// An "unzip" earlier on the PATH that notes the installer's memory (its
// parent's VmRSS and VmHWM) at the moment it starts, then becomes the real
// unzip. So the figures are taken while the installer waits for a child.
// The note is one line on its standard error, which the installer copies
// into its log like all of unzip's output: the child may write no file of
// its own (it is held to its private unzip folder).
constexpr std::string_view kProbeMark = "memory probe:";

std::string MakeMemoryProbe(const std::string& folder, const std::string& unzip) {
  fs::create_directories(folder);
  std::string probe = folder + "/unzip";
  std::ofstream(probe) << "#!/bin/sh\n"
                          "echo \"" << kProbeMark << " $(grep -E '^Vm(RSS|HWM):' /proc/$PPID/status | "
                          "tr -s ' \\t\\n' ' ')\" >&2\n"
                          "exec '" << unzip << "' \"$@\"\n";
  ::chmod(probe.c_str(), 0755);
  return folder;
}

// The VmHWM line of /proc/PID/status, in KiB; 0 when there is none.
long HighWaterKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// One run with the probe on the PATH. The installer is also held at its
// end (ptrace's exit stop, before its memory is given back), where its
// VmHWM is the peak of its whole run, the part after the last unzip child
// included; ended, wait4 gives the peak of the installer or its largest
// child.
void WatchOnce(const Options& o, const Tree& t, const std::string& probe_folder,
               MemoryFigures& m) {
  Fresh(t.drive_c);
  std::vector<std::string> env = InstallEnvironment(o, t);
  for (std::string& entry : env) {
    if (entry.rfind("PATH=", 0) == 0) entry = "PATH=" + probe_folder + ":" + entry.substr(5);
  }
  pid_t pid = Start({o.install}, o.sample + "/disk1", o.sample + "/answers.keys", t.log, env);
  const bool traced = ::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACEEXIT) == 0;
  int status = 0;
  struct rusage usage {};
  for (;;) {
    if (::wait4(pid, &status, 0, &usage) != pid) {
      if (errno == EINTR) continue;
      Fail("wait4 failed");
    }
    if (!WIFSTOPPED(status)) break;
    int pass_on = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      m.hwm_at_end_kb = std::max(m.hwm_at_end_kb, HighWaterKb(pid));
    } else if (status >> 16 == 0) {
      pass_on = WSTOPSIG(status);  // a signal for the installer (SIGCHLD): delivered as it came
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, pass_on);
  }
  if (!traced) m.untraced = true;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("install failed; see " + t.log);
  m.peak_tree_kb = std::max(m.peak_tree_kb, usage.ru_maxrss);
}

// The probe's notes in the log: "memory probe: VmHWM: N kB VmRSS: N kB".
void ReadProbeNotes(const std::string& log, MemoryFigures& m) {
  std::ifstream in(log, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(kProbeMark);
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(at + kProbeMark.size()));
    std::string name;
    long value = 0;
    std::string unit;
    bool rss = false, hwm = false;
    while (words >> name >> value >> unit) {
      if (name == "VmRSS:") {
        m.rss_kb = std::max(m.rss_kb, value);
        rss = true;
      }
      if (name == "VmHWM:") {
        m.hwm_kb = std::max(m.hwm_kb, value);
        hwm = true;
      }
    }
    if (rss && hwm) ++m.samples;
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = bench::ParseOptions("install_bench", argc, argv);
  dos::test::TempFolder temp;
  const std::string& pattern = temp.Path();
  Tree t{pattern, pattern + "/c", pattern + "/direct", pattern + "/log.txt"};
  std::string unzip = Which("unzip");
  std::string lhasa = Which("lhasa");

  // One of each first, so that caches are warm and all really work.
  const Starter starters[] = {Starter::kBench, Starter::kShell, Starter::kRunSteps};
  InstallOnce(o, t);
  for (Starter starter : starters) {
    DirectOnce(o, t, unzip, lhasa, starter);
    CheckSameResult(t);
  }
  DirectOnce(o, t, unzip, lhasa, Starter::kBench, FollowUp::kShell);
  CheckSameResult(t);

  std::vector<double> install_times, direct_times, printf_times, shell_times, run_steps_times,
      bound_times;
  for (int i = 0; i < o.runs; ++i) {
    install_times.push_back(InstallOnce(o, t));
    direct_times.push_back(DirectOnce(o, t, unzip, lhasa, Starter::kBench));
    printf_times.push_back(DirectOnce(o, t, unzip, lhasa, Starter::kBench, FollowUp::kShell));
    shell_times.push_back(DirectOnce(o, t, unzip, lhasa, Starter::kShell));
    run_steps_times.push_back(DirectOnce(o, t, unzip, lhasa, Starter::kRunSteps));
    bound_times.push_back(DirectOnce(o, t, unzip, lhasa, Starter::kRunStepsChildrenOnly));
  }
  MemoryFigures memory;
  std::string probe = MakeMemoryProbe(t.root + "/probe", unzip);
  Tree watched = t;
  watched.log = t.root + "/memory-log.txt";
  const int watch_runs = std::max(3, o.runs / 3);
  for (int i = 0; i < watch_runs; ++i) WatchOnce(o, watched, probe, memory);
  ReadProbeNotes(watched.log, memory);
  // Every run starts the same unzip children (none, now that the ZIP
  // stand-in unpacks the sample's stored and deflated entries itself): a
  // probe that reported in some runs only is a figure that is not real.
  if (memory.samples % watch_runs != 0) {
    Fail("the memory probe reported " + std::to_string(memory.samples) + " times in " +
         std::to_string(watch_runs) + " runs; see " + watched.log);
  }

  double install_ms = Median(install_times) * 1000;
  double direct_ms = Median(direct_times) * 1000;
  double printf_ms = Median(printf_times) * 1000;
  double shell_ms = Median(shell_times) * 1000;
  double run_steps_ms = Median(run_steps_times) * 1000;
  double bound_ms = Median(bound_times) * 1000;
  std::printf("runs                          %d\n", o.runs);
  std::printf("install, median               %.2f ms\n", install_ms);
  std::printf("host archivers directly       %.2f ms\n", direct_ms);
  std::printf("ratio                         %.3f (target <= 1.1)\n", install_ms / direct_ms);
  std::printf("direct, setup programs' files written by the shell %.2f ms, install / that %.3f\n",
              printf_ms, install_ms / printf_ms);
  std::printf("the same commands from a shell script (/bin/sh)   %.2f ms, install / shell %.3f\n",
              shell_ms, install_ms / shell_ms);
  std::printf("the same commands from run_steps (starts them only) %.2f ms, install / run_steps %.3f,"
              " run_steps / directly %.3f\n",
              run_steps_ms, install_ms / run_steps_ms, run_steps_ms / direct_ms);
  std::printf("run_steps with only the three unzip children install started until it unpacked ZIP"
              " entries itself %.2f ms, that / directly %.3f\n",
              bound_ms, bound_ms / direct_ms);
  if (memory.samples == 0) {
    std::printf("install VmRSS, VmHWM while a child runs (no unzip child started: none)\n");
  } else {
    std::printf("install VmRSS while a child runs, max   %ld KiB (%d samples)\n", memory.rss_kb,
                memory.samples);
    std::printf("install VmHWM while a child runs, max   %ld KiB (target < 8192)\n", memory.hwm_kb);
  }
  if (memory.untraced) {
    std::printf("install VmHWM at its end                (not measured: ptrace refused)\n");
  } else {
    std::printf("install VmHWM at its end, max           %ld KiB (its peak over the whole run)\n",
                memory.hwm_at_end_kb);
  }
  std::printf("peak RSS of install or a child, wait4   %ld KiB\n", memory.peak_tree_kb);
  return 0;
}
