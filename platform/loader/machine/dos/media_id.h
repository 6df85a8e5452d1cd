// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS's media ID with plain arguments and a DOS result (see
// file_handle_services.h for the result): the serial number, volume label
// and file system name of a drive's medium, which setup programs of DOS 4
// and later read to know which diskette is in the drive. A diskette image
// gives its boot sector's fields; a folder medium the label the drive table
// knows for it ("NO NAME" without one, as DOS formats a diskette) and
// serial number 0. Setting them is refused: images are write-protected and
// a folder has no boot sector. INT 21h's decoding (dos_media_id.cc, for
// IOCTL 440Dh with CX 0866h and function 69h) writes the ID to the
// program's buffer.

#include <cstddef>
#include <cstdint>

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/dos/file_handle_services.h"

namespace dos {

// The media ID as a program's buffer holds it: the info level word (0),
// the serial number, the label, the file system name.
constexpr size_t kMediaIdBytes = 25;

class MediaIdServices {
 public:
  explicit MediaIdServices(const DriveTable& drives) : drives_(drives) {}

  // The media ID of drive letter into id (kMediaIdBytes); 15 for no such
  // drive, 5 for a boot sector of DOS 3 or before (none), 152 for no medium.
  DosResult Get(char letter, uint8_t* id) const;
  // Setting the media ID: refused, 15 for no such drive, 19 on a
  // write-protected medium, else 5.
  DosResult Set(char letter) const;

 private:
  const DriveTable& drives_;
};

}  // namespace dos
