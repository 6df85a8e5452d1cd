// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/media_changer.h"

#include <unistd.h>

namespace installer {

namespace {

// The last name of a host path, in printable ASCII: the line may become a
// terminal's title or row, where a control byte in a file name would be
// taken as a command.
std::string ShownName(const std::string& host_path) {
  std::string name = host_path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return name;
}

std::string DriveLine(const dos::DriveTable& drives, char letter) {
  const size_t count = drives.Changer().MediaCount(letter);
  const size_t loaded = drives.Changer().LoadedIndex(letter);
  std::string line = std::string(1, letter) + ": holds " + ShownName(drives.Changer().LoadedMedium(letter));
  if (count < 2) return line + ", its only medium (name every diskette of the set to change them)";
  line += " (" + std::to_string(loaded + 1) + " of " + std::to_string(count) + "); Ctrl-F4 loads ";
  return line + ShownName(drives.Changer().MediumAt(letter, (loaded + 1) % count));
}

bool Holds(const dos::DriveTable& drives, std::string_view dos_name) {
  dos::OpenedFile file = drives.Files().OpenForRead(dos_name);
  if (file.fd < 0) return false;
  ::close(file.fd);
  return true;
}

}  // namespace

char DriveOfName(const dos::DriveTable& drives, std::string_view dos_name) {
  if (dos_name.size() >= 2 && dos_name[1] == ':') {
    const char c = dos_name[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return drives.Paths().CurrentDrive();
}

std::string ChangerStatus(const dos::DriveTable& drives, char drive) {
  std::string status;
  auto add = [&](char letter) {
    if (!status.empty()) status += "; ";
    status += DriveLine(drives, letter);
  };
  if (drives.List().HasDrive(drive)) add(drive);
  for (char letter : drives.List().Letters()) {
    if (letter != drive && drives.Changer().MediaCount(letter) > 1) add(letter);
  }
  return status;
}

bool LoadMediumHolding(dos::DriveTable& drives, std::string_view dos_name) {
  const char letter = DriveOfName(drives, dos_name);
  const size_t count = drives.Changer().MediaCount(letter);
  if (count < 2 || Holds(drives, dos_name)) return false;
  const size_t loaded = drives.Changer().LoadedIndex(letter);
  for (size_t step = 1; step < count; ++step) {
    drives.Changer().LoadMedium(letter, (loaded + step) % count);
    if (Holds(drives, dos_name)) return true;
  }
  drives.Changer().LoadMedium(letter, loaded);
  return false;
}

}  // namespace installer
