// SPDX-License-Identifier: GPL-2.0-or-later
// Every compression method of the DOS ZIP and LHA archivers, extracted by
// the stand-ins from archives made by real archivers: each gives the same
// files, byte for byte, as the stored archive of the same files (-lh2- and
// -lh3- by our own decoders, the others by the libraries); the PKZIP
// 0.80 archives (shrunk and reduced entries) and the hand-built imploded
// entries give every entry its CRC-32.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/loader/archives/zip_directory.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/lzh_damage.h"
#include "tests/support/program_run.h"

namespace dos::test {
namespace {

class ArchiveMethods : public TwoDriveTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TwoDriveTest::SetUp());
    CopyFile(Fixture("stub.exe"), dist_ + "/PKUNZIP.EXE");
    CopyFile(Fixture("stub.exe"), dist_ + "/LHARC.EXE");
  }
  // The tree an archive gives, extracted with the installer's command line
  // of its kind into a folder of its own.
  std::map<std::string, std::string> Extracted(const std::string& fixture, const std::string& folder) {
    const bool lha = fixture.ends_with(".lzh");
    const std::string archive = folder + (lha ? ".LZH" : ".ZIP");
    CopyFile(Fixture(fixture), dist_ + "/" + archive);
    int16_t status = Run(lha ? "LHARC.EXE x /eC:\\" + folder + "\\ /c /m " + archive + " *.*"
                             : "PKUNZIP.EXE -^ -x -o -d " + archive + " C:\\" + folder + "\\ *.* ");
    EXPECT_EQ(status, 0) << fixture << ": " << Loss().entry << ": " << Loss().cause;
    return ReadTree(hard_ + "/" + folder);
  }
};

TEST_F(ArchiveMethods, EveryMethodGivesTheStoredFiles) {
  const std::map<std::string, std::string> stored = Extracted("stored.zip", "STORED");
  ASSERT_EQ(stored.size(), 4u);  // README.TXT, DATA.BIN, DOCS/, DOCS/MANUAL.TXT
  struct Case {
    const char* fixture;
    const char* folder;
  } cases[] = {
      {"deflate.zip", "DEFLATE"}, {"methods/deflate64.zip", "DEFL64"}, {"methods/lh1.lzh", "LH1"},
      {"methods/lh2.lzh", "LH2"}, {"methods/lh3.lzh", "LH3"},          {"methods/lh4.lzh", "LH4"},
      {"methods/lh5.lzh", "LH5"}, {"methods/lh6.lzh", "LH6"},          {"methods/lh7.lzh", "LH7"},
      {"methods/lzs.lzh", "LZS"}, {"methods/lz5.lzh", "LZ5"},          {"lh5_level0.lzh", "LH5L0"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> tree = Extracted(c.fixture, c.folder);
    std::vector<std::string> differing;
    for (const auto& [name, bytes] : stored) {
      if (tree.count(name) == 0 || tree[name] != bytes) differing.push_back(name);
    }
    EXPECT_TRUE(differing.empty() && tree.size() == stored.size())
        << c.fixture << ": " << differing.size() << " files missing or different, the first "
        << (differing.empty() ? "-" : differing[0]);
  }
}

// A reduced entry's DOS name with a code page 437 byte is spelt on the
// host as unzip spells the names of the entries it makes (0x82, "e" with an
// acute accent, as the Latin-1 byte E9h).
TEST_F(ArchiveMethods, ReducedEntriesAreNamedAsUnzipNamesItsOwn) {
  std::map<std::string, std::string> tree = Extracted("reduced_cp437.zip", "CP437");
  std::map<std::string, std::string> plain = Extracted("pkzip/example-r.zip", "PLAIN");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.begin()->first, "\xE9.BIN");
  EXPECT_EQ(tree.begin()->second, plain["R.BIN"]);
}

// LArc's stored method -lz4-, in an archive built byte by byte.
TEST_F(ArchiveMethods, LarcStoredEntriesExtract) {
  CopyFile(Fixture("methods/lz4.lzh"), dist_ + "/L.LZH");
  EXPECT_EQ(Run("LHARC.EXE x /eC:\\L\\ /c /m L.LZH *.*"), 0) << rig_.Log();
  EXPECT_EQ(ReadFile(hard_ + "/L/LARC.TXT"), "stored by LArc\r\n");
}

// A damaged -lh2- or -lh3- entry is a loss named with its cause, as an
// entry of any other method is; an existing file of its name stays as it
// was. An entry of a method no decoder knows is a loss too.
TEST_F(ArchiveMethods, DamagedLharc2EntriesAreLossesWithTheirCause) {
  struct Case {
    LzhDamage damage;
    const char* cause;  // the start of it
    ArchiveLoss::Kind kind;
  } cases[] = {
      {LzhDamage::kWrongCrc, "its CRC is wrong (the archive is damaged)", ArchiveLoss::Kind::kDamaged},
      {LzhDamage::kCutData, "its compressed data ends too soon", ArchiveLoss::Kind::kDamaged},
      {LzhDamage::kFlippedData, "its ", ArchiveLoss::Kind::kDamaged},
      {LzhDamage::kUnknownMethod, "its method -lh9- is not supported", ArchiveLoss::Kind::kUnsupported},
  };
  for (const char* method : {"lh2", "lh3"}) {
    for (const Case& c : cases) {
      const std::string damaged = DamagedLzh(ReadFile(Fixture(std::string("methods/") + method + ".lzh")), c.damage);
      ASSERT_FALSE(damaged.empty());
      WriteFile(dist_ + "/M.LZH", damaged);
      mkdir((hard_ + "/M").c_str(), 0755);
      WriteFile(hard_ + "/M/README.TXT", "the user's own");
      EXPECT_EQ(Run("LHARC.EXE x /eC:\\M\\ /c /m M.LZH *.*"), runner_status::kArchiveIncomplete) << method;
      EXPECT_EQ(Loss().entry, "README.TXT") << method;
      EXPECT_EQ(Loss().cause.substr(0, std::string(c.cause).size()), c.cause) << method << ": " << Loss().cause;
      EXPECT_EQ(Loss().kind, c.kind) << method << ": " << Loss().cause;
      EXPECT_EQ(ReadFile(hard_ + "/M/README.TXT"), "the user's own") << method << ": " << Loss().cause;
      // The entries behind it are extracted all the same.
      EXPECT_EQ(ReadFile(hard_ + "/M/DOCS/MANUAL.TXT"), "Manual page\r\n") << method << ": " << Loss().cause;
    }
  }
}

// Shrunk and reduced entries of real PKZIP 0.80 archives; imploded ones
// (4K and 8K windows, two and three trees) built by hand, as no tool here
// writes them (tools/craft_archives.py).
TEST_F(ArchiveMethods, ShrunkReducedAndImplodedEntriesGiveTheirCrc) {
  struct Case {
    const char* fixture;
    const char* folder;
  } cases[] = {{"pkzip/PKZ80B1.ZIP", "PKZ80"}, {"pkzip/example-r.zip", "EXAMPLE"}, {"methods/implode.zip", "IMPLODE"}};
  for (const auto& [fixture, folder] : cases) {
    std::map<std::string, std::string> tree = Extracted(fixture, folder);
    std::optional<std::vector<ZipEntry>> entries = ReadZipDirectory(Fixture(fixture));
    ASSERT_TRUE(entries);
    EXPECT_EQ(tree.size(), entries->size()) << fixture;
    for (const ZipEntry& entry : *entries) {
      const std::string& bytes = tree[entry.name];
      Crc32 crc;
      crc.Add(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      EXPECT_EQ(bytes.size(), entry.size) << entry.name;
      EXPECT_EQ(crc.Value(), entry.crc) << fixture << ": " << entry.name << " (method " << entry.method << ")";
    }
  }
}

}  // namespace
}  // namespace dos::test
