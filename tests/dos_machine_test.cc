// The DOS machine run in-process on an in-memory screen with scripted keys:
// DOS programs assembled with nasm, each showing one group of services.

#include "platform/machine/dos_machine.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/loader_fixture.h"

namespace dos {
namespace {

using dos::test::ConsoleRig;
using dos::test::CopyFile;
using dos::test::ReadFile;
using dos::test::TempFolder;

#ifdef DOS_FIXTURE_DIR
class DosMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = temp_ / "a";
    c_ = temp_ / "c";
    mkdir(a_.c_str(), 0755);
    mkdir(c_.c_str(), 0755);
    drives_ = dos::test::Drives("mount A " + a_ + "; mount C " + c_, a_);
  }
  MachineResult Run(const std::string& program, const std::string& tail = "") {
    CopyFile(std::string(DOS_FIXTURE_DIR) + "/" + program, a_ + "/" + program);
    MachineOptions options;
    options.time_limit_ms = time_limit_ms_;
    return RunDosProgram(drives_, rig_.console, options, "A:\\" + program, tail);
  }
  TempFolder temp_;
  std::string a_, c_;
  DriveTable drives_;
  ConsoleRig rig_;
  std::optional<int64_t> time_limit_ms_ = 5000;
};

TEST_F(DosMachineTest, PrintsALineAndTakesAKey) {
  rig_.keys.Type("x");
  MachineResult result = Run("HELLO.COM");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(rig_.screen.RowUtf8(1), "Hello from DOS");
  EXPECT_EQ(rig_.screen.RowUtf8(2), "x");
}
#endif

}  // namespace
}  // namespace dos
