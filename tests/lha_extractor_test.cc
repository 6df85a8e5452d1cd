// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_extractor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/loader/archives/lha_header.h"
#include "platform/loader/program_loader.h"
#include "tests/support/loader_fixture.h"

namespace dos {
namespace {

using dos::test::CopyFile;
using dos::test::Entries;
using dos::test::Exists;
using dos::test::Fixture;
using dos::test::ReadFile;
using dos::test::ReadmeText;
using dos::test::WriteFile;

std::vector<uint8_t> Bytes(const std::string& path) {
  std::string s = ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The stored names of an archive, in order.
std::vector<std::string> StoredNames(const std::vector<uint8_t>& data, size_t offset) {
  std::vector<std::string> names;
  LhaHeader header;
  std::string error;
  while (ParseLhaHeader(data, offset, &header, &error) == LhaParse::kHeader) {
    names.push_back(header.name);
    offset = header.NextOffset();
  }
  return names;
}

TEST(LharcTail, ReadsTheArchiveForms) {
  LharcOptions a = ParseLharcTail(" x /eC:\\PROD\\ /c /m DISK3.LZH *.*", false);
  EXPECT_EQ(a.command, 'x');
  EXPECT_TRUE(a.replace_existing && a.skip_time_check);
  EXPECT_EQ(a.destination, "C:\\PROD\\");
  EXPECT_EQ(a.archive, "DISK3.LZH");
  EXPECT_EQ(a.specs, std::vector<std::string>{"*.*"});

  LharcOptions b = ParseLharcTail("    /eC:\\\\ /m /c *.*", true);
  EXPECT_EQ(b.command, 'x');
  EXPECT_EQ(b.archive, "");
  EXPECT_EQ(b.destination, "C:\\\\");
  EXPECT_TRUE(b.replace_existing && b.skip_time_check);

  LharcOptions c = ParseLharcTail(" E /m- ARC D:\\OUT\\ README.TXT", false);
  EXPECT_EQ(c.command, 'e');
  EXPECT_FALSE(c.replace_existing || c.skip_time_check);
  EXPECT_EQ(c.archive, "ARC");
  EXPECT_EQ(c.destination, "D:\\OUT\\");
  EXPECT_EQ(c.specs, std::vector<std::string>{"README.TXT"});
}

TEST(LhaHeader, KeepsNamesAsStoredAtEveryLevel) {
  struct Case {
    const char* fixture;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"lh0_level0.lzh", {"README.TXT", "DOCS\\MANUAL.TXT"}},
      {"lh0_level1.lzh", {"README.TXT", "DOCS/MANUAL.TXT"}},
      {"lh0_level2.lzh", {"README.TXT", "DOCS/MANUAL.TXT"}},
      {"lh5_level0.lzh", {"README.TXT", "DATA.BIN", "DOCS\\MANUAL.TXT"}},
      {"lh5_level1.lzh", {"README.TXT", "DATA.BIN", "DOCS/MANUAL.TXT"}},
      {"lh5_level2.lzh", {"README.TXT", "DATA.BIN", "DOCS/MANUAL.TXT"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredNames(Bytes(Fixture(c.fixture)), 0), c.names) << c.fixture;
  }
}

TEST(LhaHeader, FindsTheArchiveBehindASelfExtractingProgram) {
  size_t lzh = ReadFile(Fixture("lh0_level2.lzh")).size();
  struct Case {
    const char* fixture;
    std::optional<size_t> offset;
  };
  const Case cases[] = {
      {"lh0_level2.lzh", 0},
      {"sfx_lha.exe", ReadFile(Fixture("sfx_lha.exe")).size() - lzh},
      {"sfx_lha_big.exe", 70000},
      {"sfx_lh5.exe", ReadFile(Fixture("stub.exe")).size()},
      {"sfx_com_lha.exe", ReadFile(Fixture("sfx_com_lha.exe")).size() - lzh},
      {"stub.exe", std::nullopt},
      {"deflate.zip", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindFirstLhaHeader(Bytes(Fixture(c.fixture))), c.offset) << c.fixture;
  }
}

TEST(LhaHeader, RejectsDamagedHeaders) {
  std::vector<uint8_t> good = Bytes(Fixture("lh0_level0.lzh"));
  LhaHeader header;
  std::string error;
  ASSERT_EQ(ParseLhaHeader(good, 0, &header, &error), LhaParse::kHeader);
  EXPECT_EQ(ParseLhaHeader(good, good.size() - 1, &header, &error), LhaParse::kEnd);
  EXPECT_EQ(ParseLhaHeader(good, good.size(), &header, &error), LhaParse::kEnd);

  std::vector<uint8_t> bad_sum = good;
  bad_sum[1] ^= 1;
  EXPECT_EQ(ParseLhaHeader(bad_sum, 0, &header, &error), LhaParse::kBad);
  EXPECT_NE(error.find("checksum"), std::string::npos);

  std::vector<uint8_t> cut(good.begin(), good.begin() + 10);
  EXPECT_EQ(ParseLhaHeader(cut, 0, &header, &error), LhaParse::kBad);

  std::vector<uint8_t> level2 = Bytes(Fixture("lh0_level2.lzh"));
  level2[33] ^= 0x20;  // a byte of the name: the header CRC no longer fits
  EXPECT_EQ(ParseLhaHeader(level2, 0, &header, &error), LhaParse::kBad);
  EXPECT_NE(error.find("CRC"), std::string::npos);

  // At level 1 the header CRC (extended header 00h, as jLHA writes it) is
  // checked too: a byte of the name changed with the checksum made to fit.
  std::vector<uint8_t> level1 = Bytes(Fixture("lh5_level1.lzh"));
  ASSERT_EQ(ParseLhaHeader(level1, 0, &header, &error), LhaParse::kHeader);
  level1[22] ^= 0x20;  // "README.TXT" becomes "rEADME.TXT"
  level1[1] = static_cast<uint8_t>(level1[1] + 0x20);
  EXPECT_EQ(ParseLhaHeader(level1, 0, &header, &error), LhaParse::kBad);
  EXPECT_NE(error.find("CRC"), std::string::npos) << error;
}

class LhaExtractorTest : public dos::test::TwoDriveTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TwoDriveTest::SetUp());
    WriteFile(dist_ + "/LHARC.EXE", "MZ");
  }
};

TEST_F(LhaExtractorTest, ExtractsRealArchivesWithNamesAsStored) {
  const char* fixtures[] = {"lh5_level0.lzh", "lh5_level1.lzh", "lh5_level2.lzh"};
  for (const char* fixture : fixtures) {
    SCOPED_TRACE(fixture);
    CopyFile(Fixture(fixture), dist_ + "/DISK3.LZH");
    EXPECT_EQ(Run("LHARC.EXE x /eC:\\PROD\\ /c /m DISK3.LZH *.*"), 0);
    EXPECT_EQ(Entries(hard_ + "/PROD"), (std::vector<std::string>{"DATA.BIN", "DOCS", "README.TXT"}));
    EXPECT_EQ(ReadFile(hard_ + "/PROD/README.TXT"), ReadmeText());
    EXPECT_EQ(ReadFile(hard_ + "/PROD/DOCS/MANUAL.TXT"), "Manual page\r\n");
    EXPECT_EQ(ReadFile(hard_ + "/PROD/DATA.BIN").size(), 3000u);
    EXPECT_EQ(rig_.Log().find("CRC error"), std::string::npos) << rig_.Log();
    struct stat st;
    ASSERT_EQ(stat((hard_ + "/PROD/README.TXT").c_str(), &st), 0);
    EXPECT_NE(st.st_mtime, 0);
  }
}

TEST_F(LhaExtractorTest, SelfExtractingArchivesAndTheCommandE) {
  CopyFile(Fixture("sfx_lh5.exe"), dist_ + "/DISK2.EXE");
  EXPECT_EQ(Run("DISK2.EXE /eC:\\\\ /m /c *.*"), 0);
  EXPECT_EQ(ReadFile(hard_ + "/README.TXT"), ReadmeText());
  EXPECT_EQ(ReadFile(hard_ + "/DOCS/MANUAL.TXT"), "Manual page\r\n");

  // The .COM form named .EXE, as DOS loads an .EXE without "MZ".
  CopyFile(Fixture("sfx_com_lha.exe"), dist_ + "/DISK3.EXE");
  EXPECT_EQ(Run("DISK3.EXE /eC:\\COM\\ /m /c *.*"), 0);
  EXPECT_EQ(ReadFile(hard_ + "/COM/DOCS/MANUAL.TXT"), "Manual page\r\n");
  // The program in front of the archive is no damaged header.
  EXPECT_EQ(rig_.Log().find("damaged header"), std::string::npos) << rig_.Log();

  CopyFile(Fixture("sfx_lha_big.exe"), dist_ + "/BIG.EXE");
  EXPECT_EQ(Run("BIG.EXE /eC:\\BIG\\ /m /c *.*"), 0);
  EXPECT_EQ(ReadFile(hard_ + "/BIG/DOCS/MANUAL.TXT"), "Manual page\r\n");

  // "e" puts every file into the output folder itself; ".LZH" is implied.
  CopyFile(Fixture("lh0_level0.lzh"), dist_ + "/FLAT.LZH");
  EXPECT_EQ(Run("LHARC.EXE e /m /c FLAT C:\\FLAT\\ *.*"), 0);
  EXPECT_EQ(Entries(hard_ + "/FLAT"), (std::vector<std::string>{"MANUAL.TXT", "README.TXT"}));
}

TEST_F(LhaExtractorTest, ReplacesExistingFilesOnlyAsTheOptionsSay) {
  CopyFile(Fixture("lh0_level1.lzh"), dist_ + "/A.LZH");
  mkdir((hard_ + "/P").c_str(), 0755);
  WriteFile(hard_ + "/P/README.TXT", "mine");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\P\\ A.LZH *.*"), 0);
  EXPECT_EQ(ReadFile(hard_ + "/P/README.TXT"), "mine");
  EXPECT_NE(rig_.Log().find("Skipped: README.TXT (it exists)"), std::string::npos) << rig_.Log();
  // /m alone: the existing file is newer than the archived one (1994).
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\P\\ /m A.LZH *.*"), 0);
  EXPECT_EQ(ReadFile(hard_ + "/P/README.TXT"), "mine");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\P\\ /m /c A.LZH *.*"), 0);
  std::string stored;
  for (int i = 0; i < 20; ++i) stored += "Stored entry\r\n";
  EXPECT_EQ(ReadFile(hard_ + "/P/README.TXT"), stored);
}

TEST_F(LhaExtractorTest, DamagedArchivesAreReportedAndNeverReplaceAFile) {
  CopyFile(Fixture("badcrc.lzh"), dist_ + "/BAD.LZH");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\B\\ /m /c BAD.LZH *.*"), runner_status::kArchiveIncomplete);
  EXPECT_EQ(Loss().entry, "BAD.TXT");
  EXPECT_NE(rig_.Log().find("CRC error: BAD.TXT is damaged"), std::string::npos) << rig_.Log();
  EXPECT_EQ(ReadFile(hard_ + "/B/BAD.TXT"), "damaged data\r\n");
  WriteFile(hard_ + "/B/BAD.TXT", "good copy");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\B\\ /m /c BAD.LZH *.*"), runner_status::kArchiveIncomplete);
  EXPECT_EQ(ReadFile(hard_ + "/B/BAD.TXT"), "good copy");
  EXPECT_NE(rig_.Log().find("the existing file is kept"), std::string::npos);

  CopyFile(Fixture("truncated.lzh"), dist_ + "/CUT.LZH");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\T\\ /m /c CUT.LZH *.*"), runner_status::kArchiveIncomplete);
  EXPECT_EQ(Loss().entry, "SECOND.TXT");
  EXPECT_EQ(ReadFile(hard_ + "/T/FIRST.TXT"), "first\r\n");
  EXPECT_FALSE(Exists(hard_ + "/T/SECOND.TXT"));
  EXPECT_NE(rig_.Log().find("cut short"), std::string::npos) << rig_.Log();

  WriteFile(dist_ + "/NOT.LZH", "plain text, no archive");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\T\\ NOT.LZH"), runner_status::kArchiveIncomplete);
  EXPECT_NE(rig_.Log().find("is not an LHA archive"), std::string::npos);
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\T\\ ABSENT.LZH"), runner_status::kArchiveIncomplete);
  EXPECT_NE(rig_.Log().find("ABSENT.LZH not found"), std::string::npos);
  // No temporary file is left behind.
  for (const std::string& dir : {hard_ + "/B", hard_ + "/T"}) {
    for (const std::string& name : Entries(dir)) EXPECT_EQ(name.find(".diskinst-"), std::string::npos) << name;
  }
}

TEST_F(LhaExtractorTest, ADamagedFirstHeaderIsReported) {
  CopyFile(Fixture("damaged_first.lzh"), dist_ + "/A.LZH");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\D\\ /m /c A.LZH *.*"), runner_status::kArchiveIncomplete);
  EXPECT_EQ(Entries(hard_ + "/D"), (std::vector<std::string>{"SECOND.TXT", "THIRD.TXT"}));
  EXPECT_NE(rig_.Log().find("A.LZH: damaged header at offset 0 (the header checksum is wrong), "
                            "extraction goes on at offset 38"),
            std::string::npos)
      << rig_.Log();
}

TEST_F(LhaExtractorTest, NamesFromTheRootLandInTheDestination) {
  CopyFile(Fixture("rooted.lzh"), dist_ + "/R.LZH");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\R\\ /m /c R.LZH *.*"), 0);
  struct Case {
    const char* stored;
    const char* path;
    const char* content;
  };
  const Case cases[] = {
      {"\\ROOT.TXT", "ROOT.TXT", "root\r\n"},
      {"/SLASH.TXT", "SLASH.TXT", "slash\r\n"},
      {"C:\\DOS\\DRIVE.TXT", "DOS/DRIVE.TXT", "drive\r\n"},
      {"D:NOSEP.TXT", "NOSEP.TXT", "nosep\r\n"},
      {"/TOP/L2.TXT", "TOP/L2.TXT", "level two\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadFile(hard_ + "/R/" + c.path), c.content) << c.stored;
    EXPECT_NE(rig_.Log().find(std::string(c.stored) + ": a name from the root, made relative to the output folder"),
              std::string::npos)
        << c.stored << "\n" << rig_.Log();
  }
  // Made relative, a name is checked as any: ".." stays refused.
  EXPECT_NE(rig_.Log().find("Not extracted: \\..\\UP.TXT: "), std::string::npos) << rig_.Log();
  EXPECT_EQ(Entries(hard_ + "/R"), (std::vector<std::string>{"DOS", "NOSEP.TXT", "ROOT.TXT", "SLASH.TXT", "TOP"}));
  EXPECT_EQ(Entries(hard_), std::vector<std::string>{"R"});
}

TEST_F(LhaExtractorTest, OfEntriesOfOneNameTheLaterStays) {
  // FIRST: a link, then a file; LATER: a file, then a link. With and
  // without /m: the archive's own earlier entry is no existing file.
  for (const char* options : {"/m /c", ""}) {
    SCOPED_TRACE(options);
    std::string folder = hard_ + "/S" + std::to_string(std::string(options).size());
    CopyFile(Fixture("same_name.lzh"), dist_ + "/S.LZH");
    EXPECT_EQ(Run(std::string("LHARC.EXE x /eC:\\S") + std::to_string(std::string(options).size()) + "\\ " +
                  options + " S.LZH *.*"),
              0);
    struct stat st;
    ASSERT_EQ(lstat((folder + "/FIRST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(folder + "/FIRST"), "the file after the link\r\n");
    char target[64] = {};
    ASSERT_GT(readlink((folder + "/LATER").c_str(), target, sizeof target - 1), 0) << rig_.Log();
    EXPECT_STREQ(target, "OK.TXT");
    EXPECT_EQ(ReadFile(folder + "/OK.TXT"), "ok\r\n");
    EXPECT_EQ(rig_.Log().find("Skipped"), std::string::npos) << rig_.Log();
  }
}

TEST_F(LhaExtractorTest, ControlCharactersInNamesShowAsTheirGlyphs) {
  CopyFile(Fixture("control_names.lzh"), dist_ + "/C.LZH");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\C\\ /m /c C.LZH *.*"), 0);
  // Each name stays on its own line, its control bytes as pictures.
  for (const char* line : {"LINE\xE2\x97\x99" "FEED.TXT", "CR\xE2\x99\xAA" "BEL\xE2\x80\xA2" "BS\xE2\x97\x98.TXT",
                           "\xE2\x98\xBASMILE.TXT", "NUL .TXT"}) {
    EXPECT_NE(("\r\n" + rig_.Log()).find("\r\nExtracted " + std::string(line) + "\r\n"), std::string::npos)
        << line << "\n" << rig_.Log();
  }
  EXPECT_EQ(rig_.screen.BellCount(), 0);
}

TEST_F(LhaExtractorTest, RefusesEntriesThatLeaveTheDestination) {
  CopyFile(Fixture("evil.lzh"), dist_ + "/EVIL.LZH");
  mkdir((hard_ + "/A").c_str(), 0755);
  mkdir((hard_ + "/A/B").c_str(), 0755);
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\A\\B\\ /m /c EVIL.LZH *.*"), 0);
  // Names from the root or a drive land relative to the destination.
  EXPECT_EQ(Entries(hard_ + "/A/B"), (std::vector<std::string>{"ABS.TXT", "DRIVE.TXT", "OK.TXT", "inlink"}));
  EXPECT_EQ(Entries(hard_ + "/A"), std::vector<std::string>{"B"});
  EXPECT_EQ(Entries(hard_), std::vector<std::string>{"A"});
  EXPECT_EQ(Entries(temp_.Path()), (std::vector<std::string>{"c", "dist"}));
  for (const char* name : {"..\\..\\EVIL.TXT", "../../UP.TXT", "lnk"}) {
    EXPECT_NE(rig_.Log().find(std::string("Not extracted: ") + name + ": "), std::string::npos) << name;
  }
  char target[64] = {};
  ASSERT_GT(readlink((hard_ + "/A/B/inlink").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "OK.TXT");
}

// Whatever decodes the entry: the lhasa library (-lh5-) or our own
// decoders (-lh2-, -lh3-).
TEST_F(LhaExtractorTest, AFullDestinationIsReportedAndLeavesNoPartialFile) {
  for (const char* fixture : {"lh5_level0.lzh", "methods/lh2.lzh", "methods/lh3.lzh"}) {
    CopyFile(Fixture(fixture), dist_ + "/A.LZH");
    mkdir((hard_ + "/P").c_str(), 0755);
    WriteFile(hard_ + "/P/README.TXT", "the old file");
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A file-size limit below README.TXT's 6000 bytes stands for a full disk.
      struct rlimit limit = {1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      int16_t status = Run("LHARC.EXE x /eC:\\P\\ /m /c A.LZH *.*");
      std::string log = rig_.Log() + "\nstatus=" + std::to_string(status) + "\nloss=" + Loss().cause;
      (void)!write(pipe_fds[1], log.data(), log.size());
      _exit(0);
    }
    close(pipe_fds[1]);
    std::string log;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) log.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_NE(log.find("Write error: README.TXT"), std::string::npos) << fixture << ": " << log;
    EXPECT_NE(log.find("The destination is full, extraction stopped"), std::string::npos) << fixture << ": " << log;
    EXPECT_NE(log.find("status=" + std::to_string(runner_status::kArchiveIncomplete)), std::string::npos) << log;
    EXPECT_NE(log.find("loss=cut short: the destination is full"), std::string::npos) << fixture << ": " << log;
    EXPECT_EQ(ReadFile(hard_ + "/P/README.TXT"), "the old file") << fixture;
    EXPECT_EQ(Entries(hard_ + "/P"), std::vector<std::string>{"README.TXT"}) << fixture;
  }
}

}  // namespace
}  // namespace dos
