// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h's media ID (IOCTL 440Dh with CX 0866h, and function 69h): the
// serial number, volume label and file system name of a drive's medium,
// which setup programs of DOS 4 and later read to know which diskette is
// in the drive. A diskette image gives its boot sector's fields; a folder
// medium the label the drive table knows for it ("NO NAME" without one,
// as DOS formats a diskette) and serial number 0. Setting them is refused:
// images are write-protected and a folder has no boot sector.

#include <cstring>

#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/machine.h"

namespace dos {
namespace {


}  // namespace

// Fills the 25-byte media ID at seg:off for drive letter: 0 or a DOS code.
int Machine::MediaId(char letter, uint16_t seg, uint16_t off) {
  if (!drives_.List().HasDrive(letter)) return dos_error::kInvalidDrive;
  uint8_t id[25] = {};
  uint8_t boot[512];
  uint64_t total = 0;
  int code = drives_.Changer().ReadImageSectors(letter, 0, boot, sizeof boot, &total);
  if (code == status::kDriveNotReady) return code;
  if (code == 0 && boot[0x26] == 0x29) {
    std::memcpy(id + 2, boot + 0x27, 4);   // serial number
    std::memcpy(id + 6, boot + 0x2B, 11);  // label
    std::memcpy(id + 17, boot + 0x36, 8);  // file system
  } else if (code == 0) {
    return dos_error::kAccessDenied;  // a boot sector of DOS 3 or before: no media ID
  } else {
    std::string label;
    if (drives_.Volumes().VolumeLabel(letter, &label) != 0) return status::kDriveNotReady;
    if (label.empty()) label = "NO NAME";
    label.resize(11, ' ');
    std::memcpy(id + 6, label.data(), 11);
    std::memcpy(id + 17, "FAT16   ", 8);
  }
  mem_.Write(seg, off, id, sizeof id);
  return 0;
}

// Function 69h: AL 0 gets the media ID of drive BL (0 the current) into
// DS:DX, AL 1 would set it.
void Machine::MediaIdService() {
  char letter = Bl() == 0 ? drives_.Paths().CurrentDrive() : static_cast<char>('A' + Bl() - 1);
  if (Al() == 1) {
    ResolvedPath root = drives_.Paths().Resolve(std::string(1, letter) + ":\\");
    Fail(!drives_.List().HasDrive(letter) ? dos_error::kInvalidDrive
         : root.read_only          ? dos_error::kWriteProtectedDisk
                                   : dos_error::kAccessDenied);
    return;
  }
  if (Al() != 0) {
    Fail(dos_error::kInvalidFunction);
    return;
  }
  int code = MediaId(letter, R(CpuReg::kDs), R(CpuReg::kDx));
  if (code != 0) {
    Fail(code);
    return;
  }
  Succeed();
}

}  // namespace dos
