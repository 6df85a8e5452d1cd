// SPDX-License-Identifier: GPL-2.0-or-later
// imgmount, as DOSBox users write it in DOS_DRIVES: the images it names
// become the drive's media with the type DOSBox gives them (-t iso a CD
// drive, -t hdd a hard disk, -t floppy a diskette drive, CD images by their
// names without -t), read from the sample's images; and its faults, one
// message each naming the fix.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "platform/drives/drive_table.h"
#include "tests/support/test_settings.h"
#include "tests/support/test_support.h"

namespace dos {
namespace {

const std::string kImages = std::string(DISKINST_SOURCE_DIR) + "/sample/images/";

TEST(ImgmountCommand, MountsImagesAsDosboxTypesThem) {
  test::TempFolder temp;
  const std::string iso = temp.Path() + "/set.iso";
  test::WriteFile(iso, "not read until the drive is used");
  struct Case {
    std::string command;
    char letter;
    MediaKind kind;
    size_t media;
  } cases[] = {
      {"imgmount A " + kImages + "disk1.img " + kImages + "disk2.img -t floppy", 'A', MediaKind::kFloppy, 2},
      {"IMGMOUNT a " + kImages + "disk1.img", 'A', MediaKind::kFloppy, 1},
      {"imgmount D " + iso + " -t iso", 'D', MediaKind::kCdrom, 1},
      {"imgmount D " + iso + " -t cdrom -fs iso", 'D', MediaKind::kCdrom, 1},
      {"imgmount D " + iso, 'D', MediaKind::kCdrom, 1},
      {"imgmount C " + kImages + "disk3.img -t hdd -fs fat", 'C', MediaKind::kDir, 1},
  };
  for (const Case& c : cases) {
    auto parsed = DriveTable::Parse(c.command + "; drive " + std::string(1, c.letter), temp.Path(), dos::test::TestSettings());
    ASSERT_TRUE(std::holds_alternative<DriveTable>(parsed)) << c.command << ": " << std::get<std::string>(parsed);
    const DriveTable& table = std::get<DriveTable>(parsed);
    EXPECT_EQ(table.Volumes().Kind(c.letter), c.kind) << c.command;
    EXPECT_EQ(table.Changer().MediaCount(c.letter), c.media) << c.command;
  }
  // What the drive holds reads as with mount.
  auto floppy = DriveTable::Parse("imgmount A " + kImages + "disk1.img; drive A", temp.Path(), dos::test::TestSettings());
  ASSERT_TRUE(std::holds_alternative<DriveTable>(floppy));
  EXPECT_TRUE(std::get<DriveTable>(floppy).Paths().Resolve("A:\\INSTALL.DTA").exists);

  struct Bad {
    std::string command;
    std::string names;
  } bad[] = {
      {"imgmount D " + iso + " -t tape", "unknown image type \"tape\"; write -t floppy, iso or hdd"},
      {"imgmount D " + iso + " -t", "-t needs a value"},
      {"imgmount D " + iso + " -fs none", "-fs none is not read here"},
      {"imgmount D " + iso + " -size 512,63,16,142", "unknown imgmount option \"-size\""},
      {"imgmount D " + temp.Path(), "is a folder; imgmount takes image files; write mount for a folder"},
      {"imgmount D", "no folder or image to mount"},
  };
  for (const Bad& b : bad) {
    auto parsed = DriveTable::Parse(b.command, temp.Path(), dos::test::TestSettings());
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << b.command;
    EXPECT_NE(std::get<std::string>(parsed).find(b.names), std::string::npos)
        << b.command << "\n  gave: " << std::get<std::string>(parsed);
  }
}

}  // namespace
}  // namespace dos
