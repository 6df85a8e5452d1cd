// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS machine and the media below their files: the volume label that
// installers read to know which diskette is in the drive (find first and
// the FCB search with attribute 08h, the media ID), and the sectors of a diskette image
// (INT 25h, 26h, 13h); a drive that fills up.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/dos_machine_fixture.h"

namespace dos {
namespace {

using dos::test::DosMachineTest;

TEST_F(DosMachineTest, VolumeLabelOfTheDisketteInTheDrive) {
  std::string labelled = temp_ / "labelled.img", plain = temp_ / "plain.img", long_label = temp_ / "long.img";
  ASSERT_EQ(system(("mkfs.fat -C " + labelled + " 360 -n 'DISK ONE' >/dev/null").c_str()), 0);
  ASSERT_EQ(system(("mkfs.fat -C " + plain + " 360 >/dev/null").c_str()), 0);
  ASSERT_EQ(system(("mkfs.fat -C " + long_label + " 360 -n INSTALLDISK >/dev/null").c_str()), 0);
  std::string folder = temp_ / "disk2";
  mkdir(folder.c_str(), 0755);
  struct Case {
    std::string mount;  // drive B
    std::string find;   // the line of find first
    std::string fcb;    // the line of the FCB search
    std::string media;  // the line of the media ID
  };
  const Case cases[] = {
      {labelled, "[DISK ONE]", "[DISK ONE   ]", "[DISK ONE   ]"},
      {long_label, "[INSTALLD.ISK]", "[INSTALLDISK]", "[INSTALLDISK]"},
      {plain, "none 12", "none FF", "[NO NAME    ]"},
      {folder + " -label Disk2", "[DISK2]", "[DISK2      ]", "[DISK2      ]"},
      {folder, "none 12", "none FF", "[NO NAME    ]"},
      {std::string(DISKINST_SOURCE_DIR) + "/tests/fixtures/images/cd.iso -t cdrom", "[SAMPLE_C.D]", "[SAMPLE_CD  ]",
       "[SAMPLE_CD  ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mount);
    UseDrives("mount A " + a_ + "; mount B " + c.mount + "; mount C " + c_);
    MachineResult result = Run("LABEL.COM", " B:");
    EXPECT_EQ(result.stop_reason, "");
    EXPECT_EQ(Row(1), c.find);
    EXPECT_EQ(Row(2), c.fcb);
    EXPECT_EQ(Row(3), c.media);
    rig_.screen.Clear(0x07);
  }
}

// A drive of several folder media: each has its own label, and the
// diskette changer brings the next one in.
TEST_F(DosMachineTest, EachFolderMediumHasItsLabel) {
  std::string one = temp_ / "one", two = temp_ / "two";
  mkdir(one.c_str(), 0755);
  mkdir(two.c_str(), 0755);
  UseDrives("mount A " + a_ + "; mount B " + one + " " + two + " -label SETUP,DATA; mount C " + c_);
  Run("LABEL.COM", " B:");
  EXPECT_EQ(Row(1), "[SETUP]");
  drives_.Changer().ChangeMedia();
  rig_.screen.Clear(0x07);
  Run("LABEL.COM", " B:");
  EXPECT_EQ(Row(1), "[DATA]");
  EXPECT_NE(drives_.ToEnvironment().find("-label SETUP,DATA"), std::string::npos) << drives_.ToEnvironment();
}

// A diskette image's sectors are read as a PC reads them, by DOS (INT 25h)
// and by the BIOS (INT 13h, cylinder, head and sector); writing is refused
// as on a write-protected diskette. A folder drive and DOS's hard disk have
// no sectors: the program gets the errors and goes on.
TEST_F(DosMachineTest, SectorsOfADisketteImage) {
  std::string image = temp_ / "disk.img", folder = temp_ / "b";
  ASSERT_EQ(system(("mkfs.fat -C " + image + " 360 >/dev/null").c_str()), 0);
  mkdir(folder.c_str(), 0755);
  // An ImageDisk image, whose sectors are those it is turned into.
  const std::string archival = std::string(DISKINST_SOURCE_DIR) + "/tests/fixtures/images/disk1.imd";
  uint64_t size = 0;
  char head[11] = {};
  DriveTable images = dos::test::Drives("mount A " + archival + "; drive A", a_);
  ASSERT_EQ(images.Changer().ReadImageSectors('A', 0, head, sizeof head, &size), 0);
  const std::string oem(head + 3, 8);
  struct Case {
    std::string drive, mount;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {" B:", image, {"25 mkfs.fat", "26 err 0300", "13 same", "13w err 03"}},
      {" B:", archival, {"25 " + oem, "26 err 0300", "13 same", "13w err 03"}},
      {" B:", folder, {"25 err 0101", "26 err 0101", "13 err 80", "13w err 80"}},
      {" C:", folder, {"25 err 0101", "26 err 0101", "13 err 01", "13w err 01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive + " " + c.mount);
    UseDrives("mount A " + a_ + "; mount B " + c.mount + "; mount C " + c_);
    rig_.screen.Clear(0x07);
    rig_.screen.MoveCursor(1, 1);
    MachineResult result = Run("DISK.COM", c.drive);
    EXPECT_EQ(result.stop_reason, "");
    EXPECT_EQ(result.exit_code, 0);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(Row(static_cast<int>(i) + 1), c.rows[i]);
  }
}

// A full drive: a handle write writes what fits and says how much, with
// CF clear (no critical error); an FCB write answers 1; the free space DOS
// reports agrees. C: is declared 1 KB.
TEST_F(DosMachineTest, WritesOnAFullDrive) {
  UseDrives("mount A " + a_ + "; mount C " + c_ + " -freesize 1");
  MachineResult result = Run("FULLDISK.COM");
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(Row(1), "1000 24 0 1 0");
  EXPECT_EQ(dos::test::ReadFile(c_ + "/BIG.DAT").size(), 1024u);
  EXPECT_EQ(dos::test::ReadFile(c_ + "/REC.DAT").size(), 0u);
}

}  // namespace
}  // namespace dos
