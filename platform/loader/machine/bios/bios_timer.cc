// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/bios/bios_timer.h"

#include <time.h>

#include "platform/console/console.h"

namespace dos {
namespace {

// The BIOS clock counts 1800B0h ticks a day.
constexpr uint32_t kTicksPerDay = 0x1800B0;

uint32_t TicksSinceMidnight() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
  return static_cast<uint32_t>(seconds * kTicksPerDay / 86400.0);
}

uint8_t Bcd(int value) { return static_cast<uint8_t>((value / 10) << 4 | (value % 10)); }

}  // namespace

void BiosTimer::SetClock() {
  uint32_t ticks = TicksSinceMidnight();
  mem_.SetWord(0x40, 0x6C, static_cast<uint16_t>(ticks));
  mem_.SetWord(0x40, 0x6E, static_cast<uint16_t>(ticks >> 16));
}

void BiosTimer::TimerTick() {
  if (host_.Hooked(0x08) || host_.Hooked(0x1C)) {
    // The program's handler runs when its interrupts are on; the clock
    // itself counts in the BIOS's handler (the stub), which it chains to.
    if ((regs_.R(CpuReg::kFlags) & 0x0200) != 0) {
      if (host_.Hooked(0x08)) {
        host_.Vector(0x08, regs_.R(CpuReg::kCs), regs_.R(CpuReg::kIp));
      } else {
        CountTick();
        host_.Vector(0x1C, regs_.R(CpuReg::kCs), regs_.R(CpuReg::kIp));
      }
    } else {
      CountTick();
    }
  } else {
    CountTick();
  }
  video_.SyncIn();
  video_.Show(false);
  // Keys typed go into the type-ahead as the keyboard interrupt puts them
  // there, whether or not the program asks, so that a Ctrl-Break is seen.
  if (!state_.input_ended && !state_.keys.Full()) keyboard_.KeyReady(0);
  if (console_.Keys().Source().TakeAsyncBreak()) keyboard_.BreakArrived();
  if (state_.break_for_handler && (regs_.R(CpuReg::kFlags) & 0x0200) != 0) {
    state_.break_for_handler = false;
    host_.Vector(0x1B, regs_.R(CpuReg::kCs), regs_.R(CpuReg::kIp));
  }
  if (state_.unanswered_breaks >= 2) {
    // A second Ctrl-Break with no DOS call or key read since the first: the
    // program loops on its own, and is ended as by Ctrl-Break.
    state_.unanswered_breaks = 0;
    state_.break_for_handler = false;
    state_.break_pending = false;
    console_.Keys().ClearBreak();
    state_.keys.Clear();
    video_.EchoBreak();
    host_.EndAsByBreak("DOS program ended as by Ctrl-Break: it made no DOS call after the first");
  }
}

void BiosTimer::CountTick() {
  uint32_t ticks = static_cast<uint32_t>(mem_.Word(0x40, 0x6C)) | static_cast<uint32_t>(mem_.Word(0x40, 0x6E)) << 16;
  if (++ticks >= kTicksPerDay) {
    ticks = 0;
    mem_.SetByte(0x40, 0x70, 1);
  }
  mem_.SetWord(0x40, 0x6C, static_cast<uint16_t>(ticks));
  mem_.SetWord(0x40, 0x6E, static_cast<uint16_t>(ticks >> 16));
}

void BiosTimer::Int1A() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  switch (regs_.Ah()) {
    case 0x00:
      regs_.SetR(CpuReg::kCx, mem_.Word(0x40, 0x6E));
      regs_.SetR(CpuReg::kDx, mem_.Word(0x40, 0x6C));
      regs_.SetAl(mem_.Byte(0x40, 0x70));
      mem_.SetByte(0x40, 0x70, 0);
      return;
    case 0x01:
      mem_.SetWord(0x40, 0x6E, regs_.R(CpuReg::kCx));
      mem_.SetWord(0x40, 0x6C, regs_.R(CpuReg::kDx));
      return;
    case 0x02:
      regs_.SetR(CpuReg::kCx, static_cast<uint16_t>(Bcd(local.tm_hour) << 8 | Bcd(local.tm_min)));
      regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(Bcd(local.tm_sec) << 8));
      regs_.SetCarry(false);
      return;
    case 0x04:
      regs_.SetR(CpuReg::kCx, static_cast<uint16_t>(Bcd((local.tm_year + 1900) / 100) << 8 | Bcd(local.tm_year % 100)));
      regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(Bcd(local.tm_mon + 1) << 8 | Bcd(local.tm_mday)));
      regs_.SetCarry(false);
      return;
    case 0x03:
    case 0x05:
      regs_.SetCarry(false);  // the host's clock is not set from a DOS program
      return;
    default:
      host_.Unsupported(0x1A, regs_.Ah(), -1);
  }
}

}  // namespace dos
