// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/images/disk_image.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drives/drive_table.h"
#include "tests/support/limited_image_load.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_settings.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using dos::test::RunTool;

// Diskette images made by mkfs.fat and filled by mcopy from host folders.
class DiskImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = temp_.Path();
  }

  std::string P(const std::string& relative) const { return top_ + "/" + relative; }
  void File(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(P(relative)).parent_path());
    std::ofstream(P(relative), std::ios::binary) << bytes;
  }
  // An image of kb KB in FAT fat_bits holding the files below folder.
  std::string Image(const std::string& name, int fat_bits, int kb, const std::string& folder) {
    std::string image = P(name);
    EXPECT_EQ(RunTool({"mkfs.fat", "-C", "-F", std::to_string(fat_bits), "-n", "DISK", image,
                   std::to_string(kb)}),
              0);
    if (!folder.empty()) {
      for (const auto& entry : fs::directory_iterator(P(folder))) {
        EXPECT_EQ(RunTool({"mcopy", "-s", "-i", image, entry.path().string(), "::/"}), 0) << entry.path();
      }
    }
    return image;
  }
  // The free bytes mdir reports for an image.
  int64_t MdirFree(const std::string& image) {
    std::string out;
    RunTool({"mdir", "-i", image, "::/"}, &out);
    size_t at = out.rfind(" bytes free");
    if (at == std::string::npos) return -1;
    size_t start = out.rfind('\n', at);
    std::string digits;
    for (size_t i = start + 1; i < at; ++i) {
      if (out[i] >= '0' && out[i] <= '9') digits += out[i];
    }
    return digits.empty() ? -1 : std::stoll(digits);
  }
  // A drive table with C: on the "hd" folder, the current folder, and then the commands.
  dos::DriveTable Table(const std::string& commands) {
    return dos::test::Drives("mount C " + P("hd") + "; " + commands, P("hd"));
  }
  std::string ReadDos(const dos::DriveTable& table, const std::string& path) {
    return dos::test::ReadDosFile(table, path);
  }

  dos::test::TempFolder temp_;
  std::string top_;
};

TEST_F(DiskImageTest, FilesOfFatImagesAsDosSeesThem) {
  fs::create_directories(P("hd"));
  File("src/INSTALL.DTA", "script");
  File("src/longfilename.txt", "long");
  File("src/SUB/A.DAT", "sub");
  File("src/Long Dir Name/inner file.txt", "inner");
  File("src/BIG.BIN", std::string(200000, 'b'));
  struct Case {
    const char* name;
    int fat_bits;
    int kb;
  } cases[] = {{"d144.img", 12, 1440}, {"d360.ima", 12, 360}, {"d288.img", 12, 2880},
                 {"hd16.img", 16, 32768}};
  for (const Case& c : cases) {
    std::string image = Image(c.name, c.fat_bits, c.kb, "src");
    dos::DriveTable table = Table("mount A " + image);
    EXPECT_EQ(ReadDos(table, "A:\\INSTALL.DTA"), "script") << c.name;
    EXPECT_EQ(ReadDos(table, "A:\\install.dta"), "script") << c.name;
    EXPECT_EQ(ReadDos(table, "A:\\SUB\\A.DAT"), "sub") << c.name;
    EXPECT_EQ(ReadDos(table, "A:\\BIG.BIN").size(), 200000u) << c.name;
    // Long names are seen by their short names only.
    EXPECT_EQ(ReadDos(table, "A:\\LONGFI~1.TXT"), "long") << c.name;
    EXPECT_EQ(ReadDos(table, "A:\\LONGDI~1\\INNERF~1.TXT"), "inner") << c.name;
    EXPECT_EQ(table.Files().OpenForRead("A:\\LONGFILENAME.TXT").status, 2) << c.name;

    dos::ResolvedPath path = table.Paths().Resolve("A:\\SUB");
    EXPECT_TRUE(path.exists && path.is_directory && path.read_only) << c.name;
    EXPECT_EQ(table.Paths().ChangeDirectory("A:\\SUB"), 0);
    EXPECT_EQ(table.Paths().CurrentDirectory('A'), "\\SUB");

    // The medium is write-protected.
    EXPECT_EQ(table.Files().MakeDirectory("A:\\NEW"), 150) << c.name;
    EXPECT_EQ(table.Files().CreateFile("A:\\NEW.TXT").status, 150) << c.name;
    EXPECT_EQ(table.Files().CreateFile("A:\\INSTALL.DTA").status, 150) << c.name;
    EXPECT_EQ(table.Files().DeleteFile("A:\\INSTALL.DTA"), 150) << c.name;
    EXPECT_EQ(ReadDos(table, "A:\\INSTALL.DTA"), "script") << c.name;

    EXPECT_EQ(table.Volumes().FreeBytes('A'), MdirFree(image)) << c.name;
    EXPECT_GT(table.Volumes().FreeBytes('A'), 0) << c.name;
    EXPECT_EQ(table.Changer().LoadedMedium('A'), image);
  }
}

TEST_F(DiskImageTest, UnusableImageIsDriveNotReady) {
  fs::create_directories(P("hd"));
  File("src/INSTALL.DTA", "script");
  std::string good = Image("good.img", 12, 1440, "src");
  {
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    File("truncated.img", bytes.substr(0, bytes.size() / 2));
    File("boot-only.img", bytes.substr(0, 512));
  }
  std::string noise;
  for (int i = 0; i < 1474560; ++i) noise += static_cast<char>((static_cast<int64_t>(i) * 7919 + 13) % 251);
  File("noise.img", noise);
  File("empty.img", "");
  for (const char* name : {"truncated.img", "boot-only.img", "noise.img", "empty.img", "missing.img"}) {
    dos::DriveTable table = Table("mount A " + P(name));
    EXPECT_EQ(table.Paths().Resolve("A:\\INSTALL.DTA").status, 152) << name;
    EXPECT_EQ(table.Files().OpenForRead("A:\\INSTALL.DTA").status, 152) << name;
    EXPECT_EQ(table.Paths().ChangeDirectory("A:\\"), 152) << name;
    EXPECT_EQ(table.Volumes().FreeBytes('A'), -1) << name;
    EXPECT_EQ(table.Paths().HostRoot('A'), "") << name;
    int status = 0;
    EXPECT_EQ(dos::DiskImage::Load(P(name), dos::test::TestSettings(), &status), nullptr) << name;
    EXPECT_EQ(status, 152) << name;
  }
  // A hard disk image that is missing is a bad entry; one that exists but is
  // unreadable is a drive not ready.
  auto missing = dos::DriveTable::Parse("mount C " + P("hd") + "; mount D " + P("none.img"), P("hd"),
                                        dos::test::TestSettings());
  EXPECT_TRUE(std::holds_alternative<std::string>(missing));
  dos::DriveTable table = Table("mount D " + P("noise.img"));
  EXPECT_EQ(table.Paths().Resolve("D:\\X").status, 152);
  EXPECT_EQ(table.Volumes().Classify('D', nullptr), dos::DriveClass::kInvalid);
}

TEST_F(DiskImageTest, EmptyImageIsAnEmptyDisk) {
  fs::create_directories(P("hd"));
  std::string image = Image("blank.img", 12, 720, "");
  dos::DriveTable table = Table("mount A " + image);
  dos::ResolvedPath root = table.Paths().Resolve("A:\\");
  EXPECT_EQ(root.status, 0);
  EXPECT_TRUE(root.exists);
  EXPECT_FALSE(table.Paths().Resolve("A:\\X.TXT").exists);
  EXPECT_EQ(table.Volumes().FreeBytes('A'), MdirFree(image));
}

TEST_F(DiskImageTest, ChangerMixesImagesAndFoldersAndWrapsRound) {
  fs::create_directories(P("hd"));
  File("disk1/DISK1.ID", "1");
  File("disk2/DISK2.ID", "2");
  File("disk3/DISK3.ID", "3");
  std::string one = Image("disk1.img", 12, 1440, "disk1");
  std::string three = Image("disk3.ima", 12, 360, "disk3");
  dos::DriveTable table =
      Table("mount A " + one + " " + P("disk2") + " " + three + " " + P("lost.img") + " -t floppy");
  struct Step {
    const char* present;
    int status;
  } steps[] = {{"A:\\DISK1.ID", 0}, {"A:\\DISK2.ID", 0}, {"A:\\DISK3.ID", 0},
               {"A:\\DISK1.ID", 152}, {"A:\\DISK1.ID", 0}, {"A:\\DISK2.ID", 0}};
  for (const Step& step : steps) {
    dos::ResolvedPath path = table.Paths().Resolve(step.present);
    EXPECT_EQ(path.status, step.status) << step.present << " on " << table.Changer().LoadedMedium('A');
    if (step.status == 0) {
      EXPECT_TRUE(path.exists) << step.present;
    }
    table.Changer().ChangeMedia();
  }
  // A child given the table loads the same medium.
  EXPECT_EQ(table.Changer().LoadedMedium('A'), three);
  auto child = dos::DriveTable::Parse(table.ToEnvironment(), "/", dos::test::TestSettings());
  ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(child));
  EXPECT_EQ(std::get<dos::DriveTable>(child).Changer().LoadedMedium('A'), three);
  EXPECT_TRUE(std::get<dos::DriveTable>(child).Paths().Resolve("A:\\DISK3.ID").exists);

  // The folder medium is writable, the images are not.
  table.Changer().ChangeMedia();
  table.Changer().ChangeMedia();
  table.Changer().ChangeMedia();
  EXPECT_EQ(table.Changer().LoadedMedium('A'), P("disk2"));
  EXPECT_EQ(table.Files().MakeDirectory("A:\\NEW"), 0);
  EXPECT_TRUE(fs::is_directory(P("disk2/NEW")));
}

// The copy goes under $TMPDIR when it is set, else (a diskette's) on a
// memory file system where there is one.
TEST_F(DiskImageTest, CopyIsPrivateReadOnlyAndGoesWithTheImage) {
  File("src/README.TXT", "readme");
  std::string image = Image("d.img", 12, 1440, "src");
  fs::create_directories(P("tmp"));
  struct Case {
    bool set;
    std::string tmpdir;
    std::string under;
  } cases[] = {{true, P("tmp"), P("tmp") + "/diskinst-media-"}, {false, "", ""}};
  struct statfs shm;
  const bool memory = statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0 &&
                      !dos::test::TestSettings().xdg_runtime_dir;
  cases[1].under = memory ? "/dev/shm/diskinst-media-" : "";
  for (const Case& c : cases) {
    const dos::HostSettings settings = dos::test::TestSettings({c.set ? "TMPDIR=" + c.tmpdir : "TMPDIR"});
    int status = -1;
    std::unique_ptr<dos::DiskImage> loaded = dos::DiskImage::Load(image, settings, &status);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(status, 0);
    std::string folder = loaded->folder();
    EXPECT_TRUE(folder.starts_with(c.under)) << folder;
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << folder;
    ASSERT_EQ(stat((folder + "/README.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_TRUE(loaded->Unchanged());
    loaded.reset();
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST_F(DiskImageTest, ReplacedImageFileIsCopiedAgain) {
  fs::create_directories(P("hd"));
  File("first/FIRST.TXT", "1");
  File("second/SECOND.TXT", "2");
  std::string image = Image("d.img", 12, 1440, "first");
  dos::DriveTable table = Table("mount A " + image);
  EXPECT_TRUE(table.Paths().Resolve("A:\\FIRST.TXT").exists);
  std::string other = Image("other.img", 12, 1440, "second");
  ASSERT_EQ(rename(other.c_str(), image.c_str()), 0);
  EXPECT_FALSE(table.Paths().Resolve("A:\\FIRST.TXT").exists);
  EXPECT_TRUE(table.Paths().Resolve("A:\\SECOND.TXT").exists);
}

TEST_F(DiskImageTest, CopyThatDoesNotComeOutWholeIsRefused) {
  // A file-size limit makes mcopy's writes fail part way, as a full disk does.
  File("src/BIG.BIN", std::string(300000, 'x'));
  std::string image = Image("d.img", 12, 1440, "src");
  int wait_status = 0;
  ASSERT_NO_FATAL_FAILURE(dos::test::LoadImageWithFileSizeLimit(image, 100000, SIG_IGN, &wait_status));
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 152);
}

TEST_F(DiskImageTest, CopiesLeftByAKilledProcessAreRemoved) {
  File("src/README.TXT", "readme");
  std::string image = Image("d.img", 12, 1440, "src");
  fs::create_directories(P("tmp"));
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  std::string stale = P("tmp/diskinst-media-" + std::to_string(gone) + "-abcdef");
  std::string alive = P("tmp/diskinst-media-" + std::to_string(getpid()) + "-abcdef");
  File("tmp/diskinst-media-" + std::to_string(gone) + "-abcdef/image-x/OLD.TXT", "old");
  fs::create_directories(alive);
  // A fresh process (the cache folder is made once per process).
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int status = -1;
    std::unique_ptr<dos::DiskImage> loaded =
        dos::DiskImage::Load(image, dos::test::TestSettings({"TMPDIR=" + P("tmp")}), &status);
    bool inside = loaded != nullptr && loaded->folder().starts_with(P("tmp/diskinst-media-"));
    loaded.reset();
    exit(inside ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(waitpid(pid, &wait_status, 0), pid);
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(alive));
  // The fresh process removed its own folder at exit: only the live one stays.
  size_t left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(P("tmp"))) ++left;
  EXPECT_EQ(left, 1u);
}

}  // namespace
