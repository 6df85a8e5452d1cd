#pragma once
// Shared pieces of the program loader and archiver tests: a private temporary
// folder, a console whose whole output is kept as the log, and a drive table
// over host folders.

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/drive_table.h"
#include "platform/host_terminal.h"
#include "platform/key_source.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace loader_test {

inline std::string Fixture(const std::string& name) {
  return std::string(DISKINST_SOURCE_DIR) + "/tests/fixtures/archives/" + name;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = ::testing::TempDir() + "loader-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

inline void CopyFile(const std::string& from, const std::string& to) { WriteFile(to, ReadFile(from)); }

// Everything the console writes, in order, whatever scrolled off.
class LogCapture : public dos::ScreenListener {
 public:
  void OnStreamChar(uint8_t ch) override { log_.push_back(static_cast<char>(ch)); }
  const std::string& Text() const { return log_; }

 private:
  std::string log_;
};

// A console over an in-memory screen, and its log.
struct ConsoleRig {
  ConsoleRig() { screen.SetListener(&log); }
  dos::TextScreen screen{25, 80};
  dos::ScriptedKeys keys;
  dos::Keyboard keyboard{keys};
  dos::Console console{screen, keyboard};
  LogCapture log;
  std::string Log() const { return log.Text(); }
};

// A terminal that only records hand-overs ("H") and take-backs ("T").
class CountingTerminal : public dos::HostTerminal {
 public:
  dos::TextScreen& Screen() override { return screen_; }
  dos::KeySource& Keys() override { return keys_; }
  int VideoMode() const override { return 3; }
  uint8_t StartAttribute() const override { return 0x07; }
  void Flush() override {}
  void HandOver() override { events += "H"; }
  void TakeBack() override { events += "T"; }
  void Shutdown() override {}
  std::string events;

 private:
  dos::TextScreen screen_;
  dos::ScriptedKeys keys_;
};

// A drive table from DOS_DRIVES commands, the current folder being cwd.
inline dos::DriveTable Drives(const std::string& commands, const std::string& cwd) {
  auto parsed = dos::DriveTable::Parse(commands, cwd);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << *error;
    return dos::DriveTable();
  }
  return std::move(std::get<dos::DriveTable>(parsed));
}

}  // namespace loader_test
