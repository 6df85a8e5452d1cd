// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the install benchmarks share: their options, failing with a message,
// and the environment a timed installer run is given.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/private_folders.h"

extern char** environ;

namespace bench {

// The name messages begin with; ParseOptions sets it.
inline std::string program_name = "bench";

[[noreturn]] inline void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_name.c_str(), message.c_str());
  std::exit(1);
}

struct Options {
  int runs = 30;
  std::string sample = std::string(DISKINST_SOURCE_DIR) + "/sample";
  std::string install = INSTALL_BINARY;
};

// [--runs N] [--sample DIR] [--install PATH]; the paths made absolute, since
// the runs start in other folders. Anything else: the usage, exit code 2.
inline Options ParseOptions(const char* name, int argc, char** argv) {
  program_name = name;
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--sample" && i + 1 < argc) {
      options.sample = std::filesystem::absolute(argv[++i]).string();
    } else if (arg == "--install" && i + 1 < argc) {
      options.install = std::filesystem::absolute(argv[++i]).string();
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--sample DIR] [--install PATH]\n", name);
      std::exit(2);
    }
  }
  return options;
}

// This process's environment without the variables named in drop, then set.
inline std::vector<std::string> Environment(std::initializer_list<std::string_view> drop,
                                            const std::vector<std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (std::find(drop.begin(), drop.end(), name) == drop.end()) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// Where a program is found on the PATH; the benchmark ends when it is not.
inline std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  Fail(name + " is not on the PATH");
}

// The argv or envp form of strings: their data, then a null pointer.
inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Runs program with args in folder cwd, standard input from stdin_path and
// standard output and error into log; its wall-clock time in milliseconds,
// its exit code in *code (-1 when a signal ended it).
inline double TimedRun(const std::string& program, std::vector<std::string> args, const std::string& cwd,
                       std::vector<std::string> env, const std::string& stdin_path, const std::string& log,
                       int* code) {
  args.insert(args.begin(), program);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) Fail("cannot start " + program);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid failed");
  }
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The q quantile of values (0.5 the median), interpolated.
inline double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t low = static_cast<size_t>(at);
  const size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// Every regular file below root by its name relative to it in capitals (the
// lhasa command lower-cases names stored all in capitals; the installer keeps
// them as stored), with its contents.
inline std::map<std::string, std::string> FilesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    std::string name = std::filesystem::relative(e.path(), root).string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    files[name] = contents.str();
  }
  return files;
}

}  // namespace bench
