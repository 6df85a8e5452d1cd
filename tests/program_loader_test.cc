// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/program_loader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos_status.h"
#include "platform/host/write_confinement.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_settings.h"

namespace dos {
namespace {

using dos::test::CopyFile;
using dos::test::Exists;
using dos::test::Fixture;
using dos::test::ReadFile;
using dos::test::WriteFile;

// A host program that records how it was started, beside itself.
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/started.txt\"\n"
    "{ echo \"cwd=$(pwd)\"; echo \"tail=[$DOS_CMDTAIL]\"; echo \"argc=$#\";\n"
    "  for a in \"$@\"; do echo \"arg=[$a]\"; done; echo \"drives=$DOS_DRIVES\"; } > \"$out\"\n"
    "exit 7\n";

// The same, in its working folder: a host program of a set may write only
// below the destination.
constexpr char kRecorderInFolder[] =
    "#!/bin/sh\n"
    "out=started.txt\n"
    "{ echo \"cwd=$(pwd)\"; echo \"tail=[$DOS_CMDTAIL]\"; echo \"argc=$#\";\n"
    "  for a in \"$@\"; do echo \"arg=[$a]\"; done; echo \"drives=$DOS_DRIVES\"; } > \"$out\"\n"
    "exit 7\n";

class ProgramLoaderTest : public dos::test::TwoDriveTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns only from that function. The macro passes it on,
    // so no test runs with half-made drives.
    ASSERT_NO_FATAL_FAILURE(TwoDriveTest::SetUp());
    // The folder the loader treats as its own, where it looks for host tools such as cfgsave.
    self_ = temp_ / "self";
    for (const std::string& dir : {hard_ + "/PROD", self_}) mkdir(dir.c_str(), 0755);
  }
};

TEST_F(ProgramLoaderTest, TellsProgramKinds) {
  WriteFile(dist_ + "/SCRIPT.SH", "#!/bin/sh\n", 0755);
  WriteFile(dist_ + "/NOTEXEC.SH", "#!/bin/sh\n", 0644);
  CopyFile("/bin/true", dist_ + "/ELF");
  // The execute permission is set explicitly because the kind depends on it: NOTEXEC.SH has the
  // same text as SCRIPT.SH but no permission, and is unknown.
  chmod((dist_ + "/ELF").c_str(), 0755);
  WriteFile(dist_ + "/PKUNZIP.EXE", "MZ");
  // Even an empty file is taken for the archiver, since the name alone decides here. EMPTY.EXE,
  // just as empty but without a known name, is an ordinary DOS program.
  WriteFile(dist_ + "/LHARC.EXE", "");
  WriteFile(dist_ + "/README.COM", "\xEB\xFE");
  WriteFile(dist_ + "/CFGSAVE.EXE", "MZ");
  WriteFile(dist_ + "/PLAIN.COM", "\xB4\x4C\xCD\x21");
  WriteFile(dist_ + "/NOTES.TXT", "hello");
  // Execute permission does not turn an MZ file into a host program. Files on mounted DOS disks
  // often carry that permission, so the content has to count.
  WriteFile(dist_ + "/TOOL.EXE", "MZ", 0755);
  CopyFile(Fixture("sfx_zip.exe"), dist_ + "/SFXZIP.EXE");
  CopyFile(Fixture("sfx_zip_raw.exe"), dist_ + "/SFXRAW.EXE");
  CopyFile(Fixture("sfx_lh5.exe"), dist_ + "/SFXLH5.EXE");
  CopyFile(Fixture("sfx_lha.exe"), dist_ + "/SFXLHA.EXE");
  CopyFile(Fixture("sfx_lha_big.exe"), dist_ + "/SFXBIG.EXE");
  CopyFile(Fixture("stub.exe"), dist_ + "/STUB.EXE");
  // The .COM form named .EXE: DOS loads an .EXE without "MZ" as a .COM image.
  CopyFile(Fixture("sfx_com_lha.exe"), dist_ + "/COMLHA.EXE");
  CopyFile(Fixture("sfx_com_zip.exe"), dist_ + "/COMZIP.EXE");
  CopyFile(Fixture("stub.com"), dist_ + "/COMSTUB.EXE");
  CopyFile(Fixture("sfx_com_lha.exe"), dist_ + "/COMLHA.COM");
  // The same bytes as COMLHA.COM, but the extension is not one DOS would run, so the archive
  // inside is not considered.
  CopyFile(Fixture("sfx_com_lha.exe"), dist_ + "/COMLHA.BIN");
  WriteFile(dist_ + "/EMPTY.EXE", "");
  struct Case {
    const char* file;
    ProgramKind kind;
  };
  const Case cases[] = {
      {"SCRIPT.SH", ProgramKind::kHostExecutable}, {"ELF", ProgramKind::kHostExecutable},
      {"NOTEXEC.SH", ProgramKind::kUnknown},       {"PKUNZIP.EXE", ProgramKind::kPkunzip},
      {"LHARC.EXE", ProgramKind::kLharc},          {"README.COM", ProgramKind::kReadme},
      {"CFGSAVE.EXE", ProgramKind::kCfgsave},      {"PLAIN.COM", ProgramKind::kDosProgram},
      {"NOTES.TXT", ProgramKind::kUnknown},        {"TOOL.EXE", ProgramKind::kDosProgram},
      {"SFXZIP.EXE", ProgramKind::kZipSelfExtractor}, {"SFXRAW.EXE", ProgramKind::kZipSelfExtractor},
      {"SFXLH5.EXE", ProgramKind::kLhaSelfExtractor}, {"SFXLHA.EXE", ProgramKind::kLhaSelfExtractor},
      {"SFXBIG.EXE", ProgramKind::kLhaSelfExtractor}, {"STUB.EXE", ProgramKind::kDosProgram},
      {"COMLHA.EXE", ProgramKind::kLhaSelfExtractor}, {"COMZIP.EXE", ProgramKind::kZipSelfExtractor},
      {"COMSTUB.EXE", ProgramKind::kDosProgram},     {"COMLHA.COM", ProgramKind::kLhaSelfExtractor},
      {"COMLHA.BIN", ProgramKind::kUnknown},         {"EMPTY.EXE", ProgramKind::kDosProgram},
  };
  for (const Case& c : cases) {
    // The function gets both names of the file, the host path to read it by and the DOS path.
    EXPECT_EQ(DetectProgramKind(dist_ + "/" + c.file, std::string("A:\\") + c.file), c.kind) << c.file;
  }
  // A file that cannot be opened has a kind of its own, apart from one that was read and not
  // recognised.
  EXPECT_EQ(DetectProgramKind(dist_ + "/MISSING", "A:\\MISSING"), ProgramKind::kUnreadable);
}

TEST_F(ProgramLoaderTest, RunsHostProgramsDirectlyWithTailArgumentsAndFolder) {
  WriteFile(dist_ + "/SETUP.SH", kRecorderInFolder, 0755);
  ASSERT_EQ(drives_.Paths().ChangeDirectory("C:\\PROD"), 0);
  ASSERT_TRUE(drives_.Paths().SelectDrive('C'));
  // Shell characters are plain text: no shell ever sees the tail.
  EXPECT_EQ(Run("A:\\SETUP.SH  one\ttwo ;touch${IFS}PWNED $(touch PWNED2) >OUT"), 0);
  std::string started = ReadFile(hard_ + "/PROD/started.txt");
  EXPECT_NE(started.find("cwd=" + hard_ + "/PROD\n"), std::string::npos) << started;
  EXPECT_NE(started.find("tail=[  one\ttwo ;touch${IFS}PWNED $(touch PWNED2) >OUT]"), std::string::npos)
      << started;
  EXPECT_NE(started.find("argc=6\narg=[one]\narg=[two]\narg=[;touch${IFS}PWNED]\narg=[$(touch]\n"
                         "arg=[PWNED2)]\narg=[>OUT]\n"),
            std::string::npos)
      << started;
  EXPECT_NE(started.find("drives=" + drives_.ToEnvironment()), std::string::npos) << started;
  for (const std::string& dir : {dist_, hard_, hard_ + "/PROD"}) {
    EXPECT_FALSE(Exists(dir + "/PWNED") || Exists(dir + "/PWNED2") || Exists(dir + "/OUT")) << dir;
  }
}

TEST_F(ProgramLoaderTest, HandsTheTerminalOnlyToProgramsThatUseIt) {
  WriteFile(dist_ + "/SETUP.SH", kRecorder, 0755);
  CopyFile(Fixture("stub.exe"), dist_ + "/PKUNZIP.EXE");
  CopyFile(Fixture("stored.zip"), dist_ + "/DISK4.ZIP");
  dos::test::CountingTerminal terminal;
  HostProgramLoader loader(drives_, rig_.console, &terminal, self_);
  loader.AllowHostPrograms(true);
  EXPECT_EQ(loader.Run("SETUP.SH"), 0);
  EXPECT_EQ(terminal.events, "HT");
  // The archivers' output goes into the log, not straight to the terminal.
  EXPECT_EQ(loader.Run("PKUNZIP.EXE -o -d DISK4.ZIP C:\\PROD\\ *.* "), 0);
  EXPECT_EQ(terminal.events, "HT");
  EXPECT_TRUE(Exists(hard_ + "/PROD/README.TXT"));
}

TEST_F(ProgramLoaderTest, ArchiversMakeMissingOutputFoldersAndRefuseReadOnlyMedia) {
  std::string cd = temp_ / "cdrom";
  mkdir(cd.c_str(), 0755);
  drives_ = dos::test::Drives("mount A " + dist_ + "; mount C " + hard_ + "; mount D " + cd + " -t cdrom", dist_);
  WriteFile(dist_ + "/LHARC.EXE", "MZ");
  CopyFile(Fixture("lh0_level1.lzh"), dist_ + "/A.LZH");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\NEW\\DEEP\\ /m /c A.LZH *.*"), 0);
  EXPECT_TRUE(Exists(hard_ + "/NEW/DEEP/DOCS/MANUAL.TXT")) << rig_.Log();
  EXPECT_EQ(Run("LHARC.EXE x /eD:\\OUT\\ /m /c A.LZH *.*"), runner_status::kArchiveIncomplete);
  EXPECT_EQ(Loss().kind, ArchiveLoss::Kind::kWriteFailed);
  EXPECT_FALSE(Exists(cd + "/OUT"));
  EXPECT_NE(rig_.Log().find("D:\\OUT"), std::string::npos) << rig_.Log();
}

TEST_F(ProgramLoaderTest, StatusesOfProgramsThatCannotBeStarted) {
  WriteFile(dist_ + "/NOINTERP.SH", "#!/nonexistent/interpreter\n", 0755);
  WriteFile(dist_ + "/NOTES.TXT", "text");
  WriteFile(dist_ + "/FAILS.SH", "#!/bin/sh\nexit 3\n", 0755);
  struct Case {
    const char* command;
    int16_t status;
  };
  // The usual DOS codes: 2 for a missing file, 3 for a missing folder, 15 for an invalid drive and
  // 11 for a file of no runnable format. A script whose interpreter is missing gives 2, because
  // the host reports it as a file not found.
  const Case cases[] = {
      {"MISSING.EXE -o", 2},         {"A:\\NOFOLDER\\X.EXE", 3}, {"Q:\\X.EXE", 15},
      {"NOTES.TXT", 11},             {"NOINTERP.SH", 2},         {"FAILS.SH", 0},
      {"A:\\..\\..\\FAILS.SH", 0},  // ".." stays at the drive's root
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.command), c.status) << c.command;
  }
}

// cfgsave, the stand-in of CFGSAVE.EXE, gets every word, its product
// folder first as an absolute DOS path of the drives whatever the tail
// wrote (a host path is a DOS path on the current drive, as DOS takes it);
// one that names no place on the drives is refused before it starts. It
// runs in a folder of its own and may write only in the product folder.
TEST_F(ProgramLoaderTest, CfgsaveGetsEveryWordWithTheProductFolderFirst) {
  WriteFile(dist_ + "/CFGSAVE.EXE", "MZ");
  EXPECT_EQ(Run("CFGSAVE.EXE C:\\PROD\\"), runner_status::kToolMissing);
  const std::string noted = hard_ + "/PROD/started.txt";
  WriteFile(self_ + "/cfgsave", std::string(kRecorder).replace(std::string(kRecorder).find("$(dirname \"$0\")"),
                                                               15, hard_ + "/PROD"),
            0755);
  const std::string outside = temp_.MakeFolder("outside");
  const struct {
    std::string command;
    int16_t status;
    const char* args;  // what it got; nullptr: not started
  } cases[] = {
      {"CFGSAVE.EXE C:\\PROD\\ /B", 0, "argc=2\narg=[C:\\PROD\\]\narg=[/B]\n"},
      {"CFGSAVE.EXE c:/prod", 0, "argc=1\narg=[C:\\PROD]\n"},
      {"CFGSAVE.EXE C:\\..\\..\\PROD", 0, "argc=1\narg=[C:\\PROD]\n"},
      {"CFGSAVE.EXE " + outside, 3, nullptr},  // \TMP\... on A:, which has no such folder
      {"CFGSAVE.EXE Q:\\PROD", 15, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    unlink(noted.c_str());
    EXPECT_EQ(Run(c.command), c.status);
    if (c.args == nullptr) {
      EXPECT_FALSE(dos::test::Exists(noted));
      continue;
    }
    std::string started = ReadFile(noted);
    EXPECT_NE(started.find(c.args), std::string::npos) << started;
    EXPECT_EQ(started.find("cwd=" + dist_), std::string::npos) << started;
  }
  EXPECT_NE(rig_.Log().find("CFGSAVE: " + outside + " is no folder on the DOS drives (no such folder): not started"),
            std::string::npos)
      << rig_.Log();
}

// A host program whose destination is the set's write-protected diskette
// (the operator chose it) may write there no more than a DOS program may.
TEST_F(ProgramLoaderTest, AHostProgramNeverWritesOnTheSetsDiskette) {
  if (LandlockAbi(LandlockWanted(dos::test::TestSettings())) <= 0) GTEST_SKIP() << "no Landlock in this kernel";
  ASSERT_TRUE(drives_.Changer().WriteProtect('A'));
  WriteFile(dist_ + "/TOOL.SH", "#!/bin/sh\necho made > \"$1/MADE.TXT\"\n", 0755);
  HostProgramLoader loader(drives_, rig_.console, nullptr, self_);
  loader.AllowHostPrograms(true);
  loader.SetDestination(dist_);
  loader.Run("A:\\TOOL.SH " + dist_);
  EXPECT_FALSE(dos::test::Exists(dist_ + "/MADE.TXT"));
  loader.SetDestination(hard_);
  loader.Run("A:\\TOOL.SH " + hard_);
  EXPECT_TRUE(dos::test::Exists(hard_ + "/MADE.TXT"));
}

TEST_F(ProgramLoaderTest, ReadmeWithoutTerminalGoesIntoTheLog) {
  WriteFile(dist_ + "/README.COM", "\xEB\xFE");
  // The tab is widened to the next multiple of eight columns, here eight spaces. The character
  // 0x1A ends a DOS text, so what follows it must not be shown.
  WriteFile(dist_ + "/README.TXT", "First line\r\n\tTabbed\r\nLast\x1Anot shown");
  EXPECT_EQ(Run("readme.com README.TXT"), 0);
  EXPECT_NE(rig_.Log().find("First line\r\n        Tabbed\r\nLast\r\n"), std::string::npos) << rig_.Log();
  EXPECT_EQ(rig_.Log().find("not shown"), std::string::npos);
  // The viewer ran, so a missing text is reported in the log and not by the status.
  EXPECT_EQ(Run("readme.com MISSING.TXT"), 0);
  EXPECT_NE(rig_.Log().find("Cannot show MISSING.TXT"), std::string::npos);
  // No readme.com: the program itself is missing.
  unlink((dist_ + "/README.COM").c_str());
  EXPECT_EQ(Run("readme.com README.TXT"), 2);
}

TEST_F(ProgramLoaderTest, DosProgramsWithoutEmulatorOrWithRedirection) {
  WriteFile(dist_ + "/PLAIN.COM", "\xB4\x4C\xCD\x21");
  UseSettings(dos::test::TestSettings({"DOS_EMULATOR=/nonexistent/dosbox"}));
  // The DOS machine runs it, whatever the tail holds (DOS has no
  // redirection of its own).
  EXPECT_EQ(Run("PLAIN.COM > NUL"), 0);
  // Sent to DOSBox by the setting: no DOSBox is 11.
  UseSettings(dos::test::TestSettings({"DOS_EMULATOR=/nonexistent/dosbox", "DOS_RUNNER=dosbox"}));
  EXPECT_EQ(Run("PLAIN.COM /x"), status::kInvalidFormat);
  // An emulator that would run, but no display to show it: not started.
  UseSettings(dos::test::TestSettings({"DOS_EMULATOR=/bin/true", "DOS_RUNNER=dosbox", "DISPLAY", "WAYLAND_DISPLAY"}));
  EXPECT_EQ(Run("PLAIN.COM /x"), runner_status::kNoDisplay);
  // With one: the tail is refused before it starts.
  UseSettings(dos::test::TestSettings(
      {"DOS_EMULATOR=/bin/true", "DOS_RUNNER=dosbox", "DISPLAY=:diskinst-test", "WAYLAND_DISPLAY"}));
  EXPECT_EQ(Run("PLAIN.COM > NUL"), runner_status::kRedirectionRefused);
  EXPECT_EQ(Run("PLAIN.COM a|b"), runner_status::kRedirectionRefused);
  EXPECT_EQ(Run("PLAIN.COM <in"), runner_status::kRedirectionRefused);
}

// A self-extracting LHA archive run as a program asks, as its DOS program
// does, before it overwrites a file that exists, and takes the key typed;
// as an item of the unpacking pass it asks nothing and keeps the file.
TEST_F(ProgramLoaderTest, SelfExtractorRunAsAProgramAsksBeforeOverwriting) {
  CopyFile(Fixture("sfx_lha.exe"), dist_ + "/SFXLHA.EXE");
  const struct {
    const char* name;
    bool pass_item;
    const char* keys;
    bool replaced;
    const char* asked;  // the question and its answer on the screen, or ""
  } cases[] = {
      {"yes", false, "xy", true, "README.TXT Overwrite [Y/N] Y"},
      {"no", false, "n", false, "README.TXT Overwrite [Y/N] N"},
      {"no keys left", false, "", false, "README.TXT Overwrite [Y/N] N"},
      {"item of the pass", true, "y", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.screen.Clear(0x07);
    rig_.screen.MoveCursor(1, 1);
    std::filesystem::remove_all(hard_ + "/PROD/DOCS");
    WriteFile(hard_ + "/PROD/README.TXT", "mine");
    ASSERT_EQ(drives_.Paths().ChangeDirectory("C:\\PROD"), 0);
    ASSERT_TRUE(drives_.Paths().SelectDrive('C'));
    rig_.keys.Type(c.keys);
    HostProgramLoader loader(drives_, rig_.console, nullptr, self_);
    loader.SetPassItem(c.pass_item);
    EXPECT_EQ(loader.Run("A:\\SFXLHA.EXE"), 0);
    EXPECT_EQ(ReadFile(hard_ + "/PROD/README.TXT") == "mine", !c.replaced);
    bool shown = false, asked = false;
    for (int row = 1; row <= 25; ++row) {
      shown = shown || rig_.screen.RowUtf8(row) == c.asked;
      asked = asked || rig_.screen.RowUtf8(row).find("Overwrite") != std::string::npos;
    }
    EXPECT_EQ(*c.asked != '\0' ? shown : !asked, true) << rig_.screen.RowUtf8(1) << "|" << rig_.screen.RowUtf8(2);
  }
}

}  // namespace
}  // namespace dos
