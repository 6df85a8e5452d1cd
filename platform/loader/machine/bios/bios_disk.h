// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The disk below DOS's files: the BIOS diskette services (INT 13h 00h-04h,
// 08h, 15h, 16h) and DOS's absolute disk read and write (INT 25h, 26h).
// A drive holding a diskette image reads that image's sectors (an
// archival image's as turned into sectors); its geometry is the boot
// sector's, or the standard one of the image's size. Nothing is written:
// a diskette, image or folder, is write-protected. A drive that is a host folder has
// no sectors to give, and the machine has no BIOS hard disk (DOS's drives
// are the drive table's), so those are answered with the errors a PC gives
// for a drive it cannot reach that way, and the program goes on.

#include <cstdint>

#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_state.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"

namespace dos {

class DriveTable;

class BiosDisk {
 public:
  BiosDisk(GuestMemory& memory, ServiceRegisters& regs, DriveTable& drives, BiosState& state, BiosHost& host)
      : mem_(memory), regs_(regs), drives_(drives), state_(state), host_(host) {}

  void Int13();
  // INT 25h (read) and 26h (write).
  void AbsoluteDisk(bool write);
  // The geometry of the image in drive letter: 0, or the drive table's
  // status (1: no image).
  int DiskGeometryOf(char letter, uint32_t* sector_bytes, uint32_t* per_track, uint32_t* heads, uint64_t* sectors);
  // The media a drive had at the last access (for the change line): true
  // when they changed since.
  bool MediumChanged(char letter);

 private:
  GuestMemory& mem_;
  ServiceRegisters& regs_;
  DriveTable& drives_;
  BiosState& state_;
  BiosHost& host_;
};

}  // namespace dos
