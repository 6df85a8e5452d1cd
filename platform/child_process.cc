#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace dos {
namespace {

struct StartFailure {
  int stage;
  int error;
};

void WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const ChildSpec& spec, char* const* argv, char* const* envp,
                             int report_fd, int output_fd) {
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
    signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (spec.detach_input) {
    setsid();
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      if (null_fd != 0) close(null_fd);
    }
  }
  if (output_fd >= 0) {
    dup2(output_fd, 1);
    dup2(output_fd, 2);
    if (output_fd > 2) close(output_fd);
  }
  if (!spec.working_dir.empty() && chdir(spec.working_dir.c_str()) != 0) {
    StartFailure failure{static_cast<int>(ChildResult::Stage::kChdirFailed), errno};
    WriteAll(report_fd, &failure, sizeof failure);
    _exit(127);
  }
  execve(spec.path.c_str(), argv, envp);
  StartFailure failure{static_cast<int>(ChildResult::Stage::kExecFailed), errno};
  WriteAll(report_fd, &failure, sizeof failure);
  _exit(127);
}

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

int ChildResult::ExitCode() const {
  if (stage != Stage::kEnded || !WIFEXITED(wait_status)) return -1;
  return WEXITSTATUS(wait_status);
}

ChildResult RunChild(const ChildSpec& spec, const std::function<void(std::string_view)>& output) {
  ChildResult result;
  std::vector<char*> argv = CStrings(spec.argv);
  std::vector<char*> envp = CStrings(spec.env);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.stage = ChildResult::Stage::kPipeFailed;
    result.error = errno;
    return result;
  }
  int out_pipe[2] = {-1, -1};
  if (spec.capture_output && pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.stage = ChildResult::Stage::kPipeFailed;
    result.error = errno;
    close(report[0]);
    close(report[1]);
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

  pid_t pid = fork();
  if (pid == 0) StartChild(spec, argv.data(), envp.data(), report[1], out_pipe[1]);
  int fork_errno = errno;
  close(report[1]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (pid < 0) {
    close(report[0]);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    restore_signals();
    result.stage = ChildResult::Stage::kForkFailed;
    result.error = fork_errno;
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
    close(out_pipe[0]);
  }

  StartFailure failure{0, 0};
  size_t got = 0;
  while (got < sizeof failure) {
    ssize_t n = read(report[0], reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(report[0]);

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  int wait_errno = errno;
  restore_signals();

  if (got == sizeof failure) {
    result.stage = static_cast<ChildResult::Stage>(failure.stage);
    result.error = failure.error;
  } else if (waited < 0) {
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

}  // namespace dos
