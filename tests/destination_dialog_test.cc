// SPDX-License-Identifier: GPL-2.0-or-later
// The destination dialog: its form, its questions and their answers, the
// fixed-disk decision, the space check and the directory it makes; and the
// text rules it uses (upper case, directory names, the size picture).

#include "install/destination_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "install/form/colour_sets.h"
#include "platform/keys/key_source.h"
#include "tests/support/installer_harness.h"

namespace installer {
namespace {

using dos::test::DosLines;
using dos::test::InstallerHarness;
namespace scan = dos::scan;

std::string ItemLine(std::string_view numbers, std::string_view name, char kind,
                     std::string_view description) {
  std::string line = std::string(numbers) + " " + std::string(name);
  line.resize(numbers.size() + 1 + 15, ' ');
  return line + kind + std::string(description);
}

std::string Script(std::initializer_list<std::string> items, std::string title = "Sample Ledger 2.1") {
  std::string text = DosLines({"3 " + title, "LEDGER", "", "", "", ""});
  for (const std::string& item : items) text += item + "\r\n";
  return text;
}

// All three kinds: 850 KB, a manual item and an optional item "Samples".
std::string FullScript() {
  return Script({ItemLine("1 420", "LEDGER.ZIP", ' ', "Program files"),
                 ItemLine("1 180", "HELP.ZIP", 'Y', "On-line manual"),
                 ItemLine("2 250", "SAMPLES.LZH", 'L', "Samples")});
}

class DestinationDialogTest : public ::testing::Test {
 protected:
  std::optional<int> RunDialog() {
    return h.RunStep([](InstallRun& run) { DestinationDialog(run); });
  }
  InstallerHarness h;
};

TEST_F(DestinationDialogTest, FormOnAColourScreen) {
  h.WriteScript(FullScript());
  h.keys.Esc();
  // Look at the form when the first field waits for its key.
  std::string row[26], attrs[26];
  int cursor_row = 0, cursor_column = 0;
  h.keys.before_key = [&](size_t n) {
    if (n != 0) return;
    cursor_row = h.screen.CursorRow();
    cursor_column = h.screen.CursorColumn();
    for (int r = 1; r <= 25; ++r) {
      row[r] = h.Row(r);
      attrs[r] = h.Attrs(r);
    }
  };
  ASSERT_EQ(RunDialog(), 1);

  // Frame: double lines across, single lines down, the header centred.
  EXPECT_EQ(row[1], "\xD5" + std::string(32, '\xCD') + " INSTALLATION " + std::string(32, '\xCD') + "\xB8");
  EXPECT_EQ(attrs[1], std::string(33, '\x03') + std::string(14, '\x3A') + std::string(33, '\x03'));
  EXPECT_EQ(row[25], "\xD4" + std::string(78, '\xCD') + "\xBE");
  EXPECT_EQ(attrs[25], std::string(80, '\x03'));
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(row[r][0], '\xB3') << r;
    EXPECT_EQ(row[r][79], '\xB3') << r;
    EXPECT_EQ(attrs[r][0], '\x03') << r;
    EXPECT_EQ(attrs[r][79], '\x03') << r;
  }

  // The texts of the form, each in its attribute, the shade around them.
  struct Text {
    int row, column;
    std::string text;
    char attr;
  } texts[] = {
      {2, 15, std::string(16, ' ') + "Sample Ledger 2.1" + std::string(17, ' '), '\x3A'},
      {3, 15, "Space Required on Destination = 850 Ks", '\x71'},
      {4, 5, "Destination Drive      :C", '\x17'},
      {5, 5, "      Directory        :LEDGER", '\x17'},
      {6, 5, "Install or Update (I/U):I  ", '\x17'},
      {7, 5, "Unpack Manual?    (Y/N):Y  ", '\x17'},
      {8, 5, "Unpack Samples? (Y/N):Y  ", '\x17'},
  };
  for (const Text& t : texts) {
    EXPECT_EQ(row[t.row].substr(t.column - 1, t.text.size()), t.text) << t.row;
    EXPECT_EQ(attrs[t.row].substr(t.column - 1, t.text.size()), std::string(t.text.size(), t.attr))
        << t.row;
    EXPECT_EQ(row[t.row].substr(1, t.column - 2), std::string(t.column - 2, '\xB0')) << t.row;
    size_t after = t.column - 1 + t.text.size();
    EXPECT_EQ(row[t.row].substr(after, 79 - after), std::string(79 - after, '\xB0')) << t.row;
  }
  for (int r = 9; r <= 24; ++r) EXPECT_EQ(row[r].substr(1, 78), std::string(78, '\xB0')) << r;
  EXPECT_EQ(attrs[12].substr(1, 78), std::string(78, '\x17'));

  // The cursor waits behind the proposed C.
  EXPECT_EQ(cursor_row, 4);
  EXPECT_EQ(cursor_column, 30);
}

TEST_F(DestinationDialogTest, MonochromeAndTallScreens) {
  InstallerHarness tall(50, 80);
  tall.WriteScript(FullScript());
  tall.Run().Video.Mode = 7;
  tall.keys.Esc();
  ASSERT_EQ(tall.RunStep([](InstallRun& run) { DestinationDialog(run); }), 1);
  EXPECT_EQ(tall.Row(50), "\xD4" + std::string(78, '\xCD') + "\xBE");
  EXPECT_EQ(tall.Attrs(1)[0], '\x0F');
  EXPECT_EQ(tall.Attrs(1)[40], '\x07');  // the header
  EXPECT_EQ(tall.Attrs(3)[14], '\x70');  // the space line
  EXPECT_EQ(tall.Attrs(30)[10], '\x07');
}

TEST_F(DestinationDialogTest, EscInTheFirstFieldLeavesTheFormAsItWas) {
  h.WriteScript(FullScript());
  h.keys.Esc();
  std::vector<std::string> before;
  h.keys.before_key = [&](size_t) {
    for (int r = 1; r <= 25; ++r) before.push_back(h.Row(r) + h.Attrs(r));
  };
  EXPECT_EQ(RunDialog(), 1);
  ASSERT_EQ(before.size(), 25u);
  for (int r = 1; r <= 25; ++r) {
    if (r == 4) continue;  // Esc empties the field itself
    EXPECT_EQ(h.Row(r) + h.Attrs(r), before[r - 1]) << r;
  }
  EXPECT_EQ(h.TextAt(4, 29, 1), " ");
  EXPECT_EQ(h.screen.BellCount(), 0);
  EXPECT_EQ(h.screen.Shape(), dos::CursorShape::Underline);
  EXPECT_TRUE(h.Run().AbortRequested);
}

TEST_F(DestinationDialogTest, EscInEachLaterFieldEndsWithCode1) {
  // Enter answers a field with its proposal; Esc then ends the run.
  for (int enters = 1; enters <= 4; ++enters) {
    InstallerHarness run;
    run.WriteScript(FullScript());
    for (int i = 0; i < enters; ++i) run.keys.Enter();
    run.keys.Esc();
    EXPECT_EQ(run.RunStep([](InstallRun& r) { DestinationDialog(r); }), 1) << enters;
    EXPECT_FALSE(std::filesystem::exists(run.drive_c + "/LEDGER")) << enters;
  }
}

TEST_F(DestinationDialogTest, ProposalsAcceptedOnAFixedDisk) {
  h.WriteScript(FullScript());
  h.keys.Enter().Enter().Enter().Enter().Enter();
  ASSERT_EQ(RunDialog(), std::nullopt);
  InstallRun& run = h.Run();
  EXPECT_EQ(run.DestinationDrive, "C");
  EXPECT_EQ(run.Script.DefaultDirectory, "LEDGER");
  EXPECT_EQ(run.InstallMode, "I");
  EXPECT_EQ(run.ManualAnswer, "Y");
  EXPECT_EQ(run.OptionalAnswer, "Y");
  EXPECT_TRUE(run.DestinationIsFixed);
  EXPECT_EQ(run.DestinationPath, "C:\\LEDGER");
  EXPECT_TRUE(std::filesystem::is_directory(h.drive_c + "/LEDGER"));
  EXPECT_EQ(run.IoStatus, 0);
  EXPECT_FALSE(run.AbortRequested);
  EXPECT_EQ(h.screen.Shape(), dos::CursorShape::Hidden);
  EXPECT_EQ(h.TextAt(5, 29, 12), "LEDGER      ");
}

TEST_F(DestinationDialogTest, AnswersAreUpperCasedAndRefusedOnesAskedAgain) {
  h.WriteScript(FullScript());
  std::string mode_after_refusal;
  int bells_after_drive = -1;
  h.keys.Type("q").Enter();           // no drive Q: bell, C again
  h.keys.Enter();                     // C
  h.keys.Type("tools").Enter();       // directory
  h.keys.Type("x").Enter();           // refused, silently
  h.keys.Type("u").Enter();           // mode U
  h.keys.Type("n").Enter();           // manual N
  h.keys.Type("z").Enter().Type("y").Enter();
  h.keys.before_key = [&](size_t n) {
    if (n == 2) bells_after_drive = h.screen.BellCount();
    if (n == 11) mode_after_refusal = h.TextAt(6, 29, 1);
  };
  ASSERT_EQ(RunDialog(), std::nullopt);
  EXPECT_EQ(bells_after_drive, 1);
  EXPECT_EQ(h.screen.BellCount(), 1);
  EXPECT_EQ(mode_after_refusal, "X");
  InstallRun& run = h.Run();
  EXPECT_EQ(run.DestinationDrive, "C");
  EXPECT_EQ(run.Script.DefaultDirectory, "TOOLS");
  EXPECT_EQ(run.DestinationPath, "C:\\TOOLS");
  EXPECT_EQ(run.InstallMode, "U");
  EXPECT_EQ(run.ManualAnswer, "N");
  EXPECT_EQ(run.OptionalAnswer, "Y");
  EXPECT_EQ(h.TextAt(6, 29, 1), "U");
  EXPECT_EQ(h.TextAt(8, 27, 1), "Y");
}

TEST_F(DestinationDialogTest, AnEmptyAnswerIsRefused) {
  h.WriteScript(FullScript());
  h.keys.Key(0x08).Enter();                       // drive emptied: bell, C again
  h.keys.Enter().Enter();                         // C, directory
  h.keys.Key(0x08).Enter().Type("i").Enter();     // mode emptied, then I
  h.keys.Enter().Enter();
  ASSERT_EQ(RunDialog(), std::nullopt);
  EXPECT_EQ(h.screen.BellCount(), 1);
  EXPECT_EQ(h.Run().DestinationDrive, "C");
  EXPECT_EQ(h.Run().InstallMode, "I");
}

TEST_F(DestinationDialogTest, F3GivesAnAccentedIThatCountsAsInstall) {
  h.WriteScript(FullScript());
  h.keys.Enter().Enter().Extended(scan::kF3).Enter().Enter().Enter();
  ASSERT_EQ(RunDialog(), std::nullopt);
  EXPECT_EQ(h.Run().InstallMode, "I");
}

TEST_F(DestinationDialogTest, DirectoryIsNormalisedAndShownWithoutTheTypedRest) {
  struct Case {
    std::string typed;
    std::string stored;
    std::string path;
  } cases[] = {
      {" abcdefghij", "ABCDEFG", "C:\\ABCDEFG"},
      {"data.backup", "DATA.BAC", "C:\\DATA.BAC"},
      {"abc\\def", "ABC\\", "C:\\ABC\\"},
      {"", "", "C:\\"},
  };
  for (const Case& c : cases) {
    InstallerHarness run;
    run.WriteScript(FullScript());
    run.keys.Enter();
    if (c.typed.empty()) {
      run.keys.Extended(scan::kDown);  // clears the field
    } else {
      run.keys.Type(c.typed);
    }
    run.keys.Enter().Enter().Enter().Enter();
    ASSERT_EQ(run.RunStep([](InstallRun& r) { DestinationDialog(r); }), std::nullopt) << c.typed;
    EXPECT_EQ(run.Run().Script.DefaultDirectory, c.stored) << c.typed;
    EXPECT_EQ(run.Run().DestinationPath, c.path) << c.typed;
    std::string shown = c.stored + std::string(12 - c.stored.size(), ' ');
    EXPECT_EQ(run.TextAt(5, 29, 12), shown) << c.typed;
  }
}

TEST_F(DestinationDialogTest, TypedDirectoryNeverLeavesTheDrive) {
  for (std::string typed : {"..", "..\\..", "a:b", "d:\\x"}) {
    InstallerHarness run;
    run.WriteScript(FullScript());
    run.keys.Enter().Type(typed).Enter().Enter().Enter().Enter();
    ASSERT_EQ(run.RunStep([](InstallRun& r) { DestinationDialog(r); }), std::nullopt) << typed;
    EXPECT_EQ(run.Run().DestinationPath.rfind("C:\\", 0), 0u) << typed;
    // Nothing was made beside the drive's folder.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(run.temp.Path())) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 2u) << typed;  // disk1 and c
  }
}

TEST_F(DestinationDialogTest, ScriptWithoutManualOrOptionalItems) {
  h.WriteScript(Script({ItemLine("1 250", "LEDGER.ZIP", ' ', "Program files")}));
  h.keys.Enter().Enter().Enter();
  ASSERT_EQ(RunDialog(), std::nullopt);
  EXPECT_EQ(h.Run().ManualAnswer, "N");
  EXPECT_EQ(h.Run().OptionalAnswer, "N");
  EXPECT_EQ(h.Row(7).substr(1, 78), std::string(78, '\xB0'));
  EXPECT_EQ(h.Row(8).substr(1, 78), std::string(78, '\xB0'));
  EXPECT_EQ(h.TextAt(3, 15, 38), "Space Required on Destination = 250 Ks");
  EXPECT_EQ(h.keys.Remaining(), 0u);
}

TEST_F(DestinationDialogTest, DisketteDestinationGetsNoDirectoryAndNoSpaceCheck) {
  std::string b = h.temp.MakeFolder("b");
  h.drive_commands += "; mount B \"" + b + "\" -t floppy -freesize 1";
  h.WriteScript(FullScript());
  h.keys.Type("b").Enter().Enter().Enter().Enter().Enter();
  ASSERT_EQ(RunDialog(), std::nullopt);
  EXPECT_EQ(h.Run().DestinationDrive, "B");
  EXPECT_FALSE(h.Run().DestinationIsFixed);
  EXPECT_EQ(h.Run().DestinationPath, "B:\\LEDGER");
  EXPECT_TRUE(std::filesystem::is_empty(b));
}

TEST_F(DestinationDialogTest, SubstitutedDriveStandsForItsDriveAndIsNotFixed) {
  h.temp.MakeFolder("c/GAMES");
  h.drive_commands += "; subst S C:\\GAMES";
  h.WriteScript(FullScript());
  h.keys.Type("s").Enter().Enter().Enter().Enter().Enter();
  ASSERT_EQ(RunDialog(), std::nullopt);
  EXPECT_EQ(h.Run().DestinationDrive, "C");
  EXPECT_EQ(h.Run().DestinationPath, "C:\\LEDGER");
  EXPECT_FALSE(h.Run().DestinationIsFixed);
  EXPECT_FALSE(std::filesystem::exists(h.drive_c + "/LEDGER"));
  EXPECT_EQ(h.TextAt(4, 29, 1), "S");  // the form shows what was typed
}

TEST_F(DestinationDialogTest, RamDiskIsFixedAndCdromIsNot) {
  std::string r = h.temp.MakeFolder("r");
  std::string d = h.temp.MakeFolder("d");
  h.drive_commands += "; mount R \"" + r + "\" -t ram; mount D \"" + d + "\" -t cdrom";
  h.WriteScript(FullScript());
  h.keys.Type("r").Enter().Enter().Enter().Enter().Enter();
  ASSERT_EQ(RunDialog(), std::nullopt);
  EXPECT_TRUE(h.Run().DestinationIsFixed);
  EXPECT_TRUE(std::filesystem::is_directory(r + "/LEDGER"));

  InstallerHarness cd;
  std::string d2 = cd.temp.MakeFolder("d");
  cd.drive_commands += "; mount D \"" + d2 + "\" -t cdrom";
  cd.WriteScript(FullScript());
  cd.keys.Type("d").Enter().Enter().Enter().Enter().Enter();
  ASSERT_EQ(cd.RunStep([](InstallRun& run) { DestinationDialog(run); }), std::nullopt);
  EXPECT_FALSE(cd.Run().DestinationIsFixed);
}

TEST_F(DestinationDialogTest, SpaceCheckOnAFixedDisk) {
  struct Case {
    int free_kb;
    std::optional<int> code;
  } cases[] = {{849, 4}, {850, std::nullopt}, {5000, std::nullopt}};
  for (const Case& c : cases) {
    InstallerHarness run;
    run.drive_commands = "mount A \"" + run.distribution + "\" -t floppy; mount C \"" + run.drive_c +
                         "\" -freesize " + std::to_string(c.free_kb);
    run.WriteScript(FullScript());
    // The space needed counts every item, whatever the answers.
    run.keys.Enter().Enter().Enter().Type("n").Enter().Type("n").Enter();
    EXPECT_EQ(run.RunStep([](InstallRun& r) { DestinationDialog(r); }), c.code) << c.free_kb;
    if (c.code == 4) {
      EXPECT_EQ(run.TextAt(7, 2, 59), "Insufficient disk space on hard disk - installation aborted");
      EXPECT_EQ(run.Attrs(7).substr(1, 59), std::string(59, '\x07'));  // ConsoleAttr
      EXPECT_EQ(run.screen.CursorColumn(), 61);
      EXPECT_FALSE(std::filesystem::exists(run.drive_c + "/LEDGER"));
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(run.drive_c + "/LEDGER")) << c.free_kb;
    }
  }
}

TEST_F(DestinationDialogTest, ExistingDirectoryIsNoError) {
  h.temp.MakeFolder("c/LEDGER");
  h.temp.WriteFile("c/LEDGER/QZ.EXE", "old");
  h.WriteScript(FullScript());
  h.keys.Enter().Enter().Type("u").Enter().Enter().Enter();
  ASSERT_EQ(RunDialog(), std::nullopt);
  EXPECT_EQ(h.Run().IoStatus, 0);
  EXPECT_EQ(h.Run().InstallMode, "U");
  EXPECT_TRUE(h.temp.Exists("c/LEDGER/QZ.EXE"));
}

TEST_F(DestinationDialogTest, UnreadableScriptEndsWithTheFrameDrawn) {
  h.WriteScript("X Title\r\n");
  EXPECT_EQ(RunDialog(), 2);
  EXPECT_EQ(h.TextAt(1, 1, 13), "IO Error #106");
  EXPECT_EQ(h.Row(25)[0], '\xD4');
  EXPECT_EQ(h.Row(12)[40], '\xB0');
}

TEST(UpperCase, DosRuleForCodePage437) {
  const std::map<uint8_t, uint8_t> changed = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
      {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55},
      {0x97, 0x55}, {0x98, 0x59}, {0x9B, 0x9D}, {0x9F, 0x46}, {0xA0, 0x41}, {0xA1, 0x49},
      {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F},
  };
  for (int c = 0; c < 256; ++c) {
    uint8_t expected = static_cast<uint8_t>(c);
    if (c >= 'a' && c <= 'z') expected = static_cast<uint8_t>(c - 32);
    if (auto it = changed.find(static_cast<uint8_t>(c)); it != changed.end()) expected = it->second;
    std::string one(1, static_cast<char>(c));
    EXPECT_EQ(static_cast<uint8_t>(UpperCase(one)[0]), expected) << std::hex << c;
  }
  EXPECT_EQ(UpperCase("tools\\x.zip"), "TOOLS\\X.ZIP");
}

TEST(NormaliseDirectory, Examples) {
  struct Case {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"tools", "TOOLS"},
      {"  tools  ", "TOOLS"},
      {"programfile", "PROGRAMF"},
      {"data.backup", "DATA.BAC"},
      {" abcdefghij", "ABCDEFG"},
      {"abc\\def", "ABC\\"},
      {"\\tools", "\\"},
      {"", ""},
      {"a.b.c", "A.B.C"},
      {"verylongname.text", "VERYLONG.TEX"},
      {"c:programfile", "C:PROGRAMF"},
      {"x.", "X."},
      {".profile", ".PRO"},
      {std::string("ab\0cd", 5), std::string("AB\0CD", 5)},
      {"\t\x01tools\x02", "TOOLS"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseDirectory(c.typed), c.stored) << c.typed;
}

TEST(SizeText, Picture) {
  struct Case {
    int32_t kb;
    std::string text;
  } cases[] = {
      {0, "0"},          {250, "250"},         {998, "998"},       {999, "   999"},
      {1000, " 1,000"},  {12345, "12,345"},    {99999, "99,999"},  {100000, "**,***"},
      {INT32_MAX, "**,***"}, {-1, "-1"},       {-2147483647, "-214748364"},
      {INT32_MIN, "-214748364"},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeText(c.kb), c.text) << c.kb;
}

TEST(FreeSpaceKB, DividesTheCappedFigure) {
  InstallerHarness h;
  std::string d = h.temp.MakeFolder("d");
  std::string e = h.temp.MakeFolder("e");
  h.drive_commands += "; mount D \"" + d + "\" -freesize 1; mount E \"" + e + "\" -freesize 8000000";
  EXPECT_EQ(FreeSpaceKB(h.Run(), 'D'), 1);
  EXPECT_EQ(FreeSpaceKB(h.Run(), 'Q'), 0);  // no such drive: -1 bytes
  std::error_code ec;
  auto space = std::filesystem::space(e, ec);
  if (ec || space.available < 8000000ull * 1024) GTEST_SKIP() << "host disk too small";
  EXPECT_EQ(FreeSpaceKB(h.Run(), 'E'), 2097151);
}

TEST(DriveExists, OnlyLettersOfTheTable) {
  InstallerHarness h;
  InstallRun& run = h.Run();
  EXPECT_TRUE(DriveExists(run, 'A'));
  EXPECT_TRUE(DriveExists(run, 'C'));
  EXPECT_FALSE(DriveExists(run, 'Q'));
  EXPECT_FALSE(DriveExists(run, 'c'));  // DOS's drive 34
  EXPECT_FALSE(DriveExists(run, '\0'));
  EXPECT_FALSE(DriveExists(run, '{'));
  EXPECT_EQ(run.drives.Paths().CurrentDrive(), 'A');  // the current drive is put back
}

}  // namespace
}  // namespace installer
