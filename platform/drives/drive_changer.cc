// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_changer.h"

#include "platform/dos_status.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/images/cd_files.h"
#include "platform/drives/images/disk_image.h"

namespace dos {

namespace {

constexpr int kNoImage = 1;
constexpr int kSectorNotFound = 27;

// Why a file of the CD image a drive holds now could not be copied out
// (a full $TMPDIR, ...), in host words; "" when none failed.
std::string CdProblem(const DriveList::Drive& drive) {
  if (drive.loaded >= drive.images.size() || !drive.images[drive.loaded]) return "";
  const CdFiles* cd = drive.images[drive.loaded]->cd_files();
  return cd == nullptr || cd->problem().empty() ? "" : "the ISO 9660 image cannot be read: " + cd->problem();
}

}  // namespace

std::vector<std::string> DriveChanger::MediumProblems() const {
  std::vector<std::string> problems;
  for (const DriveList::Drive& drive : drives_.All()) {
    if (!drive.problem.empty()) {
      problems.push_back(std::string(1, drive.letter) + ": " + drive.problem_medium + ": " + drive.problem);
    } else if (std::string cd = CdProblem(drive); !cd.empty()) {
      problems.push_back(std::string(1, drive.letter) + ": " + drive.media[drive.loaded] + ": " + cd);
    }
  }
  return problems;
}

std::string DriveChanger::MediumProblem(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return std::string();
  return drive->problem.empty() ? CdProblem(*drive) : drive->problem;
}

bool DriveChanger::WriteProtect(char letter) {
  DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr || drive->subst_drive != 0) return false;
  drive->read_only = true;
  return true;
}

void DriveChanger::ChangeMedia() {
  for (DriveList::Drive& drive : drives_.All()) {
    if (drive.media.size() > 1) drive.loaded = (drive.loaded + 1) % drive.media.size();
  }
}

bool DriveChanger::LoadMedium(char letter, size_t index) {
  DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr || index >= drive->media.size()) return false;
  drive->loaded = index;
  return true;
}

std::string DriveChanger::MediumAt(char letter, size_t index) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr || index >= drive->media.size()) return "";
  return drive->media[index];
}

std::string DriveChanger::LoadedMedium(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr || drive->media.empty()) return "";
  return drive->media[drive->loaded];
}

size_t DriveChanger::LoadedIndex(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  return drive == nullptr ? 0 : drive->loaded;
}

size_t DriveChanger::MediaCount(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  return drive == nullptr ? 0 : drive->media.size();
}

int DriveChanger::ReadImageSectors(char letter, uint64_t offset, void* out, size_t length, uint64_t* total) const {
  *total = 0;
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return status::kInvalidDrive;
  if (drive->subst_drive != 0) return kNoImage;
  Root root = MediumRoot(drives_.Settings(), *drive, true);
  if (root.status != 0) return root.status;
  if (!root.image || root.cd_image) return kNoImage;
  const DiskImage& image = *drive->images[drive->loaded];
  *total = image.sector_bytes();
  if (length == 0) return status::kOk;
  return image.ReadSectorBytes(offset, out, length) ? status::kOk : kSectorNotFound;
}

}  // namespace dos
