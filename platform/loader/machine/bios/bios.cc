// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/bios/bios.h"

#include "platform/console/console.h"
#include "platform/drives/drive_table.h"
#include "platform/loader/machine/bios/bios_stubs.h"

namespace dos {

Bios::Bios(GuestMemory& memory, ServiceRegisters& regs, DriveTable& drives, Console& console, int video_mode,
           BiosHost& host)
    : mem_(memory),
      regs_(regs),
      drives_(drives),
      console_(console),
      video_mode_(video_mode),
      host_(host),
      state_(memory),
      pages_(memory, console, state_),
      video_(memory, console, state_, pages_, host, video_mode),
      video_services_(memory, regs, console, pages_, video_, host, video_mode),
      keyboard_(memory, regs, console, state_, video_, host),
      disk_(memory, regs, drives, state_, host),
      timer_(memory, regs, console, state_, video_, keyboard_, host),
      ports_(memory, state_, keyboard_, video_, host) {}

void Bios::Init() {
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

  mem_.Fill(Linear(0x40, 0), 0, 256);
  int floppies = (drives_.List().HasDrive('A') ? 1 : 0) + (drives_.List().HasDrive('B') ? 1 : 0);
  uint16_t equipment = static_cast<uint16_t>((floppies > 0 ? 1 : 0) | (video_mode_ == 7 ? 0x30 : 0x20) |
                                             ((floppies > 1 ? 1 : 0) << 6));
  mem_.SetWord(0x40, 0x10, equipment);
  mem_.SetWord(0x40, 0x13, 640);
  mem_.SetByte(0x40, 0x17, console_.Keys().InsertState() ? 0x80 : 0x00);
  state_.keys.Reset();
  disk_.MediumChanged('A');
  disk_.MediumChanged('B');
  timer_.SetClock();
  video_.Init();
}

void Bios::Int15() {
  if (regs_.Ah() == 0x24 && regs_.Al() <= 0x03) {
    // The A20 gate services of later BIOSes: off, on, its state, and
    // which ways there are to switch it (the controller and port 92h).
    if (regs_.Al() <= 0x01) host_.SetA20(regs_.Al() == 0x01);
    if (regs_.Al() == 0x02) regs_.SetAl(mem_.A20() ? 1 : 0);
    if (regs_.Al() == 0x03) regs_.SetR(CpuReg::kBx, 0x0003);
    regs_.SetAh(0);
    regs_.SetCarry(false);
    return;
  }
  regs_.SetAh(0x86);  // no such function: the answer of a BIOS without it
  regs_.SetCarry(true);
}

}  // namespace dos
