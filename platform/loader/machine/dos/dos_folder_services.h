// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h drive and folder calls decoded from the registers: the current
// drive (0Eh, 19h), disk reset (0Dh), the DTA (1Ah, 2Fh), drive sizes (1Bh,
// 1Ch, 36h), folders (39h-3Bh, 47h), the true name of a path (60h), around
// the folder services (folder_services.h).

#include <cstdint>

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

class FolderCalls : public DosGroup {
 public:
  explicit FolderCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void FolderService(uint8_t function);
};

}  // namespace dos
