// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h services about the system: the version (30h, 5.0), interrupt
// vectors (25h, 35h), date and time (2Ah-2Dh, from the host's clock; a
// program setting them changes nothing), Ctrl-Break checking (33h), the
// switch character (37h), country information (38h), verify (2Eh, 54h),
// the InDOS flag (34h), the list of lists (52h) and the lead-byte table
// (63h).

#include <time.h>

#include "platform/loader/machine/dos/dos_tables.h"
#include "platform/loader/machine/machine.h"

namespace dos {

void Machine::InfoService(uint8_t function) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  switch (function) {
    case 0x25:
      mem_.SetWord(0, static_cast<uint16_t>(regs_.Al() * 4), regs_.R(CpuReg::kDx));
      mem_.SetWord(0, static_cast<uint16_t>(regs_.Al() * 4 + 2), regs_.R(CpuReg::kDs));
      return;
    case 0x35:
      regs_.SetR(CpuReg::kBx, mem_.Word(0, static_cast<uint16_t>(regs_.Al() * 4)));
      regs_.SetR(CpuReg::kEs, mem_.Word(0, static_cast<uint16_t>(regs_.Al() * 4 + 2)));
      return;
    case 0x30:
      regs_.SetR(CpuReg::kAx, 0x0005);
      regs_.SetR(CpuReg::kBx, 0);
      regs_.SetR(CpuReg::kCx, 0);
      return;
    case 0x2A:
      regs_.SetAl(static_cast<uint8_t>(local.tm_wday));
      regs_.SetR(CpuReg::kCx, static_cast<uint16_t>(local.tm_year + 1900));
      regs_.SetR(CpuReg::kDx, static_cast<uint16_t>((local.tm_mon + 1) << 8 | local.tm_mday));
      return;
    case 0x2C: {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      regs_.SetR(CpuReg::kCx, static_cast<uint16_t>(local.tm_hour << 8 | local.tm_min));
      regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(local.tm_sec << 8 | (ts.tv_nsec / 10000000)));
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
      WriteDriveList();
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
      CountryService(function);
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
