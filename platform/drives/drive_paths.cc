// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/drives/drive_paths.h"

#include <vector>

#include "platform/dos_status.h"
#include "platform/drives/dos_path.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/images/cd_files.h"

namespace dos {

bool DrivePaths::SelectDrive(char letter) {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return false;
  current_ = drive->letter;  // upper case, as Find matches it
  return true;
}

std::string DrivePaths::CurrentDirectory(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  return drive == nullptr ? "\\" : DosFolderText(drive->cwd);
}

ResolvedPath DrivePaths::Resolve(std::string_view dos_path) const { return ResolveOn(dos_path, true, nullptr); }

ResolvedPath DrivePaths::ResolveOn(std::string_view dos_path, bool copy_file, int* cd_entry) const {
  ResolvedPath result;
  DosPathParts parts = SplitDosPath(dos_path);
  if (parts.bad_drive) {
    result.status = status::kInvalidDrive;
    return result;
  }
  char letter = parts.drive != 0 ? parts.drive : current_;
  result.drive = letter;
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) {
    result.status = status::kInvalidDrive;
    return result;
  }
  Root root = drives_.RootOf(*drive, true);
  result.read_only = root.read_only;
  if (root.status != 0) {
    result.status = root.status;
    return result;
  }
  std::vector<std::string> names =
      Normalise(parts.absolute ? std::vector<std::string>{} : drive->cwd, parts.components);
  Walk walk = WalkRoot(root, names, copy_file, cd_entry);
  result.status = walk.status;
  if (walk.status != 0) return result;
  result.dos_path = std::string(1, letter) + ":" + DosFolderText(walk.names);
  result.host_path = walk.host_path;
  result.exists = walk.exists;
  result.is_directory = walk.is_directory;
  return result;
}

int DrivePaths::ChangeDirectory(std::string_view dos_path) {
  DosPathParts parts = SplitDosPath(dos_path);
  if (parts.bad_drive) return status::kInvalidDrive;
  char letter = parts.drive != 0 ? parts.drive : current_;
  DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return status::kInvalidDrive;
  Root root = drives_.RootOf(*drive, true);
  if (root.status != 0) return root.status;
  std::vector<std::string> names =
      Normalise(parts.absolute ? std::vector<std::string>{} : drive->cwd, parts.components);
  Walk walk = WalkRoot(root, names);
  if (walk.status != 0 || !walk.exists || !walk.is_directory) return status::kPathNotFound;
  drive->cwd = walk.names;
  return status::kOk;
}

std::string DrivePaths::HostRoot(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return "";
  Root root = drives_.RootOf(*drive, true);
  return root.status == 0 ? root.host : "";
}

std::string DrivePaths::HostTree(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return "";
  Root root = drives_.RootOf(*drive, true);
  if (root.status != 0) return "";
  if (root.cd != nullptr && !root.cd->BringAll()) return "";
  return root.host;
}

std::string DrivePaths::HostDirectory(char letter) const {
  const DriveList::Drive* drive = drives_.Find(letter);
  if (drive == nullptr) return "";
  Root root = drives_.RootOf(*drive, true);
  if (root.status != 0) return "";
  Walk walk = WalkRoot(root, drive->cwd);
  if (walk.status != 0 || !walk.exists || !walk.is_directory) return "";
  return walk.host_path;
}

std::optional<std::string> DrivePaths::DosPathOf(const std::string& host_path) const {
  std::optional<std::string> real = RealPath(host_path);
  if (!real) return std::nullopt;
  const DriveList::Drive* best = nullptr;
  std::string best_root;
  for (const DriveList::Drive& drive : drives_.All()) {
    Root root = drives_.RootOf(drive, false);
    if (root.status != 0 || !Inside(root.host, *real)) continue;
    bool better = best == nullptr || root.host.size() > best_root.size() ||
                  (root.host.size() == best_root.size() && best->subst_drive != 0 &&
                   drive.subst_drive == 0);
    if (better) {
      best = &drive;
      best_root = root.host;
    }
  }
  if (best == nullptr) return std::nullopt;
  std::optional<std::vector<std::string>> names = NamesBelow(best_root, *real);
  if (!names) return std::nullopt;
  return std::string(1, best->letter) + ":" + DosFolderText(*names);
}

}  // namespace dos
