// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's services about the system called directly, without a guest
// program: the interrupt vectors in guest memory, the clock at fixed times
// (the tests run with TZ=UTC).

#include <gtest/gtest.h>

#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/dos/info_services.h"

namespace dos::test {
namespace {

TEST(InfoServicesTest, VectorsAreTheFarPointersOfTheVectorTable) {
  GuestMemory memory;
  InfoServices info(memory);
  info.SetVector(0x00, 0x1234, 0x5678);
  info.SetVector(0x21, 0xF000, 0x1108);
  info.SetVector(0xFF, 0xABCD, 0xEF01);  // the last: its segment ends the table at 3FFh
  EXPECT_EQ(info.Vector(0x00), 0x12345678u);
  EXPECT_EQ(info.Vector(0x21), 0xF0001108u);
  EXPECT_EQ(info.Vector(0xFF), 0xABCDEF01u);
  EXPECT_EQ(memory.Word(0, 0x84), 0x1108);
  EXPECT_EQ(memory.Word(0, 0x3FE), 0xABCD);
  EXPECT_EQ(info.Vector(0x22), 0u);
}

TEST(InfoServicesTest, TheClockAsDosGivesIt) {
  struct Case {
    timespec now;
    DosClock clock;
  };
  const Case cases[] = {
      {{315532800, 0}, {1980, 1, 1, 2, 0, 0, 0, 0}},                // DOS's first day, a Tuesday
      {{1709210096, 999999999}, {2024, 2, 29, 4, 12, 34, 56, 99}},  // a leap day, a Thursday
      {{1798761599, 5000000}, {2026, 12, 31, 4, 23, 59, 59, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.tv_sec);
    DosClock got = InfoServices::ClockAt(c.now);
    EXPECT_EQ(got.year, c.clock.year);
    EXPECT_EQ(got.month, c.clock.month);
    EXPECT_EQ(got.day, c.clock.day);
    EXPECT_EQ(got.weekday, c.clock.weekday);
    EXPECT_EQ(got.hour, c.clock.hour);
    EXPECT_EQ(got.minute, c.clock.minute);
    EXPECT_EQ(got.second, c.clock.second);
    EXPECT_EQ(got.hundredths, c.clock.hundredths);
  }
}

}  // namespace
}  // namespace dos::test
