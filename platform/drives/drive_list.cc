// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_list.h"

#include <algorithm>

#include "platform/drives/drive_media.h"

namespace dos {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

DriveList::DriveList(const HostSettings& settings) : settings_(settings) {}
DriveList::~DriveList() = default;

DriveList::Drive* DriveList::Find(char letter) {
  letter = Upper(letter);
  for (Drive& drive : drives_) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

const DriveList::Drive* DriveList::Find(char letter) const {
  return const_cast<DriveList*>(this)->Find(letter);
}

bool DriveList::HasDrive(char letter) const { return Find(letter) != nullptr; }

std::vector<char> DriveList::Letters() const {
  std::vector<char> letters;
  for (const Drive& drive : drives_) letters.push_back(drive.letter);
  std::sort(letters.begin(), letters.end());
  return letters;
}

Root DriveList::RootOf(const Drive& drive, bool load) const {
  return DriveRoot(settings_, drive, drive.subst_drive ? Find(drive.subst_drive) : nullptr, load);
}

}  // namespace dos
