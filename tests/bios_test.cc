// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS called directly, without a guest program: its services on the
// registers of an idle processor, its ports, its timer tick and its keys,
// over a drive table, an in-memory screen with scripted keys and a host
// that records what the BIOS asks of the machine (vectors run, the program
// stopped or ended, the A20 gate, translated code to forget).

#include "platform/loader/machine/bios/bios.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/cpu/cpu_engine.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_support.h"

namespace dos::test {
namespace {

class RecordingHost : public BiosHost {
 public:
  explicit RecordingHost(GuestMemory& memory) : memory_(memory) {}
  bool Hooked(uint8_t n) const override { return hooked.count(n) != 0; }
  void Vector(uint8_t n, uint16_t, uint16_t) override { vectored.push_back(n); }
  void RepeatInstruction() override { ++repeats; }
  void Jumped() override { ++jumps; }
  void StopProgram(const std::string& reason) override { stops.push_back(reason); }
  void Restarted(const std::string& how) override { stops.push_back("restarted: " + how); }
  void Unsupported(uint8_t interrupt, int function, int) override { lacking.emplace_back(interrupt, function); }
  void EndAsByBreak(const std::string& reason) override { ended.push_back(reason); }
  void SetA20(bool on) override {
    memory_.SetA20(on);
    a20.push_back(on);
  }
  void Forget(uint32_t begin, uint32_t end) override { forgotten.emplace_back(begin, end); }

  std::set<uint8_t> hooked;
  std::vector<uint8_t> vectored;
  int repeats = 0, jumps = 0;
  std::vector<std::string> stops, ended;
  std::vector<std::pair<uint8_t, int>> lacking;
  std::vector<bool> a20;
  std::vector<std::pair<uint32_t, uint32_t>> forgotten;

 private:
  GuestMemory& memory_;
};

// The processor is opened for its registers only: it never runs.
class IdleClient : public CpuClient {
 public:
  void OnInterrupt(uint8_t) override {}
  uint32_t OnPortIn(uint16_t, int) override { return 0xFF; }
  void OnPortOut(uint16_t, int, uint32_t) override {}
  void OnInvalidInstruction() override {}
};

constexpr uint16_t kCarry = 0x0001, kZero = 0x0040, kIf = 0x0200;

class BiosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = temp_ / "disk.img";
    ASSERT_EQ(system(("mkfs.fat -C " + image_ + " 360 >/dev/null").c_str()), 0);
    temp_.MakeFolder("b");
    temp_.MakeFolder("c");
    drives_ = Drives("mount A " + image_ + "; mount B " + (temp_ / "b") + "; mount C " + (temp_ / "c"), temp_ / "c");
    std::string error;
    cpu_ = CpuEngine::Open(memory_.Data(), client_, &error);
    ASSERT_TRUE(cpu_) << error;
    regs_.Attach(cpu_.get());
    bios_ = std::make_unique<Bios>(memory_, regs_, drives_, rig_.console, 3, host_);
    bios_->Init();
  }
  uint16_t R(CpuReg reg) const { return regs_.R(reg); }
  void Set(CpuReg reg, uint16_t value) { regs_.SetR(reg, value); }
  bool Flag(uint16_t bit) const { return (regs_.R(CpuReg::kFlags) & bit) != 0; }
  uint32_t Ticks() const {
    return static_cast<uint32_t>(memory_.Word(0x40, 0x6C)) | static_cast<uint32_t>(memory_.Word(0x40, 0x6E)) << 16;
  }

  TempFolder temp_;
  std::string image_;
  DriveTable drives_;
  ConsoleRig rig_;
  GuestMemory memory_;
  IdleClient client_;
  std::unique_ptr<CpuEngine> cpu_;
  ServiceRegisters regs_{memory_};
  RecordingHost host_{memory_};
  std::unique_ptr<Bios> bios_;
};

// INT 13h on the diskette image of A:, the folder of B: and DOS's hard
// disk C: (no BIOS drive): AH the status, CF set with it. A sector read
// lands in memory, and the code translated from there before is dropped.
TEST_F(BiosTest, DisketteServicesAnswerWithTheirStatus) {
  struct Case {
    uint8_t function, drive, sector;
    uint8_t status;
  };
  const Case cases[] = {
      {0x02, 0x00, 1, 0x00},   // read the boot sector
      {0x03, 0x00, 1, 0x03},   // write: write-protected
      {0x02, 0x00, 0, 0x04},   // sector 0: not found
      {0x02, 0x00, 10, 0x04},  // past the 9 sectors of a track
      {0x02, 0x01, 1, 0x80},   // a folder has no sectors: not ready
      {0x02, 0x02, 1, 0x01},   // no such BIOS drive
      {0x09, 0x00, 1, 0x01},   // no such function
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "function " << int{c.function} << " drive " << int{c.drive} << " sector "
                                    << int{c.sector});
    host_.forgotten.clear();
    memory_.Fill(0x20000, 0, 512);
    Set(CpuReg::kAx, static_cast<uint16_t>(c.function << 8 | 1));
    Set(CpuReg::kCx, c.sector);
    Set(CpuReg::kDx, c.drive);
    Set(CpuReg::kEs, 0x2000);
    Set(CpuReg::kBx, 0);
    bios_->Int13();
    EXPECT_EQ(R(CpuReg::kAx) >> 8, c.status);
    EXPECT_EQ(Flag(kCarry), c.status != 0);
    bool read = c.function == 0x02 && c.status == 0;
    EXPECT_EQ(memory_.Asciiz(0x2000, 3, 8), read ? "mkfs.fat" : "");
    using Range = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(host_.forgotten, (read ? Range{{0x20000, 0x20200}} : Range{}));
  }
}

// The A20 gate through the keyboard controller's output port, its short
// commands and port 92h, read back where a program reads it; the resets
// of both restart the PC, which the machine is told.
TEST_F(BiosTest, PortsSwitchTheA20GateOrRestart) {
  struct Case {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::vector<bool> a20;
    std::string stop;
  };
  const Case cases[] = {
      {{{0x64, 0xD1}, {0x60, 0x02}}, {true}, ""},
      {{{0x64, 0xDF}, {0x64, 0xDD}}, {true, false}, ""},
      {{{0x92, 0x02}}, {true}, ""},
      {{{0x92, 0x01}}, {}, "restarted: port 92h's fast reset"},
      {{{0x64, 0xFE}}, {}, "restarted: the keyboard controller's reset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first write " << c.writes[0].first << " " << int{c.writes[0].second});
    host_.SetA20(false);
    host_.a20.clear();
    host_.stops.clear();
    for (const auto& [port, byte] : c.writes) bios_->Ports().Out(port, 1, byte);
    EXPECT_EQ(host_.a20, c.a20);
    EXPECT_EQ(host_.stops, c.stop.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.stop});
    bool on = !c.a20.empty() && c.a20.back();
    EXPECT_EQ(bios_->Ports().In(0x92, 1), on ? 0x02u : 0x00u);
    bios_->Ports().Out(0x64, 1, 0xD0);
    EXPECT_EQ(bios_->Ports().In(0x60, 1), on ? 0x03u : 0x01u);
  }
}

// The timer tick: the program's INT 08h handler counts (it chains to the
// BIOS's stub), the BIOS counts before an INT 1Ch handler runs, and with
// interrupts off no handler of the program runs.
TEST_F(BiosTest, TimerTickCountsAndRunsTheProgramsHandlers) {
  struct Case {
    std::set<uint8_t> hooked;
    uint16_t flags;
    uint32_t counted;
    std::vector<uint8_t> vectored;
  };
  const Case cases[] = {
      {{}, kIf, 1, {}},
      {{0x08}, kIf, 0, {0x08}},
      {{0x1C}, kIf, 1, {0x1C}},
      {{0x08, 0x1C}, kIf, 0, {0x08}},
      {{0x08}, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hooked " << c.hooked.size() << " flags " << c.flags);
    host_.hooked = c.hooked;
    host_.vectored.clear();
    Set(CpuReg::kFlags, static_cast<uint16_t>(0x0002 | c.flags));
    uint32_t before = Ticks();
    bios_->TimerTick();
    EXPECT_EQ(Ticks() - before, c.counted);
    EXPECT_EQ(host_.vectored, c.vectored);
  }
}

// Keys as BIOS words; a Ctrl-Break recorded for DOS, or for the program's
// INT 1Bh handler at the next tick when it hooked it; once the input has
// ended (its Esc taken), a wait for a key ends the program as Ctrl-Break.
TEST_F(BiosTest, KeysBreaksAndTheEndOfInput) {
  rig_.keys.Type("a").Break();
  Set(CpuReg::kAx, 0x0100);
  bios_->Int16();
  EXPECT_EQ(R(CpuReg::kAx), 0x1E61);
  EXPECT_FALSE(Flag(kZero));
  Set(CpuReg::kAx, 0x0000);
  bios_->Int16();
  EXPECT_EQ(R(CpuReg::kAx), 0x1E61);
  host_.hooked = {0x1B};
  Set(CpuReg::kAx, 0x0100);
  bios_->Int16();
  EXPECT_TRUE(Flag(kZero));  // the break is the handler's, not a key
  EXPECT_FALSE(bios_->State().break_pending);
  Set(CpuReg::kFlags, 0x0002 | kIf);
  bios_->TimerTick();
  EXPECT_EQ(host_.vectored, std::vector<uint8_t>{0x1B});
  EXPECT_TRUE(bios_->State().input_ended);

  Set(CpuReg::kAx, 0x0000);
  bios_->Int16();
  EXPECT_EQ(R(CpuReg::kAx), 0x011B);  // the Esc that stands for the end of input
  EXPECT_TRUE(host_.ended.empty());
  Set(CpuReg::kAx, 0x0000);
  bios_->Int16();
  EXPECT_EQ(host_.ended,
            std::vector<std::string>{
                "DOS program ended as by Ctrl-Break: it waited for a key after the key input ended"});
  EXPECT_EQ(rig_.screen.RowText(1).substr(0, 2), "^C");
}

// A Ctrl-Break with INT 1Bh not hooked is DOS's: recorded, with its key
// word in the buffer.
TEST_F(BiosTest, CtrlBreakNotHookedIsRecordedForDos) {
  rig_.keys.Break();
  bios_->Keyboard().KeyReady(0);
  EXPECT_TRUE(bios_->State().break_pending);
  EXPECT_EQ(bios_->State().keys.Keys(), std::vector<uint16_t>{0x2E03});
  EXPECT_TRUE(host_.vectored.empty());
}

// The teletype on a page not shown writes video memory only; showing the
// page brings it to the screen with its cursor.
TEST_F(BiosTest, APageNotShownAppearsWhenShown) {
  Set(CpuReg::kBx, 0x0100);
  for (char ch : std::string("page 1")) {
    Set(CpuReg::kAx, static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(ch)));
    bios_->Int10();
  }
  EXPECT_EQ(memory_.Byte(0xB800, 0x1000), 'p');
  EXPECT_EQ(rig_.screen.RowText(1).find("page"), std::string::npos);
  Set(CpuReg::kAx, 0x0501);
  bios_->Int10();
  EXPECT_EQ(rig_.screen.RowText(1).substr(0, 6), "page 1");
  EXPECT_EQ(rig_.screen.CursorColumn(), 7);
  Set(CpuReg::kAx, 0x0F00);
  bios_->Int10();
  EXPECT_EQ(R(CpuReg::kBx) >> 8, 1);  // the page shown
  Set(CpuReg::kAx, 0x5500);
  bios_->Int10();
  EXPECT_EQ(host_.lacking, (std::vector<std::pair<uint8_t, int>>{{0x10, 0x55}}));
}

}  // namespace
}  // namespace dos::test
