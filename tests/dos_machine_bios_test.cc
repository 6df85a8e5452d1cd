// The DOS machine's BIOS as programs reach it below its services: the
// keyboard buffer in the BIOS data area, display pages.

#include <gtest/gtest.h>

#include "tests/dos_machine_fixture.h"

namespace dos {
namespace {

using dos::test::DosMachineTest;

#ifdef DOS_FIXTURE_DIR
// A program that peeks into the buffer, empties it by setting the head to
// the tail, or puts a key in itself, acts on the keys INT 16h gives.
TEST_F(DosMachineTest, KeyboardBufferInTheBiosDataArea) {
  rig_.keys.Type("abc");
  MachineResult result = Run("KEYBUF.COM");
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(Row(1), "abz");
  EXPECT_EQ(rig_.keys.Remaining(), 1u);  // "c" was never taken
}

// Pages not shown are written in video memory only; the terminal shows the
// page INT 10h 05h selects, with its cursor.
TEST_F(DosMachineTest, DisplayPages) {
  struct Case {
    const char* shown;
    int row;
    std::string text;
    int cursor_row, cursor_column;
  };
  const Case cases[] = {
      {" 1", 3, "oneX", 3, 4},
      {" 2", 1, "two", 1, 1},
      {" 0", 1, "zero", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    MachineResult result = Run("PAGES.COM", c.shown);
    EXPECT_EQ(result.stop_reason, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(Row(c.row), c.text);
    EXPECT_EQ(Row(c.row == 1 ? 3 : 1), "");
    EXPECT_EQ(rig_.screen.CursorRow(), c.cursor_row);
    EXPECT_EQ(rig_.screen.CursorColumn(), c.cursor_column);
    if (c.row == 3) {
      EXPECT_EQ(rig_.screen.At(3, 4).attr, 0x1E);
    }
    rig_.screen.Clear(0x07);
    rig_.screen.MoveCursor(1, 1);
  }
}
#endif

}  // namespace
}  // namespace dos
