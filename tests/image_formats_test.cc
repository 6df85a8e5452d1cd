// SPDX-License-Identifier: GPL-2.0-or-later
// Media in the image formats other than a raw FAT image with a parameter
// block: archival diskette images (ImageDisk, Teledisk, CopyQM) made from the
// sample's raw images by libdsk's own tools, ISO 9660 CD images made by
// genisoimage, DOS 1 diskettes, and damaged images of each kind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives/drive_table.h"
#include "platform/drives/images/archival_image.h"
#include "platform/drives/images/disk_image.h"
#include "platform/drives/images/iso_image.h"
#include "platform/drives/images/medium_format.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_settings.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using dos::test::ReadFile;
using dos::test::RunTool;
using dos::test::WriteFile;

const std::string kSource = DISKINST_SOURCE_DIR;
const std::string kFixtures = kSource + "/tests/fixtures/images/";
const std::string kSampleImages = kSource + "/sample/images/";

class ImageFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = temp_.Path();
    fs::create_directories(P("hd"));
  }

  std::string P(const std::string& relative) const { return top_ + "/" + relative; }

  // A drive table with C: on the "hd" folder, the current folder, and then the commands.
  dos::DriveTable Table(const std::string& commands) {
    return dos::test::Drives("mount C " + P("hd") + "; " + commands, P("hd"));
  }
  std::string ReadDos(const dos::DriveTable& table, const std::string& path) {
    return dos::test::ReadDosFile(table, path);
  }
  // A copy of a fixture with its bytes changed by edit, under the test's folder.
  std::string Edited(const std::string& fixture, const std::string& name,
                     const std::function<void(std::string&)>& edit) {
    std::string bytes = ReadFile(kFixtures + fixture);
    edit(bytes);
    WriteFile(P(name), bytes);
    return P(name);
  }

  dos::test::TempFolder temp_;
  std::string top_;
};

TEST_F(ImageFormatsTest, ArchivalImagesGiveTheSectorsOfTheRawImage) {
  struct Case {
    const char* ending;
    const char* type;
  } cases[] = {{"imd", "imd"}, {"td0", "tele"}, {"cqm", "copyqm"}};
  for (const Case& c : cases) {
    for (int disk = 1; disk <= 3; ++disk) {
      const std::string image = kFixtures + "disk" + std::to_string(disk) + "." + c.ending;
      dos::MediumKind kind = dos::SniffMedium(image);
      EXPECT_EQ(kind.format, dos::MediumFormat::kArchival) << image;
      EXPECT_STREQ(kind.library_type, c.type) << image;
      std::vector<uint8_t> sectors;
      std::string reason;
      ASSERT_TRUE(dos::ReadArchivalImage(image, c.type, &sectors, &reason)) << image << ": " << reason;
      const std::string raw = ReadFile(kSampleImages + "disk" + std::to_string(disk) + ".img");
      EXPECT_TRUE(std::string(sectors.begin(), sectors.end()) == raw) << image;
      // The library itself gives the same sectors (ImageDisk and Teledisk
      // images are read without it).
      std::vector<uint8_t> library;
      ASSERT_TRUE(dos::ReadArchivalImageWithLibrary(image, c.type, &library, &reason)) << image << ": " << reason;
      EXPECT_TRUE(library == sectors) << image;
    }
  }
}

// Teledisk stores runs of patterns of 2^n bytes; the library's writer only
// makes two-byte ones, so longer ones are put in by hand and the result
// compared with what the library reads.
TEST_F(ImageFormatsTest, TelediskRunsOfLongerPatternsReadAsTheLibraryReadsThem) {
  const std::string image = Edited("disk1.td0", "runs.td0", [](std::string& b) {
    // The second sector's data block (the first holds the boot sector, by
    // which the library finds the geometry).
    const size_t first = 12 + ((b[7] & 0x80) != 0 ? 10 + (uint8_t(b[14]) | uint8_t(b[15]) << 8) : 0) + 4 + 6;
    const size_t at = first + 2 + (uint8_t(b[first]) | uint8_t(b[first + 1]) << 8) + 6;
    const size_t old_length = uint8_t(b[at]) | uint8_t(b[at + 1]) << 8;
    // Encoding 2: 16 literal bytes, then an 8-byte pattern 30 times, a
    // 16-byte one 12 times, a 4-byte one 16 times.
    std::string block = "\x02";
    block += std::string("\x00\x10", 2) + "0123456789abcdef";
    block += std::string("\x03\x1e", 2) + "PATTERN8";
    block += std::string("\x04\x0c", 2) + "sixteen-byte-pat";
    block += std::string("\x02\x10", 2) + "four";
    const std::string length = {static_cast<char>(block.size()), 0};
    b.replace(at, 2 + old_length, length + block);
  });
  std::vector<uint8_t> here, library;
  std::string reason;
  ASSERT_TRUE(dos::ReadArchivalImage(image, "tele", &here, &reason)) << reason;
  ASSERT_TRUE(dos::ReadArchivalImageWithLibrary(image, "tele", &library, &reason)) << reason;
  EXPECT_TRUE(here == library);
  const std::string second(here.begin() + 512, here.begin() + 1024);
  EXPECT_EQ(second.substr(0, 40), "0123456789abcdefPATTERN8PATTERN8PATTERN8");
  EXPECT_EQ(second.substr(496), "fourfourfourfour");
}

// An ImageDisk track with a cylinder map (its sectors may say they belong to
// another cylinder) is left to the library, which reads it.
TEST_F(ImageFormatsTest, ImageDiskLayoutsOfOtherDisksAreLeftToTheLibrary) {
  const std::string image = Edited("disk1.imd", "mapped.imd", [](std::string& b) {
    const size_t track = b.find('\x1a') + 1;
    b[track + 2] = static_cast<char>(b[track + 2] | 0x80);
    const size_t count = static_cast<uint8_t>(b[track + 3]);
    b.insert(track + 5 + count, std::string(count, '\0'));  // every sector on cylinder 0
  });
  std::vector<uint8_t> sectors;
  std::string reason;
  ASSERT_TRUE(dos::ReadArchivalImage(image, "imd", &sectors, &reason)) << reason;
  EXPECT_TRUE(std::string(sectors.begin(), sectors.end()) == ReadFile(kSampleImages + "disk1.img"));
}

TEST_F(ImageFormatsTest, DriveOfMixedFormatsReadsAsTheSampleDisks) {
  dos::DriveTable table =
      Table("mount A " + kFixtures + "disk1.imd " + kFixtures + "disk2.td0 " + kFixtures + "disk3.cqm");
  const std::string sample = kSource + "/sample/";
  EXPECT_EQ(ReadDos(table, "A:\\INSTALL.DTA"), ReadFile(sample + "disk1/INSTALL.DTA"));
  EXPECT_EQ(ReadDos(table, "A:\\LEDGER.ZIP"), ReadFile(sample + "disk1/LEDGER.ZIP"));
  EXPECT_EQ(table.Files().CreateFile("A:\\NEW.TXT").status, 150);
  // The free space is the diskette's, as its raw image gives it.
  dos::DriveTable raw = Table("mount A " + kSampleImages + "disk1.img");
  EXPECT_EQ(table.Volumes().FreeBytes('A'), raw.Volumes().FreeBytes('A'));
  table.Changer().ChangeMedia();
  EXPECT_EQ(ReadDos(table, "A:\\SAMPLES.LZH"), ReadFile(sample + "disk2/SAMPLES.LZH"));
  table.Changer().ChangeMedia();
  EXPECT_EQ(ReadDos(table, "A:\\DISK3.EXE"), ReadFile(sample + "disk3/DISK3.EXE"));
  EXPECT_TRUE(table.Changer().MediumProblems().empty());
}

TEST_F(ImageFormatsTest, FormatIsToldByContent) {
  fs::create_directories(P("folder"));
  WriteFile(P("text.img"), "not an image at all\n");
  WriteFile(P("empty.img"), "");
  // An ImageDisk image under a name that says nothing.
  fs::copy_file(kFixtures + "disk1.imd", P("disk1.bin"));
  struct Case {
    std::string path;
    dos::MediumFormat format;
  } cases[] = {
      {kSampleImages + "disk1.img", dos::MediumFormat::kRawFat},
      {P("disk1.bin"), dos::MediumFormat::kArchival},
      {kFixtures + "cd.iso", dos::MediumFormat::kIso9660},
      {P("text.img"), dos::MediumFormat::kNotAnImage},
      {P("empty.img"), dos::MediumFormat::kNotAnImage},
      {P("folder"), dos::MediumFormat::kNotAnImage},
      {P("missing.img"), dos::MediumFormat::kNotAnImage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::SniffMedium(c.path).format, c.format) << c.path;
    EXPECT_EQ(dos::IsDiskImage(c.path), c.format != dos::MediumFormat::kNotAnImage) << c.path;
  }
}

// Diskettes formatted by DOS 1 carry no parameter block: the size of the
// image and the media byte of the FAT give the layout.
TEST_F(ImageFormatsTest, DiskettesWithoutParameterBlockReadByTheirSize) {
  struct Case {
    int kb;
    const char* media;
    const char* root_entries;
    const char* cluster_sectors;
  } cases[] = {{160, "0xFE", "64", "1"}, {180, "0xFC", "64", "1"}, {320, "0xFF", "112", "2"},
               {360, "0xFD", "112", "2"}, {1200, "0xF9", "224", "1"}};
  WriteFile(P("FILE.TXT"), "from a DOS 1 diskette");
  for (const Case& c : cases) {
    const std::string image = P("dos1-" + std::to_string(c.kb) + ".img");
    ASSERT_EQ(RunTool({"mkfs.fat", "-C", "-F", "12", "-f", "2", "-R", "1", "-r", c.root_entries, "-s",
                       c.cluster_sectors, "-M", c.media, image, std::to_string(c.kb)}),
              0);
    ASSERT_EQ(RunTool({"mcopy", "-i", image, P("FILE.TXT"), "::/"}), 0);
    // The 180 KB layout has 360 sectors, one more than mkfs.fat counts.
    fs::resize_file(image, uint64_t(c.kb) * 1024);
    std::string bytes = ReadFile(image);
    std::fill(bytes.begin() + 3, bytes.begin() + 62, '\0');  // no parameter block
    WriteFile(image, bytes);
    EXPECT_EQ(dos::SniffMedium(image).format, dos::MediumFormat::kRawFat) << c.kb;
    dos::DriveTable table = Table("mount A " + image);
    EXPECT_EQ(ReadDos(table, "A:\\FILE.TXT"), "from a DOS 1 diskette") << c.kb;
    // The same bytes at another size are no diskette of a known layout.
    fs::resize_file(image, uint64_t(c.kb) * 1024 + 512);
    EXPECT_EQ(dos::SniffMedium(image).format, dos::MediumFormat::kNotAnImage) << c.kb;
  }
}

TEST_F(ImageFormatsTest, CdImageShowsDosNamesReadOnly) {
  dos::DriveTable table = Table("mount D " + kFixtures + "cd.iso -t cdrom");
  EXPECT_EQ(ReadDos(table, "D:\\INSTALL.DTA"), ReadFile(kSource + "/sample/disk1/INSTALL.DTA"));
  EXPECT_EQ(ReadDos(table, "D:\\SUB\\A.DAT"), "In a folder\r\n");
  EXPECT_EQ(ReadDos(table, "D:\\sub\\deep\\DEEP.TXT"), "Deeper\r\n");
  EXPECT_EQ(ReadDos(table, "D:\\LONGFILE.TEX"), "A long name\r\n");
  EXPECT_EQ(ReadDos(table, "D:\\LONG_DIR\\INNER.TXT"), "Inner\r\n");
  EXPECT_EQ(ReadDos(table, "D:\\NOEXT"), "No extension\r\n");
  // Writes are refused as on a CD.
  EXPECT_TRUE(table.Paths().Resolve("D:\\SUB").read_only);
  EXPECT_EQ(table.Files().CreateFile("D:\\NEW.TXT").status, 5);
  EXPECT_EQ(table.Files().MakeDirectory("D:\\NEW"), 5);
  EXPECT_EQ(table.Volumes().FreeBytes('D'), 0);

  std::string reason;
  std::unique_ptr<dos::IsoImage> iso = dos::IsoImage::Open(kFixtures + "cd.iso", &reason);
  ASSERT_NE(iso, nullptr) << reason;
  std::vector<std::string> paths;
  for (const dos::IsoEntry& entry : iso->entries()) {
    paths.push_back(entry.path + (entry.is_directory ? "/" : ""));
    // 1 June 1994, 12:00, as recorded.
    EXPECT_EQ(entry.date, (14 << 9) | (6 << 5) | 1) << entry.path;
    EXPECT_EQ(entry.time, 12 << 11) << entry.path;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"INSTALL.DTA", "LONGFILE.TEX", "LONG_DIR/", "NOEXT", "SUB/",
                                             "LONG_DIR/INNER.TXT", "SUB/A.DAT", "SUB/DEEP/", "SUB/DEEP/DEEP.TXT"}));
}

// A CD image is served from the image: names resolve and folders list from
// its tree, a file opened for reading comes from its extent, and only a file
// handed out by its host path is copied out, alone, into the private folder.
TEST_F(ImageFormatsTest, CdImageFilesAreCopiedOutOnlyWhenHandedOn) {
  dos::DriveTable table = Table("mount D " + kFixtures + "cd.iso -t cdrom; subst S: D:\\SUB");
  const std::string root = table.Paths().HostRoot('D');
  ASSERT_FALSE(root.empty());
  auto copied = [&root] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      names.push_back(entry.path().string().substr(root.size() + 1) + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<dos::DriveFiles::DosEntry> listed;
  ASSERT_EQ(table.Files().ListDirectory("D:\\SUB", &listed), 0);
  std::vector<std::string> names;
  for (const auto& entry : listed) names.push_back(entry.name + (entry.is_directory ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"./", "../", "A.DAT", "DEEP/"}));
  EXPECT_EQ(listed[2].size, 13);
  EXPECT_EQ(ReadDos(table, "D:\\INSTALL.DTA"), ReadFile(kSource + "/sample/disk1/INSTALL.DTA"));
  EXPECT_EQ(ReadDos(table, "S:\\DEEP\\DEEP.TXT"), "Deeper\r\n");
  // Folders on the way are made; no file yet.
  EXPECT_EQ(copied(), (std::vector<std::string>{"SUB/", "SUB/DEEP/"}));

  dos::ResolvedPath handed = table.Paths().Resolve("S:\\a.dat");
  ASSERT_TRUE(handed.exists);
  EXPECT_EQ(ReadFile(handed.host_path), "In a folder\r\n");
  EXPECT_EQ(copied(), (std::vector<std::string>{"SUB/", "SUB/A.DAT", "SUB/DEEP/"}));
  // A program given the whole folder gets every file.
  EXPECT_EQ(table.Paths().HostTree('D'), root);
  EXPECT_EQ(copied().size(), 9u);
  EXPECT_EQ(ReadFile(root + "/LONG_DIR/INNER.TXT"), "Inner\r\n");
}

// A CD file too large to be read into memory when it is opened is read from
// its copy, made once.
TEST_F(ImageFormatsTest, LargeCdFileOpenedForReadingIsReadFromItsCopy) {
  std::string large(17 << 20, '\0');
  for (size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('a' + i / 4096 % 26);
  fs::create_directories(P("cd"));
  WriteFile(P("cd/LARGE.DAT"), large);
  ASSERT_EQ(RunTool({"genisoimage", "-quiet", "-no-pad", "-o", P("large.iso"), P("cd")}), 0);
  dos::DriveTable table = Table("mount D " + P("large.iso") + " -t cdrom");
  EXPECT_TRUE(ReadDos(table, "D:\\LARGE.DAT") == large);
  EXPECT_TRUE(ReadFile(table.Paths().HostRoot('D') + "/LARGE.DAT") == large);
  EXPECT_TRUE(ReadDos(table, "D:\\LARGE.DAT") == large);
}

// A CD file that cannot be copied out when it has to be handed on (here:
// past the file-size limit) is a drive that is not ready, with the reason.
TEST_F(ImageFormatsTest, CdFileThatCannotBeCopiedOutIsNotReadyWithTheReason) {
  dos::DriveTable table = Table("mount D " + kFixtures + "cd.iso -t cdrom");
  ASSERT_EQ(ReadDos(table, "D:\\SUB\\A.DAT"), "In a folder\r\n");  // read in place: nothing copied
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const dos::ResolvedPath handed = table.Paths().Resolve("D:\\SUB\\A.DAT");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_EQ(handed.status, 152);
  ASSERT_EQ(table.Changer().MediumProblems().size(), 1u);
  EXPECT_EQ(table.Changer().MediumProblems()[0], "D: " + kFixtures + "cd.iso: the ISO 9660 image cannot be read: file SUB/A.DAT "
                                       "cannot be copied whole under $TMPDIR");
}

// Offsets in cd.iso, found from its primary volume descriptor: the root
// folder's record in the descriptor (block 16), and the root folder itself.
size_t RootExtentOfCd(const std::string& bytes) {
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data()) + 16 * 2048 + 156 + 2;
  return (size_t{at[0]} | size_t{at[1]} << 8 | size_t{at[2]} << 16) * 2048;
}

TEST_F(ImageFormatsTest, DamagedImagesAreNotReadyWithTheReason) {
  auto cut = [](size_t keep) { return [keep](std::string& b) { b.resize(std::min(keep, b.size())); }; };
  struct Case {
    std::string image;
    std::string reason;  // a part of the reason given
  } cases[] = {
      {Edited("disk1.imd", "cut-header.imd", cut(40)), "ImageDisk image cannot be read"},
      {Edited("disk1.imd", "cut-tracks.imd", cut(5000)), "the file ends inside"},
      // The first sector of the first track marked as having no data.
      {Edited("disk1.imd", "no-data.imd",
              [](std::string& b) { b[b.find('\x1a') + 1 + 5 + 9] = '\0'; }),
       "cylinder 0, head 0, sector 1 has no data in the image"},
      {Edited("disk1.td0", "cut.td0", cut(3000)), "Teledisk image cannot be read"},
      {Edited("disk1.cqm", "cut.cqm", cut(1000)), "CopyQM image cannot be read"},
      {Edited("cd.iso", "cut.iso", cut(16 * 2048 + 100)), "ISO 9660 image cannot be read"},
      // The root folder's first record ("."): a name longer than the record.
      {Edited("cd.iso", "bad-record.iso", [](std::string& b) { b[RootExtentOfCd(b) + 32] = '\xC8'; }),
       "does not hold together"},
      // Its last record made to point at the root folder itself.
      {Edited("cd.iso", "loop.iso",
              [](std::string& b) {
                const size_t root = RootExtentOfCd(b);
                size_t at = root, last = root;
                while (static_cast<uint8_t>(b[at]) != 0) last = at, at += static_cast<uint8_t>(b[at]);
                b[last + 25] = 2;  // a folder
                for (int i = 0; i < 8; ++i) b[last + 2 + i] = b[16 * 2048 + 156 + 2 + i];
              }),
       "reached twice"},
      {Edited("cd.iso", "not-iso.img", [](std::string& b) { b.replace(16 * 2048 + 1, 5, "XXXXX"); }),
       "no image format"},
  };
  for (const Case& c : cases) {
    int status = 0;
    std::string reason;
    EXPECT_EQ(dos::DiskImage::Load(c.image, dos::test::TestSettings(), &status, &reason), nullptr) << c.image;
    EXPECT_EQ(status, 152) << c.image;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.image << ": " << reason;

    dos::DriveTable table = Table("mount A " + c.image);
    EXPECT_EQ(table.Files().OpenForRead("A:\\INSTALL.DTA").status, 152) << c.image;
    ASSERT_EQ(table.Changer().MediumProblems().size(), 1u) << c.image;
    EXPECT_EQ(table.Changer().MediumProblems()[0], "A: " + c.image + ": " + reason);
  }
}

TEST_F(ImageFormatsTest, ListingNamesTheDamagedImageOnStandardError) {
  const std::string image = Edited("disk1.imd", "cut.imd", [](std::string& b) { b.resize(5000); });
  dos::test::RunOptions options;
  options.env = {"DOS_DRIVES=mount A " + image + "; mount C " + P("hd") + "; drive A"};
  dos::test::ProgramResult result = dos::test::RunProgram(INSTALL_BINARY, {"--list"}, options);
  EXPECT_NE(result.code, 0);
  EXPECT_NE(result.out.find("IO Error #152"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("diskinst: A: " + image + ": the ImageDisk image cannot be read"), std::string::npos)
      << result.err;
}

}  // namespace
