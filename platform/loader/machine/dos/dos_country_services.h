// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h country calls of DOS 4 and later decoded from the registers:
// extended country information (65h) and the global code page (66h),
// around the country services (country_services.h).

#include <cstdint>

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

class CountryCalls : public DosGroup {
 public:
  explicit CountryCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void CountryService(uint8_t function);
};

}  // namespace dos
