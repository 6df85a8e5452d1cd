// SPDX-License-Identifier: GPL-2.0-or-later
// A diskette drive's folder media write-protected (mount -ro, or the
// installer's WriteProtect for the drive holding its set): every write is
// refused as on a write-protected diskette, the folders stay as they were,
// a child given the table refuses the same, and other drives stay as they
// are.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drives/drive_table.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_support.h"

namespace dos {
namespace {

TEST(DriveWriteProtection, FolderMediaRefuseEveryWrite) {
  test::TempFolder temp;
  temp.WriteFile("a1/DISK1.TXT", "1");
  temp.MakeFolder("a1/SUB");
  temp.MakeFolder("b");
  temp.MakeFolder("c/DIR");
  temp.MakeFolder("cd");
  DriveTable table = test::Drives("mount A " + (temp / "a1") + "; mount B " + (temp / "b") + "; mount C " +
                                      (temp / "c") + "; mount D " + (temp / "cd") + " -t cdrom; subst S C:\\DIR",
                                  temp / "c");
  EXPECT_FALSE(table.Changer().WriteProtect('S'));  // a substituted drive has no media of its own
  ASSERT_TRUE(table.Changer().WriteProtect('A'));
  EXPECT_NE(table.ToEnvironment().find(" -ro"), std::string::npos) << table.ToEnvironment();
  DriveTable child = test::Drives(table.ToEnvironment(), temp / "c");
  for (const DriveTable* t : {&table, &child}) {
    EXPECT_EQ(t->Files().CreateFile("A:\\NEW.TXT").status, 150);
    EXPECT_EQ(t->Files().CreateFile("A:\\DISK1.TXT").status, 150);
    EXPECT_EQ(t->Files().OpenForUpdate("A:\\DISK1.TXT").status, 150);
    EXPECT_EQ(t->Files().DeleteFile("A:\\DISK1.TXT"), 150);
    EXPECT_EQ(t->Files().Rename("A:\\DISK1.TXT", "A:\\GONE.TXT"), 150);
    EXPECT_EQ(t->Files().RemoveDirectory("A:\\SUB"), 150);
    EXPECT_EQ(t->Files().WriteRefusal('A'), 150);
    EXPECT_EQ(t->Files().WriteRefusal('D'), 5);  // a CD refuses as a CD
    EXPECT_EQ(t->Files().OpenForRead("A:\\DISK1.TXT").status, 0);
  }
  EXPECT_EQ(table.Files().MakeDirectory("A:\\NEW"), 150);
  EXPECT_EQ(test::Entries(temp / "a1"), (std::vector<std::string>{"DISK1.TXT", "SUB"}));
  EXPECT_EQ(table.Files().MakeDirectory("B:\\NEW"), 0);  // another diskette drive stays writable
}

}  // namespace
}  // namespace dos
