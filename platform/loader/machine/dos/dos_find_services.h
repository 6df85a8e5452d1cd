// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h find first / find next (4Eh, 4Fh) decoded from the registers,
// around the find services (find_services.h): what is found goes into the
// DTA, whose reserved bytes hold the search's id and where it stands.

#include <cstdint>

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

class FindCalls : public DosGroup {
 public:
  explicit FindCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void FindService(uint8_t function);
};

}  // namespace dos
