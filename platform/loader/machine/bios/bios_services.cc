// SPDX-License-Identifier: GPL-2.0-or-later
// The rest of the BIOS: the interrupt table with its stubs, the BIOS data
// area, the equipment and memory services (INT 11h, 12h), the clock
// (INT 1Ah), the timer tick (INT 08h, then 1Ch) and the I/O ports programs
// poll (keyboard 60h/64h, display status 3DAh/3BAh, the timer 40h-43h, the
// speaker at 61h as the bell), and the A20 gate (the keyboard controller's
// output port, port 92h, INT 15h 2400h-2403h).

#include <time.h>

#include <thread>

#include "platform/console/console.h"
#include "platform/drives/drive_table.h"
#include "platform/loader/machine/machine.h"
#include "platform/screen/text_screen.h"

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

void Machine::InitBios() {
  // Every vector at its stub "INT n; IRET"; the timer's calls INT 1Ch.
  mem_.Fill(Linear(kBiosSegment, 0), 0xF4, 0x10000);
  for (int n = 0; n < 256; ++n) {
    uint16_t stub = StubOffset(static_cast<uint8_t>(n));
    mem_.SetWord(0, static_cast<uint16_t>(n * 4), stub);
    mem_.SetWord(0, static_cast<uint16_t>(n * 4 + 2), kBiosSegment);
    mem_.SetByte(kBiosSegment, stub, 0xCD);
    mem_.SetByte(kBiosSegment, static_cast<uint16_t>(stub + 1), static_cast<uint8_t>(n));
    if (n == 0x08) {
      mem_.SetByte(kBiosSegment, static_cast<uint16_t>(stub + 2), 0xCD);
      mem_.SetByte(kBiosSegment, static_cast<uint16_t>(stub + 3), 0x1C);
      mem_.SetByte(kBiosSegment, static_cast<uint16_t>(stub + 4), 0xCF);
    } else {
      mem_.SetByte(kBiosSegment, static_cast<uint16_t>(stub + 2), 0xCF);
    }
  }
  // The diskette parameter table (of a 1.44 MB drive) where vector 1Eh
  // points, at its place in the PC's BIOS.
  static const uint8_t kDisketteParameters[11] = {0xDF, 0x02, 0x25, 0x02, 0x12, 0x1B, 0xFF, 0x6C, 0xF6, 0x0F, 0x08};
  mem_.Write(kBiosSegment, 0xEFC7, kDisketteParameters, sizeof kDisketteParameters);
  mem_.SetWord(0, 0x1E * 4, 0xEFC7);
  // The machine's model byte and the BIOS date.
  mem_.SetByte(0xFFFF, 0x000E, 0xFC);
  mem_.Write(0xF000, 0xFFF5, "12/24/26", 8);

  InitDosData();
  mem_.Fill(Linear(0x40, 0), 0, 256);
  int floppies = (drives_.List().HasDrive('A') ? 1 : 0) + (drives_.List().HasDrive('B') ? 1 : 0);
  uint16_t equipment = static_cast<uint16_t>((floppies > 0 ? 1 : 0) | (options_.video_mode == 7 ? 0x30 : 0x20) |
                                             ((floppies > 1 ? 1 : 0) << 6));
  mem_.SetWord(0x40, 0x10, equipment);
  mem_.SetWord(0x40, 0x13, 640);
  mem_.SetByte(0x40, 0x17, console_.Keys().InsertState() ? 0x80 : 0x00);
  bios_.keys.Reset();
  MediumChanged('A');
  MediumChanged('B');
  uint32_t ticks = TicksSinceMidnight();
  mem_.SetWord(0x40, 0x6C, static_cast<uint16_t>(ticks));
  mem_.SetWord(0x40, 0x6E, static_cast<uint16_t>(ticks >> 16));
  InitVideo();
}

void Machine::TimerTick() {
  if (Hooked(0x08) || Hooked(0x1C)) {
    // The program's handler runs when its interrupts are on; the clock
    // itself counts in the BIOS's handler (the stub), which it chains to.
    if ((R(CpuReg::kFlags) & 0x0200) != 0) {
      if (Hooked(0x08)) {
        Vector(0x08, R(CpuReg::kCs), R(CpuReg::kIp));
      } else {
        CountTick();
        Vector(0x1C, R(CpuReg::kCs), R(CpuReg::kIp));
      }
    } else {
      CountTick();
    }
  } else {
    CountTick();
  }
  SyncIn();
  Show(false);
  // Keys typed go into the type-ahead as the keyboard interrupt puts them
  // there, whether or not the program asks, so that a Ctrl-Break is seen.
  if (!bios_.input_ended && !bios_.keys.Full()) KeyReady(0);
  if (console_.Keys().Source().TakeAsyncBreak()) BreakArrived();
  if (bios_.break_for_handler && (R(CpuReg::kFlags) & 0x0200) != 0) {
    bios_.break_for_handler = false;
    Vector(0x1B, R(CpuReg::kCs), R(CpuReg::kIp));
  }
  if (bios_.unanswered_breaks >= 2) {
    // A second Ctrl-Break with no DOS call or key read since the first: the
    // program loops on its own, and is ended as by Ctrl-Break.
    if (stop_reason_.empty()) {
      stop_reason_ = "DOS program ended as by Ctrl-Break: it made no DOS call after the first";
    }
    bios_.unanswered_breaks = 0;
    bios_.break_for_handler = false;
    bios_.break_pending = false;
    console_.Keys().ClearBreak();
    bios_.keys.Clear();
    Teletype('^');
    Teletype('C');
    Teletype('\r');
    Teletype('\n');
    Terminate(0, 1);
  }
}

void Machine::CountTick() {
  uint32_t ticks = static_cast<uint32_t>(mem_.Word(0x40, 0x6C)) | static_cast<uint32_t>(mem_.Word(0x40, 0x6E)) << 16;
  if (++ticks >= kTicksPerDay) {
    ticks = 0;
    mem_.SetByte(0x40, 0x70, 1);
  }
  mem_.SetWord(0x40, 0x6C, static_cast<uint16_t>(ticks));
  mem_.SetWord(0x40, 0x6E, static_cast<uint16_t>(ticks >> 16));
}

void Machine::Int1A() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  switch (Ah()) {
    case 0x00:
      SetR(CpuReg::kCx, mem_.Word(0x40, 0x6E));
      SetR(CpuReg::kDx, mem_.Word(0x40, 0x6C));
      SetAl(mem_.Byte(0x40, 0x70));
      mem_.SetByte(0x40, 0x70, 0);
      return;
    case 0x01:
      mem_.SetWord(0x40, 0x6E, R(CpuReg::kCx));
      mem_.SetWord(0x40, 0x6C, R(CpuReg::kDx));
      return;
    case 0x02:
      SetR(CpuReg::kCx, static_cast<uint16_t>(Bcd(local.tm_hour) << 8 | Bcd(local.tm_min)));
      SetR(CpuReg::kDx, static_cast<uint16_t>(Bcd(local.tm_sec) << 8));
      SetCarry(false);
      return;
    case 0x04:
      SetR(CpuReg::kCx, static_cast<uint16_t>(Bcd((local.tm_year + 1900) / 100) << 8 | Bcd(local.tm_year % 100)));
      SetR(CpuReg::kDx, static_cast<uint16_t>(Bcd(local.tm_mon + 1) << 8 | Bcd(local.tm_mday)));
      SetCarry(false);
      return;
    case 0x03:
    case 0x05:
      SetCarry(false);  // the host's clock is not set from a DOS program
      return;
    default:
      Unsupported(0x1A, Ah());
  }
}

uint32_t Machine::OnPortIn(uint16_t port, int size) {
  (void)size;
  switch (port) {
    case 0x60:
      if (bios_.keyboard_command == 0xD0) {
        // The output port: A20 in bit 1, the processor not held in reset.
        bios_.keyboard_command = 0;
        return mem_.A20() ? 0x03 : 0x01;
      }
      [[fallthrough]];
    case 0x64: {
      // A program polling the keyboard controller: the scan code of the
      // next key, the controller's "output full" bit while one waits.
      bool ready = KeyReady(0);
      if (!ready) IdlePoll();
      if (port == 0x64) return ready ? 0x1D : 0x1C;
      return ready ? static_cast<uint32_t>(bios_.keys.Front() >> 8) : 0;
    }
    case 0x61:
      return bios_.port_61;
    case 0x3DA:
    case 0x3BA:
      // Retrace toggles at every read, so that waits for it end.
      bios_.port_3da ^= 0x09;
      return bios_.port_3da;
    case 0x40:
    case 0x41:
    case 0x42: {
      auto now = std::chrono::steady_clock::now().time_since_epoch();
      uint64_t count = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) *
                       1193182ull / 1000000000ull;
      bios_.timer_port_state ^= 1;
      return bios_.timer_port_state ? static_cast<uint8_t>(~count) : static_cast<uint8_t>(~count >> 8);
    }
    case 0x21:
    case 0xA1:
      return 0;
    case 0x92:
      return mem_.A20() ? 0x02 : 0x00;
    default:
      return 0xFF;
  }
}

void Machine::SetA20(bool on) {
  mem_.SetA20(on);
  cpu_->SetA20(on);
}

void Machine::OnPortOut(uint16_t port, int size, uint32_t value) {
  (void)size;
  uint8_t byte = static_cast<uint8_t>(value);
  if (port == 0x64 && byte == 0xFE) {
    Restarted("the keyboard controller's reset");
    cpu_->Stop();
    return;
  }
  // The A20 gate: through the keyboard controller's output port (command
  // D1h, then the port's bits through 60h), its short commands DDh and DFh,
  // or the fast gate of port 92h (whose bit 0 restarts the PC).
  if (port == 0x64) {
    bios_.keyboard_command = byte;
    if (byte == 0xDD || byte == 0xDF) SetA20(byte == 0xDF);
    return;
  }
  if (port == 0x60 && bios_.keyboard_command == 0xD1) {
    bios_.keyboard_command = 0;
    SetA20((byte & 0x02) != 0);
    return;
  }
  if (port == 0x92) {
    if ((byte & 0x01) != 0) {
      Restarted("port 92h's fast reset");
      cpu_->Stop();
      return;
    }
    SetA20((byte & 0x02) != 0);
    return;
  }
  if (port == 0x61) {
    // The speaker switched on is the bell.
    if ((value & 0x03) == 0x03 && (bios_.port_61 & 0x03) != 0x03) Teletype(0x07);
    bios_.port_61 = static_cast<uint8_t>(value);
  }
}

}  // namespace dos
