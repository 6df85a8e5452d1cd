#pragma once
// Starting a host program and waiting for it, without a shell: the program
// is executed directly with an argument vector and an environment. Used by
// the program loader for host executables and by the built-in stand-ins for
// the host tools they drive (unzip, less, the DOS emulator, mtools).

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
  // The child owns the terminal: the parent ignores SIGINT and SIGQUIT
  // while it waits, as a shell does.
  bool foreground = false;
};

struct ChildResult {
  enum class Stage { kEnded, kPipeFailed, kForkFailed, kChdirFailed, kExecFailed, kWaitFailed };
  Stage stage = Stage::kEnded;
  int error = 0;        // errno of the failed stage
  int wait_status = 0;  // waitpid's status when stage is kEnded
  bool Started() const { return stage == Stage::kEnded; }
  // The child's exit code, or -1 when a signal ended it.
  int ExitCode() const;
};

// Runs a child to its end. output receives what a capturing child writes,
// in the pieces it arrives in.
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
