// SPDX-License-Identifier: GPL-2.0-or-later
// Media named on the command line: the natural order, the drive table they
// give (drive A's media in that order with the diskette holding the script
// loaded, C the target), the faults found before anything is shown, the
// command line itself, and DOS_DRIVES winning over both.

#include "install/named_media.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install/command_line.h"
#include "install/diskette_folders.h"
#include "tests/support/installer_harness.h"
#include "tests/support/test_settings.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using dos::test::DosLines;
using dos::test::TempFolder;

const std::string kSample = std::string(DISKINST_SOURCE_DIR) + "/sample";

// The tests' settings without DOS_DRIVES.
dos::HostSettings NoDosDrives() { return dos::test::TestSettings({"DOS_DRIVES"}); }

TEST(NamedMediaTest, NaturalOrder) {
  std::vector<std::string> paths = {"/s/disk10.img", "/s/Disk2.img", "/s/disk1.img", "/t/disk002.img",
                                    "/a/disk3",      "/s/disk1a",    "/s/disk"};
  std::stable_sort(paths.begin(), paths.end(), NaturalLess);
  EXPECT_EQ(paths, (std::vector<std::string>{"/s/disk", "/s/disk1.img", "/s/disk1a", "/s/Disk2.img",
                                             "/t/disk002.img", "/a/disk3", "/s/disk10.img"}));
  EXPECT_FALSE(NaturalLess("/x/disk2", "/x/disk2"));
}

TEST(NamedMediaTest, ImagesInAnyOrderBecomeDriveAInNaturalOrder) {
  TempFolder temp;
  const std::string images = kSample + "/images/";
  const std::string target = temp.Path() + "/c";
  MediaCommands made =
      CommandsForMedia({images + "disk3.img", images + "disk1.img", images + "disk2.img"}, target, temp.Path(),
                       NoDosDrives());
  ASSERT_EQ(made.error, "");
  auto parsed = dos::DriveTable::Parse(made.commands, temp.Path(), NoDosDrives());
  ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(parsed)) << std::get<std::string>(parsed);
  dos::DriveTable& drives = std::get<dos::DriveTable>(parsed);
  EXPECT_TRUE(fs::is_directory(target)) << "--target is made when its parent exists";
  ASSERT_EQ(drives.Changer().MediaCount('A'), 3u);
  EXPECT_EQ(drives.Paths().CurrentDrive(), 'A');
  EXPECT_EQ(drives.Changer().LoadedMedium('A'), fs::canonical(images + "disk1.img").string());
  EXPECT_EQ(drives.Volumes().Kind('A'), dos::MediaKind::kFloppy);
  EXPECT_EQ(drives.Paths().HostRoot('C'), fs::canonical(target).string());
  // The table the media were checked through is the one the run goes on with.
  ASSERT_TRUE(made.drives.has_value());
  EXPECT_EQ(made.drives->ToEnvironment(), drives.ToEnvironment());
  drives.Changer().ChangeMedia();
  EXPECT_EQ(drives.Changer().LoadedMedium('A'), fs::canonical(images + "disk2.img").string());
  drives.Changer().ChangeMedia();
  EXPECT_EQ(drives.Changer().LoadedMedium('A'), fs::canonical(images + "disk3.img").string());
}

TEST(NamedMediaTest, TheDisketteWithTheScriptIsLoadedWhereverItSorts) {
  TempFolder temp;
  // "a" sorts first but is the second diskette of the set.
  temp.WriteFile("a/DATA.ZIP", "PK");
  temp.WriteFile("b/INSTALL.DTA", DosLines({"2 Set", "SET", "", "", "", "", "2 10 DATA.ZIP        Data"}));
  MediaCommands made = CommandsForMedia({"b", "a"}, temp.Path() + "/c", temp.Path(), NoDosDrives());
  ASSERT_EQ(made.error, "");
  auto parsed = dos::DriveTable::Parse(made.commands, temp.Path(), NoDosDrives());
  dos::DriveTable& drives = std::get<dos::DriveTable>(parsed);
  EXPECT_EQ(drives.Changer().LoadedIndex('A'), 1u);
  EXPECT_EQ(drives.Changer().LoadedMedium('A'), fs::canonical(temp.Path() + "/b").string());
}

TEST(NamedMediaTest, FaultsAreFoundBeforeTheRun) {
  const std::string script = DosLines({"2 Set", "SET", "", "", "", "", "1 10 ONE.ZIP         One",
                                       "2 10 TWO.ZIP         Two"});
  struct Case {
    const char* what;
    std::vector<std::string> media;
    std::string target;
    std::string message;  // a piece of the one line
  } cases[] = {
      {"missing", {"disk1", "nothing"}, "c", "nothing does not exist"},
      {"named twice", {"disk1", "disk2", "disk1"}, "c", "disk1 is named twice: name each diskette of the set once"},
      {"the same folder by two names", {"disk1", "./disk1/"}, "c", "are the same medium"},
      {"only a folder without the script", {"disk2"}, "c", "install.dta not found in "},
      {"no medium holds the script", {"disk2", "disk3"}, "c", "install.dta is on none of the media named"},
      {"two first diskettes of different sets", {"disk1", "other1"}, "c", "of different sets"},
      {"the first diskette twice over", {"disk1", "copy1"}, "c", "both hold the same install.dta"},
      {"a diskette of another set", {"disk1", "disk2", "disk3"}, "c", "disk3 holds none of the archives"},
      {"an image that cannot be read", {"disk1", "bad.img"}, "c", "bad.img cannot be read as a diskette image"},
      {"a device", {"disk1", "/dev/null"}, "c", "/dev/null is neither a folder nor a diskette image"},
      {"a target in a missing folder", {"disk1"}, "no/c", "lies in a folder that does not exist"},
      {"a target that is a file", {"disk1"}, "bad.img", "is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    temp.WriteFile("disk1/INSTALL.DTA", script);
    temp.WriteFile("disk1/ONE.ZIP", "PK");
    temp.WriteFile("copy1/INSTALL.DTA", script);
    temp.WriteFile("other1/INSTALL.DTA", DosLines({"1 Other", "OTHER", "", "", "", ""}));
    temp.WriteFile("disk2/TWO.ZIP", "PK");
    temp.WriteFile("disk3/THREE.ZIP", "PK");
    temp.WriteFile("bad.img", "short");
    MediaCommands made = CommandsForMedia(c.media, c.target, temp.Path(), NoDosDrives());
    EXPECT_EQ(made.commands, "");
    EXPECT_NE(made.error.find(c.message), std::string::npos) << made.error;
    EXPECT_EQ(made.error.find('\n'), std::string::npos);
  }
}

TEST(NamedMediaTest, DosDrivesWinsOverTheCommandLine) {
  TempFolder temp;
  temp.WriteFile("mine/INSTALL.DTA", DosLines({"1 Mine", "MINE", "", "", "", ""}));
  const std::string c = temp.MakeFolder("c");
  const dos::HostSettings settings =
      dos::test::TestSettings({"DOS_DRIVES=mount A \"" + temp.Path() + "/mine\"; mount C \"" + c + "\"; drive A"});
  std::string note;
  auto table = DrivesForRun({kSample + "/disk1"}, "", temp.Path(), settings, &note);
  ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(table));
  EXPECT_EQ(std::get<dos::DriveTable>(table).Changer().LoadedMedium('A'), temp.Path() + "/mine");
  EXPECT_NE(note.find("DOS_DRIVES is set"), std::string::npos) << note;

  note.clear();
  auto target_only = DrivesForRun({}, "c2", temp.Path(), NoDosDrives(), &note);
  ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(target_only));
  EXPECT_EQ(std::get<dos::DriveTable>(target_only).Paths().HostRoot('C'), fs::canonical(temp.Path() + "/c2").string());
  EXPECT_EQ(std::get<dos::DriveTable>(target_only).Paths().CurrentDrive(), 'A');
  EXPECT_EQ(note, "");
}

TEST(InstallArgumentsTest, OptionsMediaAndUsageErrors) {
  using Action = InstallArguments::Action;
  auto ok = ParseInstallArguments({"--target", "/c", "d1", "--log=/tmp/l", "d2", "--", "--odd"});
  ASSERT_TRUE(std::holds_alternative<InstallArguments>(ok));
  const InstallArguments& a = std::get<InstallArguments>(ok);
  EXPECT_EQ(a.action, Action::kRun);
  EXPECT_EQ(a.target, "/c");
  EXPECT_EQ(a.log_path, "/tmp/l");
  EXPECT_EQ(a.media, (std::vector<std::string>{"d1", "d2", "--odd"}));
  EXPECT_EQ(std::get<InstallArguments>(ParseInstallArguments({"--list", "x"})).action, Action::kList);
  EXPECT_EQ(std::get<InstallArguments>(ParseInstallArguments({"x", "--help", "--bad"})).action, Action::kHelp);
  // Host programs: allowed by the option or by DISKINST_HOST_PROGRAMS=1 only.
  const InstallArguments plain = std::get<InstallArguments>(ParseInstallArguments({"d1"}));
  const InstallArguments allowing = std::get<InstallArguments>(ParseInstallArguments({"--host-programs", "d1"}));
  EXPECT_TRUE(HostProgramsAllowed(allowing, nullptr));
  EXPECT_TRUE(HostProgramsAllowed(plain, "1"));
  for (const char* setting : {static_cast<const char*>(nullptr), "", "0", "yes", "11"}) {
    EXPECT_FALSE(HostProgramsAllowed(plain, setting)) << (setting ? setting : "unset");
  }

  struct Bad {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-x"}, "unknown option -x"},
      {{"--target"}, "--target needs a value"},
      {{"--target="}, "--target needs a value"},
      {{"--target", "a", "--target", "b"}, "--target is given twice"},
      {{"--list", "--log", "f"}, "--log goes with an installation"},
      {{"--list", "--check"}, "--list and --check exclude each other"},
      {{"--json", "d1"}, "--json goes with --list, --check and --installed"},
      {{"--uninstall", "x", "--json"}, "--json goes with --list, --check and --installed"},
      {{"--check", "--installed"}, "--check and --installed exclude each other"},
      {{"--installed", "--uninstall", "x"}, "--installed and --uninstall exclude each other"},
      {{"--check", "--uninstall", "x"}, "--check and --uninstall exclude each other"},
      {{"--uninstall", "x", "--uninstall", "y"}, "--uninstall is given twice"},
      {{"--list", "--list"}, "--list is given twice"},
      {{"--check", "--host-programs"}, "--host-programs goes with an installation"},
  };
  for (const Bad& b : bad) {
    auto parsed = ParseInstallArguments(b.args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << b.message;
    EXPECT_NE(std::get<std::string>(parsed).find(b.message), std::string::npos) << std::get<std::string>(parsed);
  }
}

}  // namespace
}  // namespace installer

namespace installer {
namespace {

// A medium of diskette folders, as CD re-releases hold them, is that many
// diskettes in the order of their numbers, however the folders are named;
// so is the folder the installer is started in without media.
TEST(DisketteFoldersTest, AMediumOfDisketteFoldersIsThatManyDiskettes) {
  struct Case {
    const char* what;
    std::vector<std::string> names;  // for the sample's disk1, disk2, disk3
  } cases[] = {
      {"DISKn", {"DISK1", "DISK2", "DISK3"}},
      {"DISK_n", {"DISK_1", "DISK_2", "DISK_3"}},
      {"DISK n", {"DISK 1", "DISK 2", "DISK 3"}},
      {"Diskn, numbers past 9", {"Disk1", "Disk2", "Disk10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const std::string cd = temp.MakeFolder("cd");
    for (int i = 0; i < 3; ++i) {
      fs::copy(kSample + "/disk" + std::to_string(i + 1), cd + "/" + c.names[i], fs::copy_options::recursive);
    }
    temp.WriteFile("cd/README.TXT", "not a diskette");
    temp.MakeFolder("cd/EXTRAS");
    std::string note;
    for (const std::vector<std::string>& media : {std::vector<std::string>{cd}, std::vector<std::string>{}}) {
      auto table = DrivesForRun(media, temp.MakeFolder("c"), media.empty() ? cd : temp.Path(), NoDosDrives(), &note);
      ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(table)) << std::get<std::string>(table);
      const dos::DriveTable& drives = std::get<dos::DriveTable>(table);
      ASSERT_EQ(drives.Changer().MediaCount('A'), 3u);
      for (size_t i = 0; i < 3; ++i) EXPECT_EQ(drives.Changer().MediumAt('A', i), cd + "/" + c.names[i]);
      EXPECT_EQ(drives.Changer().LoadedIndex('A'), 0u);
      fs::remove_all(temp.Path() + "/c");
    }
  }
  EXPECT_EQ(DisketteFolderNumber("disk-02"), 2);
  for (const char* name : {"DISK", "DISKS", "DISK1A", "MYDISK1", "DISK  1"}) {
    EXPECT_FALSE(DisketteFolderNumber(name)) << name;
  }
}

}  // namespace
}  // namespace installer

namespace installer {
namespace {

// A CD image holding DISK1, DISK2, DISK3 folders (made with genisoimage) is
// three diskettes, each a folder within the image: the set checks whole and
// installs from it, and the table the child programs get says the same.
TEST(DisketteFoldersTest, ACdImageOfDisketteFoldersIsThatManyDiskettes) {
  if (std::system("command -v genisoimage >/dev/null") != 0) GTEST_SKIP() << "genisoimage is not installed";
  TempFolder temp;
  temp.MakeFolder("root");
  for (int i = 1; i <= 3; ++i) {
    fs::copy(kSample + "/disk" + std::to_string(i), temp.Path() + "/root/DISK_" + std::to_string(i),
             fs::copy_options::recursive);
  }
  const std::string iso = temp.Path() + "/set.iso";
  ASSERT_EQ(std::system(("genisoimage -quiet -o '" + iso + "' '" + temp.Path() + "/root'").c_str()), 0);
  std::string note;
  auto table = DrivesForRun({iso}, temp.MakeFolder("c"), temp.Path(), NoDosDrives(), &note);
  ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(table)) << std::get<std::string>(table);
  dos::DriveTable& drives = std::get<dos::DriveTable>(table);
  ASSERT_EQ(drives.Changer().MediaCount('A'), 3u);
  EXPECT_TRUE(drives.Paths().Resolve("A:\\INSTALL.DTA").exists);
  drives.Changer().ChangeMedia();
  EXPECT_TRUE(drives.Paths().Resolve("A:\\SAMPLES.LZH").exists) << "the second diskette is DISK_2";
  EXPECT_NE(drives.ToEnvironment().find("-within DISK_1,DISK_2,DISK_3"), std::string::npos) << drives.ToEnvironment();
  // The table the child programs get reads back the same.
  auto again = dos::DriveTable::Parse(drives.ToEnvironment(), temp.Path(), NoDosDrives());
  ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(again)) << std::get<std::string>(again);
  EXPECT_TRUE(std::get<dos::DriveTable>(again).Paths().Resolve("A:\\SAMPLES.LZH").exists);
}

}  // namespace
}  // namespace installer
