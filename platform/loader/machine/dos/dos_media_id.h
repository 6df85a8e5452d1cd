// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h's media ID (IOCTL 440Dh with CX 0866h or 0846h, and function
// 69h) decoded from the registers, around the media ID services
// (media_id.h); the ID goes to the program's buffer at DS:DX.

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

class MediaIdCalls : public DosGroup {
 public:
  explicit MediaIdCalls(DosKernel& kernel) : DosGroup(kernel) {}

  // AL 0 gets the media ID of drive BL (0 the current), AL 1 would set it.
  void MediaIdService();
};

}  // namespace dos
