// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/images/fat_image.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_name.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/images/disk_image.h"
#include "platform/drives/images/tree_copy.h"
#include "tests/support/fat_layout.h"
#include "tests/support/limited_image_load.h"
#include "tests/support/program_run.h"
#include "tests/support/test_settings.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using dos::test::Layout;
using dos::test::PutWord;
using dos::test::RunTool;
using dos::test::Word;

// Bytes that differ from cluster to cluster, so that a cluster read from
// the wrong place shows.
std::string Pattern(size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}


class FatImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = temp_.Path();
  }

  std::string P(const std::string& relative) const { return top_ + "/" + relative; }
  void File(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(P(relative)).parent_path());
    std::ofstream(P(relative), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& path) { return dos::test::ReadFile(path); }
  // An empty image made by mkfs.fat.
  std::string Blank(const std::string& name, int fat_bits, int kb) {
    std::string image = P(name);
    EXPECT_EQ(RunTool({"mkfs.fat", "-C", "-F", std::to_string(fat_bits), "-n", "DISK", image, std::to_string(kb)}), 0);
    return image;
  }
  void Put(const std::string& image, const std::string& host, const std::string& to = "::/") {
    EXPECT_EQ(RunTool({"mcopy", "-s", "-m", "-i", image, host, to}), 0) << host;
  }

  // An image holding folders, long names, lower-case short names, a hidden
  // file, a deleted entry and a file in three pieces.
  std::string Filled(const std::string& name, int fat_bits, int kb) {
    std::string image = Blank(name, fat_bits, kb);
    File("src/INSTALL.DTA", "script");
    File("src/longfilename.txt", "long");
    File("src/readme.txt", "lower case");
    File("src/SUB/A.DAT", Pattern(5000, 1));
    File("src/SUB/DEEPER/B.DAT", "b");
    File("src/Long Dir Name/inner file.txt", "inner");
    File("src/HIDDEN.SYS", "hidden");
    File("src/GONE.TXT", Pattern(9000, 2));
    File("src/AFTER.TXT", "after");
    File("src/BIG.BIN", Pattern(40000, 3));
    for (const char* entry : {"INSTALL.DTA", "longfilename.txt", "readme.txt", "SUB", "Long Dir Name", "HIDDEN.SYS",
                              "GONE.TXT", "AFTER.TXT"}) {
      Put(image, P("src/") + entry);
    }
    // BIG.BIN fills the gap GONE.TXT leaves and goes on after AFTER.TXT.
    EXPECT_EQ(RunTool({"mdel", "-i", image, "::/GONE.TXT"}), 0);
    Put(image, P("src/BIG.BIN"));
    EXPECT_EQ(RunTool({"mattrib", "-i", image, "+h", "+s", "::/HIDDEN.SYS"}), 0);
    return image;
  }

  // Every file and folder below root: relative path -> "D" and mode, or
  // "F", mode, time, size and a digest of the contents. (The times of
  // folders are left out: mcopy's reference copy does not keep them.)
  std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      struct stat st;
      EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
      std::string what = (S_ISDIR(st.st_mode) ? "D " : "F ") + std::to_string(st.st_mode & 07777);
      if (S_ISREG(st.st_mode)) {
        std::string bytes = Read(entry.path());
        what += " " + std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(bytes.size()) + " " +
                std::to_string(std::hash<std::string>()(bytes));
      }
      tree[fs::relative(entry.path(), root).string()] = what;
    }
    return tree;
  }

  dos::test::TempFolder temp_;
  std::string top_;
};

struct Geometry {
  const char* name;
  int fat_bits;
  int kb;
} const kGeometries[] = {{"d360.img", 12, 360}, {"d144.img", 12, 1440}, {"hd16.img", 16, 32768}};

TEST_F(FatImageTest, ReadsTheTreeAsDosSeesIt) {
  for (const Geometry& g : kGeometries) {
    std::string image = Filled(g.name, g.fat_bits, g.kb);
    std::string bytes = Read(image);
    dos::FatImageMemory memory(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::unique_ptr<dos::FatImage> fat;
    ASSERT_EQ(dos::FatImage::Open(memory, &fat), dos::FatRead::kOk) << g.name;
    EXPECT_EQ(fat->fat_bits(), g.fat_bits) << g.name;

    std::map<std::string, const dos::FatEntry*> by_path;
    for (const dos::FatEntry& entry : fat->entries()) by_path[entry.path] = &entry;
    std::vector<std::string> paths;
    for (const auto& [path, entry] : by_path) paths.push_back(path + (entry->is_directory ? "/" : ""));
    // No volume label, no deleted GONE.TXT, no "." or "..", no long names.
    EXPECT_EQ(paths, (std::vector<std::string>{"AFTER.TXT", "BIG.BIN", "HIDDEN.SYS", "INSTALL.DTA", "LONGDI~1/",
                                               "LONGDI~1/INNERF~1.TXT", "LONGFI~1.TXT", "README.TXT", "SUB/",
                                               "SUB/A.DAT", "SUB/DEEPER/", "SUB/DEEPER/B.DAT"}))
        << g.name;
    EXPECT_EQ(by_path["README.TXT"]->host_path, "readme.txt");
    EXPECT_EQ(by_path["SUB/DEEPER/B.DAT"]->host_path, "SUB/DEEPER/B.DAT");
    EXPECT_NE(by_path["HIDDEN.SYS"]->attributes & 0x06, 0);

    // Each folder comes before its contents.
    for (size_t i = 0; i < fat->entries().size(); ++i) {
      const std::string& path = fat->entries()[i].path;
      size_t slash = path.rfind('/');
      if (slash == std::string::npos) continue;
      bool parent_before = false;
      for (size_t k = 0; k < i; ++k) parent_before |= fat->entries()[k].path == path.substr(0, slash);
      EXPECT_TRUE(parent_before) << path;
    }

    std::string big;
    EXPECT_TRUE(fat->ReadFile(*by_path["BIG.BIN"], [&](const uint8_t* data, size_t length) {
      big.append(reinterpret_cast<const char*>(data), length);
      return true;
    }));
    EXPECT_EQ(big, Pattern(40000, 3)) << g.name;
    // A sink that gives up ends the read.
    EXPECT_FALSE(fat->ReadFile(*by_path["BIG.BIN"], [](const uint8_t*, size_t) { return false; }));
  }
}

// The copy made in-process is the one mtools makes with mcopy, the long
// names given the short names DOS sees: names (DOS's, with the lower-case
// marks applied), contents and times; the copy is read-only, and the free
// space is mdir's.
TEST_F(FatImageTest, CopyAndFreeSpaceAreThoseOfMtools) {
  const std::map<std::string, std::string> short_names = {
      {"longfilename.txt", "LONGFI~1.TXT"}, {"Long Dir Name", "LONGDI~1"}, {"inner file.txt", "INNERF~1.TXT"}};
  for (const Geometry& g : kGeometries) {
    std::string image = Filled(g.name, g.fat_bits, g.kb);
    int status = -1;
    std::unique_ptr<dos::DiskImage> own = dos::DiskImage::Load(image, dos::test::TestSettings(), &status);
    ASSERT_NE(own, nullptr) << g.name;
    EXPECT_EQ(status, 0);
    const std::string reference = P(std::string("ref-") + g.name);
    fs::create_directories(reference);
    ASSERT_EQ(RunTool({"mcopy", "-n", "-s", "-m", "-i", image, "::*", reference + "/"}), 0) << g.name;
    std::map<std::string, std::string> expected;
    for (const auto& [path, what] : Tree(reference)) {
      std::string renamed;
      for (const auto& part : fs::path(path)) {
        auto known = short_names.find(part.string());
        renamed += (renamed.empty() ? "" : "/") + (known == short_names.end() ? part.string() : known->second);
      }
      // Modes aside: the copy is read-only.
      expected[renamed] = what[0] == 'D' ? std::string("D 365") : "F 292" + what.substr(what.find(' ', 2));
    }
    std::map<std::string, std::string> own_tree = Tree(own->folder());
    EXPECT_EQ(own_tree.size(), 12u) << g.name;
    EXPECT_EQ(own_tree, expected) << g.name;
    std::string listing;
    ASSERT_EQ(RunTool({"mdir", "-i", image, "::/"}, &listing), 0);
    std::string figure = listing.substr(0, listing.rfind(" bytes free"));
    figure = figure.substr(figure.rfind('\n') + 1);
    std::erase(figure, ' ');
    EXPECT_EQ(own->free_bytes(), std::stoll(figure)) << g.name;
    EXPECT_GT(own->free_bytes(), 0) << g.name;
  }
}

// A long name whose short form is only its case still comes out under the
// name DOS sees.
TEST_F(FatImageTest, MixedCaseLongNameIsSeenByItsShortName) {
  std::string image = Blank("d.img", 12, 1440);
  File("src/ReadMe.Txt", "mixed");
  Put(image, P("src/ReadMe.Txt"));
  int status = -1;
  std::unique_ptr<dos::DiskImage> own = dos::DiskImage::Load(image, dos::test::TestSettings(), &status);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Read(own->folder() + "/README.TXT"), "mixed");
  EXPECT_EQ(dos::FindDosEntry(own->folder(), "readme.txt"), "README.TXT");
}

// The copy stops where the image's size runs out, whatever the tree claims:
// a tree that names one file's clusters 40 times (as cross-linked entries
// would, were the reader to let them through) writes no more than the
// image holds; the true tree is copied whole within the same budget.
TEST_F(FatImageTest, CopyNeverWritesMoreThanTheImageHolds) {
  std::string image = Filled("d.img", 12, 360);
  std::string bytes = Read(image);
  dos::FatImageMemory memory(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  std::unique_ptr<dos::FatImage> fat;
  ASSERT_EQ(dos::FatImage::Open(memory, &fat), dos::FatRead::kOk);
  struct Repeated {
    const dos::FatImage& fat;
    std::vector<dos::FatEntry> list;
    const std::vector<dos::FatEntry>& entries() const { return list; }
    bool ReadFile(const dos::FatEntry& e, const std::function<bool(const uint8_t*, size_t)>& sink) const {
      return fat.ReadFile(e, sink);
    }
  } tree{*fat, fat->entries()};
  const dos::FatEntry big = *std::find_if(tree.list.begin(), tree.list.end(),
                                          [](const dos::FatEntry& e) { return e.path == "BIG.BIN"; });
  for (int i = 0; i < 40; ++i) {
    tree.list.push_back(big);
    tree.list.back().host_path = "COPY" + std::to_string(i);
  }
  const auto written = [](const std::string& folder) {
    uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
  };
  fs::create_directories(P("claimed"));
  const std::string problem = dos::CopyTreeOut(tree, P("claimed"), bytes.size());
  EXPECT_NE(problem.find("more than the 368640 bytes its copy may take"), std::string::npos) << problem;
  EXPECT_LE(written(P("claimed")), bytes.size());
  EXPECT_GT(written(P("claimed")), bytes.size() / 2);  // it stopped at the budget, not before

  fs::create_directories(P("true"));
  EXPECT_EQ(dos::CopyTreeOut(*fat, P("true"), bytes.size()), "");
  EXPECT_EQ(Read(P("true/BIG.BIN")), Pattern(40000, 3));
}

// A copy cut short by the file-size limit is refused, and the process goes
// on: the limit's signal, left at its default, does not end it.
TEST_F(FatImageTest, FileSizeLimitRefusesTheCopyWithoutEndingTheProcess) {
  File("src/BIG.BIN", Pattern(300000, 4));
  std::string image = Blank("d.img", 12, 1440);
  Put(image, P("src/BIG.BIN"));
  int wait_status = 0;
  ASSERT_NO_FATAL_FAILURE(dos::test::LoadImageWithFileSizeLimit(image, 100000, SIG_DFL, &wait_status));
  ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
  EXPECT_EQ(WEXITSTATUS(wait_status), 152);
}

// Images damaged the ways a disk or a hostile file can be: every one is
// refused whole as a drive that is not ready, with the reason in words,
// and none hangs the reader.
TEST_F(FatImageTest, DamagedImagesAreRefused) {
  struct Case {
    const char* what;
    int fat_bits;
    const char* reason;  // in the reader's problem
    std::function<void(const Layout&, std::string*)> damage;
  };
  auto first_cluster = [](const Layout& l, const std::string& b, const std::string& stored) {
    return Word(b, l.FindInRoot(b, stored) + 26);
  };
  // A cluster no chain uses, near the end of the disk.
  auto free_cluster = [](const Layout& l, const std::string& b) {
    unsigned cluster = static_cast<unsigned>((b.size() - l.data_offset) / l.cluster_bytes);
    while (l.Fat(b, cluster) != 0) --cluster;
    return cluster;
  };
  const Case cases[] = {
      {"FAT loop", 12, "loops",
       [&](const Layout& l, std::string* b) {
         unsigned first = first_cluster(l, *b, "BIG     BIN");
         l.SetFat(b, l.Fat(*b, first), first);
       }},
      {"FAT16 loop onto itself", 16, "loops",
       [&](const Layout& l, std::string* b) {
         unsigned first = first_cluster(l, *b, "BIG     BIN");
         l.SetFat(b, first, first);
       }},
      {"chain out of range", 12, "outside the disk",
       [&](const Layout& l, std::string* b) { l.SetFat(b, first_cluster(l, *b, "BIG     BIN"), 0xFF0); }},
      {"chain through a bad cluster", 12, "marked bad",
       [&](const Layout& l, std::string* b) { l.SetFat(b, first_cluster(l, *b, "BIG     BIN"), 0xFF7); }},
      {"chain into a free cluster", 16, "a free one",
       [&](const Layout& l, std::string* b) { l.SetFat(b, first_cluster(l, *b, "BIG     BIN"), 0); }},
      {"chain shorter than the file", 12, "ends after 1 of its",
       [&](const Layout& l, std::string* b) { l.SetFat(b, first_cluster(l, *b, "BIG     BIN"), 0xFFF); }},
      {"size past the chain", 12, "ends after",
       [&](const Layout& l, std::string* b) { PutWord(b, l.FindInRoot(*b, "AFTER   TXT") + 30, 0x10); }},
      {"chain longer than the file needs", 12, "longer than the 1 cluster",
       [&](const Layout& l, std::string* b) {
         unsigned spare = free_cluster(l, *b);
         l.SetFat(b, first_cluster(l, *b, "AFTER   TXT"), spare);
         l.SetFat(b, spare, 0xFFF);
       }},
      {"FAT16 chain longer than the file needs", 16, "longer than the 1 cluster",
       [&](const Layout& l, std::string* b) {
         unsigned spare = free_cluster(l, *b);
         l.SetFat(b, first_cluster(l, *b, "AFTER   TXT"), spare);
         l.SetFat(b, spare, 0xFFFF);
       }},
      {"empty file holding a chain", 12, "holds no bytes",
       [&](const Layout& l, std::string* b) {
         size_t entry = l.FindInRoot(*b, "AFTER   TXT");
         PutWord(b, entry + 28, 0);
         PutWord(b, entry + 30, 0);
       }},
      {"file entry past the end of the disk", 12, "outside the disk",
       [&](const Layout& l, std::string* b) { PutWord(b, l.FindInRoot(*b, "INSTALL DTA") + 26, 0xFF00); }},
      {"FAT16 file entry past the end of the disk", 16, "outside the disk",
       [&](const Layout& l, std::string* b) { PutWord(b, l.FindInRoot(*b, "INSTALL DTA") + 26, 0xFFFE); }},
      {"file with data and no cluster", 12, "starts at cluster 0",
       [&](const Layout& l, std::string* b) { PutWord(b, l.FindInRoot(*b, "INSTALL DTA") + 26, 0); }},
      {"two files on one chain", 12, "AFTER.TXT and INSTALL.DTA are cross-linked",
       [&](const Layout& l, std::string* b) {
         PutWord(b, l.FindInRoot(*b, "AFTER   TXT") + 26, first_cluster(l, *b, "INSTALL DTA"));
       }},
      {"FAT16 files cross-linked whole", 16, "are cross-linked (both reach cluster",
       [&](const Layout& l, std::string* b) {
         PutWord(b, l.FindInRoot(*b, "AFTER   TXT") + 26, first_cluster(l, *b, "BIG     BIN"));
         PutWord(b, l.FindInRoot(*b, "AFTER   TXT") + 28, 40000 & 0xFFFF);
       }},
      {"folder past the end of the disk", 12, "outside the disk",
       [&](const Layout& l, std::string* b) { PutWord(b, l.FindInRoot(*b, "SUB        ") + 26, 0xF00); }},
      {"folder at cluster 0 (the root again)", 12, "starts at cluster 0",
       [&](const Layout& l, std::string* b) { PutWord(b, l.FindInRoot(*b, "SUB        ") + 26, 0); }},
      {"folder holding itself", 12, "SUB\\DEEPER holds its own folder SUB",
       [&](const Layout& l, std::string* b) {
         unsigned sub = first_cluster(l, *b, "SUB        ");
         size_t deeper = l.Find(*b, l.ClusterOffset(sub), l.cluster_bytes, "DEEPER     ");
         PutWord(b, deeper + 26, sub);
       }},
      {"two entries of one name", 12, "holds INSTALL.DTA twice",
       [&](const Layout& l, std::string* b) { b->replace(l.FindInRoot(*b, "AFTER   TXT"), 11, "INSTALL DTA"); }},
      {"a new line in a name", 12, "whose name DOS cannot hold (\"INST\\x0ALL DTA\"",
       [&](const Layout& l, std::string* b) { (*b)[l.FindInRoot(*b, "INSTALL DTA") + 4] = '\n'; }},
      {"a path separator in a name", 12, "whose name DOS cannot hold",
       [&](const Layout& l, std::string* b) { (*b)[l.FindInRoot(*b, "INSTALL DTA") + 2] = '/'; }},
      {"truncated", 12, "shorter than the file system",
       [](const Layout&, std::string* b) { b->resize(b->size() - 512); }},
  };
  fs::create_directories(P("hd"));
  std::string made[17];
  for (const Case& c : cases) {
    std::string& source = made[c.fat_bits];
    if (source.empty()) source = Read(Filled("made" + std::to_string(c.fat_bits) + ".img", c.fat_bits,
                                             c.fat_bits == 12 ? 1440 : 32768));
    std::string bytes = source;
    c.damage(Layout(bytes), &bytes);
    ASSERT_NE(bytes, source) << c.what;
    dos::FatImageMemory memory(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::unique_ptr<dos::FatImage> fat;
    std::string problem;
    EXPECT_EQ(dos::FatImage::Open(memory, &fat, &problem), dos::FatRead::kDamaged) << c.what;
    EXPECT_EQ(fat, nullptr) << c.what;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;

    File("damaged.img", bytes);
    int status = -1;
    std::string reason;
    EXPECT_EQ(dos::DiskImage::Load(P("damaged.img"), dos::test::TestSettings(), &status, &reason), nullptr) << c.what;
    EXPECT_EQ(status, 152) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    auto parsed = dos::DriveTable::Parse("mount C " + P("hd") + "; mount A " + P("damaged.img"), P("hd"),
                                         dos::test::TestSettings());
    ASSERT_TRUE(std::holds_alternative<dos::DriveTable>(parsed)) << c.what;
    EXPECT_EQ(std::get<dos::DriveTable>(parsed).Paths().Resolve("A:\\INSTALL.DTA").status, 152) << c.what;
  }
}

// The sample distribution's images are read in this process.
TEST_F(FatImageTest, SampleImagesAreReadInProcess) {
  for (const char* name : {"disk1.img", "disk2.img", "disk3.img"}) {
    std::string bytes = Read(std::string(DISKINST_SOURCE_DIR) + "/sample/images/" + name);
    dos::FatImageMemory memory(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::unique_ptr<dos::FatImage> fat;
    EXPECT_EQ(dos::FatImage::Open(memory, &fat), dos::FatRead::kOk) << name;
  }
}

// The file systems mtools used to be called for are read in this process:
// FAT32 (folders in clusters, long names), names with code-page bytes
// (kept as the bytes they are), a boot sector naming the other FAT width.
TEST_F(FatImageTest, OtherLayoutsAreReadInProcess) {
  File("src/INSTALL.DTA", "script");
  struct Case {
    const char* what;
    int fat_bits;
    std::function<std::string()> make;
    std::map<std::string, std::string> files;  // host path in the copy -> contents
  } const cases[] = {
      {"FAT32", 32, [&] { return Filled("fat32.img", 32, 40000); },
       {{"INSTALL.DTA", "script"}, {"SUB/DEEPER/B.DAT", "b"}, {"LONGDI~1/INNERF~1.TXT", "inner"},
        {"BIG.BIN", Pattern(40000, 3)}, {"readme.txt", "lower case"}}},
      {"a name outside ASCII", 12,
       [&] {
         std::string image = Blank("cp437.img", 12, 1440);
         Put(image, P("src/INSTALL.DTA"));
         File("src/OTHER.TXT", "other");
         Put(image, P("src/OTHER.TXT"));
         std::string bytes = Read(image);
         Layout layout(bytes);
         bytes[layout.FindInRoot(bytes, "OTHER   TXT") + 4] = static_cast<char>(0x82);
         File("cp437.img", bytes);
         return image;
       },
       {{"INSTALL.DTA", "script"}, {"OTHE\x82.TXT", "other"}}},
      {"a boot sector naming FAT16 on a FAT12 disk", 12,
       [&] {
         std::string image = Blank("named.img", 12, 1440);
         Put(image, P("src/INSTALL.DTA"));
         std::string bytes = Read(image);
         bytes.replace(54, 8, "FAT16   ");
         File("named.img", bytes);
         return image;
       },
       {{"INSTALL.DTA", "script"}}},
  };
  for (const Case& c : cases) {
    std::string image = c.make();
    std::string bytes = Read(image);
    dos::FatImageMemory memory(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::unique_ptr<dos::FatImage> fat;
    std::string problem;
    ASSERT_EQ(dos::FatImage::Open(memory, &fat, &problem), dos::FatRead::kOk) << c.what << ": " << problem;
    EXPECT_EQ(fat->fat_bits(), c.fat_bits) << c.what;
    int status = -1;
    std::unique_ptr<dos::DiskImage> loaded = dos::DiskImage::Load(image, dos::test::TestSettings(), &status);
    ASSERT_NE(loaded, nullptr) << c.what;
    EXPECT_EQ(status, 0) << c.what;
    for (const auto& [path, contents] : c.files) EXPECT_EQ(Read(loaded->folder() + "/" + path), contents) << c.what;
    EXPECT_GT(loaded->free_bytes(), 0) << c.what;
  }
}

}  // namespace
