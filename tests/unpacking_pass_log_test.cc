// SPDX-License-Identifier: GPL-2.0-or-later
// The unpacking pass and the installation around it, seen as the operator
// sees them: the whole log of runs whose items are all skipped, whose
// destination is a fixed disk without room, whose diskette holds a few bytes
// less than a kilobyte, and an update without an upgrade command.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "install/run_installation.h"
#include "install/unpack_items.h"
#include "platform/loader/program_loader.h"
#include "tests/support/installer_harness.h"

namespace installer {
namespace {

using dos::test::InstallerHarness;
using dos::test::Item;
using dos::test::SetDestination;


// Every answer Y, installing, two disks.
InstallRun& Answered(InstallerHarness& h, const std::string& path, bool fixed) {
  InstallRun& run = h.Run();
  run.Script.DiskCount = 2;
  SetDestination(run, path, fixed);
  run.InstallMode = "I";
  run.ManualAnswer = "Y";
  run.OptionalAnswer = "Y";
  return run;
}

std::optional<int> Pass(InstallerHarness& h) {
  return h.RunStep([](InstallRun& run) { UnpackItems(run); });
}

TEST(UnpackingPassLog, KindsOutsideTheTableAreAllListedAndNothingStarts) {
  InstallerHarness h;
  InstallRun& run = Answered(h, "C:\\PROD", true);
  for (const char* n : {"A.ZIP", "B.LZH", "C.EXE", "D.EXEL"}) h.temp.WriteFile(std::string("disk1/") + n, "x");
  // Both answers Y: the lower-case kinds still do not install.
  run.Items = {Item(1, 10, "A.ZIP", 'y', "lower y"), Item(1, 10, "B.LZH", 'l', "lower l"),
               Item(2, 10, "C.EXE", 'X', "other"), Item(9, 10, "D.EXEL", '-', "")};
  h.keys.Enter();
  EXPECT_EQ(Pass(h), std::nullopt);
  EXPECT_TRUE(h.loader.commands.empty());
  EXPECT_EQ(h.LogRows(), (std::vector<std::string>{
                             "Skipping A.ZIP           lower y",
                             "Skipping B.LZH           lower l",
                             "Skipping C.EXE           other",
                             "Skipping D.EXEL",
                             "Finished unpacking files",
                             "Please press ENTER to continue",
                         }));
  // The skipped names are never upper-cased or stripped of their letter.
  EXPECT_EQ(run.CurrentItem.ArchiveName, "D.EXEL         ");
  EXPECT_EQ(run.CurrentDisk, 1);
  EXPECT_EQ(h.keys.Remaining(), 0u);
}

// A fixed disk is not measured during the pass, however little room it has.
TEST(UnpackingPassLog, AFixedDiskDestinationIsNeverMeasured) {
  InstallerHarness h;
  h.drive_commands = "mount A \"" + h.distribution + "\" -t floppy; mount C \"" + h.drive_c + "\" -freesize 0";
  InstallRun& run = Answered(h, "C:\\PROD", true);
  h.temp.WriteFile("disk1/BIG.ZIP", "x");
  run.Items = {Item(1, 5000, "BIG.ZIP", ' ', "big")};
  h.keys.Enter();
  EXPECT_EQ(Pass(h), std::nullopt);
  EXPECT_EQ(h.LogRows(), (std::vector<std::string>{
                             "Unpacking big",
                             "Finished unpacking files",
                             "Please press ENTER to continue",
                         }));
  EXPECT_EQ(h.loader.commands.size(), 1u);
}

// Free space counts in whole kilobytes, the remainder dropped: 1023 free
// bytes are 0 KB, and an item of 1 KB asks for another diskette.
TEST(UnpackingPassLog, FreeSpaceCountsWholeKilobytesOnly) {
  struct Case {
    size_t held;  // bytes already on the first diskette of 2 KB
    std::vector<std::string> log;
  } cases[] = {
      {1025,
       {"Please load Destination disk with at least 1ks free and press ENTER", "0 Ks free",
        "Please load Destination disk with at least 1ks free and press ENTER", "2 Ks free", "Unpacking one",
        "Finished unpacking files", "Please press ENTER to continue"}},
      {1024,
       {"Please load Destination disk with at least 1ks free and press ENTER", "1 Ks free", "Unpacking one",
        "Finished unpacking files", "Please press ENTER to continue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    InstallerHarness h;
    const std::string b1 = h.temp.MakeFolder("b1");
    const std::string b2 = h.temp.MakeFolder("b2");
    h.temp.WriteFile("b1/HELD.DAT", std::string(c.held, 'x'));
    h.drive_commands = "mount A \"" + h.distribution + "\" -t floppy; mount B \"" + b1 + "\" \"" + b2 +
                       "\" -t floppy -freesize 2; mount C \"" + h.drive_c + "\"";
    InstallRun& run = Answered(h, "B:\\", false);
    h.keyboard.SetChangeMediaHandler([&h] { h.Drives().Changer().ChangeMedia(); });
    h.temp.WriteFile("disk1/ONE.ZIP", "x");
    run.Items = {Item(1, 1, "ONE.ZIP", ' ', "one")};
    // The opening prompt; then, when the item does not fit, the next
    // diskette is loaded before ENTER; the closing prompt.
    h.keys.Enter();
    if (c.log.size() > 5) h.keys.ChangeMedia().Enter();
    h.keys.Enter();
    EXPECT_EQ(Pass(h), std::nullopt);
    EXPECT_EQ(h.LogRows(), c.log) << h.Dump();
    EXPECT_EQ(h.keys.Remaining(), 0u);
    EXPECT_EQ(h.loader.commands.size(), 1u);
  }
}

// Updating without an upgrade command: the heading says so, nothing runs
// before the pass, and the pass asks for the destination diskette itself.
TEST(UnpackingPassSteps, AnUpdateWithoutUpgradeCommandKeepsThePassPrompt) {
  InstallerHarness h;
  const std::string b = h.temp.MakeFolder("b");
  h.drive_commands = "mount A \"" + h.distribution + "\" -t floppy; mount B \"" + b +
                     "\" -t floppy -freesize 360; mount C \"" + h.drive_c + "\"";
  InstallRun& run = Answered(h, "B:\\", false);
  run.InstallMode = "U";
  run.Script.Title = "   Sample   ";
  h.temp.WriteFile("disk1/PROG.ZIP", "x");
  run.Items = {Item(1, 12, "PROG.ZIP", ' ', "files")};
  run.CurrentItem = run.Items.back();
  h.keys.Enter().Enter();
  EXPECT_EQ(h.RunStep([](InstallRun& r) { RunInstallation(r); }), std::nullopt);
  EXPECT_EQ(h.LogRows(), (std::vector<std::string>{
                             "***  Upgrading Sample ***",
                             "Please load Destination disk with at least 12ks free and press ENTER",
                             "360 Ks free",
                             "Unpacking files",
                             "Finished unpacking files",
                             "Please press ENTER to continue",
                         }));
  EXPECT_EQ(run.InstallMode, "U");
  EXPECT_EQ(h.loader.commands,
            std::vector<std::string>{"PKUNZIP.EXE -^ -x -o -d PROG.ZIP        B:\\ *.* "});
}

// With the real loader: a name-install text without its file name extension
// cannot be started (the program file is taken exactly as named); the
// failure is shown and the setup program still runs, from the destination.
TEST(UnpackingPassSteps, ANameInstallTextWithoutExtensionFailsAndSetupStillRuns) {
  InstallerHarness h;
  InstallRun& run = Answered(h, "C:\\PROD", true);
  dos::HostProgramLoader loader(h.Drives(), h.console, nullptr,
                                std::filesystem::path(INSTALL_BINARY).parent_path().string());
  loader.AllowHostPrograms(true);  // the two programs are host scripts
  run.loader = &loader;
  h.temp.MakeFolder("c/PROD");
  for (const char* name : {"NAMEINST.EXE", "SETUP.EXE"}) {
    const std::string path = h.drive_c + "/PROD/" + name;
    std::ofstream(path) << "#!/bin/sh\ntouch \"$PWD/" << name << ".RAN\"\n";
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  run.Script.Title = "Test";
  run.Script.NameInstallProgram = "NAMEINST";
  run.Script.SetupProgram = "SETUP.EXE";
  run.Items = {Item(1, 1, "NONE.ZIP", 'x', "none")};
  h.keys.Enter().Enter();  // the pass's prompt and the one before the name-install program
  EXPECT_EQ(h.RunStep([](InstallRun& r) { RunInstallation(r); }), std::nullopt);
  EXPECT_EQ(h.LogRows(), (std::vector<std::string>{
                             "***  Installing Test ***",
                             "Skipping NONE.ZIP        none",
                             "Finished unpacking files",
                             "Please press ENTER to continue",
                             "About to install your name...",
                             "Please press ENTER to continue",
                             "Error #2",
                             "About to invoke Setup Prog...",
                         }));
  EXPECT_FALSE(h.temp.Exists("c/PROD/NAMEINST.EXE.RAN"));
  EXPECT_TRUE(h.temp.Exists("c/PROD/SETUP.EXE.RAN"));
  EXPECT_EQ(h.keys.Remaining(), 0u);
}

}  // namespace
}  // namespace installer
