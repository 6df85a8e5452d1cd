// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's folder services on the drive table.

#include "platform/loader/machine/dos/folder_services.h"

#include "platform/loader/machine/dos/dos_errors.h"

namespace dos {

char FolderServices::LetterOf(uint8_t number) const {
  return number == 0 ? drives_.Paths().CurrentDrive() : static_cast<char>('A' + number - 1);
}

DosResult FolderServices::Folder(int code, const std::string& path) const {
  if (code == 0) return {};
  ResolvedPath p = drives_.Paths().Resolve(path);
  return {code, 0, p.drive != 0 ? p.drive : drives_.Paths().CurrentDrive()};
}

DosResult FolderServices::MakeFolder(const std::string& path) { return Folder(drives_.Files().MakeDirectory(path), path); }

DosResult FolderServices::RemoveFolder(const std::string& path) {
  return Folder(drives_.Files().RemoveDirectory(path), path);
}

DosResult FolderServices::ChangeFolder(const std::string& path) {
  int code = drives_.Paths().ChangeDirectory(path);
  return Folder(code == dos_error::kAccessDenied ? dos_error::kPathNotFound : code, path);
}

DosResult FolderServices::CurrentFolder(uint8_t number, std::string* folder) const {
  char letter = LetterOf(number);
  if (!drives_.List().HasDrive(letter)) return {dos_error::kInvalidDrive};
  *folder = drives_.Paths().CurrentDirectory(letter).substr(1, 63);
  return {};
}

DosResult FolderServices::TrueName(const std::string& path, std::string* name) const {
  ResolvedPath resolved = drives_.Paths().Resolve(path);
  if (resolved.status != 0) {
    return {resolved.status == dos_error::kFileNotFound ? dos_error::kPathNotFound : resolved.status};
  }
  *name = resolved.dos_path.substr(0, 127);
  return {};
}

}  // namespace dos
