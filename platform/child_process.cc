#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos_status.h"
#include "platform/write_confinement.h"

extern char** environ;

namespace dos {
namespace {

// The signals a child starts with at their default action, whatever this
// process does with them.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD};

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// posix_spawn gives one error for every step in the child; a working folder
// that cannot be entered is told apart from a program that cannot be run.
ChildResult::Stage FailedStage(const ChildSpec& spec, int* error) {
  if (spec.working_dir.empty()) return ChildResult::Stage::kExecFailed;
  struct stat st;
  if (stat(spec.working_dir.c_str(), &st) != 0) {
    *error = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    *error = ENOTDIR;
  } else if (access(spec.working_dir.c_str(), X_OK) != 0) {
    *error = errno;
  } else {
    return ChildResult::Stage::kExecFailed;
  }
  return ChildResult::Stage::kChdirFailed;
}

// Spawn attributes and file actions, released with the object.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Everything the child is started with; false when a step could not be
  // noted (no memory), with its error.
  bool Prepare(const ChildSpec& spec, int output_fd, int* error) {
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : kDefaultSignals) sigaddset(&defaults, sig);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (spec.detach_input) flags |= POSIX_SPAWN_SETSID;
    int err = posix_spawnattr_setsigdefault(&attr_, &defaults);
    if (err == 0) err = posix_spawnattr_setsigmask(&attr_, &none);
    if (err == 0) err = posix_spawnattr_setflags(&attr_, flags);
    if (err == 0 && spec.detach_input) {
      err = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    }
    if (err == 0 && output_fd >= 0) err = posix_spawn_file_actions_adddup2(&actions_, output_fd, 1);
    if (err == 0 && output_fd >= 0) err = posix_spawn_file_actions_adddup2(&actions_, output_fd, 2);
    if (err == 0 && spec.quiet && output_fd < 0) {
      err = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    }
    if (err == 0 && spec.quiet) {
      err = posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
    }
    if (err == 0 && !spec.working_dir.empty()) {
      err = posix_spawn_file_actions_addchdir_np(&actions_, spec.working_dir.c_str());
    }
    *error = err;
    return err == 0;
  }

  const posix_spawnattr_t* Attributes() const { return &attr_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// A pipe's write end for the child's output, never one of the standard
// descriptors themselves (dup2 onto itself would leave it to close on exec).
bool OutputPipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  if (fds[1] > 2) return true;
  int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fds[1]);
  fds[1] = moved;
  if (moved >= 0) return true;
  close(fds[0]);
  errno = saved;
  return false;
}

}  // namespace

int ChildResult::ExitCode() const {
  if (stage != Stage::kEnded || !WIFEXITED(wait_status)) return -1;
  return WEXITSTATUS(wait_status);
}

// The child is started with posix_spawn rather than fork: the installer's
// pages are not copied for a process that replaces them at once, which
// makes each start markedly cheaper.
ChildResult RunChild(const ChildSpec& spec, const std::function<void(std::string_view)>& output) {
  ChildResult result;
  std::vector<char*> argv = CStrings(spec.argv);
  std::vector<char*> envp = CStrings(spec.env);

  int out_pipe[2] = {-1, -1};
  if (spec.capture_output && !OutputPipe(out_pipe)) {
    result.stage = ChildResult::Stage::kPipeFailed;
    result.error = errno;
    return result;
  }
  auto close_pipe = [&] {
    for (int& fd : out_pipe) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  };

  SpawnSetup setup;
  int setup_error = 0;
  if (!setup.Prepare(spec, out_pipe[1], &setup_error)) {
    close_pipe();
    result.stage = ChildResult::Stage::kForkFailed;
    result.error = setup_error;
    return result;
  }

  struct sigaction ignore = {}, old_int = {}, old_quit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (spec.foreground) {
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
  }
  auto restore_signals = [&] {
    if (spec.foreground) {
      sigaction(SIGINT, &old_int, nullptr);
      sigaction(SIGQUIT, &old_quit, nullptr);
    }
  };

  int confinement_error = 0;
  UniqueFd ruleset = spec.write_beneath ? WriteRuleset(*spec.write_beneath, &confinement_error) : UniqueFd();
  if (confinement_error != 0) {
    close_pipe();
    restore_signals();
    result.stage = ChildResult::Stage::kForkFailed;
    result.error = confinement_error;
    return result;
  }
  pid_t pid = -1;
  int spawn_error = ruleset.Valid()
                        ? SpawnConfined(ruleset.Get(), &pid, spec.path.c_str(), setup.Actions(),
                                        setup.Attributes(), argv.data(), envp.data())
                        : posix_spawn(&pid, spec.path.c_str(), setup.Actions(), setup.Attributes(),
                                      argv.data(), envp.data());
  if (out_pipe[1] >= 0) {
    close(out_pipe[1]);
    out_pipe[1] = -1;
  }
  if (spawn_error != 0) {
    close_pipe();
    restore_signals();
    // EAGAIN: no process could be made. Any other error is the child's
    // own, from entering its folder or from the program's start.
    result.error = spawn_error;
    if (spawn_error == EAGAIN) {
      result.stage = ChildResult::Stage::kForkFailed;
      return result;
    }
    result.stage = FailedStage(spec, &result.error);
    return result;
  }

  if (out_pipe[0] >= 0) {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (output) output(std::string_view(buffer, static_cast<size_t>(n)));
    }
    close_pipe();
  }

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  int wait_errno = errno;
  restore_signals();

  if (waited < 0) {
    result.stage = ChildResult::Stage::kWaitFailed;
    result.error = wait_errno;
  } else {
    result.wait_status = status;
  }
  return result;
}

std::optional<std::string> FindExecutable(const std::string& name) {
  auto executable = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (executable(name)) return name;
    return std::nullopt;
  }
  const char* path = getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate.push_back('/');
    candidate.append(name);
    if (executable(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& remove,
                                          const std::vector<std::string>& set) {
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = name_of(entry);
    bool drop = false;
    for (const std::string& r : remove) drop = drop || name == r;
    for (const std::string& s : set) drop = drop || name == name_of(s);
    if (!drop) env.emplace_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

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

}  // namespace dos
