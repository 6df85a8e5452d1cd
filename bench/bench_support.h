#pragma once
// What the install benchmarks share: their options, failing with a message,
// and the environment a timed installer run is given.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

// The argv or envp form of strings: their data, then a null pointer.
inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace bench
