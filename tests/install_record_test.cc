// SPDX-License-Identifier: GPL-2.0-or-later
// The record of an installation: SHA-256 itself, what a command is found to
// have made, the manifest's text and its refusal when edited, uninstalling
// exactly the unchanged files, and the record a real run of the installer
// leaves for the sample.

#include "install/install_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "install/installed_products.h"
#include "install/record_seal.h"
#include "platform/sha256.h"
#include "tests/support/installer_harness.h"
#include "tests/support/program_run.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using dos::test::TempFolder;

// A record file as the uninstall reads it: its seal checked with the key
// beside it, then its text.
std::variant<Manifest, std::string> ReadSealed(const fs::path& file) {
  std::string problem, body;
  std::optional<SealKey> key = LoadSealKey(file.parent_path(), false, &problem);
  if (!key) return problem;
  if (!OpenSealedRecord(dos::test::ReadFile(file), *key, &body, &problem)) return problem;
  return ParseManifest(body);
}

// Follows the installation record from its digest up to whole runs of the installer. An
// InstallRecord takes BeforeCommand with a destination, then the changes to that folder, then
// AfterCommand with the command's text; Save writes the result as a manifest into a state folder,
// where ParseManifest and Uninstall pick it up. The Uninstall fixture prepares one saved record,
// and its tests then disturb the folder, the manifest or the name before removing. The last test
// does the same through the built program, whose processes share only the drive and state folders.
TEST(Sha256, KnownDigests) {
  // A null digest means the expected value comes from sha256sum. The padding takes one byte and an
  // 8-byte length: 55 + 1 + 8 = 64 just fills a block, 56 spills into a second one, and 64 needs a
  // further block for the padding alone.
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55, 56 and 64 bytes: the padding's edges.
      {std::string(55, 'x'), nullptr},
      {std::string(56, 'x'), nullptr},
      {std::string(64, 'x'), nullptr},
  };
  for (const Case& c : cases) {
    std::string got = dos::Sha256Hex(c.input);
    if (c.digest != nullptr) {
      EXPECT_EQ(got, c.digest) << c.input.size() << " bytes";
    } else {
      // Checked against the host's own tool.
      TempFolder temp;
      temp.WriteFile("in", c.input);
      std::string out;
      ASSERT_EQ(dos::test::RunTool({"sha256sum", temp.Path() + "/in"}, &out), 0);
      // The tool prints the digest first and the file name after it; 64 hex digits are the 256
      // bits.
      EXPECT_EQ(got, out.substr(0, 64)) << c.input.size() << " bytes";
    }
  }
  // A file is hashed the same way, whatever its reads' sizes.
  TempFolder temp;
  // 200000 bytes are exactly 3125 blocks of 64, so the padding again stands in a block of its own.
  temp.WriteFile("big", std::string(200000, 'q'));
  int fd = open((temp.Path() + "/big").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos::Sha256OfFile(fd), dos::Sha256Hex(std::string(200000, 'q')));
  close(fd);
}

TEST(InstallRecord, RecordsWhatACommandMadeOrReplaced) {
  TempFolder temp;
  std::string dest = temp.MakeFolder("dest");
  temp.WriteFile("dest/OLD.TXT", "untouched");
  temp.WriteFile("dest/CFG.DAT", "before");
  InstallRecord record;
  record.BeforeCommand(dest);
  record.UntoldWritesBegin();  // the test writes as a host program would
  temp.WriteFile("dest/NEW.EXE", "program");
  temp.MakeFolder("dest/SUB");
  temp.WriteFile("dest/SUB/HELP.TXT", "help");
  ASSERT_EQ(unlink((dest + "/CFG.DAT").c_str()), 0);
  temp.WriteFile("dest/CFG.DAT", "after!");
  ASSERT_EQ(symlink("NEW.EXE", (dest + "/LINK").c_str()), 0);
  record.UntoldWritesEnd();
  record.AfterCommand("PKUNZIP A:\\LEDGER.ZIP");

  std::map<std::string, ManifestEntry> got;
  for (const ManifestEntry& e : record.Entries()) got[e.path] = e;
  ASSERT_EQ(got.size(), 5u);
  EXPECT_FALSE(got.count("OLD.TXT"));
  EXPECT_EQ(got["NEW.EXE"].type, 'f');
  EXPECT_EQ(got["NEW.EXE"].size, 7u);
  EXPECT_EQ(got["NEW.EXE"].sha256, dos::Sha256Hex("program"));
  EXPECT_EQ(got["NEW.EXE"].source, "PKUNZIP A:\\LEDGER.ZIP");
  EXPECT_EQ(got["CFG.DAT"].sha256, dos::Sha256Hex("after!"));
  EXPECT_EQ(got["SUB"].type, 'd');
  EXPECT_EQ(got["SUB/HELP.TXT"].type, 'f');
  EXPECT_EQ(got["LINK"].type, 'l');
  EXPECT_EQ(got["LINK"].sha256, dos::Sha256Hex("NEW.EXE"));

  // A second command that changes nothing adds nothing; one that removes a
  // file takes it out of the record.
  record.BeforeCommand(dest);
  record.UntoldWritesBegin();  // the test writes as a host program would
  ASSERT_EQ(unlink((dest + "/LINK").c_str()), 0);
  record.UntoldWritesEnd();
  record.AfterCommand("SETUP.EXE");
  EXPECT_EQ(record.Entries().size(), 4u);
  for (const ManifestEntry& e : record.Entries()) EXPECT_NE(e.source, "SETUP.EXE") << e.path;
}

// The first archive into a diskette's folder makes it: the record, given
// the destination before it exists, takes that folder and what goes in.
TEST(InstallRecord, ADestinationTheFirstCommandMakesIsTheRuns) {
  TempFolder temp;
  const std::string dest = temp.Path() + "/dest";
  InstallRecord record;
  record.BeforeCommand(dest, "PKUNZIP A:\\FIRST.ZIP");
  ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
  record.Made(dest, dos::MadeEntry{'d', 0, "-"});
  record.Made(dest + "/A.TXT", dos::MadeEntry{'f', 0, ""});  // its contents not known yet
  temp.WriteFile("dest/A.TXT", "first");
  record.AfterCommand("PKUNZIP A:\\FIRST.ZIP");
  std::map<std::string, ManifestEntry> got;
  for (const ManifestEntry& e : record.Entries()) got[e.path] = e;
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got["."].type, 'd');
  EXPECT_EQ(got["A.TXT"].sha256, dos::Sha256Hex("first"));
  EXPECT_EQ(got["A.TXT"].source, "PKUNZIP A:\\FIRST.ZIP");
}

TEST(InstallRecord, ManifestTextRoundTripsAndRefusesEdits) {
  Manifest m;
  m.name = "ledger";
  m.title = "Sample Ledger 2.1";
  m.destination = "/home/a b/drive c/LEDGER";
  m.written = "2026-12-24T10:00:00Z";
  m.entries.push_back({'f', 12, dos::Sha256Hex("x"), "PKUNZIP A:\\L.ZIP C:\\LEDGER", "odd name%\n\x01.txt"});
  m.entries.push_back({'d', 0, "-", "LHARC x", "SUB"});
  // Outside the destination, below the root of drive C.
  m.places.push_back({"/home/a b/drive c", 2049, 77});
  m.entries.push_back({'f', 4, dos::Sha256Hex("made"), "A:SETUP.COM", "MADEDIR/MADE.TXT", "/home/a b/drive c"});
  std::string text = FormatManifest(m);
  auto back = ParseManifest(text);
  ASSERT_TRUE(std::holds_alternative<Manifest>(back)) << std::get<std::string>(back);
  const Manifest& r = std::get<Manifest>(back);
  EXPECT_EQ(r.title, m.title);
  EXPECT_EQ(r.destination, m.destination);
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].path, m.entries[0].path);
  EXPECT_EQ(r.entries[0].source, m.entries[0].source);
  EXPECT_EQ(r.entries[0].place, "");
  EXPECT_EQ(r.entries[1].type, 'd');
  EXPECT_EQ(r.entries[2].place, "/home/a b/drive c");
  EXPECT_EQ(r.entries[2].path, "MADEDIR/MADE.TXT");
  ASSERT_EQ(r.places.size(), 1u);
  EXPECT_EQ(r.places[0].inode, 77u);

  std::string edited = text;
  edited[edited.find("12 ")] = '9';
  std::string truncated = text.substr(0, text.size() / 2);
  // A crafted record with a valid checksum still may not name a path out.
  Manifest out = m;
  out.entries[0].path = "../../etc/passwd";
  Manifest absolute = m;
  absolute.entries[0].path = "/etc/passwd";
  Manifest out_of_place = m;
  out_of_place.entries[2].path = "../x";
  std::string no_place = text;
  no_place.replace(no_place.find("MADEDIR/MADE.TXT 1"), 18, "MADEDIR/MADE.TXT 2");
  no_place = no_place.substr(0, no_place.rfind("check ")) + "check " +
             dos::Sha256Hex(no_place.substr(0, no_place.rfind("check "))) + "\n";
  for (const std::string& bad : {edited, truncated, std::string(), FormatManifest(out), FormatManifest(absolute),
                                 FormatManifest(out_of_place), no_place}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseManifest(bad))) << bad;
  }
}

// Dots inside a name are part of it: such files are recorded below the
// destination, the record reads back, and an uninstall removes them; only
// a part that is ".." climbs out.
TEST(InstallRecord, NamesWithDotsAreRecordedAndUninstalled) {
  TempFolder temp;
  std::string dest = temp.MakeFolder("dest"), state = temp.MakeFolder("state");
  const std::vector<std::string> names = {"A..B.TXT", "..\xff..\xffLEVEL0.TXT", "SUB/..X", "SUB/X.."};
  InstallRecord record;
  record.BeforeCommand(dest);
  record.UntoldWritesBegin();  // the test writes as a host program would
  temp.MakeFolder("dest/SUB");
  for (const std::string& n : names) temp.WriteFile("dest/" + n, n);
  record.UntoldWritesEnd();
  record.AfterCommand("LHARC.EXE x A.LZH");
  std::set<std::string> got;
  for (const ManifestEntry& e : record.Entries()) got.insert(e.path);
  for (const std::string& n : names) EXPECT_TRUE(got.count(n)) << n;
  std::string name, problem;
  ASSERT_TRUE(record.Save(state, "Dots", &name, &problem)) << problem;
  auto back = ReadSealed(fs::path(state) / (name + ".manifest"));
  ASSERT_TRUE(std::holds_alternative<Manifest>(back)) << std::get<std::string>(back);

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(installer::Uninstall(state, name, out, err), 0);
  std::fclose(out);
  std::fclose(err);
  for (const std::string& n : names) EXPECT_FALSE(temp.Exists("dest/" + n)) << n;

  Manifest m;
  m.name = "dots";
  m.destination = "/d";
  for (const char* path : {"../X", "SUB/../../X", "SUB/..", ".."}) {
    m.entries = {{'f', 1, dos::Sha256Hex("x"), "X", path}};
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseManifest(FormatManifest(m)))) << path;
  }
}

// Letters become lower case and each run of other characters becomes one dash, with none at either
// end: the " -- (" in the second title gives a single dash. A title that leaves nothing, such as
// blanks or "../..", falls back to "product". Since the name becomes a file name in the state
// folder, no slash or dot may get through.
TEST(InstallRecord, ManifestNames) {
  EXPECT_EQ(ManifestName("     Sample Ledger 2.1     "), "sample-ledger-2-1");
  EXPECT_EQ(ManifestName("QZ/Word -- (tm)"), "qz-word-tm");
  EXPECT_EQ(ManifestName("  "), "product");
  EXPECT_EQ(ManifestName("../.."), "product");
}

// Installations of one product into different destinations at the same
// moment: each keeps a record of its own, none fails for another's.
TEST(InstallRecord, RecordsSavedAtOnceEachKeepTheirOwn) {
  constexpr int kRuns = 12;
  for (int round = 0; round < 5; ++round) {
    TempFolder temp;
    const std::string state = temp.MakeFolder("state");
    int barrier[2];
    ASSERT_EQ(pipe(barrier), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kRuns; ++i) {
      const std::string dest = temp.MakeFolder("dest" + std::to_string(i));
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(barrier[1]);
        InstallRecord record;
        record.BeforeCommand(dest);
        record.UntoldWritesBegin();  // the test writes as a host program would
        dos::test::WriteFile(dest + "/PROG.EXE", "prog");
        record.UntoldWritesEnd();
        record.AfterCommand("PKUNZIP X");
        char go;
        if (read(barrier[0], &go, 1) != 0) _exit(3);  // all start when the pipe closes
        std::string name, problem;
        _exit(record.Save(state, "Test Product", &name, &problem) ? 0 : 1);
      }
      children.push_back(pid);
    }
    close(barrier[0]);
    close(barrier[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << " status " << status;
    }
    std::set<std::string> destinations;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(state)) {
      if (entry.path().extension() != ".manifest") continue;
      files.push_back(entry.path().filename());
      auto parsed = ReadSealed(entry.path());
      ASSERT_TRUE(std::holds_alternative<Manifest>(parsed)) << entry.path();
      destinations.insert(std::get<Manifest>(parsed).destination);
    }
    EXPECT_EQ(files.size(), size_t{kRuns}) << ::testing::PrintToString(files);
    EXPECT_EQ(destinations.size(), size_t{kRuns});
  }
}

// Installs a small tree with a record, then changes one file.
class Uninstall : public ::testing::Test {
 protected:
  void SetUp() override {
    dest = temp.MakeFolder("dest");
    state = temp.MakeFolder("state");
    temp.WriteFile("dest/MINE.TXT", "the user's own");
    InstallRecord record;
    record.BeforeCommand(dest);
    record.UntoldWritesBegin();  // the test writes as a host program would
    temp.MakeFolder("dest/DOCS");
    temp.WriteFile("dest/DOCS/A.DOC", "a");
    temp.WriteFile("dest/PROG.EXE", "prog");
    temp.WriteFile("dest/PROG.CFG", "cfg");
    record.UntoldWritesEnd();
    record.AfterCommand("PKUNZIP X");
    std::string problem;
    ASSERT_TRUE(record.Save(state, "  Test Product  ", &name, &problem)) << problem;
    temp.WriteFile("dest/PROG.CFG", "the user's settings");
  }

  // Uninstalls the record called name, checks the exit code and returns everything printed,
  // standard output first and then errors, so tests can search one string.
  std::string Run(int expected_code) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // Inside the fixture the plain name Uninstall means the class itself, so the function needs
    // its namespace.
    EXPECT_EQ(installer::Uninstall(state, name, out, err), expected_code);
    std::string text;
    for (std::FILE* f : {out, err}) {
      // Writing left the position at the end of the file; without going back, nothing would be
      // read.
      std::rewind(f);
      char line[512];
      while (std::fgets(line, sizeof line, f)) text += line;
      std::fclose(f);
    }
    return text;
  }

  TempFolder temp;
  std::string dest, state, name;
};

TEST_F(Uninstall, RemovesUnchangedFilesAndKeepsChangedOnes) {
  EXPECT_EQ(name, "test-product");
  std::string said = Run(0);
  EXPECT_NE(said.find("Kept " + dest + "/PROG.CFG: changed since it was installed"), std::string::npos) << said;
  // The two are PROG.EXE and DOCS/A.DOC. The DOCS folder is removed as well but not counted, and
  // keeping PROG.CFG still ends with code 0.
  EXPECT_NE(said.find("Removed 2 files of Test Product"), std::string::npos) << said;
  EXPECT_FALSE(temp.Exists("dest/PROG.EXE"));
  EXPECT_FALSE(temp.Exists("dest/DOCS"));  // made by the installation, empty now
  EXPECT_TRUE(temp.Exists("dest/PROG.CFG"));
  EXPECT_TRUE(temp.Exists("dest/MINE.TXT"));
  // The record goes even though PROG.CFG stays behind.
  EXPECT_FALSE(temp.Exists("state/test-product.manifest"));
}

TEST_F(Uninstall, RefusesADamagedRecordAndRemovesNothing) {
  std::string path = state + "/" + name + ".manifest";
  std::string text = dos::test::ReadFile(path);
  // "PROG.EXE" becomes "QROG.EXE", still a plausible entry of the same length, so the refusal
  // cannot rest on the layout.
  text[text.find("PROG.EXE")] = 'Q';
  dos::test::WriteFile(path, text);
  std::string said = Run(2);
  EXPECT_NE(said.find("is refused"), std::string::npos) << said;
  EXPECT_NE(said.find("nothing was removed"), std::string::npos) << said;
  EXPECT_TRUE(temp.Exists("dest/PROG.EXE"));
  EXPECT_TRUE(temp.Exists("dest/DOCS/A.DOC"));
  // A refused record stays where it is, unlike one whose folder is gone.
  EXPECT_TRUE(temp.Exists("state/test-product.manifest"));
}

TEST_F(Uninstall, NeverFollowsAFolderSwappedForALinkOut) {
  // DOCS replaced by a link to a folder outside holding a file of the same
  // name and contents: that file is not the installation's.
  std::string outside = temp.MakeFolder("outside");
  // The same contents give the same digest, so comparing digests alone would take this file for
  // the installed one.
  temp.WriteFile("outside/A.DOC", "a");
  fs::remove_all(dest + "/DOCS");
  ASSERT_EQ(symlink(outside.c_str(), (dest + "/DOCS").c_str()), 0);
  // The replaced folder does not stop the uninstall: it ends with code 0 and still removes
  // PROG.EXE.
  Run(0);
  EXPECT_TRUE(temp.Exists("outside/A.DOC"));
  EXPECT_FALSE(temp.Exists("dest/PROG.EXE"));
}

TEST_F(Uninstall, ARecordWhoseFolderIsGoneIsDropped) {
  fs::remove_all(dest);
  std::string said = Run(0);
  EXPECT_NE(said.find("is gone; its record is dropped"), std::string::npos) << said;
  EXPECT_FALSE(temp.Exists("state/test-product.manifest"));
}

TEST_F(Uninstall, NamesThatAreNoRecord) {
  for (std::string bad : {"nothing-here", "../state/test-product", "TEST-PRODUCT", ""}) {
    name = bad;
    std::string said = Run(1);
    EXPECT_NE(said.find("see diskinst installed"), std::string::npos) << bad << ": " << said;
  }
  EXPECT_TRUE(temp.Exists("dest/PROG.EXE"));
}

// The sample installed by the built program from its recorded answers: the
// record lists every file it put on C:, with their digests, outside the
// product's folder; uninstalling it leaves drive C as it was before.
TEST(InstallRecordRun, TheSampleIsRecordedAndUninstalled) {
  TempFolder temp;
  std::string drive_c = temp.MakeFolder("c");
  std::string state = temp.MakeFolder("state");
  const std::string sample = std::string(DISKINST_SOURCE_DIR) + "/sample";
  dos::test::RunOptions options;
  options.cwd = sample + "/disk1";
  options.stdin_path = sample + "/answers.keys";
  options.env = {"TERM", "XDG_STATE_HOME=" + state,
                 "DOS_DRIVES=mount A " + sample + "/disk1 " + sample + "/disk2 " + sample +
                     "/disk3 -t floppy; mount C " + drive_c};
  dos::test::ProgramResult run = dos::test::RunProgram(INSTALL_BINARY, {}, options);
  ASSERT_EQ(run.code, 0) << run.out << run.err;

  std::map<std::string, std::string> installed = dos::test::ReadTree(drive_c);
  ASSERT_FALSE(installed.empty());
  std::string manifest_path;
  for (const auto& entry : fs::directory_iterator(state + "/diskinst")) {
    if (entry.path().extension() == ".manifest") manifest_path = entry.path().string();
  }
  ASSERT_FALSE(manifest_path.empty());
  auto parsed = ReadSealed(manifest_path);
  ASSERT_TRUE(std::holds_alternative<Manifest>(parsed)) << std::get<std::string>(parsed);
  const Manifest& m = std::get<Manifest>(parsed);
  EXPECT_EQ(m.title, "Sample Ledger 2.1");
  size_t files = 0;
  for (const auto& [path, contents] : installed) {
    if (path.ends_with("/")) continue;
    ++files;
    std::string relative = path.substr(path.find('/') + 1);  // below the product's folder
    bool found = false;
    for (const ManifestEntry& e : m.entries) {
      if (e.path == relative) {
        found = true;
        EXPECT_EQ(e.sha256, dos::Sha256Hex(contents)) << path;
      }
    }
    EXPECT_TRUE(found) << path << " is not in the record";
  }
  EXPECT_GT(files, 3u);

  options.env.push_back("DOS_DRIVES");
  options.stdin_path.clear();
  dos::test::ProgramResult listed = dos::test::RunProgram(INSTALL_BINARY, {"--installed"}, options);
  EXPECT_EQ(listed.code, 0);
  EXPECT_NE(listed.out.find("sample-ledger-2-1\tSample Ledger 2.1\t"), std::string::npos) << listed.out;
  dos::test::ProgramResult removed =
      dos::test::RunProgram(INSTALL_BINARY, {"--uninstall", "sample-ledger-2-1"}, options);
  EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
  // The product's folder was made by the installation: it goes too.
  EXPECT_TRUE(dos::test::ReadTree(drive_c).empty()) << "left after uninstalling: "
                                                    << dos::test::ReadTree(drive_c).begin()->first;
}

}  // namespace
}  // namespace installer
