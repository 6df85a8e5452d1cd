// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The drives of a run by letter: each drive's record (its media, the one
// loaded, its current folder, the folder a substituted drive stands for)
// and the host settings they were made with ("~" in host paths is their
// HOME, image copies go where they say). The other parts of the drive
// table (drive_table.h) reach a drive's record and its root through here.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_settings.h"

namespace dos {

struct Root;

enum class MediaKind : uint8_t { kFloppy, kDir, kRam, kCdrom };

class DriveList {
 public:
  // One drive's record (drive_media.h).
  struct Drive;

  explicit DriveList(const HostSettings& settings);
  ~DriveList();
  DriveList(const DriveList&) = delete;
  DriveList& operator=(const DriveList&) = delete;

  // The host settings the drives were made with.
  const HostSettings& Settings() const { return settings_; }

  bool HasDrive(char letter) const;
  // The letters in alphabetical order.
  std::vector<char> Letters() const;

  // A drive's record by its letter (either case); nullptr when there is none.
  Drive* Find(char letter);
  const Drive* Find(char letter) const;
  // Every drive, in the order its command came.
  std::vector<Drive>& All() { return drives_; }
  const std::vector<Drive>& All() const { return drives_; }

  // The host folder standing for a drive's root: its loaded medium's, or a
  // substituted drive's folder on the drive it stands for. With load false
  // an image not copied yet counts as not ready (nothing is run).
  Root RootOf(const Drive& drive, bool load) const;

 private:
  std::vector<Drive> drives_;
  HostSettings settings_;
};

}  // namespace dos
