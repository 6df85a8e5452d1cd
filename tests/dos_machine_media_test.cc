// The DOS machine and the media below their files: the volume label that
// installers read to know which diskette is in the drive (find first and
// the FCB search with attribute 08h).

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/dos_machine_fixture.h"

namespace dos {
namespace {

using dos::test::DosMachineTest;

#ifdef DOS_FIXTURE_DIR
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
  };
  const Case cases[] = {
      {labelled, "[DISK ONE]", "[DISK ONE   ]"},
      {long_label, "[INSTALLD.ISK]", "[INSTALLDISK]"},
      {plain, "none 12", "none FF"},
      {folder + " -label Disk2", "[DISK2]", "[DISK2      ]"},
      {folder, "none 12", "none FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mount);
    UseDrives("mount A " + a_ + "; mount B " + c.mount + "; mount C " + c_);
    MachineResult result = Run("LABEL.COM", " B:");
    EXPECT_EQ(result.stop_reason, "");
    EXPECT_EQ(Row(1), c.find);
    EXPECT_EQ(Row(2), c.fcb);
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
  drives_.ChangeMedia();
  rig_.screen.Clear(0x07);
  Run("LABEL.COM", " B:");
  EXPECT_EQ(Row(1), "[DATA]");
  EXPECT_NE(drives_.ToEnvironment().find("-label SETUP,DATA"), std::string::npos) << drives_.ToEnvironment();
}
#endif

}  // namespace
}  // namespace dos
