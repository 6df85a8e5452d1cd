// SPDX-License-Identifier: GPL-2.0-or-later
// The installation proper: readme viewer, log heading, upgrade command, the
// pass, the name-install and setup programs. Driven in-process with scripted
// keys and the in-memory screen; a recording loader gives the exact command
// lines.

#include "install/run_installation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "install/form/colour_sets.h"
#include "install/unpack_items.h"
#include "platform/drives/drive_table.h"
#include "tests/support/installer_harness.h"

namespace installer {
namespace {

using dos::test::InstallerHarness;
using dos::test::Item;

// The run of harness as the dialog leaves it with one archive, PROG.ZIP, on
// the one distribution diskette, going to path on the fixed disk C in mode.
InstallRun& OneArchive(InstallerHarness& harness, const std::string& path, const std::string& mode) {
  harness.temp.WriteFile("disk1/PROG.ZIP", "archive");
  InstallRun& run = harness.Run();
  run.Script.DiskCount = 1;
  run.DestinationDrive = "C";
  run.DestinationPath = path;
  run.DestinationIsFixed = true;
  run.InstallMode = mode;
  run.Items = {Item(1, 1, "PROG.ZIP", ' ', "")};
  return run;
}

class Installation : public ::testing::Test {
 protected:
  // The state the dialog leaves: a fixed-disk destination C:\PROD that
  // exists, Install, one archive on the distribution diskette.
  InstallRun& Prepare() {
    h.temp.MakeFolder("c/PROD");
    InstallRun& run = OneArchive(h, "C:\\PROD", "I");
    run.Script.Title = "                Sample Ledger 2.1                 ";
    run.ManualAnswer = "N";
    run.OptionalAnswer = "N";
    run.Items = {Item(1, 420, "PROG.ZIP", ' ', "Program files")};
    run.CurrentItem = run.Items.back();
    return run;
  }
  // As Prepare, but the destination is an empty diskette in drive B with
  // free_kb KB free.
  InstallRun& PrepareOnDiskette(int free_kb) {
    const std::string b = h.temp.MakeFolder("b");
    h.drive_commands = "mount A \"" + h.distribution + "\" -t floppy; mount B \"" + b + "\" -t floppy -freesize " +
                       std::to_string(free_kb) + "; mount C \"" + h.drive_c + "\"";
    InstallRun& run = Prepare();
    run.DestinationDrive = "B";
    run.DestinationPath = "B:\\";
    run.DestinationIsFixed = false;
    return run;
  }
  std::optional<int> Install() {
    return h.RunStep([](InstallRun& run) { RunInstallation(run); });
  }
  std::vector<std::string> Log() const { return h.LogRows(); }

  InstallerHarness h;
};

TEST_F(Installation, UpdateRunsEveryStepInOrder) {
  InstallRun& run = Prepare();
  run.InstallMode = "U";
  run.Script.ReadmeArgument = "LEDGER.DOC";
  run.Script.UpgradeCommand = "CFGSAVE.EXE";
  run.Script.NameInstallProgram = "NAMEINST.EXE";
  run.Script.SetupProgram = "SETUP.EXE /quick";
  h.keys.Enter().Enter();  // the pass's prompt, the one before the name-install program
  EXPECT_EQ(Install(), std::nullopt);
  EXPECT_EQ(h.loader.commands,
            (std::vector<std::string>{
                "readme.com LEDGER.DOC",
                "CFGSAVE.EXE C:\\PROD\\",
                "PKUNZIP.EXE -^ -x -o -d PROG.ZIP        C:\\PROD\\ *.* ",
                "NAMEINST.EXE",
                "SETUP.EXE /quick",
            }));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "***  Upgrading Sample Ledger 2.1 ***",
                       "Unpacking Program files",
                       "Finished unpacking files",
                       "Please press ENTER to continue",
                       "About to install your name...",
                       "Please press ENTER to continue",
                       "About to invoke Setup Prog...",
                   }));
  EXPECT_EQ(run.Script.Title, "Sample Ledger 2.1");
  EXPECT_EQ(run.Script.UpgradeCommand, "CFGSAVE.EXE C:\\PROD\\");
  EXPECT_EQ(run.InstallMode, "n");
  EXPECT_EQ(run.DestinationPrefix, "C:\\PROD\\");
  // The destination stays current for the rest of the run.
  EXPECT_EQ(h.Drives().Paths().CurrentDrive(), 'C');
  EXPECT_EQ(h.Drives().Paths().CurrentDirectory('C'), "\\PROD");
}

TEST_F(Installation, TheLogScreenIsClearedInTheBodyAttribute) {
  InstallRun& run = Prepare();
  h.screen.Clear(0x1F);
  h.screen.WriteText("form", 0x1F);
  h.keys.Enter();
  EXPECT_EQ(Install(), std::nullopt);
  uint8_t body = ActiveColourSet(run).BodyAttr;
  EXPECT_EQ(h.console.attr, body);
  EXPECT_EQ(h.Attrs(1), std::string(80, static_cast<char>(body)));
  EXPECT_EQ(h.Attrs(25), std::string(80, static_cast<char>(body)));
  EXPECT_EQ(h.screen.RowUtf8(1), "***  Installing Sample Ledger 2.1 ***");
}

TEST_F(Installation, TitleLosesOnlyItsBlanks) {
  struct Case {
    std::string title;
    std::string heading;
  } cases[] = {
      {std::string(50, ' '), "***  Installing  ***"},
      {"", "***  Installing  ***"},
      {"\tTabbed\t  ", "***  Installing \tTabbed\t ***"},
      {"  " + std::string(60, 'T'), "***  Installing " + std::string(60, 'T') + " ***"},
  };
  for (const Case& c : cases) {
    InstallerHarness fresh;
    InstallRun& run = OneArchive(fresh, "C:\\", "I");
    run.Script.Title = c.title;
    fresh.keys.Enter();
    EXPECT_EQ(fresh.RunStep([](InstallRun& r) { RunInstallation(r); }), std::nullopt);
    EXPECT_EQ(fresh.Row(1).substr(0, c.heading.size()), c.heading) << c.title;
    EXPECT_EQ(run.Script.Title.size(), c.heading.size() - 20) << c.title;
  }
}

TEST_F(Installation, AReadmeThatCannotStartEndsWithTwoOverTheForm) {
  InstallRun& run = Prepare();
  run.Script.ReadmeArgument = "LEDGER.DOC";
  h.screen.WriteText("the form", 0x1F);
  h.loader.status = 2;
  EXPECT_EQ(Install(), 2);
  EXPECT_EQ(h.screen.RowUtf8(1), "the formIO Error #2");
  EXPECT_EQ(h.loader.commands, std::vector<std::string>{"readme.com LEDGER.DOC"});
}

TEST_F(Installation, TheUpgradeCommandRunsOnlyWhenUpdatingAndSet) {
  struct Case {
    const char* mode;
    const char* upgrade;
    bool runs;
    const char* heading;
  } cases[] = {
      {"U", "CFGSAVE.EXE /Q", true, "***  Upgrading "},
      {"U", "", false, "***  Upgrading "},
      {"I", "CFGSAVE.EXE", false, "***  Installing "},
  };
  for (const Case& c : cases) {
    InstallerHarness fresh;
    InstallRun& run = OneArchive(fresh, "C:\\QZ", c.mode);
    run.Script.UpgradeCommand = c.upgrade;
    fresh.keys.Enter();
    EXPECT_EQ(fresh.RunStep([](InstallRun& r) { RunInstallation(r); }), std::nullopt);
    EXPECT_EQ(fresh.Row(1).substr(0, strlen(c.heading)), c.heading);
    bool ran = !fresh.loader.commands.empty() && fresh.loader.commands[0].rfind("CFGSAVE", 0) == 0;
    EXPECT_EQ(ran, c.runs) << c.mode << " " << c.upgrade;
    if (c.runs) {
      EXPECT_EQ(fresh.loader.commands[0], "CFGSAVE.EXE /Q C:\\QZ\\");
      EXPECT_EQ(run.InstallMode, "n");
    } else {
      EXPECT_EQ(run.InstallMode, c.mode);
      EXPECT_EQ(run.Script.UpgradeCommand, c.upgrade);
    }
  }
}

TEST_F(Installation, TheExtendedUpgradeCommandIsCutTo180) {
  InstallRun& run = Prepare();
  run.InstallMode = "U";
  run.Script.UpgradeCommand = "UP.EXE " + std::string(170, 'p');
  h.keys.Enter();
  EXPECT_EQ(Install(), std::nullopt);
  std::string expected = ("UP.EXE " + std::string(170, 'p') + " C:\\PROD\\").substr(0, 180);
  EXPECT_EQ(run.Script.UpgradeCommand, expected);
  EXPECT_EQ(h.loader.commands.at(0), expected);
}

TEST_F(Installation, AnUpgradeCommandThatCannotStartEndsWithTwo) {
  InstallRun& run = Prepare();
  run.InstallMode = "U";
  run.Script.UpgradeCommand = "CFGSAVE.EXE";
  h.loader.status = -2;
  EXPECT_EQ(Install(), 2);
  EXPECT_EQ(h.screen.RowUtf8(2), "IO Error #-2");
  EXPECT_EQ(run.InstallMode, "U");
}

// Update onto a diskette: the destination diskette is asked for once, before
// the upgrade command, naming the size of the script's last item line; the
// pass does not ask again.
TEST_F(Installation, UpdateOntoADisketteAsksForTheDestinationBeforeTheUpgrade) {
  InstallRun& run = PrepareOnDiskette(360);
  run.InstallMode = "U";
  run.Script.UpgradeCommand = "CFGSAVE.EXE";
  h.temp.WriteFile("disk1/TWO.ZIP", "archive");
  run.Items = {Item(1, 7, "PROG.ZIP", ' ', "first"), Item(1, 9, "TWO.ZIP", ' ', "last")};
  run.CurrentItem = run.Items.back();
  h.keys.Enter().Enter();
  EXPECT_EQ(Install(), std::nullopt);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "***  Upgrading Sample Ledger 2.1 ***",
                       "Please load Destination disk with at least 9ks free and press ENTER",
                       "360 Ks free",
                       "Unpacking first",
                       "Unpacking last",
                       "Finished unpacking files",
                       "Please press ENTER to continue",
                   }));
  EXPECT_EQ(h.loader.commands.at(0), "CFGSAVE.EXE B:\\");
}

TEST_F(Installation, FollowUpProgramsFailWithoutEndingTheRun) {
  InstallRun& run = Prepare();
  run.Script.NameInstallProgram = "NAMEINST";
  run.Script.SetupProgram = "SETUP.EXE";
  h.loader.answer = [](std::string_view command) -> int16_t {
    if (command == "NAMEINST") return 2;
    if (command == "SETUP.EXE") return -4;
    return 0;
  };
  h.keys.Enter().Enter();
  EXPECT_EQ(Install(), std::nullopt);
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{"Please press ENTER to continue", "Error #2",
                                      "About to invoke Setup Prog...", "Error #-4"}));
  EXPECT_EQ(run.IoStatus, -4);
}

TEST_F(Installation, OnlyASetupProgramGetsTheDestinationPrompt) {
  InstallRun& run = Prepare();
  run.Script.SetupProgram = "SETUP.EXE";
  h.keys.Enter().Enter();
  EXPECT_EQ(Install(), std::nullopt);
  std::vector<std::string> log = Log();
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"About to invoke Setup Prog...",
                                      "Please press ENTER to continue"}));
  EXPECT_EQ(h.Drives().Paths().CurrentDrive(), 'C');
}

TEST_F(Installation, WithoutFollowUpProgramsTheDistributionStaysCurrent) {
  Prepare();
  h.keys.Enter();
  EXPECT_EQ(Install(), std::nullopt);
  EXPECT_EQ(Log().back(), "Please press ENTER to continue");
  EXPECT_EQ(h.Drives().Paths().CurrentDrive(), 'A');
  EXPECT_EQ(h.keys.Remaining(), 0u);
}

TEST_F(Installation, ADisketteDestinationIsEnteredAfterTheFirstOutputPrompt) {
  InstallRun& run = PrepareOnDiskette(720);
  run.Items = {Item(1, 10, "PROG.ZIP", ' ', "files")};
  run.Script.NameInstallProgram = "NAME.EXE";
  h.keys.Enter().Enter().Enter();
  EXPECT_EQ(Install(), std::nullopt);
  std::vector<std::string> log = Log();
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"About to install your name...",
                                      "Please load the first Output disk and press ENTER",
                                      "720 Ks free"}));
  EXPECT_EQ(h.Drives().Paths().CurrentDrive(), 'B');
}

TEST_F(Installation, ADestinationThatCannotBeEnteredEndsWithTwo) {
  InstallRun& run = Prepare();
  run.DestinationPath = "C:\\GONE";
  run.Script.SetupProgram = "SETUP.EXE";
  h.keys.Enter().Enter();
  EXPECT_EQ(Install(), 2);
  std::vector<std::string> log = Log();
  EXPECT_EQ(log.back(), "IO Error #3");
  EXPECT_EQ(h.loader.commands.size(), 1u);  // the archive only
}

}  // namespace
}  // namespace installer
