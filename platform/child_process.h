#pragma once
// Starting a host program and waiting for it, without a shell: the program
// is executed directly with an argument vector and an environment. Used by
// the program loader for host executables and by the built-in stand-ins for
// the host tools they drive (unzip, less, the DOS emulator, mtools).
//
// Every child ends with this process: it is noted in running_children.h
// while it runs (an ending signal ends it before this process goes), it is
// started with PR_SET_PDEATHSIG so that the kernel ends it if this process
// is killed outright, and it leads a process group of its own, so that what
// it starts itself is ended with it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct ChildSpec {
  std::string path;               // the file executed (never searched on PATH)
  std::vector<std::string> argv;  // argv[0] included
  std::vector<std::string> env;   // the whole environment, "NAME=value"
  std::string working_dir;        // empty: the parent's
  // Standard output and error go to a pipe read by the parent (and handed to
  // RunChild's output callback) instead of the terminal.
  bool capture_output = false;
  // Standard input from /dev/null, and a session of its own so that the
  // child has no controlling terminal to prompt on.
  bool detach_input = false;
  // Nothing the child writes reaches the terminal: standard error goes to
  // /dev/null, and so does standard output unless it is captured.
  bool quiet = false;
  // The child owns the terminal. When this process is in the terminal's
  // foreground, the child's group is made the foreground group while it
  // runs, as a shell does (the terminal's Ctrl-C and Ctrl-Z reach the child
  // alone; a stopped child stops this process too, and a resume resumes
  // it). Otherwise it shares this process's group, and SIGINT and SIGQUIT
  // are ignored here while it runs.
  bool foreground = false;
  // The child is ended (politely, then SIGKILL) when it runs longer.
  std::optional<std::chrono::milliseconds> time_limit;
};

struct ChildResult {
  enum class Stage { kEnded, kPipeFailed, kForkFailed, kChdirFailed, kExecFailed, kWaitFailed };
  Stage stage = Stage::kEnded;
  int error = 0;        // errno of the failed stage
  int wait_status = 0;  // waitpid's status when stage is kEnded
  bool timed_out = false;         // ended at its time limit
  bool ended_on_request = false;  // ended for a Ctrl-Break or a terminal gone away
  bool Started() const { return stage == Stage::kEnded; }
  // The child's exit code, or -1 when a signal ended it.
  int ExitCode() const;
};

// Runs a child to its end. output receives what a capturing child writes,
// in the pieces it arrives in. The wait ends the child early at its time
// limit, when an end is requested (running_children::RequestEnd) and when the
// terminal hangs up.
ChildResult RunChild(const ChildSpec& spec,
                     const std::function<void(std::string_view)>& output = {});

// The file a program name stands for: a name holding "/" as it is when it
// is executable, else the first executable of that name on PATH.
std::optional<std::string> FindExecutable(const std::string& name);

// This process's environment with the named variables removed and the
// given ones ("NAME=value") set.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& remove,
                                          const std::vector<std::string>& set);

}  // namespace dos
