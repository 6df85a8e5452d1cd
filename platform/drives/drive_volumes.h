// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What DOS and the installer ask of a drive as a whole: its free space,
// its class (a hard disk, a RAM disk, a substituted drive, ...), its media
// type, the folder a substituted drive stands for, and the volume label of
// the medium it holds, as programs that check which diskette is in the
// drive read it.

#include <cstdint>
#include <string>

#include "platform/drives/drive_list.h"

namespace dos {

// What a drive is, as the installer classifies destinations.
enum class DriveClass : uint8_t { kInvalid, kRemovable, kHardDisk, kRamDisk, kSubstituted };

class DriveVolumes {
 public:
  explicit DriveVolumes(const DriveList& drives) : drives_(drives) {}

  // The free space of a drive in bytes, capped at 2147483647; -1 for a drive
  // that does not exist or has no medium.
  int64_t FreeBytes(char letter) const;
  // A and B are never classified (kRemovable); a substituted drive gives the
  // letter it stands for in *stands_for (any other drive its own letter).
  DriveClass Classify(char letter, char* stands_for) const;
  // The media type of a drive (kFloppy for a letter that has none).
  MediaKind Kind(char letter) const;
  // For a substituted drive: the letter it stands for and its DOS folder
  // ("\GAMES"); false for any other drive.
  bool SubstitutedFor(char letter, char* drive, std::string* dos_folder) const;

  // The volume label of the medium a drive holds: a diskette image's own
  // (the label entry of its root folder), or for a folder medium the one
  // its mount's -label gives; a substituted drive has its drive's. 0 (with
  // *label empty when there is none), 15 (no such drive), 152 (no medium).
  int VolumeLabel(char letter, std::string* label) const;

 private:
  const DriveList& drives_;
};

}  // namespace dos
