// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The media side of the drives: the medium each drive holds and the
// operator's changes of it (Ctrl-F4, a given diskette put in), the write
// protection of a drive's folder media, why an image medium could not be
// read, and the sectors of a diskette image below its files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives/drive_list.h"

namespace dos {

class DriveChanger {
 public:
  explicit DriveChanger(DriveList& drives) : drives_(drives) {}

  // Ctrl-F4: every drive that holds several media loads the next one.
  void ChangeMedia();
  // Loads a drive's medium by its place (0 first), as an operator puts a
  // given diskette in: false (nothing changes) when there is no such medium.
  bool LoadMedium(char letter, size_t index);
  // The host path of the medium a drive holds now (for --help and tests):
  // the folder or the image file as DOS_DRIVES names it, made absolute.
  std::string LoadedMedium(char letter) const;
  // The host path of a drive's medium by its place (0 first); empty when
  // there is none.
  std::string MediumAt(char letter, size_t index) const;
  // Which medium is loaded (0 first) and how many the drive has.
  size_t LoadedIndex(char letter) const;
  size_t MediaCount(char letter) const;

  // Write-protects a drive's folder media as -ro does (the installer does
  // it for the drive holding the set it installs); false when there is no
  // such drive or it is substituted.
  bool WriteProtect(char letter);

  // For each drive whose image medium could not be read when it was last
  // tried (a drive "not ready" for that reason), one line in host words:
  // "A: /path/disk1.imd: the ImageDisk image cannot be read: ...".
  std::vector<std::string> MediumProblems() const;
  // The same for one drive, the reason alone ("the image is truncated: ...");
  // empty when its last image loaded or none was tried.
  std::string MediumProblem(char letter) const;

  // The sectors of the diskette image a drive holds, for programs that read
  // the disk below its files: length bytes from offset into out, and the
  // size of the whole in *total. 0; 1 when the drive holds no diskette
  // image (a folder, a CD image, a substituted drive); 15; 152; 27 when the
  // bytes run past the end.
  int ReadImageSectors(char letter, uint64_t offset, void* out, size_t length, uint64_t* total) const;

 private:
  DriveList& drives_;
};

}  // namespace dos
