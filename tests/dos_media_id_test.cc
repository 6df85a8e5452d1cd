// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's media ID called directly, without a guest program: diskette images
// made by mkfs.fat (one with its boot sector cut back to DOS 3's, which has
// no media ID), folder media with and without a label, a hard disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/media_id.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_support.h"

namespace dos::test {
namespace {

TEST(MediaIdServicesTest, TheIdOfEachMediumAndTheRefusals) {
  TempFolder temp;
  std::string image = temp / "disk.img", old = temp / "old.img";
  ASSERT_EQ(system(("mkfs.fat -C " + image + " 360 -n 'DISK ONE' -i 1234ABCD >/dev/null").c_str()), 0);
  ASSERT_EQ(system(("cp " + image + " " + old).c_str()), 0);
  {
    // A boot sector without the extended boot signature (29h at 26h).
    std::fstream f(old, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0x26);
    f.put('\0');
  }
  temp.MakeFolder("labelled");
  temp.MakeFolder("plain");
  temp.MakeFolder("c");
  DriveTable drives = Drives("mount A " + image + "; mount B " + old + "; mount D " + (temp / "labelled") +
                                 " -label Disk2; mount E " + (temp / "plain") + "; mount C " + (temp / "c"),
                             temp / "c");
  MediaIdServices media(drives);
  struct Case {
    char drive;
    int error;
    std::string id;  // the bytes past the info level: serial, label, file system
    int set_error;
  };
  const Case cases[] = {
      {'A', 0, std::string("\xCD\xAB\x34\x12", 4) + "DISK ONE   FAT12   ", dos_error::kWriteProtectedDisk},
      {'B', dos_error::kAccessDenied, "", dos_error::kWriteProtectedDisk},
      {'D', 0, std::string(4, '\0') + "DISK2      FAT16   ", dos_error::kAccessDenied},
      {'E', 0, std::string(4, '\0') + "NO NAME    FAT16   ", dos_error::kAccessDenied},
      {'C', 0, std::string(4, '\0') + "NO NAME    FAT16   ", dos_error::kAccessDenied},
      {'Q', dos_error::kInvalidDrive, "", dos_error::kInvalidDrive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.drive));
    uint8_t id[kMediaIdBytes];
    DosResult got = media.Get(c.drive, id);
    EXPECT_EQ(got.error, c.error);
    if (got.Ok()) {
      EXPECT_EQ(id[0] | id[1], 0);  // info level 0
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(id) + 2, kMediaIdBytes - 2), c.id);
    }
    EXPECT_EQ(media.Set(c.drive).error, c.set_error);
  }
}

}  // namespace
}  // namespace dos::test
