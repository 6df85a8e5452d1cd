// The DOS machine's BIOS as programs reach it below its services: the
// keyboard buffer in the BIOS data area.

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
#endif

}  // namespace
}  // namespace dos
