// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h calls about the system decoded from the registers: the version
// (30h, 5.0), interrupt vectors (25h, 35h), date and time (2Ah-2Dh),
// Ctrl-Break checking (33h), the switch character (37h), country
// information (38h), verify (2Eh, 54h), the InDOS flag (34h), the list of
// lists (52h) and the lead-byte table (63h); the vectors and the clock
// are the info services' (info_services.h).

#include <cstdint>

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

class InfoCalls : public DosGroup {
 public:
  explicit InfoCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void InfoService(uint8_t function);
};

}  // namespace dos
