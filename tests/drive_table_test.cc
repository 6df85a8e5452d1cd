// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_status.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_settings.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A host tree holding a hard disk folder with links pointing in and out,
// diskette folders, a RAM disk, a cdrom and a folder outside every drive.
class DriveTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = temp_.Path();
    Dir("c/DIR/SUB");
    Dir("c/Long Folder Name");
    Dir("c/Blank Dir");
    File("c/FILE.TXT", "file");
    File("c/DIR/SUB/DEEP.DAT", "deep");
    File("c/readme.txt", "readme");
    File("c/my file.txt", "blanks");
    File("c/Long Folder Name/Inner.txt", "inner");
    Dir("outside");
    File("outside/secret.txt", "secret");
    Link("c/LINKOUT", top_ + "/outside");
    Link("c/FILEOUT", top_ + "/outside/secret.txt");
    Link("c/DANGLE", top_ + "/outside/new.txt");
    Link("c/UPOUT", "../outside");
    Link("c/LINKIN", "DIR/SUB");
    Link("c/DIR/UPIN", "..");
    Dir("a1");
    File("a1/DISK1.TXT", "1");
    Dir("a2");
    File("a2/DISK2.TXT", "2");
    Dir("a3");
    Dir("ram");
    Dir("cd");
    File("cd/CD.TXT", "cd");
    Dir("b");
  }

  void Dir(const std::string& relative) { fs::create_directories(top_ + "/" + relative); }
  void File(const std::string& relative, const std::string& bytes) {
    std::ofstream(top_ + "/" + relative, std::ios::binary) << bytes;
  }
  void Link(const std::string& relative, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), (top_ + "/" + relative).c_str()), 0) << relative;
  }
  std::string P(const std::string& relative) const { return top_ + "/" + relative; }

  // The usual table: C: hard disk (current), A: three diskettes, B:, R: RAM
  // disk, D: cdrom, S: substituted for C:\DIR.
  std::string Commands() const {
    return "mount C " + P("c") + "; mount A " + P("a1") + " " + P("a2") + " " + P("a3") +
           "\nmount B " + P("b") + "; mount R " + P("ram") + " -t ram; mount D " + P("cd") +
           " -t cdrom; subst S C:\\DIR";
  }
  dos::DriveTable Table(const std::string& commands, const std::string& cwd) {
    return dos::test::Drives(commands, cwd);
  }
  std::string ParseError(const std::string& commands, const std::string& cwd) {
    auto parsed = dos::DriveTable::Parse(commands, cwd, dos::test::TestSettings());
    if (std::holds_alternative<dos::DriveTable>(parsed)) return "";
    return std::get<std::string>(parsed);
  }
  std::vector<std::string> OutsideNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(P("outside"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  dos::test::TempFolder temp_;
  std::string top_;
};

TEST_F(DriveTableTest, ResolvesPathsInsideTheDriveRoot) {
  dos::DriveTable table = Table(Commands(), P("c"));
  ASSERT_EQ(table.Paths().CurrentDrive(), 'C');
  struct Case {
    const char* dos;
    int status;
    bool exists;
    const char* dos_path;
    const char* host;  // below the tree, "" for none
  } cases[] = {
      {"C:\\", 0, true, "C:\\", "c"},
      {"C:", 0, true, "C:\\", "c"},
      {"\\", 0, true, "C:\\", "c"},
      {"FILE.TXT", 0, true, "C:\\FILE.TXT", "c/FILE.TXT"},
      {"c:\\file.txt", 0, true, "C:\\FILE.TXT", "c/FILE.TXT"},
      {"C:/DIR/SUB/deep.dat", 0, true, "C:\\DIR\\SUB\\DEEP.DAT", "c/DIR/SUB/DEEP.DAT"},
      {"C:\\DIR\\\\SUB\\", 0, true, "C:\\DIR\\SUB", "c/DIR/SUB"},
      {"C:\\..", 0, true, "C:\\", "c"},
      {"C:\\..\\..\\..\\FILE.TXT", 0, true, "C:\\FILE.TXT", "c/FILE.TXT"},
      {"..\\..\\outside\\secret.txt", 3, false, "", ""},
      {"C:\\DIR\\..\\.\\FILE.TXT", 0, true, "C:\\FILE.TXT", "c/FILE.TXT"},
      {"C:\\NOPE\\..\\FILE.TXT", 0, true, "C:\\FILE.TXT", "c/FILE.TXT"},
      {"C:\\README.TXT", 0, true, "C:\\README.TXT", "c/readme.txt"},
      {"C:\\README.TXTX", 0, true, "C:\\README.TXT", "c/readme.txt"},
      {"C:\\readme .txt ", 0, true, "C:\\README.TXT", "c/readme.txt"},
      {"C:\\MY FILE.TXT", 0, true, "C:\\MY FILE.TXT", "c/my file.txt"},
      {"C:\\LONG FOL\\INNER.TXT", 0, true, "C:\\LONG FOL\\INNER.TXT", "c/Long Folder Name/Inner.txt"},
      {"C:\\Long Folder Name\\Inner.txt", 0, true, "C:\\LONG FOL\\INNER.TXT",
       "c/Long Folder Name/Inner.txt"},
      {"C:\\BLANK DI\\", 0, true, "C:\\BLANK DI", "c/Blank Dir"},
      {"C:\\NEW.TXT", 0, false, "C:\\NEW.TXT", "c/NEW.TXT"},
      {"C:\\newlongname.text", 0, false, "C:\\NEWLONGN.TEX", "c/NEWLONGN.TEX"},
      {"C:\\NOPE\\NEW.TXT", 3, false, "", ""},
      {"C:\\DIR\\   ", 3, false, "", ""},  // no name: never the folder itself
      {"C:\\DIR\\.. ", 3, false, "", ""},
      {"C:\\DIR\\.X", 3, false, "", ""},
      {"C:\\   \\FILE.TXT", 3, false, "", ""},
      {"C:\\FILE.TXT\\X", 3, false, "", ""},
      {"C:\\LINKIN\\DEEP.DAT", 0, true, "C:\\LINKIN\\DEEP.DAT", "c/DIR/SUB/DEEP.DAT"},
      {"C:\\DIR\\UPIN\\FILE.TXT", 0, true, "C:\\DIR\\UPIN\\FILE.TXT", "c/FILE.TXT"},
      {"C:\\LINKOUT\\SECRET.TXT", 3, false, "", ""},
      {"C:\\UPOUT\\SECRET.TXT", 3, false, "", ""},
      {"C:\\LINKOUT", 5, false, "", ""},
      {"C:\\FILEOUT", 5, false, "", ""},
      {"C:\\DANGLE", 5, false, "", ""},
      {"S:\\", 0, true, "S:\\", "c/DIR"},
      {"S:\\..\\FILE.TXT", 0, false, "S:\\FILE.TXT", "c/DIR/FILE.TXT"},
      {"S:\\SUB\\DEEP.DAT", 0, true, "S:\\SUB\\DEEP.DAT", "c/DIR/SUB/DEEP.DAT"},
      {"S:\\UPIN\\FILE.TXT", 3, false, "", ""},  // the link leaves S:'s root
      {"Q:\\FILE.TXT", 15, false, "", ""},
      {"1:\\FILE.TXT", 15, false, "", ""},
      {"A:DISK1.TXT", 0, true, "A:\\DISK1.TXT", "a1/DISK1.TXT"},
  };
  for (const Case& c : cases) {
    dos::ResolvedPath r = table.Paths().Resolve(c.dos);
    EXPECT_EQ(r.status, c.status) << c.dos;
    if (r.status != 0) continue;
    EXPECT_EQ(r.exists, c.exists) << c.dos;
    EXPECT_EQ(r.dos_path, c.dos_path) << c.dos;
    EXPECT_EQ(r.host_path, P(c.host)) << c.dos;
  }
  // A DOS path ends at a NUL.
  EXPECT_EQ(table.Paths().Resolve(std::string_view("C:\\FILE.TXT\0\\..\\..", 18)).host_path, P("c/FILE.TXT"));
}

// A drive's folder is looked up once; should another folder take its place
// during the run (here a link to the cdrom's folder), that one is used.
TEST_F(DriveTableTest, AFolderPutInADrivesPlaceIsFollowed) {
  dos::DriveTable table = Table(Commands(), P("c"));
  EXPECT_EQ(table.Paths().Resolve("C:\\FILE.TXT").host_path, P("c/FILE.TXT"));
  fs::rename(P("c"), P("c-before"));
  Link("c", top_ + "/cd");
  dos::ResolvedPath moved = table.Paths().Resolve("C:\\CD.TXT");
  EXPECT_EQ(moved.status, 0);
  EXPECT_TRUE(moved.exists);
  EXPECT_EQ(moved.host_path, P("cd/CD.TXT"));
  EXPECT_FALSE(table.Paths().Resolve("C:\\FILE.TXT").exists);
  fs::remove(P("c"));
  fs::rename(P("c-before"), P("c"));
  EXPECT_EQ(table.Paths().Resolve("C:\\FILE.TXT").host_path, P("c/FILE.TXT"));
  EXPECT_TRUE(table.Paths().Resolve("C:\\FILE.TXT").exists);
}

TEST_F(DriveTableTest, NothingIsReadOrMadeThroughLinksOut) {
  dos::DriveTable table = Table(Commands(), P("c"));
  std::vector<std::string> before = OutsideNames();
  for (const char* path : {"C:\\FILEOUT", "C:\\LINKOUT\\SECRET.TXT", "C:\\UPOUT\\SECRET.TXT", "C:\\DANGLE"}) {
    dos::OpenedFile read = table.Files().OpenForRead(path);
    EXPECT_EQ(read.fd, -1) << path;
    EXPECT_NE(read.status, 0) << path;
    dos::OpenedFile made = table.Files().CreateFile(path);
    EXPECT_EQ(made.fd, -1) << path;
    EXPECT_NE(made.status, 0) << path;
    EXPECT_NE(table.Files().DeleteFile(path), 0) << path;
  }
  EXPECT_NE(table.Files().MakeDirectory("C:\\LINKOUT\\NEWDIR"), 0);
  EXPECT_NE(table.Files().MakeDirectory("C:\\DANGLE"), 0);
  EXPECT_NE(table.Paths().ChangeDirectory("C:\\LINKOUT"), 0);
  EXPECT_NE(table.Paths().ChangeDirectory("C:\\UPOUT"), 0);
  EXPECT_EQ(OutsideNames(), before);
  EXPECT_TRUE(fs::exists(P("outside/secret.txt")));
}

TEST_F(DriveTableTest, CurrentFoldersPerDrive) {
  dos::DriveTable table = Table(Commands(), P("c"));
  EXPECT_EQ(table.Paths().CurrentDrive(), 'C');
  EXPECT_EQ(table.Paths().ChangeDirectory("dir"), 0);
  EXPECT_EQ(table.Paths().CurrentDirectory('C'), "\\DIR");
  EXPECT_EQ(table.Paths().Resolve("SUB\\DEEP.DAT").host_path, P("c/DIR/SUB/DEEP.DAT"));
  EXPECT_EQ(table.Paths().ChangeDirectory("SUB"), 0);
  EXPECT_EQ(table.Paths().CurrentDirectory('C'), "\\DIR\\SUB");
  EXPECT_EQ(table.Paths().ChangeDirectory(".."), 0);
  EXPECT_EQ(table.Paths().ChangeDirectory("..\\..\\.."), 0);
  EXPECT_EQ(table.Paths().CurrentDirectory('C'), "\\");
  EXPECT_EQ(table.Paths().ChangeDirectory("C:\\long folder name"), 0);
  EXPECT_EQ(table.Paths().CurrentDirectory('C'), "\\LONG FOL");
  EXPECT_EQ(table.Paths().HostDirectory('C'), P("c/Long Folder Name"));

  // Another drive's folder changes without changing the current drive.
  EXPECT_EQ(table.Paths().ChangeDirectory("S:SUB"), 0);
  EXPECT_EQ(table.Paths().CurrentDrive(), 'C');
  EXPECT_EQ(table.Paths().CurrentDirectory('S'), "\\SUB");
  EXPECT_EQ(table.Paths().Resolve("S:DEEP.DAT").host_path, P("c/DIR/SUB/DEEP.DAT"));
  EXPECT_EQ(table.Paths().Resolve("INNER.TXT").host_path, P("c/Long Folder Name/Inner.txt"));

  EXPECT_EQ(table.Paths().ChangeDirectory("C:\\NOPE"), 3);
  EXPECT_EQ(table.Paths().ChangeDirectory("C:\\FILE.TXT"), 3);
  EXPECT_EQ(table.Paths().ChangeDirectory("Q:\\"), 15);
  EXPECT_EQ(table.Paths().CurrentDirectory('C'), "\\LONG FOL");

  EXPECT_TRUE(table.Paths().SelectDrive('s'));
  EXPECT_EQ(table.Paths().CurrentDrive(), 'S');
  EXPECT_EQ(table.Paths().HostCurrentDirectory(), P("c/DIR/SUB"));
  EXPECT_FALSE(table.Paths().SelectDrive('Q'));
  EXPECT_FALSE(table.Paths().SelectDrive('['));
  EXPECT_EQ(table.Paths().CurrentDrive(), 'S');
}

TEST_F(DriveTableTest, StartDriveIsTheMostSpecificRootHoldingTheHostFolder) {
  struct Case {
    std::string cwd;
    char drive;
    const char* folder;
  } cases[] = {
      {P("c"), 'C', "\\"},
      {P("c/DIR/SUB"), 'S', "\\SUB"},  // S:'s root C:\DIR is deeper than C:'s
      {P("c/Long Folder Name"), 'C', "\\LONG FOL"},
      {P("c/LINKIN"), 'S', "\\SUB"},  // the real folder counts
      {P("a1"), 'A', "\\"},
      {P("ram"), 'R', "\\"},
  };
  for (const Case& c : cases) {
    dos::DriveTable table = Table(Commands(), c.cwd);
    EXPECT_EQ(table.Paths().CurrentDrive(), c.drive) << c.cwd;
    EXPECT_EQ(table.Paths().CurrentDirectory(c.drive), c.folder) << c.cwd;
  }
  // A folder of A: that is not loaded does not hold the current folder.
  std::string error = ParseError(Commands(), P("a2"));
  EXPECT_NE(error.find("no drive holds the current folder " + P("a2")), std::string::npos) << error;
  EXPECT_NE(ParseError(Commands(), P("outside")), "");
  // A "drive" command names the current drive; the host folder is not asked.
  dos::DriveTable named = Table(Commands() + "; drive A; cd C:\\DIR", P("outside"));
  EXPECT_EQ(named.Paths().CurrentDrive(), 'A');
  EXPECT_EQ(named.Paths().CurrentDirectory('C'), "\\DIR");
}

TEST_F(DriveTableTest, BadEntriesGiveOneMessageNamingTheEntryAndTheFix) {
  struct Case {
    std::string commands;
    std::string names;  // part of the message
  } cases[] = {
      {"mount", "\"mount\""},
      {"mount C", "mount C PATH"},
      {"mount 7 " + P("c"), "not a drive letter"},
      {"mount CC " + P("c"), "not a drive letter"},
      {"mount C " + P("c") + "; mount c " + P("b"), "already in the table"},
      {"mount C " + P("c") + " -t floppyy", "unknown type \"floppyy\""},
      {"mount C " + P("c") + " -t", "-t needs a value"},
      {"mount C " + P("c") + " -freesize lots", "\"lots\" is not a size in KB"},
      {"mount C " + P("c") + " -freesize -5", "is not a size in KB"},
      {"mount C " + P("c") + " -freesize 99999999999999", "is not a size in KB"},
      {"mount C " + P("c") + " -size 5", "unknown option \"-size\""},
      {"mount C " + P("c") + " -label DISK.1", "\"DISK.1\" is not a list of volume labels"},
      {"mount C " + P("c") + " -label TWELVELETTER", "is not a list of volume labels"},
      {"mount C " + P("c") + " -label", "-label needs a value"},
      {"mount C " + P("c") + " -loaded 2", "-loaded names medium 2 of 1"},
      {"mount C " + P("c") + " -loaded 0", "not a medium number"},
      {"mount C " + P("nothere"), "the folder " + P("nothere") + " does not exist"},
      {"mount R " + P("nothere") + " -t ram", "does not exist"},
      {"mount C /dev/null", "neither a folder nor a diskette image"},
      {"mount C " + P("c") + "; subst S", "subst LETTER X:\\PATH"},
      {"mount C " + P("c") + "; subst S Q:\\DIR", "not a folder of a mounted drive"},
      {"mount C " + P("c") + "; subst S C:\\NOPE", "the folder C:\\NOPE does not exist"},
      {"mount C " + P("c") + "; subst S C:\\DIR; subst T S:\\SUB", "not a folder of a mounted drive"},
      {"mount C " + P("c") + "; subst C C:\\DIR", "already in the table"},
      {"mount C " + P("c") + "; cd C:\\NOPE", "the folder C:\\NOPE does not exist"},
      {"mount C " + P("c") + "; cd Q:\\", "does not name a mounted drive"},
      {"mount C " + P("c") + "; cd \\DIR", "does not name a mounted drive"},
      {"mount C " + P("c") + "; drive Q", "drive Q is not in the table"},
      {"mount C " + P("c") + "; drive", "drive LETTER"},
      {"mount C " + P("c") + "; format C", "unknown command \"format\""},
      {"mount C \"" + P("c"), "quoted word is not closed"},
      {"mount C " + P("c") + "; @" + P("nofile"), "cannot read the command file"},
      {"mount C " + P("c") + "; @" + P("c"), "not a regular file"},
      {"mount C " + P("c") + "; @", "followed by one file name"},
      {"mount C " + P("c") + "; @" + P("fifo"), "not a regular file"},
  };
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  for (const Case& c : cases) {
    std::string error = ParseError(c.commands, P("c"));
    EXPECT_NE(error.find(c.names), std::string::npos) << c.commands << "\n  gave: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(error.starts_with("DOS_DRIVES")) << error;
  }
}

TEST_F(DriveTableTest, CommandSyntax) {
  // Quotes, tabs, upper-case words, "C:" letters, relative paths, blank lines.
  File("drives.txt", "mount A a1 a2\r\n\r\n  MOUNT\tc: \"" + P("c") + "\" -T Dir -FREESIZE 100\n");
  Dir("with blank;semi");
  std::string commands = "@" + P("drives.txt") + ";; mount E \"../with blank;semi\" -t floppy -loaded 1";
  dos::DriveTable table = Table(commands, P("c"));
  EXPECT_EQ(table.List().Letters(), (std::vector<char>{'A', 'C', 'E'}));
  EXPECT_EQ(table.Changer().LoadedMedium('A'), P("a1"));
  EXPECT_EQ(table.Changer().MediaCount('A'), 2u);
  EXPECT_EQ(table.Changer().LoadedMedium('E'), P("with blank;semi"));
  EXPECT_EQ(table.Volumes().Kind('C'), dos::MediaKind::kDir);
  EXPECT_EQ(table.Volumes().Kind('A'), dos::MediaKind::kFloppy);
  EXPECT_EQ(table.Volumes().Kind('E'), dos::MediaKind::kFloppy);

  // Paths in a command file are taken from the file's folder.
  Dir("sub");
  File("sub/more.txt", "mount B ../b");
  dos::DriveTable included = Table("mount C " + P("c") + "; @" + P("sub/more.txt"), P("c"));
  EXPECT_EQ(included.Changer().LoadedMedium('B'), P("b"));

  // A file that includes itself stops at a fixed depth.
  File("loop.txt", "@loop.txt");
  EXPECT_NE(ParseError("@loop.txt", top_).find("too deeply"), std::string::npos);
}

TEST_F(DriveTableTest, CommandFilesAreBoundedInAllNotOnlyInDepth) {
  // Files that include each other many times over, each within the depth:
  // the count of files read for one text is bounded...
  std::string includes_empty;
  for (int i = 0; i < 63; ++i) includes_empty += "@empty.txt\n";
  File("empty.txt", "\n");
  File("many.txt", includes_empty);
  dos::DriveTable table = Table("mount C " + P("c") + "; @" + P("many.txt"), P("c"));
  EXPECT_EQ(table.List().Letters(), (std::vector<char>{'C'}));  // 64 files in all
  File("more.txt", includes_empty + "@empty.txt\n");
  std::string error = ParseError("mount C " + P("c") + "; @" + P("more.txt"), P("c"));
  EXPECT_NE(error.find("more than 64 command files"), std::string::npos) << error;
  std::string twice;
  for (int i = 0; i < 2000; ++i) twice += "@many.txt\n";
  File("fan.txt", twice);
  error = ParseError("mount C " + P("c") + "; @" + P("fan.txt"), P("c"));
  EXPECT_NE(error.find("more than 64 command files"), std::string::npos) << error;

  // ... and so are the bytes they hold together.
  std::string blanks(60 * 1024, '\n');
  std::string big_includes;
  for (int i = 0; i < 5; ++i) {
    File("big" + std::to_string(i) + ".txt", blanks);
    big_includes += "@big" + std::to_string(i) + ".txt\n";
  }
  File("bigs.txt", big_includes);
  error = ParseError("mount C " + P("c") + "; @" + P("bigs.txt"), P("c"));
  EXPECT_NE(error.find("more than 256 KiB in all"), std::string::npos) << error;
  EXPECT_NE(error.find("@big4.txt"), std::string::npos) << error;  // the entry that passed it
}

TEST_F(DriveTableTest, EnvironmentTextGivesTheSameTableToAChild) {
  Dir("odd \"quoted\\\" name");
  File("odd \"quoted\\\" name/X.TXT", "x");
  dos::DriveTable parent = Table(Commands() + "; mount E \"" + P("odd \\\"quoted\\\\\\\" name") +
                                     "\" -freesize 5000; mount F " + P("a1") + " " + P("a2") + " -t ram -label \"disk one,\"",
                                 P("c/DIR"));
  ASSERT_EQ(parent.Changer().LoadedMedium('E'), P("odd \"quoted\\\" name"));
  parent.Changer().ChangeMedia();
  ASSERT_EQ(parent.Paths().ChangeDirectory("A:\\"), 0);
  ASSERT_EQ(parent.Paths().ChangeDirectory("C:\\Long Folder Name"), 0);
  ASSERT_EQ(parent.Paths().ChangeDirectory("S:\\SUB"), 0);
  ASSERT_TRUE(parent.Paths().SelectDrive('S'));

  std::string text = parent.ToEnvironment();
  dos::DriveTable child = Table(text, "/");
  EXPECT_EQ(child.ToEnvironment(), text);
  EXPECT_EQ(child.Paths().CurrentDrive(), 'S');
  EXPECT_EQ(child.List().Letters(), parent.List().Letters());
  for (char letter : parent.List().Letters()) {
    EXPECT_EQ(child.Paths().CurrentDirectory(letter), parent.Paths().CurrentDirectory(letter)) << letter;
    EXPECT_EQ(child.Changer().LoadedMedium(letter), parent.Changer().LoadedMedium(letter)) << letter;
    EXPECT_EQ(child.Changer().LoadedIndex(letter), parent.Changer().LoadedIndex(letter)) << letter;
    EXPECT_EQ(child.Volumes().Kind(letter), parent.Volumes().Kind(letter)) << letter;
    EXPECT_EQ(child.Paths().HostDirectory(letter), parent.Paths().HostDirectory(letter)) << letter;
  }
  for (const char* path : {"DEEP.DAT", "C:INNER.TXT", "A:DISK2.TXT", "E:\\X.TXT", "F:\\DISK2.TXT"}) {
    EXPECT_EQ(child.Paths().Resolve(path).host_path, parent.Paths().Resolve(path).host_path) << path;
    EXPECT_TRUE(child.Paths().Resolve(path).exists) << path;
  }
  EXPECT_EQ(child.Volumes().FreeBytes('E'), parent.Volumes().FreeBytes('E'));
}

TEST_F(DriveTableTest, ChangeMediaWrapsRound) {
  dos::DriveTable table = Table(Commands(), P("c"));
  ASSERT_EQ(table.Paths().ChangeDirectory("A:\\"), 0);
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(table.Changer().LoadedMedium('A'));
    EXPECT_EQ(table.Changer().LoadedMedium('C'), P("c"));
    table.Changer().ChangeMedia();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{P("a1"), P("a2"), P("a3"), P("a1")}));
  EXPECT_TRUE(table.Paths().Resolve("A:\\DISK2.TXT").exists);
  EXPECT_FALSE(table.Paths().Resolve("A:\\DISK1.TXT").exists);
  table.Changer().ChangeMedia();
  EXPECT_FALSE(table.Paths().Resolve("A:\\DISK2.TXT").exists);
  table.Changer().ChangeMedia();
  EXPECT_TRUE(table.Paths().Resolve("A:\\DISK1.TXT").exists);
  EXPECT_EQ(table.Paths().HostRoot('A'), P("a1"));
}

TEST_F(DriveTableTest, MissingDisketteIsDriveNotReady) {
  dos::DriveTable table =
      Table("mount C " + P("c") + "; mount A " + P("a1") + " " + P("gone") + " -t floppy", P("c"));
  table.Changer().ChangeMedia();
  EXPECT_EQ(table.Changer().LoadedMedium('A'), P("gone"));
  EXPECT_EQ(table.Paths().Resolve("A:\\DISK1.TXT").status, 152);
  EXPECT_EQ(table.Files().OpenForRead("A:\\DISK1.TXT").status, 152);
  EXPECT_EQ(table.Paths().ChangeDirectory("A:\\"), 152);
  EXPECT_EQ(table.Files().MakeDirectory("A:\\NEW"), 152);
  EXPECT_EQ(table.Volumes().FreeBytes('A'), -1);
  EXPECT_EQ(table.Paths().HostDirectory('A'), "");
  EXPECT_TRUE(table.Paths().SelectDrive('A'));  // selecting reads no disk
  table.Changer().ChangeMedia();
  EXPECT_EQ(table.Paths().Resolve("A:\\DISK1.TXT").status, 0);
}

TEST_F(DriveTableTest, MakeDirectoryAndFiles) {
  dos::DriveTable table = Table(Commands(), P("c"));
  EXPECT_EQ(table.Files().MakeDirectory("C:\\prod"), 0);
  EXPECT_TRUE(fs::is_directory(P("c/PROD")));
  EXPECT_EQ(table.Files().MakeDirectory("C:\\PROD"), 5);
  EXPECT_EQ(table.Files().MakeDirectory("C:\\prod\\"), 5);
  EXPECT_EQ(table.Files().MakeDirectory("C:\\longdirectoryname"), 0);
  EXPECT_TRUE(fs::is_directory(P("c/LONGDIRE")));
  EXPECT_EQ(table.Files().MakeDirectory("C:\\NOPE\\SUB"), 3);
  EXPECT_EQ(table.Files().MakeDirectory("C:\\BAD*NAME"), 3);
  EXPECT_EQ(table.Files().MakeDirectory("C:\\"), 5);
  EXPECT_EQ(table.Files().MakeDirectory("Q:\\PROD"), 15);
  EXPECT_EQ(table.Files().MakeDirectory("D:\\PROD"), 5);  // the cdrom

  dos::OpenedFile made = table.Files().CreateFile("C:\\prod\\qz.cfg");
  ASSERT_EQ(made.status, 0);
  ASSERT_GE(made.fd, 0);
  ASSERT_EQ(write(made.fd, "cfg", 3), 3);
  close(made.fd);
  EXPECT_EQ(made.host_path, P("c/PROD/QZ.CFG"));

  dos::OpenedFile read = table.Files().OpenForRead("c:\\Prod\\Qz.Cfg");
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(fcntl(read.fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  char buffer[8] = {};
  EXPECT_EQ(::read(read.fd, buffer, sizeof buffer), 3);
  close(read.fd);

  EXPECT_EQ(table.Files().OpenForRead("C:\\PROD\\NONE.CFG").status, 2);
  // A pipe in the folder is refused, never waited on.
  ASSERT_EQ(mkfifo(P("c/PROD/PIPE.DAT").c_str(), 0644), 0);
  EXPECT_EQ(table.Files().OpenForRead("C:\\PROD\\PIPE.DAT").status, 5);
  EXPECT_EQ(table.Files().CreateFile("C:\\PROD\\PIPE.DAT").status, 5);
  EXPECT_EQ(table.Files().OpenForRead("C:\\NOPE\\NONE.CFG").status, 3);
  EXPECT_EQ(table.Files().OpenForRead("C:\\PROD").status, 5);
  EXPECT_EQ(table.Files().CreateFile("C:\\PROD").status, 5);
  EXPECT_EQ(table.Files().CreateFile("D:\\NEW.TXT").status, 5);
  EXPECT_EQ(table.Files().DeleteFile("C:\\PROD\\QZ.CFG"), 0);
  EXPECT_FALSE(fs::exists(P("c/PROD/QZ.CFG")));
  EXPECT_EQ(table.Files().DeleteFile("C:\\PROD\\QZ.CFG"), 2);
  EXPECT_EQ(table.Files().DeleteFile("C:\\PROD"), 5);
  EXPECT_EQ(table.Files().DeleteFile("D:\\CD.TXT"), 5);
  EXPECT_EQ(table.Files().DeleteFile("Q:\\X"), 15);
  // A link inside the drive goes itself, never what it points to.
  EXPECT_EQ(table.Files().DeleteFile("C:\\LINKIN"), 5);  // a folder
  Link("c/FILELINK", "FILE.TXT");
  EXPECT_EQ(table.Files().DeleteFile("C:\\FILELINK"), 0);
  EXPECT_TRUE(fs::exists(P("c/FILE.TXT")));
}

TEST_F(DriveTableTest, FreeSpace) {
  File("ram/DATA.BIN", std::string(10000, 'x'));
  Dir("ram/SUB");
  File("ram/SUB/MORE.BIN", std::string(240, 'y'));
  Link("ram/LINK", top_ + "/outside/secret.txt");
  dos::DriveTable table = Table("mount C " + P("c") + "; mount R " + P("ram") +
                                    " -t ram -freesize 100; mount F " + P("b") +
                                    " -freesize 5; mount G " + P("a1") + " -freesize 99999999",
                                P("c"));
  ASSERT_TRUE(table.List().HasDrive('R'));
  EXPECT_EQ(table.Volumes().FreeBytes('R'), 100 * 1024 - 10240);
  File("b/FULL.BIN", std::string(6000, 'z'));
  EXPECT_EQ(table.Volumes().FreeBytes('F'), 0);  // more held than declared
  EXPECT_EQ(table.Volumes().FreeBytes('Q'), -1);
  EXPECT_EQ(table.Volumes().FreeBytes('['), -1);

  struct statvfs vfs;
  ASSERT_EQ(statvfs(P("c").c_str(), &vfs), 0);
  long double host = static_cast<long double>(vfs.f_bavail) * vfs.f_frsize;
  int64_t c_free = table.Volumes().FreeBytes('C');
  EXPECT_LE(c_free, 2147483647);
  EXPECT_GE(c_free, 0);
  if (host > 2147483647.0L * 2) {
    EXPECT_EQ(c_free, 2147483647);
    EXPECT_EQ(table.Volumes().FreeBytes('G'), 2147483647);  // a declared size above the cap
  }
}

TEST_F(DriveTableTest, DriveClasses) {
  dos::DriveTable table = Table(Commands() + "; mount F " + P("a1") + " -t floppy; mount G " + P("a1") +
                                    " -t dir; mount H " + P("gone") + " -t floppy",
                                P("c"));
  struct Case {
    char letter;
    dos::DriveClass cls;
    char stands_for;
  } cases[] = {
      {'A', dos::DriveClass::kRemovable, 'A'},  {'B', dos::DriveClass::kRemovable, 'B'},
      {'C', dos::DriveClass::kHardDisk, 'C'},   {'G', dos::DriveClass::kHardDisk, 'G'},
      {'R', dos::DriveClass::kRamDisk, 'R'},    {'S', dos::DriveClass::kSubstituted, 'C'},
      {'D', dos::DriveClass::kRemovable, 'D'},  {'F', dos::DriveClass::kRemovable, 'F'},
      {'H', dos::DriveClass::kInvalid, 'H'},    {'Q', dos::DriveClass::kInvalid, 'Q'},
      {'[', dos::DriveClass::kInvalid, '['},
  };
  for (const Case& c : cases) {
    char stands_for = 0;
    EXPECT_EQ(table.Volumes().Classify(c.letter, &stands_for), c.cls) << c.letter;
    EXPECT_EQ(stands_for, c.stands_for) << c.letter;
  }
  char drive = 0;
  std::string folder;
  EXPECT_TRUE(table.Volumes().SubstitutedFor('S', &drive, &folder));
  EXPECT_EQ(drive, 'C');
  EXPECT_EQ(folder, "\\DIR");
  EXPECT_FALSE(table.Volumes().SubstitutedFor('C', &drive, &folder));
  EXPECT_EQ(table.Volumes().FreeBytes('S'), table.Volumes().FreeBytes('C'));
}

TEST_F(DriveTableTest, DosPathOfAHostPath) {
  dos::DriveTable table = Table(Commands(), P("c"));
  EXPECT_EQ(table.Paths().DosPathOf(P("c/FILE.TXT")).value_or(""), "C:\\FILE.TXT");
  EXPECT_EQ(table.Paths().DosPathOf(P("c/Long Folder Name/Inner.txt")).value_or(""), "C:\\LONG FOL\\INNER.TXT");
  EXPECT_EQ(table.Paths().DosPathOf(P("c/DIR/SUB/DEEP.DAT")).value_or(""), "S:\\SUB\\DEEP.DAT");
  EXPECT_EQ(table.Paths().DosPathOf(P("a1")).value_or(""), "A:\\");
  EXPECT_FALSE(table.Paths().DosPathOf(P("outside/secret.txt")).has_value());
  EXPECT_FALSE(table.Paths().DosPathOf(P("c/nothing")).has_value());
}

TEST_F(DriveTableTest, DefaultsWithoutDosDrives) {
  const dos::HostSettings settings = dos::test::TestSettings({"XDG_DATA_HOME=" + P("data"), "DOS_DRIVES"});
  auto parsed = dos::DriveTable::FromSettings(settings, P("a1"));
  ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(parsed)) << std::get<std::string>(parsed);
  dos::DriveTable& table = std::get<dos::DriveTable>(parsed);
  EXPECT_TRUE(fs::is_directory(P("data/diskinst/drive_c")));
  EXPECT_EQ(table.List().Letters(), (std::vector<char>{'A', 'C'}));
  EXPECT_EQ(table.Paths().CurrentDrive(), 'A');
  EXPECT_EQ(table.Changer().LoadedMedium('A'), P("a1"));
  EXPECT_EQ(table.Paths().HostRoot('C'), P("data/diskinst/drive_c"));
  EXPECT_EQ(table.Volumes().Classify('C', nullptr), dos::DriveClass::kHardDisk);

  auto from_env = dos::DriveTable::FromSettings(dos::test::TestSettings({"DOS_DRIVES=mount C " + P("c")}), P("c/DIR"));
  ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(from_env));
  EXPECT_EQ(std::get<dos::DriveTable>(from_env).Paths().CurrentDirectory('C'), "\\DIR");
}

}  // namespace

namespace {

TEST(DosStatusTest, HostErrorsBecomeDosCodes) {
  struct Case {
    int err;
    int status;
  } cases[] = {{0, 0},        {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EACCES, 5},
               {EPERM, 5},    {EROFS, 5},   {EEXIST, 5},  {EISDIR, 5},       {ELOOP, 5},
               {EBADF, 103},  {EIO, 152},   {ENXIO, 152}, {ENOMEDIUM, 152},  {ENOMEM, 8},
               {ENOSPC, 101}, {EFBIG, 101}, {EMFILE, 4}};
  for (const Case& c : cases) EXPECT_EQ(dos::StatusFromErrno(c.err), c.status) << c.err;
}

}  // namespace
