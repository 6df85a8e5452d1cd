// SPDX-License-Identifier: GPL-2.0-or-later
// "install --check" of the built program: the sample holds from its folders
// and its images; a damaged ZIP or LZH, a missing archive, archiver or
// program, a destination that cannot be written and too little space each
// fail the check with their row or line saying why; nothing is written to
// the destination drive. A run from named media says the same before its
// form.

#include "install/distribution_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/archive_writer.h"
#include "tests/support/installer_harness.h"
#include "tests/support/lzh_damage.h"
#include "tests/support/program_run.h"
#include "tests/support/test_settings.h"

namespace dos::test {
namespace {

namespace fs = std::filesystem;
using dos::test::TempFolder;

const std::string kSample = std::string(DISKINST_SOURCE_DIR) + "/sample";

// Flips one byte of a file, at offset from its start (negative: from its end).
void Damage(const std::string& path, long offset) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(0, std::ios::end);
  long size = long(f.tellg());
  long at = offset < 0 ? size + offset : offset;
  f.seekg(at);
  char c = 0;
  f.read(&c, 1);
  f.seekp(at);
  c = char(c ^ 0x5A);
  f.write(&c, 1);
}

struct CheckRun {
  ProgramResult result;
  std::map<std::string, std::string> drive_c;
};

CheckRun Check(const std::string& disks, const std::string& c_options = "") {
  TempFolder temp;
  std::string c = temp.MakeFolder("c");
  RunOptions options;
  options.cwd = disks + "/disk1";
  options.env = {"TERM", "DOS_DRIVES=mount A " + disks + "/disk1 " + disks + "/disk2 " + disks +
                             "/disk3 -t floppy; mount C " + c + c_options};
  CheckRun run;
  run.result = RunProgram(INSTALL_BINARY, {"--check"}, options);
  run.drive_c = ReadTree(c);
  return run;
}

// The row of the table for an item.
std::string RowOf(const std::string& out, const std::string& item) {
  size_t at = out.find("\n" + item + " ");
  if (at == std::string::npos) return "";
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

TEST(DistributionCheck, TheSampleHoldsAndNothingIsWritten) {
  CheckRun run = Check(kSample);
  EXPECT_EQ(run.result.code, 0) << run.result.out << run.result.err;
  for (const char* item : {"LEDGER.ZIP", "HELP.ZIP", "SAMPLES.LZH", "DISK2.EXE", "DISK3.EXE"}) {
    std::string row = RowOf(run.result.out, item);
    EXPECT_NE(row.find(" yes "), std::string::npos) << item << ": " << row;
    EXPECT_TRUE(row.ends_with("yes")) << item << ": " << row;
  }
  EXPECT_NE(run.result.out.find("180 KB needed: enough"), std::string::npos) << run.result.out;
  EXPECT_TRUE(run.drive_c.empty());
}

TEST(DistributionCheck, EachFaultFailsTheCheckOnItsOwnRow) {
  struct Case {
    const char* what;
    std::function<void(const std::string& disks)> spoil;
    std::string c_options;
    const char* item;       // the row that must say why; nullptr: the space line
    const char* expected;   // in that row or line
  } cases[] = {
      {"a ZIP entry's data damaged", [](const std::string& d) { Damage(d + "/disk1/LEDGER.ZIP", 60); }, "",
       "LEDGER.ZIP", "no: unzip -t exit"},
      {"an LZH entry's data damaged", [](const std::string& d) { Damage(d + "/disk2/SAMPLES.LZH", -20); }, "",
       "SAMPLES.LZH", "no: CRC error in "},
      {"a self-extractor cut short",
       [](const std::string& d) { fs::resize_file(d + "/disk3/DISK3.EXE", fs::file_size(d + "/disk3/DISK3.EXE") / 2); },
       "", "DISK3.EXE", "no"},
      {"an archive missing from every disk", [](const std::string& d) { fs::remove(d + "/disk2/DISK2.EXE"); }, "",
       "DISK2.EXE", " no "},
      {"too little space", [](const std::string&) {}, " -freesize 100", nullptr, "180 KB needed: not enough"},
      {"the archiver missing beside its archive", [](const std::string& d) { fs::remove(d + "/disk2/LHARC.EXE"); },
       "", "LHARC.EXE", " no "},
      {"the readme viewer missing", [](const std::string& d) { fs::remove(d + "/disk1/README.COM"); }, "",
       "README.COM", " no "},
      {"the setup program in no archive",
       [](const std::string& d) {
         std::string script = ReadFile(d + "/disk1/INSTALL.DTA");
         script.replace(script.find("SETUP.EXE"), 9, "CONFIG.EXE");
         std::ofstream(d + "/disk1/INSTALL.DTA", std::ios::binary) << script;
       },
       "", "CONFIG.EXE", " no "},
      {"a destination on read-only media", [](const std::string&) {}, " -t cdrom", nullptr,
       "is on read-only media"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    fs::copy(kSample, temp.Path() + "/s", fs::copy_options::recursive);
    c.spoil(temp.Path() + "/s");
    CheckRun run = Check(temp.Path() + "/s", c.c_options);
    EXPECT_EQ(run.result.code, 1) << c.what << "\n" << run.result.out << run.result.err;
    std::string where = c.item ? RowOf(run.result.out, c.item) : run.result.out;
    EXPECT_NE(where.find(c.expected), std::string::npos) << c.what << ": " << where;
    EXPECT_NE(run.result.out.find("Check: NOT every item holds."), std::string::npos) << c.what;
    EXPECT_TRUE(run.drive_c.empty()) << c.what;
  }
}

TEST(DistributionCheck, FindsArchivesOnAnyDiskOfTheSet) {
  // Every archive moved to the third disk: still found, on that medium.
  TempFolder temp;
  fs::copy(kSample, temp.Path() + "/s", fs::copy_options::recursive);
  std::string s = temp.Path() + "/s";
  fs::rename(s + "/disk1/HELP.ZIP", s + "/disk3/HELP.ZIP");
  fs::copy_file(s + "/disk1/PKUNZIP.EXE", s + "/disk3/PKUNZIP.EXE");  // its archiver beside it
  CheckRun run = Check(s);
  EXPECT_EQ(run.result.code, 0) << run.result.out;
  EXPECT_NE(RowOf(run.result.out, "HELP.ZIP").find(s + "/disk3"), std::string::npos) << run.result.out;
}

// Media and a destination below the current folder are shown as named from
// there, so that the table fits its columns; one elsewhere keeps its whole path.
TEST(DistributionCheck, PathsBelowTheCurrentFolderAreShownFromIt) {
  TempFolder temp;
  const std::string s = temp.Path() + "/s";
  fs::copy(kSample, s, fs::copy_options::recursive);
  fs::create_directory(s + "/c");
  RunOptions options;
  options.cwd = temp.Path();
  options.env = {"TERM", "DOS_DRIVES"};
  ProgramResult run = RunProgram(INSTALL_BINARY,
                                 {"--check", "--target", "s/c", "s/images/disk1.img", "s/images/disk2.img",
                                  kSample + "/images/disk3.img"},
                                 options);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(RowOf(run.out, "LEDGER.ZIP").find("  s/images/disk1.img   "), std::string::npos) << run.out;
  EXPECT_NE(RowOf(run.out, "LHARC.EXE").find("  s/images/disk2.img"), std::string::npos) << run.out;
  EXPECT_NE(RowOf(run.out, "DISK3.EXE").find("  " + kSample + "/images/disk3.img"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Destination: C:\\ (s/c) can be written"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(temp.Path()), std::string::npos) << run.out;
}

// What --check finds missing, a run from named media says before the form
// asks anything: one line each on standard error, exit code 2, and nothing
// written to drive C.
TEST(DistributionCheck, ARunFromNamedMediaSaysWhatIsMissingBeforeTheForm) {
  struct Case {
    const char* what;
    std::function<void(const std::string& s)> spoil;
    std::vector<std::string> disks;  // named, of s
    const char* said;
  } cases[] = {
      {"the third diskette not named", [](const std::string&) {}, {"disk1", "disk2"},
       "the script names disks up to 3 but 2 media are named, and DISK3.EXE (disk 3) is on none of them"},
      {"an archiver missing", [](const std::string& s) { fs::remove(s + "/disk1/PKUNZIP.EXE"); },
       {"disk1", "disk2", "disk3"}, "PKUNZIP.EXE, which unpacks LEDGER.ZIP, HELP.ZIP, is not beside it in "},
      {"a destination that cannot be written",
       [](const std::string& s) { fs::permissions(s + "/c", fs::perms::owner_read | fs::perms::owner_exec); },
       {"disk1", "disk2", "disk3"}, "/c) is read-only: this user may not write there"},
  };
  for (const Case& c : cases) {
    if (std::string(c.what).find("written") != std::string::npos && geteuid() == 0) continue;  // root writes anyway
    TempFolder temp;
    const std::string s = temp.Path() + "/s";
    fs::copy(kSample, s, fs::copy_options::recursive);
    fs::create_directory(s + "/c");
    c.spoil(s);
    std::vector<std::string> args = {"--target", s + "/c"};
    for (const std::string& disk : c.disks) args.push_back(s + "/" + disk);
    RunOptions options;
    options.env = {"TERM", "DOS_DRIVES"};
    ProgramResult run = RunProgram(INSTALL_BINARY, args, options);
    EXPECT_EQ(run.code, 2) << c.what << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.out.find("Destination Drive"), std::string::npos) << c.what << ": the form was shown";
    fs::permissions(s + "/c", fs::perms::owner_all);
    EXPECT_TRUE(ReadTree(s + "/c").empty()) << c.what;
  }
}

TEST(DistributionCheck, ANamedTargetIsLeftAsItWas) {
  TempFolder temp;
  RunOptions options;
  options.env = {"TERM", "DOS_DRIVES"};
  std::string target = temp.Path() + "/newc";
  ProgramResult run = RunProgram(INSTALL_BINARY,
                                 {"--check", "--target", target, kSample + "/disk1", kSample + "/disk2", kSample + "/disk3"},
                                 options);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_FALSE(fs::exists(target));
}

TEST(DistributionCheck, NotAnArchive) {
  TempFolder temp;
  temp.WriteFile("x.zip", "this is plain text, not an archive");
  installer::ArchiveTest test = installer::TestArchive(temp.Path() + "/x.zip", dos::test::TestSettings());
  EXPECT_FALSE(test.intact);
  EXPECT_EQ(test.problem, "no ZIP or LHA archive found in it (a plain program cannot be tested)");
  // A plain LZH cut short says so, wherever the cut falls.
  std::string lzh = ReadFile(kSample + "/disk2/SAMPLES.LZH");
  for (size_t keep : {size_t(10), size_t(30), size_t(60), size_t(120), lzh.size() - 30}) {
    temp.WriteFile("cut.lzh", lzh.substr(0, keep));
    test = installer::TestArchive(temp.Path() + "/cut.lzh", dos::test::TestSettings());
    EXPECT_FALSE(test.intact) << keep;
    EXPECT_NE(test.problem.find("cut short"), std::string::npos) << keep << ": " << test.problem;
  }
  EXPECT_FALSE(installer::TestArchive(temp.Path() + "/missing", dos::test::TestSettings()).intact);
}

// Reduced entries, which unzip -t cannot test, are tested by the stand-in's
// own expansion; the other entries of the same archive still by unzip.
TEST(DistributionCheck, ReducedEntriesAreTestedToo) {
  const std::string fixtures = std::string(DISKINST_SOURCE_DIR) + "/tests/fixtures/archives/";
  struct Case {
    const char* fixture;
    bool intact;
    const char* problem;
  } cases[] = {
      {"pkzip/PKZ80B1.ZIP", true, ""},
      {"pkzip/example-r.zip", true, ""},
      {"reduced_badcrc.zip", false, "R.BIN: its CRC is wrong"},
      {"method99.zip", false, "unzip -t exit 81"},
  };
  for (const Case& c : cases) {
    installer::ArchiveTest test = installer::TestArchive(fixtures + c.fixture, dos::test::TestSettings());
    EXPECT_EQ(test.intact, c.intact) << c.fixture << ": " << test.problem;
    EXPECT_EQ(test.problem.substr(0, std::string(c.problem).size()), c.problem) << c.fixture;
  }
}

// An entry left to unzip -t among entries tested here is named by its place
// in the archive, as unzip names it when it tests them all: the second of
// three, whose local header is damaged, is "file #2".
TEST(DistributionCheck, UnzipsEntryNumberIsTheArchives) {
  std::string zip = dos::test::StoredZip({{"ONE.TXT", "one"}, {"TWO.TXT", "two"}, {"THREE.TXT", "three"}});
  zip[zip.find("PK\x03\x04", 4) + 2] = 9;
  TempFolder temp;
  temp.WriteFile("A.ZIP", zip);
  installer::ArchiveTest test = installer::TestArchive(temp.Path() + "/A.ZIP", dos::test::TestSettings());
  EXPECT_FALSE(test.intact);
  EXPECT_EQ(test.problem.substr(0, 28), "unzip -t exit 2: file #2:  b") << test.problem;
}

// -lh2- and -lh3- entries, which liblhasa cannot decode, are tested by
// our own decoders: whole ones hold, damaged ones name the entry and why.
TEST(DistributionCheck, Lharc2EntriesAreTestedToo) {
  const std::string fixtures = std::string(DISKINST_SOURCE_DIR) + "/tests/fixtures/archives/";
  TempFolder temp;
  struct Case {
    const char* fixture;
    std::optional<LzhDamage> damage;
    const char* problem;  // its start; empty: intact
  } cases[] = {
      {"methods/lh2.lzh", std::nullopt, ""},
      {"methods/lh3.lzh", std::nullopt, ""},
      {"methods/lh2_big.lzh", std::nullopt, ""},
      {"methods/lh3_kinds_level2.lzh", std::nullopt, ""},
      {"methods/lh2.lzh", LzhDamage::kWrongCrc, "CRC error in README.TXT"},
      {"methods/lh3.lzh", LzhDamage::kWrongCrc, "CRC error in README.TXT"},
      {"methods/lh2.lzh", LzhDamage::kCutData, "README.TXT: its compressed data ends too soon"},
      {"methods/lh3.lzh", LzhDamage::kCutData, "README.TXT: its compressed data ends too soon"},
  };
  for (const Case& c : cases) {
    std::string archive = ReadFile(fixtures + c.fixture);
    if (c.damage) archive = DamagedLzh(archive, *c.damage);
    temp.WriteFile("a.lzh", archive);
    installer::ArchiveTest test = installer::TestArchive(temp.Path() + "/a.lzh", dos::test::TestSettings());
    EXPECT_EQ(test.intact, *c.problem == 0) << c.fixture << ": " << test.problem;
    EXPECT_EQ(test.problem.substr(0, std::string(c.problem).size()), c.problem) << c.fixture;
  }
}

}  // namespace
}  // namespace dos::test
