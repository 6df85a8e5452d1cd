// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h's media ID (IOCTL 440Dh with CX 0866h, and function 69h): the
// registers around the media ID services (media_id.h); the ID goes to the
// program's buffer at DS:DX.

#include "platform/loader/machine/dos/dos_media_id.h"

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/media_id.h"

namespace dos {

// Function 69h: AL 0 gets the media ID of drive BL (0 the current) into
// DS:DX, AL 1 would set it.
void MediaIdCalls::MediaIdService() {
  char letter = regs_.Bl() == 0 ? drives_.Paths().CurrentDrive() : static_cast<char>('A' + regs_.Bl() - 1);
  MediaIdServices media(drives_);
  if (regs_.Al() == 1) {
    Fail(media.Set(letter).error);
    return;
  }
  if (regs_.Al() != 0) {
    Fail(dos_error::kInvalidFunction);
    return;
  }
  uint8_t id[kMediaIdBytes];
  DosResult got = media.Get(letter, id);
  if (!got.Ok()) {
    Fail(got.error);
    return;
  }
  mem_.Write(regs_.R(CpuReg::kDs), regs_.R(CpuReg::kDx), id, sizeof id);
  Succeed();
}

}  // namespace dos
