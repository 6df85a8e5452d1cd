// SPDX-License-Identifier: GPL-2.0-or-later
// The media ID read from a drive's medium, as the drive table holds it.

#include "platform/loader/machine/dos/media_id.h"

#include <cstring>
#include <string>

#include "platform/dos_status.h"
#include "platform/loader/machine/dos/dos_errors.h"

namespace dos {

DosResult MediaIdServices::Get(char letter, uint8_t* id) const {
  if (!drives_.List().HasDrive(letter)) return {dos_error::kInvalidDrive};
  std::memset(id, 0, kMediaIdBytes);
  uint8_t boot[512];
  uint64_t total = 0;
  int code = drives_.Changer().ReadImageSectors(letter, 0, boot, sizeof boot, &total);
  if (code == status::kDriveNotReady) return {code, 0, letter};
  if (code == 0 && boot[0x26] == 0x29) {
    std::memcpy(id + 2, boot + 0x27, 4);   // serial number
    std::memcpy(id + 6, boot + 0x2B, 11);  // label
    std::memcpy(id + 17, boot + 0x36, 8);  // file system
  } else if (code == 0) {
    return {dos_error::kAccessDenied};  // a boot sector of DOS 3 or before: no media ID
  } else {
    std::string label;
    if (drives_.Volumes().VolumeLabel(letter, &label) != 0) return {status::kDriveNotReady, 0, letter};
    if (label.empty()) label = "NO NAME";
    label.resize(11, ' ');
    std::memcpy(id + 6, label.data(), 11);
    std::memcpy(id + 17, "FAT16   ", 8);
  }
  return {};
}

DosResult MediaIdServices::Set(char letter) const {
  if (!drives_.List().HasDrive(letter)) return {dos_error::kInvalidDrive};
  ResolvedPath root = drives_.Paths().Resolve(std::string(1, letter) + ":\\");
  return {root.read_only ? dos_error::kWriteProtectedDisk : dos_error::kAccessDenied};
}

}  // namespace dos
