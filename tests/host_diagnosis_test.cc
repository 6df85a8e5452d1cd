// SPDX-License-Identifier: GPL-2.0-or-later
// The host's explanation of a failed run: each way a run ends with
// "IO Error #" or shows "Error #" for a program that could not be started
// gives one line naming what failed, the host folder or image, and the fix;
// a run that went well gives none. Whole runs in-process, with scripted keys
// and a loader that answers with the statuses the real one gives.

#include "install/host_diagnosis.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos_status.h"
#include "platform/loader/program_loader.h"
#include "tests/support/installer_harness.h"

namespace installer {
namespace {

using dos::test::DosLines;
using dos::test::InstallerHarness;

std::string Script(const std::string& readme, const std::string& name_install, bool with_item = true) {
  std::string text = DosLines({"1 Sample Ledger", "LEDGER", readme, "", name_install, ""});
  if (with_item) text += DosLines({"1 420 LEDGER.ZIP      Program files"});
  return text;
}

TEST(HostDiagnosisTest, EachFailureGivesOneLineWithThePlaceAndTheFix) {
  struct Case {
    const char* what;
    std::string script;                                  // empty: no install.dta
    std::function<int16_t(std::string_view)> answer;     // the loader's status for a command
    int code;
    // Pieces the one line must hold; the distribution folder is added to
    // each case that names it.
    std::vector<std::string> pieces;
    bool names_distribution;
  } cases[] = {
      {"no script", "", nullptr, 2,
       {"install.dta not found in ", ": start install in the folder of the first diskette, or name the media"},
       true},
      {"a number that is not one", DosLines({"X Sample", "LEDGER", "", "", "", ""}), nullptr, 2,
       {"install.dta in ", "not a number", "correct that line"}, true},
      {"no item lines", Script("", "", false), nullptr, 2, {"install.dta in ", "lists no archive"}, true},
      {"no readme viewer", Script("LEDGER.DOC", ""),
       [](std::string_view c) -> int16_t { return c.rfind("readme.com", 0) == 0 ? 2 : 0; }, 2,
       {"readme.com not found in ", "(status 2): put readme.com there"}, true},
      {"no archiver", Script("", ""),
       [](std::string_view c) -> int16_t { return c.rfind("PKUNZIP.EXE", 0) == 0 ? 2 : 0; }, 3,
       {"PKUNZIP.EXE not found in ", "copy PKUNZIP.EXE from the set's first diskette"}, true},
      {"a name-install program the host cannot run", Script("", "NAMEINST.EXE"),
       [](std::string_view c) -> int16_t { return c.rfind("NAMEINST", 0) == 0 ? 11 : 0; }, 0,
       {"NAMEINST.EXE in ", "could not be started (status 11)", "install dosbox"}, false},
      {"a setup program for DOSBox with no display", Script("", "NAMEINST.EXE"),
       [](std::string_view c) -> int16_t { return c.rfind("NAMEINST", 0) == 0 ? dos::runner_status::kNoDisplay : 0; },
       0, {"NAMEINST.EXE in ", "(status -12)", "run the installation in a graphical session"}, false},
      {"no unzip on the host", Script("", ""),
       [](std::string_view) -> int16_t { return dos::runner_status::kToolMissing; }, 3,
       {"could not be started (status -2)", "install unzip"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallerHarness h;
    h.temp.WriteFile("disk1/LEDGER.ZIP", "PK");
    if (!c.script.empty()) h.WriteScript(c.script);
    h.loader.answer = c.answer;
    for (int i = 0; i < 8; ++i) h.keys.Enter();
    EXPECT_EQ(h.RunInstaller(), c.code) << h.Dump();
    std::vector<std::string> lines = DiagnosisLines(h.Run());
    ASSERT_EQ(lines.size(), 1u) << h.Dump();
    for (const std::string& piece : c.pieces) EXPECT_NE(lines[0].find(piece), std::string::npos) << lines[0];
    if (c.names_distribution) {
      EXPECT_NE(lines[0].find(h.distribution), std::string::npos) << lines[0];
    }
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
  }
}

TEST(HostDiagnosisTest, NameInstallRunFromTheDestinationNamesItsFolder) {
  InstallerHarness h;
  h.temp.WriteFile("disk1/LEDGER.ZIP", "PK");
  h.WriteScript(Script("", "NAMEINST.EXE"));
  h.loader.answer = [](std::string_view c) -> int16_t { return c.rfind("NAMEINST", 0) == 0 ? 2 : 0; };
  for (int i = 0; i < 6; ++i) h.keys.Enter();
  EXPECT_EQ(h.RunInstaller(), 0);
  std::vector<std::string> lines = DiagnosisLines(h.Run());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("NAMEINST.EXE not found in " + h.drive_c + "/LEDGER"), std::string::npos) << lines[0];
}

TEST(HostDiagnosisTest, AnImageIsNamedAsTheImage) {
  InstallerHarness h;
  h.temp.WriteFile("bad.img", "short");
  h.drive_commands = "mount A \"" + h.temp.Path() + "/bad.img\" -t floppy; mount C \"" + h.drive_c + "\"; drive A";
  EXPECT_EQ(h.RunInstaller(), 2);
  std::vector<std::string> lines = DiagnosisLines(h.Run());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("drive A: cannot be read (the image " + h.temp.Path() + "/bad.img)"), std::string::npos)
      << lines[0];
}

TEST(HostDiagnosisTest, ARunThatWentWellGivesNoLine) {
  InstallerHarness h;
  h.temp.WriteFile("disk1/LEDGER.ZIP", "PK");
  h.WriteScript(Script("", "NAMEINST.EXE"));
  for (int i = 0; i < 6; ++i) h.keys.Enter();
  EXPECT_EQ(h.RunInstaller(), 0);
  EXPECT_TRUE(DiagnosisLines(h.Run()).empty());
}

TEST(HostDiagnosisTest, ControlBytesOfANameFromTheSetReachTheTerminalShownAsCarets) {
  InstallerHarness h;
  h.temp.WriteFile("disk1/LEDGER.ZIP", "PK");
  h.WriteScript(Script("", ""));
  for (int i = 0; i < 6; ++i) h.keys.Enter();
  EXPECT_EQ(h.RunInstaller(), 0);
  HostFailure failure{.what = HostFailure::What::kArchive, .status = -11};
  failure.loss = {.archive = "EVIL.ZIP", .entry = "\x1b]0;OWNED\x07X\x7f.TXT", .cause = "its CRC is wrong"};
  h.Run().HostFailures.push_back(failure);
  std::vector<std::string> lines = DiagnosisLines(h.Run());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("EVIL.ZIP in : ^[]0;OWNED^GX^?.TXT not extracted whole: its CRC is wrong"), std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace installer
