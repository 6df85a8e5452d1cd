// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h country services of DOS 4 and later: extended country
// information (65h: the general information, pointers to the upper-case,
// file-name and collating tables and to the lead-byte table, upper-casing
// of a character, a counted string and a string, and the yes/no check) and
// the global code page (66h), all for the United States and code page 437,
// the only country this machine knows.

#include <algorithm>

#include "platform/dos_status.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_tables.h"
#include "platform/loader/machine/machine.h"

namespace dos {
namespace {

constexpr uint16_t kCountry = 1;
constexpr uint16_t kCodePage = 437;

}  // namespace

void Machine::CountryService(uint8_t function) {
  if (function == 0x66) {
    if (regs_.Al() == 0x01) {
      regs_.SetR(CpuReg::kBx, kCodePage);
      regs_.SetR(CpuReg::kDx, kCodePage);
      Succeed();
    } else if (regs_.Al() == 0x02) {
      if (regs_.R(CpuReg::kBx) == kCodePage) {
        Succeed();
      } else {
        Fail(dos_error::kFileNotFound);
      }
    } else {
      Fail(dos_error::kInvalidFunction);
    }
    return;
  }
  uint8_t sub = regs_.Al();
  uint16_t es = regs_.R(CpuReg::kEs), di = regs_.R(CpuReg::kDi), cx = regs_.R(CpuReg::kCx);
  auto table = [&](uint8_t id, uint16_t offset) {
    if (cx < 5) {
      Fail(dos_error::kInvalidFunction);
      return;
    }
    mem_.SetByte(es, di, id);
    mem_.SetWord(es, static_cast<uint16_t>(di + 1), offset);
    mem_.SetWord(es, static_cast<uint16_t>(di + 3), kDosTables);
    regs_.SetR(CpuReg::kCx, 5);
    Succeed();
  };
  switch (sub) {
    case 0x01: {
      std::vector<uint8_t> info = CountryInfo();
      std::vector<uint8_t> block = {0x01, 0, 0, static_cast<uint8_t>(kCountry), 0, static_cast<uint8_t>(kCodePage & 0xFF),
                                    static_cast<uint8_t>(kCodePage >> 8)};
      block.insert(block.end(), info.begin(), info.end());
      uint16_t size = static_cast<uint16_t>(block.size() - 3);
      block[1] = static_cast<uint8_t>(size);
      block[2] = static_cast<uint8_t>(size >> 8);
      if (cx < 5) {
        Fail(dos_error::kInvalidFunction);
        return;
      }
      uint16_t count = std::min<uint16_t>(cx, static_cast<uint16_t>(block.size()));
      mem_.Write(es, di, block.data(), count);
      regs_.SetR(CpuReg::kCx, count);
      Succeed();
      return;
    }
    case 0x02: table(0x02, kUpperTableOffset); return;
    case 0x04: table(0x04, kUpperTableOffset); return;
    case 0x05: table(0x05, kTerminatorTableOffset); return;
    case 0x06: table(0x06, kCollatingTableOffset); return;
    case 0x07: table(0x07, kDbcsTableOffset); return;
    case 0x20:
    case 0xA0:
      regs_.SetR(CpuReg::kDx, static_cast<uint16_t>((regs_.R(CpuReg::kDx) & 0xFF00) | DosUpperCase(regs_.Dl())));
      Succeed();
      return;
    case 0x21:
    case 0xA1: {
      uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
      for (uint16_t i = 0; i < cx; ++i) {
        uint16_t at = static_cast<uint16_t>(dx + i);
        mem_.SetByte(ds, at, DosUpperCase(mem_.Byte(ds, at)));
      }
      Succeed();
      return;
    }
    case 0x22:
    case 0xA2: {
      uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
      for (uint16_t i = 0; i < 0xFFFF; ++i) {
        uint16_t at = static_cast<uint16_t>(dx + i);
        uint8_t c = mem_.Byte(ds, at);
        if (c == 0) break;
        mem_.SetByte(ds, at, DosUpperCase(c));
      }
      Succeed();
      return;
    }
    case 0x23: {
      uint8_t c = DosUpperCase(regs_.Dl());
      regs_.SetR(CpuReg::kAx, c == 'Y' ? 1 : c == 'N' ? 0 : 2);
      Succeed();
      return;
    }
    default:
      Fail(dos_error::kInvalidFunction);
  }
}

}  // namespace dos
