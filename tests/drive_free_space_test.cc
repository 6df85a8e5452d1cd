// SPDX-License-Identifier: GPL-2.0-or-later
// A drive with a declared size over a large host folder: what the folder
// holds is counted only up to the declared size, so asking the free space of
// "mount C / -freesize 1" ends at once instead of walking the host's whole
// disk (found by the drive table fuzzer as a hang).

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "platform/drives/drive_table.h"
#include "tests/support/test_settings.h"

namespace dos {
namespace {

TEST(DriveFreeSpace, DeclaredSizeOverTheHostRootIsCountedOnlyThatFar) {
  struct Case {
    const char* commands;
    char letter;
    int64_t declared_bytes;
  } cases[] = {
      {"mount C / -t dir -freesize 1", 'C', 1024},
      {"mount C / -freesize 100; subst D C:\\", 'D', 100 * 1024},
  };
  for (const Case& c : cases) {
    auto parsed = DriveTable::Parse(c.commands, "/", dos::test::TestSettings());
    auto* table = std::get_if<DriveTable>(&parsed);
    ASSERT_NE(table, nullptr) << c.commands;
    int64_t free_bytes = table->Volumes().FreeBytes(c.letter);
    EXPECT_GE(free_bytes, 0) << c.commands;
    EXPECT_LE(free_bytes, c.declared_bytes) << c.commands;
  }
}

}  // namespace
}  // namespace dos
