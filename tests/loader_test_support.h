#pragma once
// Shared pieces of the program loader and archiver tests: a private temporary
// folder, a console whose whole output is kept as the log, a drive table
// over host folders, and a fixture with a distribution drive and a hard disk.

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/drives/drive_table.h"
#include "platform/terminal/host_terminal.h"
#include "platform/keys/key_source.h"
#include "platform/keys/keyboard.h"
#include "platform/loader/program_loader.h"
#include "platform/screen/cp437.h"
#include "platform/screen/text_screen.h"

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

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The text of README.TXT in the archive fixtures: 200 numbered DOS lines.
inline std::string ReadmeText() {
  std::string text;
  char line[64];
  for (int i = 1; i <= 200; ++i) {
    snprintf(line, sizeof line, "Line %03d of the read-me file\r\n", i);
    text += line;
  }
  return text;
}

// Everything the console writes, in order, whatever scrolled off.
class LogCapture : public dos::ScreenListener {
 public:
  void OnStreamChar(uint8_t ch) override { log_.push_back(static_cast<char>(ch)); }
  // A control byte written as a glyph is kept as its picture in UTF-8
  // ("\n" as "◙"), so that a test tells it from a line end.
  void OnStreamGlyph(uint8_t ch) override {
    if (ch < 0x20) {
      log_ += dos::Cp437ToUtf8(ch);
    } else {
      log_.push_back(static_cast<char>(ch));
    }
  }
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

// A fresh temporary folder holding "dist", the distribution folder (A:, the
// current drive), and "c", a hard disk folder (C:); a console whose log is
// kept; Run() starts a command through the host loader, its own folder
// being self_ (the temporary folder unless a test says otherwise).
class TwoDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    dist_ = temp_ / "dist";
    hard_ = temp_ / "c";
    self_ = temp_.Path();
    mkdir(dist_.c_str(), 0755);
    mkdir(hard_.c_str(), 0755);
    drives_ = Drives("mount A " + dist_ + "; mount C " + hard_, dist_);
  }
  int16_t Run(const std::string& command) {
    dos::HostProgramLoader loader(drives_, rig_.console, nullptr, self_);
    return loader.Run(command);
  }

  TempFolder temp_;
  std::string dist_, hard_, self_;
  dos::DriveTable drives_;
  ConsoleRig rig_;
};

}  // namespace loader_test
