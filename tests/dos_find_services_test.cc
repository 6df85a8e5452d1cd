// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's find first / find next called directly, without a guest program,
// on drive C: over a temporary folder and a labelled diskette folder D:.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/find_services.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_support.h"

namespace dos::test {
namespace {

class FindServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.WriteFile("c/README.TXT", "12345");
    temp_.WriteFile("c/SETUP.EXE", "MZ");
    temp_.WriteFile("c/SUB/INNER.TXT", "");
    temp_.WriteFile("d/DISK1.ID", "");
    drives_ = Drives("mount C " + (temp_ / "c") + "; mount D " + (temp_ / "d") + " -label INSTALLDISK",
                     temp_ / "c");
    ASSERT_TRUE(drives_.Paths().SelectDrive('C'));
  }
  FindServices Finds() { return FindServices(drives_, kernel_.searches, kernel_.next_search); }
  // Every name a search finds, first and next, or its first error.
  std::set<std::string> All(const std::string& path, uint8_t attributes, int* error = nullptr) {
    std::set<std::string> names;
    FoundEntry found;
    DosResult r = Finds().FindFirst(path, attributes, &found);
    if (error != nullptr) *error = r.error;
    while (r.Ok()) {
      names.insert(found.name);
      r = Finds().FindNext(found.id, found.next_index, &found);
      EXPECT_TRUE(r.Ok() || r.error == dos_error::kNoMoreFiles);
    }
    return names;
  }

  TempFolder temp_;
  DriveTable drives_;
  DosKernelState kernel_;
};

TEST_F(FindServicesTest, PatternsAttributesAndErrors) {
  using Names = std::set<std::string>;
  struct Case {
    const char* path;
    uint8_t attributes;
    Names names;
    int error;
  };
  const Case cases[] = {
      {"*.*", 0x00, {"README.TXT", "SETUP.EXE"}, 0},
      {"*.*", 0x10, {"README.TXT", "SETUP.EXE", "SUB"}, 0},  // a root has no "." or ".."
      {"SUB\\*.*", 0x10, {".", "..", "INNER.TXT"}, 0},
      {"C:\\*.TXT", 0x00, {"README.TXT"}, 0},
      {"SE?UP.*", 0x00, {"SETUP.EXE"}, 0},
      {"SUB\\*.*", 0x00, {"INNER.TXT"}, 0},
      {"*.BAT", 0x00, {}, dos_error::kNoMoreFiles},
      {"C:\\NOPE\\*.*", 0x00, {}, dos_error::kPathNotFound},
      // The label alone, with a dot after its eighth character; with
      // other bits, among the root's entries.
      {"D:\\*.*", 0x08, {"INSTALLD.ISK"}, 0},
      {"D:\\*.*", 0x09, {"INSTALLD.ISK", "DISK1.ID"}, 0},
      {"D:\\*.ID", 0x08, {}, dos_error::kNoMoreFiles},
  };
  for (const Case& c : cases) {
    int error = -1;
    EXPECT_EQ(All(c.path, c.attributes, &error), c.names) << c.path << " " << int(c.attributes);
    EXPECT_EQ(error, c.error) << c.path << " " << int(c.attributes);
  }
}

TEST_F(FindServicesTest, AnEntryFoundCarriesItsSizeAttributesAndSearch) {
  FoundEntry found;
  DosResult r = Finds().FindFirst("README.TXT", 0x00, &found);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(found.name, "README.TXT");
  EXPECT_EQ(found.size, 5u);
  EXPECT_EQ(found.attributes, 0x20);  // archive
  EXPECT_EQ(found.drive, 'C');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.pattern), 11), "README  TXT");
  EXPECT_NE(found.date, 0);
  EXPECT_EQ(Finds().FindNext(found.id, found.next_index, &found).error, dos_error::kNoMoreFiles);
}

// Searches run side by side; one whose slot a later search took is gone.
TEST_F(FindServicesTest, SearchesRunSideBySideUntilTheirSlotIsTaken) {
  FoundEntry first, second;
  ASSERT_TRUE(Finds().FindFirst("*.*", 0x00, &first).Ok());
  ASSERT_TRUE(Finds().FindFirst("SUB\\*.*", 0x00, &second).Ok());
  FoundEntry next;
  ASSERT_TRUE(Finds().FindNext(first.id, first.next_index, &next).Ok());
  EXPECT_NE(next.name, first.name);
  EXPECT_EQ(Finds().FindNext(second.id, second.next_index, &next).error, dos_error::kNoMoreFiles);
  for (int n = 0; n < 64; ++n) ASSERT_TRUE(Finds().FindFirst("*.*", 0x00, &next).Ok());
  EXPECT_EQ(Finds().FindNext(first.id, first.next_index, &next).error, dos_error::kNoMoreFiles);
}

}  // namespace
}  // namespace dos::test
