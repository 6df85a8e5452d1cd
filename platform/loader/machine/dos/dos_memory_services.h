// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h memory calls decoded from the registers: allocate, free and
// resize a block (48h-4Ah) of the memory blocks (memory_blocks.h), and the
// allocation strategy (58h, first fit only).

#include <cstdint>

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

class MemoryCalls : public DosGroup {
 public:
  explicit MemoryCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void MemoryService(uint8_t function);
};

}  // namespace dos
