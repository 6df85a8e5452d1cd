// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's FCB services called directly, without a guest program: drives A:
// (write-protected), C: and a labelled D: over temporary folders, FCBs and
// the DTA in guest memory, the machine's file table.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "platform/dos_status.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/fcb_services.h"
#include "platform/loader/machine/dos/file_table.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_support.h"

namespace dos::test {
namespace {

constexpr uint16_t kSeg = 0x0300;  // the FCBs
constexpr uint16_t kDtaSeg = 0x0200;
constexpr uint16_t kRecordSize = 14, kRandom = 33, kBlock = 12, kRecord = 32;

class FcbServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.WriteFile("a/ON_A.TXT", "diskette");
    temp_.WriteFile("c/THERE.TXT", "0123456789");
    temp_.WriteFile("c/ONE.DAT", "1");
    temp_.WriteFile("c/TWO.DAT", "22");
    temp_.MakeFolder("c/SUB.DAT");
    temp_.WriteFile("d/DISK1.ID", "");
    drives_ = Drives("mount A " + (temp_ / "a") + "; mount C " + (temp_ / "c") + "; mount D " + (temp_ / "d") +
                         " -label INSTALLDISK",
                     temp_ / "c");
    ASSERT_TRUE(drives_.Changer().WriteProtect('A'));
    ASSERT_TRUE(drives_.Paths().SelectDrive('C'));
    kernel_.dta = static_cast<uint32_t>(kDtaSeg) << 16;
  }
  FcbServices Fcbs() { return FcbServices(drives_, files_, memory_, kernel_); }
  // A plain FCB at kSeg:off: drive number (0 current), 11 name characters,
  // the rest zero; an extended one has the header with attribute first.
  uint16_t Fcb(uint8_t drive, const char* name11, uint16_t off = 0) {
    memory_.Fill(Linear(kSeg, off), 0, 44);
    memory_.SetByte(kSeg, off, drive);
    memory_.Write(kSeg, static_cast<uint16_t>(off + 1), name11, 11);
    return off;
  }
  // An FCB of a rename: the new name at 11h.
  uint16_t Renaming(uint16_t off, const char* name11) {
    memory_.Write(kSeg, static_cast<uint16_t>(off + 0x11), name11, 11);
    return off;
  }
  uint16_t ExtendedFcb(uint8_t attributes, uint8_t drive, const char* name11, uint16_t off = 0x80) {
    Fcb(drive, name11, static_cast<uint16_t>(off + 7));
    memory_.Fill(Linear(kSeg, off), 0, 7);
    memory_.SetByte(kSeg, off, 0xFF);
    memory_.SetByte(kSeg, static_cast<uint16_t>(off + 6), attributes);
    return off;
  }
  std::string Dta(size_t count) {
    std::string text(count, '\0');
    memory_.Read(kDtaSeg, 0, text.data(), count);
    return text;
  }
  void SetDta(const std::string& text) { memory_.Write(kDtaSeg, 0, text.data(), text.size()); }
  // The names a search finds (the 11 characters at DTA offset 1, or 8 for
  // an extended FCB), first and next.
  std::set<std::string> Found(uint16_t off, size_t name_at) {
    std::set<std::string> names;
    for (FcbResult r = Fcbs().Search(kSeg, off, true); r.Ok(); r = Fcbs().Search(kSeg, off, false)) {
      names.insert(Dta(name_at + 11).substr(name_at));
    }
    return names;
  }

  TempFolder temp_;
  DriveTable drives_;
  GuestMemory memory_;
  FileTable files_;
  DosKernelState kernel_;
};

// Each service's failure, and the drive of a refusal that goes to the
// critical error handler.
TEST_F(FcbServicesTest, FailuresGiveTheDosErrorAndTheRefusingDrive) {
  struct Case {
    const char* what;
    FcbResult result;
    int error;
    char drive;
  };
  FcbServices s = Fcbs();
  uint16_t on_a = Fcb(1, "ON_A    TXT", 0x100);
  ASSERT_TRUE(s.Open(kSeg, on_a).Ok());  // read-only on the medium
  const Case cases[] = {
      {"open a missing file", s.Open(kSeg, Fcb(0, "MISSING TXT")), dos_error::kFileNotFound, 0},
      {"open on a missing drive", s.Open(kSeg, Fcb(7, "THERE   TXT")), dos_error::kInvalidDrive, 0},
      {"create on a write-protected medium", s.Create(kSeg, Fcb(1, "NEW     TXT")), status::kWriteProtected, 'A'},
      {"write to a file opened on a medium", s.Sequential(kSeg, on_a, true), status::kWriteProtected, 'A'},
      {"random write there", s.Random(kSeg, on_a, true), status::kWriteProtected, 'A'},
      {"block write there", s.Block(kSeg, on_a, 1, true), status::kWriteProtected, 'A'},
      {"delete on a write-protected medium", s.Delete(kSeg, Fcb(1, "ON_A    TXT")), status::kWriteProtected, 'A'},
      {"rename on a write-protected medium", s.Rename(kSeg, Renaming(Fcb(1, "????????TXT", 0x40), "NEW     TXT")),
       status::kWriteProtected, 'A'},
      {"delete where nothing matches", s.Delete(kSeg, Fcb(0, "NOTHING ???")), dos_error::kFileNotFound, 0},
      {"close an FCB never opened", s.Close(kSeg, Fcb(0, "THERE   TXT")), dos_error::kInvalidHandle, 0},
      {"the size of a missing file", s.FileSize(kSeg, Fcb(0, "MISSING TXT")), dos_error::kFileNotFound, 0},
      {"the size of a folder", s.FileSize(kSeg, Fcb(0, "SUB     DAT")), dos_error::kFileNotFound, 0},
      {"search where nothing matches", s.Search(kSeg, Fcb(0, "NOTHING ???"), true), dos_error::kNoMoreFiles, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.error, c.error) << c.what;
    EXPECT_EQ(c.result.drive, c.drive) << c.what;
  }
  // The refused writes changed nothing; a read of that file goes on.
  EXPECT_EQ(ReadFile(temp_ / "a/ON_A.TXT"), "diskette");
  FcbResult read = s.Sequential(kSeg, on_a, false);
  EXPECT_TRUE(read.Ok());
  EXPECT_EQ(read.status, 3);  // a partial record, filled with zeros
  EXPECT_EQ(Dta(9), std::string("diskette\0", 9));
  struct stat st;
  EXPECT_NE(stat((temp_ / "a/NEW.TXT").c_str(), &st), 0);
}

// Records move through the DTA at the current or random record, which the
// services move on as DOS does.
TEST_F(FcbServicesTest, RecordsMoveThroughTheDtaAndTheRecordNumbersMoveOn) {
  uint16_t fcb = Fcb(0, "OUT     DAT");
  ASSERT_TRUE(Fcbs().Create(kSeg, fcb).Ok());
  EXPECT_EQ(memory_.Byte(kSeg, fcb), 3);  // the current drive, C:, made explicit
  EXPECT_EQ(memory_.Word(kSeg, kRecordSize), 128);
  memory_.SetWord(kSeg, kRecordSize, 4);

  SetDta("abcd");
  FcbResult w = Fcbs().Sequential(kSeg, fcb, true);
  EXPECT_TRUE(w.Ok());
  EXPECT_EQ(w.status, 0);
  SetDta("efgh");
  EXPECT_EQ(Fcbs().Sequential(kSeg, fcb, true).status, 0);
  EXPECT_EQ(memory_.Byte(kSeg, kRecord), 2);
  EXPECT_EQ(ReadFile(temp_ / "c/OUT.DAT"), "abcdefgh");

  // A block write from random record 1 of two records, then the random
  // record and the current one stand past them.
  memory_.SetWord(kSeg, kRandom, 1);
  SetDta("WXYZwxyz");
  FcbResult block = Fcbs().Block(kSeg, fcb, 2, true);
  EXPECT_EQ(block.records, 2);
  EXPECT_EQ(memory_.Word(kSeg, kRandom), 3);
  EXPECT_EQ(memory_.Byte(kSeg, kRecord), 3);
  EXPECT_EQ(ReadFile(temp_ / "c/OUT.DAT"), "abcdWXYZwxyz");

  // A random read takes the random record as the current one; past the end
  // is the end of the file.
  memory_.SetWord(kSeg, kRandom, 2);
  EXPECT_EQ(Fcbs().Random(kSeg, fcb, false).status, 0);
  EXPECT_EQ(Dta(4), "wxyz");
  EXPECT_EQ(memory_.Byte(kSeg, kRecord), 2);
  memory_.SetWord(kSeg, kRandom, 9);
  EXPECT_EQ(Fcbs().Random(kSeg, fcb, false).status, 1);

  // The size in records (rounded up), and the random record from the
  // current block and record.
  memory_.SetWord(kSeg, kRecordSize, 5);
  ASSERT_TRUE(Fcbs().FileSize(kSeg, fcb).Ok());
  EXPECT_EQ(memory_.Word(kSeg, kRandom), 3);  // 12 bytes
  memory_.SetWord(kSeg, kBlock, 1);
  memory_.SetByte(kSeg, kRecord, 5);
  Fcbs().SetRandomRecord(kSeg, fcb);
  EXPECT_EQ(memory_.Word(kSeg, kRandom), 133);

  // A block write of no records cuts the file at the random record.
  memory_.SetWord(kSeg, kRecordSize, 4);
  memory_.SetWord(kSeg, kRandom, 1);
  EXPECT_EQ(Fcbs().Block(kSeg, fcb, 0, true).records, 0);
  EXPECT_TRUE(Fcbs().Close(kSeg, fcb).Ok());
  EXPECT_EQ(ReadFile(temp_ / "c/OUT.DAT"), "abcd");
  // Closed, the FCB moves no more records.
  EXPECT_EQ(Fcbs().Sequential(kSeg, fcb, false).status, 1);
}

TEST_F(FcbServicesTest, SearchesMatchPatternsFoldersAndTheLabel) {
  using Names = std::set<std::string>;
  EXPECT_EQ(Found(Fcb(0, "????????DAT"), 1), (Names{"ONE     DAT", "TWO     DAT"}));
  // An extended FCB asks for folders too, or for the label alone; its
  // entries come with the extended header.
  EXPECT_EQ(Found(ExtendedFcb(0x10, 0, "????????DAT"), 8), (Names{"ONE     DAT", "TWO     DAT", "SUB     DAT"}));
  EXPECT_EQ(Found(ExtendedFcb(0x08, 4, "???????????"), 8), (Names{"INSTALLDISK"}));
  EXPECT_EQ(Dta(1), "\xFF");
  EXPECT_EQ(memory_.Byte(kDtaSeg, 7), 4);  // the drive, D:
  // An extended FCB opens the file its FCB names.
  EXPECT_TRUE(Fcbs().Open(kSeg, ExtendedFcb(0, 0, "THERE   TXT")).Ok());
}

TEST_F(FcbServicesTest, DeleteTakesEveryMatchAndRenameKeepsWhatTheQuestionMarksKeep) {
  uint16_t fcb = Fcb(0, "????????DAT");
  ASSERT_TRUE(Fcbs().Rename(kSeg, Renaming(fcb, "???X????BAK")).Ok());
  EXPECT_EQ(ReadFile(temp_ / "c/ONEX.BAK"), "1");
  EXPECT_EQ(ReadFile(temp_ / "c/TWOX.BAK"), "22");
  ASSERT_TRUE(Fcbs().Delete(kSeg, Fcb(3, "???X????BAK")).Ok());
  struct stat st;
  EXPECT_NE(stat((temp_ / "c/ONEX.BAK").c_str(), &st), 0);
  EXPECT_NE(stat((temp_ / "c/TWOX.BAK").c_str(), &st), 0);
  EXPECT_EQ(stat((temp_ / "c/SUB.DAT").c_str(), &st), 0);  // folders are not deleted
}

}  // namespace
}  // namespace dos::test
