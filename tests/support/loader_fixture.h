// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The fixtures of the program loader and archiver tests: the committed
// archive fixtures, a drive table over host folders, a terminal that counts
// hand-overs, and a fixture with a distribution drive and a hard disk (the
// temporary folder and the console rig are tests/support/test_support.h).

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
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

#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/drives/drive_table.h"
#include "platform/keys/key_source.h"
#include "platform/keys/keyboard.h"
#include "platform/loader/program_loader.h"
#include "platform/screen/text_screen.h"
#include "platform/terminal/host_terminal.h"
#include "tests/support/test_settings.h"
#include "tests/support/test_support.h"

namespace dos::test {

inline std::string Fixture(const std::string& name) {
  return std::string(DISKINST_SOURCE_DIR) + "/tests/fixtures/archives/" + name;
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

// A drive table from DOS_DRIVES commands, the current folder being cwd,
// with the tests' settings unless others are given.
inline dos::DriveTable Drives(const std::string& commands, const std::string& cwd,
                              const dos::HostSettings& settings = dos::test::TestSettings()) {
  auto parsed = dos::DriveTable::Parse(commands, cwd, settings);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << *error;
    return dos::DriveTable();
  }
  return std::move(std::get<dos::DriveTable>(parsed));
}

// A whole file read through a drive table, or "status N" with the DOS
// status when it does not open.
inline std::string ReadDosFile(const dos::DriveTable& table, const std::string& dos_path) {
  dos::OpenedFile file = table.Files().OpenForRead(dos_path);
  if (file.status != 0) return "status " + std::to_string(file.status);
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(file.fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(file.fd);
  return bytes;
}

// Drives A: over temp/a, write-protected, and C: over temp/c, the current
// drive: where DOS services meet both a refused write and a plain one.
inline dos::DriveTable ProtectedAAndC(const TempFolder& temp) {
  temp.MakeFolder("a");
  temp.MakeFolder("c");
  dos::DriveTable drives = Drives("mount A " + (temp / "a") + "; mount C " + (temp / "c"), temp / "c");
  EXPECT_TRUE(drives.Changer().WriteProtect('A'));
  EXPECT_TRUE(drives.Paths().SelectDrive('C'));
  return drives;
}

// A fresh temporary folder holding "dist", the distribution folder (A:, the
// current drive), and "c", a hard disk folder (C:); a console whose log is
// kept; Run() starts a command through the host loader, its own folder
// being self_ (the temporary folder unless a test says otherwise);
// UseSettings() makes the two drives anew with other host settings.
class TwoDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    dist_ = temp_ / "dist";
    hard_ = temp_ / "c";
    self_ = temp_.Path();
    mkdir(dist_.c_str(), 0755);
    mkdir(hard_.c_str(), 0755);
    UseSettings(TestSettings());
  }
  void UseSettings(const dos::HostSettings& settings) {
    drives_ = Drives("mount A " + dist_ + "; mount C " + hard_, dist_, settings);
  }
  int16_t Run(const std::string& command) {
    dos::HostProgramLoader loader(drives_, rig_.console, nullptr, self_);
    loader.AllowHostPrograms(true);  // host scripts stand for setup programs here
    loader.SetDestination(hard_);
    int16_t status = loader.Run(command);
    loss_ = loader.LastLoss();
    return status;
  }
  // What the archiver of the last Run lost.
  const dos::ArchiveLoss& Loss() const { return loss_; }

  TempFolder temp_;
  dos::ArchiveLoss loss_;
  std::string dist_, hard_, self_;
  dos::DriveTable drives_;
  ConsoleRig rig_;
};

}  // namespace dos::test
