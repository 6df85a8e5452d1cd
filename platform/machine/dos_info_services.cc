// INT 21h services about the system: the version (30h, 5.0), interrupt
// vectors (25h, 35h), date and time (2Ah-2Dh, from the host's clock; a
// program setting them changes nothing), Ctrl-Break checking (33h), the
// switch character (37h), country information (38h), verify (2Eh, 54h),
// the InDOS flag (34h) and the list of lists (52h, for the first memory
// block).

#include <time.h>

#include "platform/machine/machine.h"

namespace dos {

void Machine::InitDosData() {
  mem_.Fill(Linear(kDosData, 0), 0, 0x100);
  mem_.SetByte(kDosData, 0x02, 0xF8);  // the media byte of a hard disk
  mem_.SetWord(kDosData, 0x10, MemoryBlocks::kFirstBlock);
}

void Machine::InfoService(uint8_t function) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  switch (function) {
    case 0x25:
      mem_.SetWord(0, static_cast<uint16_t>(Al() * 4), R(CpuReg::kDx));
      mem_.SetWord(0, static_cast<uint16_t>(Al() * 4 + 2), R(CpuReg::kDs));
      return;
    case 0x35:
      SetR(CpuReg::kBx, mem_.Word(0, static_cast<uint16_t>(Al() * 4)));
      SetR(CpuReg::kEs, mem_.Word(0, static_cast<uint16_t>(Al() * 4 + 2)));
      return;
    case 0x30:
      SetR(CpuReg::kAx, 0x0005);
      SetR(CpuReg::kBx, 0);
      SetR(CpuReg::kCx, 0);
      return;
    case 0x2A:
      SetAl(static_cast<uint8_t>(local.tm_wday));
      SetR(CpuReg::kCx, static_cast<uint16_t>(local.tm_year + 1900));
      SetR(CpuReg::kDx, static_cast<uint16_t>((local.tm_mon + 1) << 8 | local.tm_mday));
      return;
    case 0x2C: {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      SetR(CpuReg::kCx, static_cast<uint16_t>(local.tm_hour << 8 | local.tm_min));
      SetR(CpuReg::kDx, static_cast<uint16_t>(local.tm_sec << 8 | (ts.tv_nsec / 10000000)));
      return;
    }
    case 0x2B:
    case 0x2D:
      SetAl(0);
      return;
    case 0x2E:
      verify_ = Al() != 0;
      return;
    case 0x54:
      SetAl(verify_ ? 1 : 0);
      return;
    case 0x33:
      switch (Al()) {
        case 0x00: SetR(CpuReg::kDx, static_cast<uint16_t>((R(CpuReg::kDx) & 0xFF00) | (break_check_ ? 1 : 0))); return;
        case 0x01: break_check_ = Dl() != 0; return;
        case 0x05: SetR(CpuReg::kDx, static_cast<uint16_t>((R(CpuReg::kDx) & 0xFF00) | 3)); return;
        case 0x06: SetR(CpuReg::kBx, 0x0005); SetR(CpuReg::kDx, 0); return;
        default: SetAl(0xFF); return;
      }
    case 0x34:
      SetR(CpuReg::kEs, kDosData);
      SetR(CpuReg::kBx, 0);
      return;
    case 0x52:
      SetR(CpuReg::kEs, kDosData);
      SetR(CpuReg::kBx, 0x12);
      return;
    case 0x37:
      if (Al() == 0) SetR(CpuReg::kDx, static_cast<uint16_t>((R(CpuReg::kDx) & 0xFF00) | '/'));
      SetAl(0);
      return;
    case 0x38: {
      uint8_t info[34] = {};
      info[0] = 0;  // month day year
      info[2] = '$';
      info[7] = ',';
      info[9] = '.';
      info[11] = '-';
      info[13] = ':';
      info[16] = 2;
      info[17] = 0;  // 12-hour clock
      info[22] = ',';
      mem_.Write(R(CpuReg::kDs), R(CpuReg::kDx), info, sizeof info);
      SetR(CpuReg::kBx, 1);
      Succeed();
      return;
    }
    default:
      Unsupported(0x21, function);
  }
}

}  // namespace dos
