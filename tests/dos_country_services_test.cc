// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's country services called directly, without a guest program, on
// buffers in guest memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/dos/country_services.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_tables.h"

namespace dos::test {
namespace {

// Information clips its block to the room offered and returns the clipped length, whereas
// TablePointer gives its five bytes whole or refuses.
TEST(CountryServicesTest, InformationAndTablePointersFitTheRoomGiven) {
  GuestMemory memory;
  CountryServices country(memory);
  std::vector<uint8_t> block;
  DosResult whole = country.Information(200, &block);
  ASSERT_TRUE(whole.Ok());
  ASSERT_EQ(whole.value, 41u);  // the 7-byte header and the 34 bytes of 38h
  EXPECT_EQ(block.size(), 41u);
  // The length word, 38, leaves out the id byte and itself: 41 - 3. Country 1 and code page 437
  // follow as little-endian words, so 437 is B5h 01h.
  const std::vector<uint8_t> header = {0x01, 38, 0, 1, 0, 437 & 0xFF, 437 >> 8};
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 7), header);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 7, block.end()), CountryInfo());
  EXPECT_EQ(country.Information(10, &block).value, 10u);
  EXPECT_EQ(block.size(), 10u);
  EXPECT_EQ(country.Information(4, &block).error, dos_error::kInvalidFunction);

  struct Case {
    uint8_t id;
    uint16_t room;
    int error;
    uint16_t offset;
  };
  // Ids 02h and 04h share one table. Room 9 for 05h still returns 5, room 4 for 07h is a byte
  // short, and 03h and 08h fail although five bytes would fit.
  const Case cases[] = {
      {0x02, 5, 0, kUpperTableOffset},       {0x04, 5, 0, kUpperTableOffset},
      {0x05, 9, 0, kTerminatorTableOffset},  {0x06, 5, 0, kCollatingTableOffset},
      {0x07, 5, 0, kDbcsTableOffset},        {0x07, 4, dos_error::kInvalidFunction, 0},
      {0x03, 5, dos_error::kInvalidFunction, 0}, {0x08, 5, dos_error::kInvalidFunction, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    uint8_t pointer[5] = {};
    DosResult r = country.TablePointer(c.id, c.room, pointer);
    EXPECT_EQ(r.error, c.error);
    if (r.Ok()) {
      EXPECT_EQ(r.value, 5u);
      EXPECT_EQ(pointer[0], c.id);
      // The id is followed by a far pointer, offset before segment, each low byte first.
      EXPECT_EQ(pointer[1] | pointer[2] << 8, c.offset);
      EXPECT_EQ(pointer[3] | pointer[4] << 8, kDosTables);
    }
  }
}

TEST(CountryServicesTest, UpperCaseYesNoAndTheCodePage) {
  GuestMemory memory;
  CountryServices country(memory);
  // Accented letters to their capitals (84h to 8Eh), or to the plain letter
  // where code page 437 has none (85h to A).
  const std::string text("ab\x84\x85z\0yz", 8);
  memory.Write(0x0100, 0, text.data(), text.size());
  // The count bounds this call: two bytes change, and 84h right after them stays.
  country.UpperCase(0x0100, 0, 2);
  EXPECT_EQ(memory.Asciiz(0x0100, 0), "AB\x84\x85z");
  country.UpperCaseString(0x0100, 0);
  // The literal is split because a hex escape would otherwise take in the A that follows it.
  EXPECT_EQ(memory.Asciiz(0x0100, 0), "AB\x8E" "AZ");
  EXPECT_EQ(memory.Byte(0x0100, 6), 'y');  // past the NUL: untouched

  EXPECT_EQ(country.YesNo('y'), 1);
  EXPECT_EQ(country.YesNo('N'), 0);
  // 2 is the answer for a character that is neither yes nor no.
  EXPECT_EQ(country.YesNo('j'), 2);
  EXPECT_EQ(country.CodePage(), 437);
  EXPECT_TRUE(country.SetCodePage(437).Ok());
  EXPECT_EQ(country.SetCodePage(850).error, dos_error::kFileNotFound);
}

}  // namespace
}  // namespace dos::test
