// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h country services of DOS 4 and later: extended country
// information (65h) and the global code page (66h). The registers are read
// and written here, around the country services (country_services.h).

#include "platform/loader/machine/dos/dos_country_services.h"

#include "platform/loader/machine/dos/country_services.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/dos_tables.h"

namespace dos {

void CountryCalls::CountryService(uint8_t function) {
  CountryServices country(mem_);
  if (function == 0x66) {
    if (regs_.Al() == 0x01) {
      regs_.SetR(CpuReg::kBx, country.CodePage());
      regs_.SetR(CpuReg::kDx, country.CodePage());
      Succeed();
    } else if (regs_.Al() == 0x02) {
      DosResult set = country.SetCodePage(regs_.R(CpuReg::kBx));
      if (set.Ok()) {
        Succeed();
      } else {
        Fail(set.error);
      }
    } else {
      Fail(dos_error::kInvalidFunction);
    }
    return;
  }
  uint8_t sub = regs_.Al();
  uint16_t es = regs_.R(CpuReg::kEs), di = regs_.R(CpuReg::kDi), cx = regs_.R(CpuReg::kCx);
  uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
  switch (sub) {
    case 0x01:
    case 0x02:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: {
      std::vector<uint8_t> block(5);
      DosResult given = sub == 0x01 ? country.Information(cx, &block) : country.TablePointer(sub, cx, block.data());
      if (!given.Ok()) {
        Fail(given.error);
        return;
      }
      mem_.Write(es, di, block.data(), given.value);
      regs_.SetR(CpuReg::kCx, static_cast<uint16_t>(given.value));
      Succeed();
      return;
    }
    case 0x20:
    case 0xA0:
      regs_.SetR(CpuReg::kDx, static_cast<uint16_t>((dx & 0xFF00) | DosUpperCase(regs_.Dl())));
      Succeed();
      return;
    case 0x21:
    case 0xA1:
      country.UpperCase(ds, dx, cx);
      Succeed();
      return;
    case 0x22:
    case 0xA2:
      country.UpperCaseString(ds, dx);
      Succeed();
      return;
    case 0x23:
      regs_.SetR(CpuReg::kAx, country.YesNo(regs_.Dl()));
      Succeed();
      return;
    default:
      Fail(dos_error::kInvalidFunction);
  }
}

}  // namespace dos
