// SPDX-License-Identifier: GPL-2.0-or-later
// The ZIP entries the stand-in unpacks in its own process, held against
// Info-ZIP unzip itself: for each archive the stand-in's extraction and a
// plain "unzip -o" of the same file into a folder of its own must leave the
// same tree (names, types, permissions, times, bytes; an entry that is lost
// only by name) and the log must hold unzip's own lines for it. An unzip on
// the PATH that says when it starts shows which archives still need it.

#include "platform/loader/archives/zip_unpack_here.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/host/beneath.h"
#include "platform/host/child_process.h"
#include "platform/little_endian.h"
#include "platform/loader/archives/zip_directory.h"
#include "platform/loader/program_loader.h"
#include "tests/support/archive_writer.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_settings.h"

namespace dos {
namespace {

namespace fs = std::filesystem;
using dos::test::CopyFile;
using dos::test::Fixture;
using dos::test::ReadFile;
using dos::test::WriteFile;

constexpr char kStarted[] = "unzip child started";

// Every entry below root: its type, permissions, time and (unless its path
// is in lost) size and a hash of its bytes.
std::map<std::string, std::string> TreeOf(const std::string& root, const std::set<std::string>& lost) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    const std::string path = fs::relative(e.path(), root).string();
    std::string what = S_ISDIR(st.st_mode) ? "folder" : S_ISLNK(st.st_mode) ? "link" : "file";
    char mode[16];
    std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(st.st_mode & 07777));
    what += mode + std::string(" ") + std::to_string(st.st_mtim.tv_sec);
    if (S_ISREG(st.st_mode) && lost.count(path) == 0) {
      what += " " + std::to_string(st.st_size) + " bytes, hash " + std::to_string(std::hash<std::string>{}(ReadFile(e.path())));
    }
    tree[path] = what;
  }
  return tree;
}

// unzip's lines for the archive at path as the log shows them: its own
// name on the first line, without the warning about a program in front.
std::string UnzipLines(const std::string& said, const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start < said.size()) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    std::string line = said.substr(start, end - start);
    start = end + 1;
    if (line.find("extra bytes at beginning") != std::string::npos || line == "  (attempting to process anyway)") {
      continue;
    }
    if (line == "Archive:  " + path) line = "Archive:  " + path.substr(path.rfind('/') + 1);
    out += line + "\r\n";
  }
  return out;
}

// The compressed size of entry name halved in both its headers: its data
// ends in the middle of its stream, the directory still whole.
std::string CutEntry(std::string zip, const std::string& name) {
  std::vector<uint8_t> bytes(zip.begin(), zip.end());
  std::optional<std::vector<ZipEntry>> entries = ParseZipDirectory(bytes);
  for (const ZipEntry& e : entries.value_or(std::vector<ZipEntry>{})) {
    if (e.name != name) continue;
    const uint32_t half = e.compressed_size / 2;
    for (int i = 0; i < 4; ++i) zip[e.local_offset + 18 + i] = static_cast<char>(half >> (8 * i));
    const size_t central = zip.find("PK\x01\x02", 0);
    for (size_t at = central; at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
      if (zip.compare(at + 46, name.size(), name) != 0) continue;
      for (int i = 0; i < 4; ++i) zip[at + 20 + i] = static_cast<char>(half >> (8 * i));
    }
  }
  return zip;
}

// The archive with comment as its own (the end record's), which unzip
// shows after its "Archive:" line.
std::string WithComment(std::string zip, const std::string& comment) {
  const size_t end = zip.rfind("PK\x05\x06");
  zip[end + 20] = static_cast<char>(comment.size() & 0xFF);
  zip[end + 21] = static_cast<char>(comment.size() >> 8);
  return zip + comment;
}

class ZipUnpackedHereTest : public dos::test::TwoDriveTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TwoDriveTest::SetUp());
    CopyFile(Fixture("stub.exe"), dist_ + "/PKUNZIP.EXE");
    unzip_ = FindExecutable("unzip", dos::test::TestSettings()).value_or("");
    ASSERT_FALSE(unzip_.empty());
    const std::string bin = temp_.MakeFolder("bin");
    WriteFile(bin + "/unzip", "#!/bin/sh\necho '" + std::string(kStarted) + "'\nexec '" + unzip_ + "' \"$@\"\n", 0755);
    UseSettings(dos::test::TestSettings({"PATH=" + bin + ":" + dos::test::TestSettings().path.value_or("")}));
  }
  std::string unzip_;
};

// An archive with Unix permissions and extended time stamps, made by
// Info-ZIP zip (stored with -0).
std::string InfoZipArchive(const dos::test::TempFolder& temp, bool stored) {
  const std::string from = temp.MakeFolder(stored ? "zip0" : "zip9");
  const std::string script = "cd '" + from + "' && mkdir -p SUB/DEEP && printf 'run me\\n' > RUN.SH && "
                             "head -c 70000 /dev/zero | tr '\\0' x > SUB/BIG.TXT && printf 'deep' > SUB/DEEP/D.TXT && "
                             "chmod 0750 RUN.SH && chmod 0600 SUB/DEEP/D.TXT && chmod 0711 SUB/DEEP && "
                             "touch -d '1994-06-01 12:00:00 UTC' RUN.SH SUB/BIG.TXT && "
                             "touch -d '1993-01-02 03:04:05 UTC' SUB SUB/DEEP SUB/DEEP/D.TXT && zip -q " +
                             std::string(stored ? "-0 " : "-9 ") + "-r A.ZIP RUN.SH SUB";
  if (std::system(script.c_str()) != 0) return "";
  return ReadFile(from + "/A.ZIP");
}

TEST_F(ZipUnpackedHereTest, LeavesWhatUnzipLeavesAndLogsUnzipsLines) {
  struct Case {
    const char* what;
    std::string bytes;        // the archive
    const char* as;           // its name on drive A
    const char* options;      // PKUNZIP's; the reference unzip gets -o, and -j without -d
    bool self_extracting;     // run as the program itself
    bool unzip_runs;          // the archive still needs the unzip child
    int16_t status;
    const char* lost;         // the entry the loss names ("" when none), left out of the byte comparison
  };
  const std::vector<dos::test::ArchiveFile> bad_crc = {{"GOOD.TXT", "good\r\n"}, {"BAD.TXT", "bad\r\n", true}};
  const int16_t lost = runner_status::kArchiveIncomplete;
  const Case cases[] = {
      {"stored, a folder", ReadFile(Fixture("stored.zip")), "S.ZIP", "-o -d", false, false, 0, ""},
      {"deflated, a folder", ReadFile(Fixture("deflate.zip")), "D.ZIP", "-o -d", false, false, 0, ""},
      {"deflated, folders not kept", ReadFile(Fixture("deflate.zip")), "D.ZIP", "-o", false, false, 0, ""},
      {"Unix permissions and times, deflated", InfoZipArchive(temp_, false), "U.ZIP", "-o -d", false, false, 0, ""},
      {"Unix permissions and times, stored", InfoZipArchive(temp_, true), "U.ZIP", "-o -d", false, false, 0, ""},
      {"a self-extractor, offsets fixed", ReadFile(Fixture("sfx_zip.exe")), "DISK1.EXE", "-o -d", true, false, 0, ""},
      {"a self-extractor, offsets of the archive alone", ReadFile(Fixture("sfx_zip_raw.exe")), "DISK1.EXE", "-o -d",
       true, false, 0, ""},
      {"a .COM self-extractor", ReadFile(Fixture("sfx_com_zip.exe")), "DISK1.EXE", "-o -d", true, false, 0, ""},
      {"a deflated entry damaged", ReadFile(Fixture("badcrc.zip")), "B.ZIP", "-o -d", false, false, lost,
       "README.TXT"},
      {"a stored entry with a bad CRC", dos::test::StoredZip(bad_crc), "C.ZIP", "-o", false, false, lost, "BAD.TXT"},
      {"a deflated entry cut short", CutEntry(ReadFile(Fixture("deflate.zip")), "README.TXT"), "T.ZIP", "-o -d", false,
       false, lost, "README.TXT"},
      {"a file named by control bytes alone", dos::test::StoredZip({{"\x01", "lost\r\n"}, {"OK.TXT", "ok\r\n"}}),
       "N.ZIP", "-o -d", false, false, lost, "\x01"},
      {"Deflate64 among stored entries", ReadFile(Fixture("methods/deflate64.zip")), "E.ZIP", "-o -d", false, true, 0,
       ""},
      {"an archive comment", WithComment(ReadFile(Fixture("deflate.zip")), "Sample Ledger 2.1\r\n(c) 1993"), "K.ZIP",
       "-o -d", false, true, 0, ""},
      {"an unknown method among stored entries", ReadFile(Fixture("method99.zip")), "M.ZIP", "-o -d", false, true,
       lost, "A.TXT"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const std::string archive = dist_ + "/" + c.as;
    WriteFile(archive, c.bytes);
    const std::string out = "OUT" + std::to_string(++n);
    rig_.log = {};
    const std::string command = c.self_extracting ? std::string(c.as) + " " + c.options + " C:\\" + out + "\\ *.*"
                                                  : "PKUNZIP.EXE " + std::string(c.options) + " " + c.as + " C:\\" +
                                                        out + "\\ *.*";
    EXPECT_EQ(Run(command), c.status);
    EXPECT_EQ(Loss().entry, c.lost) << Loss().cause;
    const std::string log = rig_.Log();
    EXPECT_EQ(log.find(kStarted) != std::string::npos, c.unzip_runs) << log;

    const std::string reference = temp_.MakeFolder("ref" + std::to_string(n));
    const bool keep = std::string(c.options).find("-d") != std::string::npos;
    const std::string said = temp_ / ("said" + std::to_string(n));
    std::system(("cd '" + reference + "' && '" + unzip_ + "' -o " + (keep ? "" : "-j ") + "'" + archive +
                 "' </dev/null >'" + said + "' 2>&1")
                    .c_str());
    const std::set<std::string> lost_paths = {keep ? c.lost : fs::path(c.lost).filename().string()};
    EXPECT_EQ(TreeOf(hard_ + "/" + out, lost_paths), TreeOf(reference, lost_paths));
    const std::string lines = UnzipLines(ReadFile(said), archive);
    EXPECT_NE(log.find(lines), std::string::npos) << "unzip:\n" << lines << "the log:\n" << log;
    unlink(archive.c_str());
  }
}

// What holds the writes inside the extraction folder is the kernel, not
// the reading of the names: a folder of an entry's path that stands there as
// a link out of it ("lnk/PWNED.TXT" through "lnk" -> outside) stops the
// entry, which is noted as lost, and nothing is made outside. So it is
// where the kernel has no openat2 and names are looked up one at a time.
TEST(ZipUnpackHere, TheKernelKeepsWritesBelowTheFolder) {
  const std::string bytes = ReadFile(Fixture("through_lnk.zip"));
  const std::span<const uint8_t> archive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::optional<std::vector<ZipEntry>> entries = ParseZipDirectory(archive);
  ASSERT_TRUE(entries);
  for (const ZipEntry& entry : *entries) ASSERT_TRUE(UnpackedHere(archive, entry)) << entry.name;
  for (bool name_by_name : {false, true}) {
    SCOPED_TRACE(name_by_name ? "name by name" : "openat2");
    dos::test::TempFolder temp;
    const std::string outside = temp.MakeFolder("outside"), folder = temp.MakeFolder("private");
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/lnk").c_str()), 0);
    UniqueFd top = OpenTopFolder(folder);
    ASSERT_TRUE(top.Valid());
    std::string said;
    ArchiveLoss loss;
    UseNameByNameLookups(name_by_name);
    UnpackHere(archive, "through_lnk.zip", *entries, UnpackTarget{top.Get(), true, true, 022},
               [&said](std::string_view text) { said += text; }, loss);
    UseNameByNameLookups(false);
    EXPECT_EQ(dos::test::Entries(outside), std::vector<std::string>{}) << said;
    EXPECT_EQ(loss.entry, "lnk/PWNED.TXT") << said;
    EXPECT_NE(said.find("checkdir error:  cannot create lnk"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace dos
