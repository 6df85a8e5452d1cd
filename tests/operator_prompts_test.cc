// SPDX-License-Identifier: GPL-2.0-or-later
// The operator prompts of the installation log: their texts, the wait for
// ENTER or Esc, the free-space line, and entering the destination.

#include "install/operator_prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/media_changer.h"
#include "platform/keys/key_source.h"
#include "tests/support/installer_harness.h"
#include "tests/support/test_settings.h"

namespace installer {
namespace {

using dos::test::InstallerHarness;

class OperatorPromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = h.temp.MakeFolder("d");
    h.temp.MakeFolder("c/PROD");
    h.drive_commands += "; mount D \"" + d_ + "\" -t floppy -freesize 1234";
    InstallRun& run = h.Run();
    run.DestinationDrive = "D";
    run.DestinationIsFixed = false;
  }
  std::optional<int> Step(const std::function<void(InstallRun&)>& step) { return h.RunStep(step); }
  std::string Line(int row) { return h.screen.RowUtf8(row); }

  InstallerHarness h;
  std::string d_;
};

TEST_F(OperatorPromptsTest, TextsAndTheFreeSpaceLine) {
  struct Case {
    const char* what;
    std::function<void(InstallRun&)> prompt;
    std::vector<std::string> lines;
  } cases[] = {
      {"first output disk", [](InstallRun& r) { PromptFirstOutputDisk(r); },
       {"Please load the first Output disk and press ENTER", "1234 Ks free"}},
      {"destination disk", [](InstallRun& r) { r.CurrentItem.SizeKB = 420; PromptDestinationDisk(r); },
       {"Please load Destination disk with at least 420ks free and press ENTER", "1234 Ks free"}},
      {"destination disk of size 0", [](InstallRun& r) { r.CurrentItem.SizeKB = 0; PromptDestinationDisk(r); },
       {"Please load Destination disk with at least 0ks free and press ENTER", "1234 Ks free"}},
      {"source disk", [](InstallRun& r) { PromptSourceDisk(r, 2); },
       {"Please load Source disk #2 and press ENTER", ""}},
      {"negative source disk", [](InstallRun& r) { PromptSourceDisk(r, -3); },
       {"Please load Source disk #-3 and press ENTER", ""}},
      {"continue", [](InstallRun& r) { PromptContinue(r); }, {"Please press ENTER to continue", ""}},
  };
  for (const Case& c : cases) {
    InstallerHarness& run = h;
    run.screen.Clear(0x07);
    run.keys.Key('x').Extended(dos::scan::kF1).Key(' ').Enter();
    EXPECT_EQ(Step(c.prompt), std::nullopt) << c.what;
    EXPECT_EQ(Line(1), c.lines[0]) << c.what;
    EXPECT_EQ(Line(2), c.lines[1]) << c.what;
    EXPECT_EQ(h.screen.CursorColumn(), 1) << c.what;
    EXPECT_EQ(h.screen.CursorRow(), c.lines[1].empty() ? 2 : 3) << c.what;
    EXPECT_EQ(h.keys.Remaining(), 0u) << c.what;
  }
}

TEST_F(OperatorPromptsTest, EscEndsTheRunAfterTheLineEnd) {
  h.keys.Key('a').Esc().Enter();
  EXPECT_EQ(Step([](InstallRun& r) { PromptFirstOutputDisk(r); }), 1);
  EXPECT_TRUE(h.Run().AbortRequested);
  EXPECT_EQ(Line(1), "Please load the first Output disk and press ENTER");
  EXPECT_EQ(Line(2), "");  // no free-space line
  EXPECT_EQ(h.screen.CursorRow(), 2);
  EXPECT_EQ(h.screen.Shape(), dos::CursorShape::Underline);
  EXPECT_EQ(h.keys.Remaining(), 1u);
}

TEST_F(OperatorPromptsTest, ExtendedKeyWithScanCode27CountsAsEsc) {
  h.keys.Extended(0x1B);
  EXPECT_EQ(Step([](InstallRun& r) { PromptContinue(r); }), 1);
}

TEST_F(OperatorPromptsTest, EndOfInputCountsAsEsc) {
  EXPECT_EQ(Step([](InstallRun& r) { PromptSourceDisk(r, 1); }), 1);
}

TEST_F(OperatorPromptsTest, CtrlBreakEndsWith255) {
  h.keys.Key('a').Break().Enter();
  EXPECT_EQ(Step([](InstallRun& r) { PromptContinue(r); }), 255);
  EXPECT_EQ(Line(1), "Please press ENTER to continue^C");
}

TEST_F(OperatorPromptsTest, InvalidDestinationShowsNoFreeSpace) {
  h.Run().DestinationDrive = "Q";
  h.keys.Enter();
  EXPECT_EQ(Step([](InstallRun& r) { ShowDestinationFree(r); }), std::nullopt);
  EXPECT_EQ(Line(1), "0 Ks free");
}

TEST_F(OperatorPromptsTest, EnterDestinationOnAFixedDisk) {
  InstallRun& run = h.Run();
  run.DestinationDrive = "C";
  run.DestinationIsFixed = true;
  h.keys.Enter();
  EXPECT_EQ(Step([](InstallRun& r) { PromptAndEnterDestination(r, "C:\\PROD"); }), std::nullopt);
  EXPECT_EQ(Line(1), "Please press ENTER to continue");
  EXPECT_EQ(Line(2), "");
  EXPECT_EQ(run.IoStatus, 0);
  EXPECT_EQ(run.drives.Paths().CurrentDrive(), 'C');
  EXPECT_EQ(run.drives.Paths().CurrentDirectory('C'), "\\PROD");
}

TEST_F(OperatorPromptsTest, EnterDestinationOnADiskette) {
  InstallRun& run = h.Run();
  h.keys.Enter();
  EXPECT_EQ(Step([](InstallRun& r) { PromptAndEnterDestination(r, "D:\\"); }), std::nullopt);
  EXPECT_EQ(Line(1), "Please load the first Output disk and press ENTER");
  EXPECT_EQ(Line(2), "1234 Ks free");
  EXPECT_EQ(run.drives.Paths().CurrentDrive(), 'D');
  EXPECT_EQ(run.drives.Paths().CurrentDirectory('D'), "\\");
}

TEST_F(OperatorPromptsTest, EnterDestinationFailures) {
  struct Case {
    const char* path;
    int status;
  } cases[] = {{"Q:\\PROD", 15}, {"C:\\MISSING", 3}};
  for (const Case& c : cases) {
    InstallerHarness run;
    run.Run().DestinationIsFixed = true;
    run.keys.Enter();
    std::string path = c.path;
    EXPECT_EQ(run.RunStep([&](InstallRun& r) { PromptAndEnterDestination(r, path); }), 2) << c.path;
    EXPECT_EQ(run.Run().IoStatus, c.status) << c.path;
    EXPECT_EQ(run.screen.RowUtf8(2), "IO Error #" + std::to_string(c.status)) << c.path;
    EXPECT_EQ(run.Run().drives.Paths().CurrentDrive(), c.status == 15 ? 'A' : 'C') << c.path;
  }
}

TEST_F(OperatorPromptsTest, EnterDestinationWithoutADriveOrWithNothing) {
  InstallRun& run = h.Run();
  run.DestinationIsFixed = true;
  h.temp.MakeFolder("disk1/SUB");
  h.keys.Enter().Enter();
  EXPECT_EQ(Step([](InstallRun& r) { PromptAndEnterDestination(r, "\\SUB"); }), std::nullopt);
  EXPECT_EQ(run.drives.Paths().CurrentDrive(), 'A');
  EXPECT_EQ(run.drives.Paths().CurrentDirectory('A'), "\\SUB");
  EXPECT_EQ(Step([](InstallRun& r) { PromptAndEnterDestination(r, ""); }), std::nullopt);
  EXPECT_EQ(run.IoStatus, 0);
  EXPECT_EQ(run.drives.Paths().CurrentDirectory('A'), "\\SUB");
}

// While a prompt for a diskette waits, the host is asked to show the changer
// of the drive the prompt is about, and to take it away after ENTER.
TEST_F(OperatorPromptsTest, ChangerIsShownWhileADisketteIsAskedFor) {
  InstallRun& run = h.Run();
  run.CurrentItem.ArchiveName = "LEDGER.ZIP     ";
  std::vector<char> shown;
  run.Host.changer = [&](char drive) { shown.push_back(drive); };
  h.keys.before_key = [&](size_t) { shown.push_back('?'); };  // a key is read
  h.keys.Enter().Enter().Enter().Enter();
  EXPECT_EQ(Step([](InstallRun& r) { PromptSourceDisk(r, 2); }), std::nullopt);
  EXPECT_EQ(Step([](InstallRun& r) { PromptDestinationDisk(r); }), std::nullopt);
  EXPECT_EQ(Step([](InstallRun& r) { PromptFirstOutputDisk(r); }), std::nullopt);
  EXPECT_EQ(Step([](InstallRun& r) { PromptContinue(r); }), std::nullopt);
  EXPECT_EQ(std::string(shown.begin(), shown.end()), std::string("A?\0D?\0D?\0?", 10));
}

TEST(ChangerStatusTest, WhatEachDriveHoldsAndTheKey) {
  dos::test::TempFolder temp;
  for (const char* folder : {"disk1", "disk2", "disk10", "b1", "b2", "c"}) temp.MakeFolder(folder);
  temp.MakeFolder("odd\x1b]2;x\x07");
  auto table = [&](const std::string& commands) {
    auto parsed = dos::DriveTable::Parse(commands + "; drive A", temp.Path(), dos::test::TestSettings());
    if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *error;
    return std::move(std::get<dos::DriveTable>(parsed));
  };
  const std::string t = temp.Path() + "/";
  struct Case {
    std::string commands;
    char drive;
    int changes;  // Ctrl-F4 presses first
    std::string status;
  } cases[] = {
      {"mount A " + t + "disk1 " + t + "disk2 " + t + "disk10; mount C " + t + "c", 'A', 0,
       "A: holds disk1 (1 of 3); Ctrl-F4 loads disk2"},
      {"mount A " + t + "disk1 " + t + "disk2 " + t + "disk10; mount C " + t + "c", 'A', 2,
       "A: holds disk10 (3 of 3); Ctrl-F4 loads disk1"},
      {"mount A " + t + "disk1; mount C " + t + "c", 'A', 0, "A: holds disk1, its only medium (name every diskette of the set to change them)"},
      {"mount A " + t + "disk1 " + t + "disk2; mount B " + t + "b1 " + t + "b2; mount C " + t + "c", 'B', 1,
       "B: holds b2 (2 of 2); Ctrl-F4 loads b1; A: holds disk2 (2 of 2); Ctrl-F4 loads disk1"},
      {"mount A \"" + t + "odd\x1b]2;x\x07\" " + t + "disk1; mount C " + t + "c", 'A', 0,
       "A: holds odd?]2;x? (1 of 2); Ctrl-F4 loads disk1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    dos::DriveTable drives = table(c.commands);
    for (int i = 0; i < c.changes; ++i) drives.Changer().ChangeMedia();
    EXPECT_EQ(ChangerStatus(drives, c.drive), c.status);
  }
}

TEST(ChangerStatusTest, LoadsTheMediumThatHoldsTheFile) {
  dos::test::TempFolder temp;
  temp.WriteFile("disk1/ONE.ZIP", "PK");
  temp.WriteFile("disk2/TWO.ZIP", "PK");
  temp.WriteFile("disk3/THREE.ZIP", "PK");
  temp.WriteFile("bad.img", "short");
  const std::string t = temp.Path() + "/";
  auto parsed = dos::DriveTable::Parse(
      "mount A " + t + "disk1 " + t + "bad.img " + t + "disk2 " + t + "disk3; mount C " + t + "disk1; drive A",
      temp.Path(), dos::test::TestSettings());
  dos::DriveTable& drives = std::get<dos::DriveTable>(parsed);
  struct Case {
    const char* name;
    bool loaded;
    size_t index;  // loaded afterwards
  } cases[] = {
      {"three.zip", true, 3},   // found on the last medium
      {"THREE.ZIP", false, 3},  // already there: nothing changes
      {"ONE.ZIP  ", true, 0},   // wrapping round, padding of the name column
      {"A:TWO.ZIP", true, 2},   // past the unusable image
      {"NONE.ZIP", false, 2},   // on no medium: the loaded one stays
      {"C:TWO.ZIP", false, 2},  // another drive with one medium
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadMediumHolding(drives, c.name), c.loaded);
    EXPECT_EQ(drives.Changer().LoadedIndex('A'), c.index);
  }
}

}  // namespace
}  // namespace installer
