// SPDX-License-Identifier: GPL-2.0-or-later
// The unpacking pass: the archive command lines and the destination prefix
// byte for byte, then the pass itself driven in-process with scripted keys,
// the in-memory screen and a loader that records the command lines.

#include "install/unpack_items.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/drives/drive_table.h"
#include "platform/screen/text_screen.h"
#include "tests/support/installer_harness.h"

namespace installer {
namespace {

TEST(UnpackItemsPrefix, AddsBackslashUnlessPathEndsInOneOrADriveColon) {
  struct Case {
    std::string path;
    std::string prefix;
  } cases[] = {
      {"C:\\PROD", "C:\\PROD\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"", ""},
      {"C:\\A\\B", "C:\\A\\B\\"},
      {"C:\\PROD ", "C:\\PROD \\"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeDestinationPrefix(c.path), c.prefix) << c.path;
}

TEST(UnpackItemsPrefix, IsCutTo79Characters) {
  std::string path = "C:\\" + std::string(76, 'D');  // 79 characters, no room for the backslash
  EXPECT_EQ(MakeDestinationPrefix(path), path);
  EXPECT_EQ(MakeDestinationPrefix(path.substr(0, 78)), path.substr(0, 78) + "\\");
}

struct FormCase {
  const char* name;
  const char* path;
  const char* command;
};

TEST(UnpackItemsCommand, FourFormsByteForByte) {
  const FormCase cases[] = {
      {"DISK2.EXEL", "C:\\PROD", "DISK2.EXE /eC:\\PROD\\ /m /c *.*"},
      {"DISK1.EXE", "C:\\PROD", "DISK1.EXE -o -d C:\\PROD\\ *.*"},
      {"DISK3.LZH", "C:\\PROD", "LHARC.EXE x /eC:\\PROD\\ /c /m DISK3.LZH *.*"},
      {"DISK4.ZIP", "C:\\PROD", "PKUNZIP.EXE -^ -x -o -d DISK4.ZIP C:\\PROD\\ *.* "},
      // A destination at a drive's root: the prefix adds nothing, and the two
      // forms that write their own backslash give two in a row.
      {"DISK2.EXEL", "C:\\", "DISK2.EXE /eC:\\\\ /m /c *.*"},
      {"DISK1.EXE", "C:\\", "DISK1.EXE -o -d C:\\ *.*"},
      {"DISK3.LZH", "C:\\", "LHARC.EXE x /eC:\\\\ /c /m DISK3.LZH *.*"},
      {"DISK4.ZIP", "C:\\", "PKUNZIP.EXE -^ -x -o -d DISK4.ZIP C:\\ *.* "},
      // Padding blanks of the name column stay where the name stands.
      {"HELP.ZIP       ", "A:\\QZ", "PKUNZIP.EXE -^ -x -o -d HELP.ZIP        A:\\QZ\\ *.* "},
      {"DISK1.EXE      ", "A:\\QZ", "DISK1.EXE       -o -d A:\\QZ\\ *.*"},
      {"DISK2.EXEL     ", "A:\\QZ", "DISK2.EXE      /eA:\\QZ\\ /m /c *.*"},
      {"DISK3.LZH      ", "A:\\QZ", "LHARC.EXE x /eA:\\QZ\\ /c /m DISK3.LZH       *.*"},
      // The tests run in order: ".EXE" wins over ".LZH"; only the first
      // ".EXEL" loses its letter; anything else is a ZIP.
      {"A.LZH.EXE", "C:\\P", "A.LZH.EXE -o -d C:\\P\\ *.*"},
      {"A.EXELB.EXEL", "C:\\P", "A.EXEB.EXEL /eC:\\P\\ /m /c *.*"},
      {"A.ARC", "C:\\P", "PKUNZIP.EXE -^ -x -o -d A.ARC C:\\P\\ *.* "},
      {"", "C:\\P", "PKUNZIP.EXE -^ -x -o -d  C:\\P\\ *.* "},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(BuildArchiveCommand(c.name, c.path, MakeDestinationPrefix(c.path)), c.command)
        << c.name << " to " << c.path;
  }
}

TEST(UnpackItemsCommand, FormsAreCaseSensitiveOnTheUpperCasedName) {
  // The pass upper-cases the name first; a lower-case name here is not a
  // self-extracting or LZH archive.
  EXPECT_EQ(BuildArchiveCommand("disk1.exe", "C:\\P", "C:\\P\\"),
            "PKUNZIP.EXE -^ -x -o -d disk1.exe C:\\P\\ *.* ");
  EXPECT_EQ(BuildArchiveCommand("disk3.lzh", "C:\\P", "C:\\P\\"),
            "PKUNZIP.EXE -^ -x -o -d disk3.lzh C:\\P\\ *.* ");
}

TEST(UnpackItemsCommand, IsCutTo130Characters) {
  // Longer than any path the dialog builds, so that every form overflows.
  std::string path = "C:\\" + std::string(107, 'D');
  std::string prefix = path + "\\";
  const std::string wholes[] = {
      "DISK2.EXE      /e" + path + "\\ /m /c *.*",
      "DISK1.EXE       -o -d " + prefix + " *.*",
      "LHARC.EXE x /e" + path + "\\ /c /m DISK3.LZH       *.*",
      "PKUNZIP.EXE -^ -x -o -d DISK4.ZIP       " + prefix + " *.* ",
  };
  const char* names[] = {"DISK2.EXEL     ", "DISK1.EXE      ", "DISK3.LZH      ",
                         "DISK4.ZIP      "};
  for (int i = 0; i < 4; ++i) {
    ASSERT_GT(wholes[i].size(), 130u);
    EXPECT_EQ(BuildArchiveCommand(names[i], path, prefix), wholes[i].substr(0, 130)) << names[i];
  }
  // A line of exactly 130 characters is kept whole, final blank included.
  std::string fit = "C:\\" + std::string(130 - 24 - 9 - 1 - 5 - 4, 'E');
  std::string line = BuildArchiveCommand("DISK4.ZIP", fit, fit + "\\");
  EXPECT_EQ(line.size(), 130u);
  EXPECT_EQ(line.substr(124), "\\ *.* ");
}

// --- the pass -----------------------------------------------------------

using dos::test::InstallerHarness;
using dos::test::Item;
using dos::test::SetDestination;


class UnpackPass : public ::testing::Test {
 protected:
  // A fixed-disk destination C:\PROD, installing, every answer Y, two disks.
  InstallRun& Prepare() {
    InstallRun& run = h.Run();
    run.Script.DiskCount = 2;
    SetDestination(run, "C:\\PROD", true);
    run.InstallMode = "I";
    run.ManualAnswer = "Y";
    run.OptionalAnswer = "Y";
    return run;
  }
  void Archive(const std::string& name) { h.temp.WriteFile("disk1/" + name, "archive"); }
  std::optional<int> Pass() { return h.RunStep([](InstallRun& run) { UnpackItems(run); }); }
  // The log rows from the top, up to the first empty one.
  std::vector<std::string> Log() const { return h.LogRows(); }

  InstallerHarness h;
};

TEST_F(UnpackPass, KindTableAndAnswersChooseTheItems) {
  struct Case {
    const char* manual;
    const char* optional;
    const char* unpacked;  // one letter per item of the list below that is started
  } cases[] = {
      {"Y", "Y", "BDYL"},
      {"N", "Y", "BDL"},
      {"Y", "N", "BDY"},
      {"N", "N", "BD"},
  };
  for (const Case& c : cases) {
    InstallerHarness fresh;
    for (const char* n : {"B.ZIP", "D.ZIP", "Y.ZIP", "L.ZIP", "LY.ZIP", "LL.ZIP", "X.ZIP"}) {
      fresh.temp.WriteFile(std::string("disk1/") + n, "archive");
    }
    InstallRun& run = fresh.Run();
    run.Script.DiskCount = 1;
    SetDestination(run, "C:\\P", true);
    run.InstallMode = "I";
    run.ManualAnswer = c.manual;
    run.OptionalAnswer = c.optional;
    run.Items = {Item(1, 1, "B.ZIP", ' ', "blank"), Item(1, 1, "D.ZIP", '.', "dot"),
                 Item(1, 1, "Y.ZIP", 'Y', "manual"), Item(1, 1, "L.ZIP", 'L', "optional"),
                 Item(1, 1, "LY.ZIP", 'y', "lower y"), Item(1, 1, "LL.ZIP", 'l', "lower l"),
                 Item(1, 1, "X.ZIP", 'X', "other")};
    fresh.keys.Enter();
    EXPECT_EQ(fresh.RunStep([](InstallRun& r) { UnpackItems(r); }), std::nullopt);
    std::string started;
    for (const std::string& command : fresh.loader.commands) {
      started += command.at(24);  // the first letter of the name in the PKUNZIP.EXE form
      if (command.find(" LY.ZIP") != std::string::npos || command.find(" LL.ZIP") != std::string::npos ||
          command.find(" X.ZIP") != std::string::npos) {
        ADD_FAILURE() << "started a never-installed kind: " << command;
      }
    }
    EXPECT_EQ(started, c.unpacked) << "manual " << c.manual << ", optional " << c.optional;
    // The three kinds outside the table are always listed as skipped.
    std::string all = fresh.Dump();
    EXPECT_NE(all.find("Skipping LY.ZIP          lower y"), std::string::npos) << all;
    EXPECT_NE(all.find("Skipping LL.ZIP          lower l"), std::string::npos) << all;
    EXPECT_NE(all.find("Skipping X.ZIP           other"), std::string::npos) << all;
  }
}

TEST_F(UnpackPass, WritesTheLogAndTheExactCommandLines) {
  InstallRun& run = Prepare();
  Archive("DISK4.ZIP");
  Archive("DISK3.LZH");
  Archive("DISK1.EXE");
  Archive("DISK2.EXE");
  run.Items = {Item(1, 10, "disk4.zip", ' ', "Program files"),
               Item(1, 10, "DISK3.LZH", '.', "Samples"),
               Item(1, 10, "Disk1.exe", ' ', ""),
               Item(1, 10, "DISK2.EXEL", ' ', "Drivers"),
               Item(1, 180, "HELP.ZIP", 'n', "On-line manual")};
  h.keys.Enter();
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(h.loader.commands,
            (std::vector<std::string>{
                "PKUNZIP.EXE -^ -x -o -d DISK4.ZIP       C:\\PROD\\ *.* ",
                "LHARC.EXE x /eC:\\PROD\\ /c /m DISK3.LZH       *.*",
                "DISK1.EXE       -o -d C:\\PROD\\ *.*",
                "DISK2.EXE      /eC:\\PROD\\ /m /c *.*",
            }));
  // An empty description writes no "Unpacking " line; a skipped item keeps
  // its name as written, padding and all.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Unpacking Program files",
                       "Unpacking Samples",
                       "Unpacking Drivers",
                       "Skipping HELP.ZIP        On-line manual",
                       "Finished unpacking files",
                       "Please press ENTER to continue",
                   }));
  // The working copy holds the last item; the list keeps the script's text.
  EXPECT_EQ(run.Items.front().ArchiveName, "disk4.zip      ");
  EXPECT_EQ(run.CurrentItem.ArchiveName, "HELP.ZIP       ");
}

TEST_F(UnpackPass, ExelEntryLosesItsLetterInTheWorkingCopy) {
  InstallRun& run = Prepare();
  Archive("DISK2.EXE");
  run.Items = {Item(1, 10, "disk2.exel", ' ', "Drivers")};
  h.keys.Enter();
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(run.CurrentItem.ArchiveName, "DISK2.EXE     ");
  EXPECT_EQ(run.Items.front().ArchiveName, "disk2.exel     ");
}

// Records the console stream, where blanks at a line's end can be seen.
struct StreamRecorder : dos::ScreenListener {
  void OnStreamChar(uint8_t ch) override { text.push_back(static_cast<char>(ch)); }
  std::string text;
};

TEST_F(UnpackPass, TheCodeTwentySixItemIsSkippedWithOneMoreBlank) {
  InstallRun& run = Prepare();
  run.Items = {InstallItem{0, 0, "", '\x1a', ""}};
  StreamRecorder stream;
  h.screen.SetListener(&stream);
  h.keys.Enter();
  EXPECT_EQ(Pass(), std::nullopt);
  h.screen.SetListener(nullptr);
  EXPECT_EQ(stream.text,
            "Skipping  \r\nFinished unpacking files\r\nPlease press ENTER to continue\r\n");
  EXPECT_TRUE(h.loader.commands.empty());
}

TEST_F(UnpackPass, ADiskBeyondTheDiskCountEndsThePass) {
  for (char kind : {' ', 'x'}) {
    InstallerHarness fresh;
    for (const char* n : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP", "FOUR.ZIP"}) {
      fresh.temp.WriteFile(std::string("disk1/") + n, "archive");
    }
    InstallRun& run = fresh.Run();
    run.Script.DiskCount = 2;
    SetDestination(run, "C:\\P", true);
    run.InstallMode = "I";
    run.ManualAnswer = run.OptionalAnswer = "N";
    run.Items = {Item(1, 1, "ONE.ZIP", ' ', "one"), Item(2, 1, "TWO.ZIP", ' ', "two"),
                 Item(3, 1, "THREE.ZIP", kind, "three"), Item(3, 1, "FOUR.ZIP", kind, "four")};
    fresh.keys.Enter();
    EXPECT_EQ(fresh.RunStep([](InstallRun& r) { UnpackItems(r); }), std::nullopt);
    std::string all = fresh.Dump();
    if (kind == ' ') {
      // The first disk-3 item is unpacked; the pass ends right after it.
      EXPECT_EQ(fresh.loader.commands.size(), 3u);
      EXPECT_EQ(all.find("four"), std::string::npos) << all;
      EXPECT_EQ(run.CurrentDisk, 3);
    } else {
      // Skipped items leave the disk number alone: all four lines appear.
      EXPECT_EQ(fresh.loader.commands.size(), 2u);
      EXPECT_NE(all.find("Skipping THREE.ZIP"), std::string::npos) << all;
      EXPECT_NE(all.find("Skipping FOUR.ZIP"), std::string::npos) << all;
      EXPECT_EQ(run.CurrentDisk, 2);
    }
    EXPECT_NE(all.find("Finished unpacking files"), std::string::npos) << all;
  }
}

TEST_F(UnpackPass, TheFirstEntryIsAlwaysDealtWith) {
  InstallRun& run = Prepare();
  run.Script.DiskCount = 0;
  Archive("A.ZIP");
  Archive("B.ZIP");
  run.Items = {Item(5, 1, "A.ZIP", ' ', "a"), Item(1, 1, "B.ZIP", ' ', "b")};
  h.keys.Enter();
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(h.loader.commands.size(), 1u);
}

TEST_F(UnpackPass, AnEmptyListEndsTheRunWithIoErrorZero) {
  Prepare();
  EXPECT_EQ(Pass(), 2);
  EXPECT_EQ(h.screen.RowUtf8(1), "IO Error #0");
  EXPECT_TRUE(h.loader.commands.empty());
}

TEST_F(UnpackPass, AFailedStartShowsTheLineWaitsForATypedLineAndEndsWithThree) {
  InstallRun& run = Prepare();
  Archive("DISK1.ZIP");
  Archive("DISK4.ZIP");
  run.Items = {Item(1, 1, "DISK1.ZIP", ' ', "First"), Item(1, 1, "DISK4.ZIP", ' ', "Second"),
               Item(1, 1, "DISK1.ZIP", ' ', "Never")};
  h.loader.answer = [](std::string_view command) -> int16_t {
    return command.find("DISK4") != std::string_view::npos ? 2 : 0;
  };
  h.keys.Type("ok").Enter();
  EXPECT_EQ(Pass(), 3);
  EXPECT_EQ(h.loader.commands.size(), 2u);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Unpacking First",
                       "Unpacking Second",
                       "Error #2 occurred >PKUNZIP.EXE -^ -x -o -d DISK4.ZIP       C:\\PROD\\ *.* <ok",
                   }));
  EXPECT_EQ(h.keys.Remaining(), 0u);
  EXPECT_EQ(h.screen.Shape(), dos::CursorShape::Underline);
}

TEST_F(UnpackPass, ANegativeRunnerStatusIsShownWithItsSign) {
  InstallRun& run = Prepare();
  Archive("DISK1.EXE");
  run.Items = {Item(1, 1, "DISK1.EXE", ' ', "")};
  h.loader.status = -3;
  h.keys.Enter();
  EXPECT_EQ(Pass(), 3);
  EXPECT_EQ(h.screen.RowUtf8(1), "Error #-3 occurred >DISK1.EXE       -o -d C:\\PROD\\ *.*<");
}

TEST_F(UnpackPass, AMissingArchiveAsksForItsDiskUntilItIsThere) {
  h.temp.WriteFile("disk1/FIRST.ZIP", "archive");
  InstallRun& run = Prepare();
  run.Items = {Item(1, 1, "FIRST.ZIP", ' ', "first"), Item(2, 1, "second.zip     ", ' ', "second")};
  // ENTER while no medium holds the archive asks again; the third key finds
  // it put there.
  h.keys.before_key = [this](size_t delivered) {
    if (delivered == 2) h.temp.WriteFile("disk1/SECOND.ZIP", "archive");
  };
  h.keys.Key('x').Enter().Enter().Enter();
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Unpacking first",
                       "Please load Source disk #2 and press ENTER",
                       "Please load Source disk #2 and press ENTER",
                       "Unpacking second",
                       "Finished unpacking files",
                       "Please press ENTER to continue",
                   }));
  EXPECT_EQ(h.loader.commands.back(), "PKUNZIP.EXE -^ -x -o -d SECOND.ZIP      C:\\PROD\\ *.* ");
}

// The archive asked for is on another medium of the drive: ENTER loads it,
// as the operator would put that diskette in, and the prompt is not repeated.
// Ctrl-F4 before ENTER does the same by hand.
TEST(UnpackPassChanger, EnterLoadsTheMediumThatHoldsTheArchive) {
  for (bool by_hand : {false, true}) {
    SCOPED_TRACE(by_hand ? "Ctrl-F4, then ENTER" : "ENTER");
    InstallerHarness f;
    f.temp.WriteFile("disk1/FIRST.ZIP", "archive");
    f.temp.WriteFile("disk2/OTHER.ZIP", "archive");
    f.temp.WriteFile("disk3/SECOND.ZIP", "archive");
    f.drive_commands = "mount A \"" + f.distribution + "\" \"" + f.temp.Path() + "/disk2\" \"" + f.temp.Path() +
                       "/disk3\" -t floppy; mount C \"" + f.drive_c + "\"";
    InstallRun& run = f.Run();
    run.Script.DiskCount = 3;
    SetDestination(run, "C:\\PROD", true);
    run.InstallMode = "I";
    f.keyboard.SetChangeMediaHandler([&f] { f.Drives().Changer().ChangeMedia(); });
    run.Items = {Item(1, 1, "FIRST.ZIP", ' ', "first"), Item(3, 1, "second.zip     ", ' ', "second")};
    if (by_hand) f.keys.ChangeMedia().ChangeMedia();
    f.keys.Enter().Enter();
    EXPECT_EQ(f.RunStep([](InstallRun& r) { UnpackItems(r); }), std::nullopt);
    EXPECT_EQ(f.LogRows(), (std::vector<std::string>{
                               "Unpacking first",
                               "Please load Source disk #3 and press ENTER",
                               "Unpacking second",
                               "Finished unpacking files",
                               "Please press ENTER to continue",
                           }));
    EXPECT_EQ(f.Drives().Changer().LoadedIndex('A'), 2u);
  }
}

TEST_F(UnpackPass, EscAtTheSourcePromptEndsWithOne) {
  InstallRun& run = Prepare();
  run.Items = {Item(1, 1, "MISSING.ZIP", ' ', "gone")};
  h.keys.Esc();
  EXPECT_EQ(Pass(), 1);
  EXPECT_TRUE(h.loader.commands.empty());
  EXPECT_TRUE(run.AbortRequested);
}

// A diskette destination: the pass asks once for the destination diskette
// before the first item, then only when an item does not fit.
TEST_F(UnpackPass, DisketteDestinationAsksForRoom) {
  std::string b1 = h.temp.MakeFolder("b1");
  std::string b2 = h.temp.MakeFolder("b2");
  h.temp.WriteFile("b1/FULL.DAT", std::string(90 * 1024, 'x'));
  h.drive_commands = "mount A \"" + h.distribution + "\" -t floppy; mount B \"" + b1 + "\" \"" +
                     b2 + "\" -t floppy -freesize 100; mount C \"" + h.drive_c + "\"";
  InstallRun& run = Prepare();
  SetDestination(run, "B:\\", false);
  h.keyboard.SetChangeMediaHandler([this] { h.Drives().Changer().ChangeMedia(); });
  Archive("SMALL.ZIP");
  Archive("NOTHING.ZIP");
  Archive("BIG.ZIP");
  run.Items = {Item(1, 5, "SMALL.ZIP", ' ', "small"), Item(1, 0, "NOTHING.ZIP", ' ', "nothing"),
               Item(1, 50, "BIG.ZIP", ' ', "big")};
  // Opening prompt (10 KB free is room enough for 5); BIG does not fit: the
  // prompt repeats while the full diskette stays in; Ctrl-F4 loads an empty one.
  h.keys.Enter().Enter().ChangeMedia().Enter().Enter();
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Please load Destination disk with at least 5ks free and press ENTER",
                       "10 Ks free",
                       "Unpacking small",
                       "Unpacking nothing",
                       "Please load Destination disk with at least 50ks free and press ENTER",
                       "10 Ks free",
                       "Please load Destination disk with at least 50ks free and press ENTER",
                       "100 Ks free",
                       "Unpacking big",
                       "Finished unpacking files",
                       "Please press ENTER to continue",
                   }));
  EXPECT_EQ(h.loader.commands.size(), 3u);
}

TEST_F(UnpackPass, AfterAnUpgradeTheOpeningDestinationPromptIsLeftOut) {
  h.drive_commands = "mount A \"" + h.distribution + "\" -t floppy; mount B \"" +
                     h.temp.MakeFolder("b") + "\" -t floppy -freesize 100";
  InstallRun& run = Prepare();
  SetDestination(run, "B:\\", false);
  run.InstallMode = "n";
  Archive("A.ZIP");
  run.Items = {Item(1, 5, "A.ZIP", ' ', "a")};
  h.keys.Enter();
  EXPECT_EQ(Pass(), std::nullopt);
  EXPECT_EQ(h.screen.RowUtf8(1), "Unpacking a");
}

TEST(UnpackItemsRunCommand, PassesAtMost255CharactersAndNeedsALoader) {
  InstallerHarness h;
  InstallRun& run = h.Run();
  std::string text = "PROG.EXE " + std::string(300, 'a');
  h.loader.status = 5;
  EXPECT_EQ(RunCommand(run, text), 5);
  EXPECT_EQ(h.loader.commands, std::vector<std::string>{text.substr(0, 255)});
  run.loader = nullptr;
  EXPECT_LT(RunCommand(run, "PROG.EXE"), 0);
}

// The archive is only read: one on read-only media must count as present.
TEST(UnpackItemsFileExists, OpensForReadingOnly) {
  InstallerHarness h;
  h.temp.WriteFile("disk1/LOCKED.ZIP", "archive");
  ASSERT_EQ(::chmod((h.distribution + "/LOCKED.ZIP").c_str(), 0444), 0);
  h.temp.MakeFolder("disk1/FOLDER.ZIP");
  InstallRun& run = h.Run();
  EXPECT_TRUE(FileExists(run, "LOCKED.ZIP"));
  EXPECT_TRUE(FileExists(run, "locked.zip     "));
  EXPECT_TRUE(FileExists(run, "LOCKED.ZIPX"));  // a fourth extension letter does not count
  EXPECT_FALSE(FileExists(run, "FOLDER.ZIP"));
  EXPECT_FALSE(FileExists(run, "NONE.ZIP"));
  EXPECT_FALSE(FileExists(run, "Q:\\LOCKED.ZIP"));
}

TEST(UnpackItemsFileExists, FindsArchivesInsideADisketteImage) {
  InstallerHarness h;
  h.drive_commands = std::string("mount A \"") + DISKINST_SOURCE_DIR +
                     "/sample/images/disk1.img\" -t floppy; mount C \"" + h.drive_c + "\"; drive C";
  InstallRun& run = h.Run();
  EXPECT_TRUE(FileExists(run, "A:\\LEDGER.ZIP     "));
  EXPECT_TRUE(FileExists(run, "A:\\install.dta"));
  EXPECT_FALSE(FileExists(run, "A:\\DISK2.EXE"));
}

}  // namespace
}  // namespace installer
