// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h services about the system: the version (30h, 5.0), interrupt
// vectors (25h, 35h), date and time (2Ah-2Dh, from the host's clock; a
// program setting them changes nothing), Ctrl-Break checking (33h), the
// switch character (37h), country information (38h), verify (2Eh, 54h),
// the InDOS flag (34h), the list of lists (52h) and the lead-byte table
// (63h). The vectors and the clock are the info services' (info_services.h).

#include "platform/loader/machine/dos/dos_info_services.h"

#include <time.h>

#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/dos_tables.h"
#include "platform/loader/machine/dos/info_services.h"

namespace dos {

void InfoCalls::InfoService(uint8_t function) {
  InfoServices services(mem_);
  switch (function) {
    case 0x25:
      services.SetVector(regs_.Al(), regs_.R(CpuReg::kDs), regs_.R(CpuReg::kDx));
      return;
    case 0x35: {
      uint32_t vector = services.Vector(regs_.Al());
      regs_.SetR(CpuReg::kBx, static_cast<uint16_t>(vector));
      regs_.SetR(CpuReg::kEs, static_cast<uint16_t>(vector >> 16));
      return;
    }
    case 0x30:
      regs_.SetR(CpuReg::kAx, 0x0005);
      regs_.SetR(CpuReg::kBx, 0);
      regs_.SetR(CpuReg::kCx, 0);
      return;
    case 0x2A:
    case 0x2C: {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      DosClock clock = InfoServices::ClockAt(now);
      if (function == 0x2A) {
        regs_.SetAl(clock.weekday);
        regs_.SetR(CpuReg::kCx, clock.year);
        regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(clock.month << 8 | clock.day));
      } else {
        regs_.SetR(CpuReg::kCx, static_cast<uint16_t>(clock.hour << 8 | clock.minute));
        regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(clock.second << 8 | clock.hundredths));
      }
      return;
    }
    case 0x2B:
    case 0x2D:
      regs_.SetAl(0);
      return;
    case 0x2E:
      dos_.verify = regs_.Al() != 0;
      return;
    case 0x54:
      regs_.SetAl(dos_.verify ? 1 : 0);
      return;
    case 0x33:
      switch (regs_.Al()) {
        case 0x00:
          regs_.SetR(CpuReg::kDx, static_cast<uint16_t>((regs_.R(CpuReg::kDx) & 0xFF00) | (dos_.break_check ? 1 : 0)));
          return;
        case 0x01: dos_.break_check = regs_.Dl() != 0; return;
        case 0x05: regs_.SetR(CpuReg::kDx, static_cast<uint16_t>((regs_.R(CpuReg::kDx) & 0xFF00) | 3)); return;
        case 0x06: regs_.SetR(CpuReg::kBx, 0x0005); regs_.SetR(CpuReg::kDx, 0); return;
        default: regs_.SetAl(0xFF); return;
      }
    case 0x34:
      regs_.SetR(CpuReg::kEs, kDosData);
      regs_.SetR(CpuReg::kBx, 0);
      return;
    case 0x52:
      Tables().WriteDriveList();
      regs_.SetR(CpuReg::kEs, kDosData);
      regs_.SetR(CpuReg::kBx, kListOfLists);
      return;
    case 0x63:
      // No double-byte characters: the lead-byte table is empty.
      switch (regs_.Al()) {
        case 0x00:
          regs_.SetR(CpuReg::kDs, kDosTables);
          regs_.SetR(CpuReg::kSi, kDbcsTableOffset);
          regs_.SetAl(0);
          Succeed();
          return;
        case 0x01: regs_.SetAl(0); Succeed(); return;
        case 0x02:
          regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(regs_.R(CpuReg::kDx) & 0xFF00));
          regs_.SetAl(0);
          Succeed();
          return;
        default: regs_.SetAl(0xFF); regs_.SetCarry(true); return;
      }
    case 0x65:
    case 0x66:
      Countries().CountryService(function);
      return;
    case 0x37:
      if (regs_.Al() == 0) regs_.SetR(CpuReg::kDx, static_cast<uint16_t>((regs_.R(CpuReg::kDx) & 0xFF00) | '/'));
      regs_.SetAl(0);
      return;
    case 0x38: {
      std::vector<uint8_t> info = CountryInfo();
      mem_.Write(regs_.R(CpuReg::kDs), regs_.R(CpuReg::kDx), info.data(), info.size());
      regs_.SetR(CpuReg::kBx, 1);
      Succeed();
      return;
    }
    default:
      Unsupported(0x21, function);
  }
}

}  // namespace dos
