// SPDX-License-Identifier: GPL-2.0-or-later
// The drive table's services for a DOS program's own file work (open for
// update, rename, remove a folder, list one) never reach through a link
// that leads out of the drive, and a listing shows a link only while what
// it leads to stays inside.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/drives/drive_table.h"
#include "tests/support/loader_fixture.h"

namespace dos {
namespace {

using dos::test::Entries;
using dos::test::TempFolder;
using dos::test::WriteFile;

TEST(DriveEntriesTest, NothingIsReachedThroughLinksOut) {
  TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  const std::string c = temp / "c", outside = temp / "outside";
  for (const std::string& dir : {c, c + "/DIR", c + "/DIR/SUB", outside}) ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  WriteFile(c + "/FILE.TXT", "file");
  WriteFile(outside + "/secret.txt", "secret");
  const std::pair<const char*, std::string> links[] = {{"LINKOUT", outside},
                                                       {"FILEOUT", outside + "/secret.txt"},
                                                       {"UPOUT", "../outside"},
                                                       {"DANGLE", outside + "/new.txt"},
                                                       {"LINKIN", "DIR/SUB"}};
  for (const auto& [name, target] : links) ASSERT_EQ(symlink(target.c_str(), (c + "/" + name).c_str()), 0);
  DriveTable table = dos::test::Drives("mount C " + c, c);

  for (const char* path : {"C:\\FILEOUT", "C:\\LINKOUT\\SECRET.TXT", "C:\\UPOUT\\SECRET.TXT"}) {
    OpenedFile update = table.Files().OpenForUpdate(path);
    EXPECT_EQ(update.fd, -1) << path;
    EXPECT_NE(update.status, 0) << path;
    EXPECT_NE(table.Files().Rename(path, "C:\\MOVED.TXT"), 0) << path;
    EXPECT_NE(table.Files().Rename("C:\\FILE.TXT", path), 0) << path;
  }
  std::vector<DriveFiles::DosEntry> listed;
  EXPECT_NE(table.Files().RemoveDirectory("C:\\LINKOUT"), 0);
  EXPECT_NE(table.Files().ListDirectory("C:\\LINKOUT", &listed), 0);
  ASSERT_EQ(table.Files().ListDirectory("C:\\", &listed), 0);
  std::vector<std::string> names;
  for (const DriveFiles::DosEntry& entry : listed) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DIR", "FILE.TXT", "LINKIN"}));
  EXPECT_EQ(Entries(outside), std::vector<std::string>{"secret.txt"});
  EXPECT_EQ(dos::test::ReadFile(outside + "/secret.txt"), "secret");
}

}  // namespace
}  // namespace dos
