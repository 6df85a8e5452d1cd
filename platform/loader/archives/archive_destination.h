#pragma once
// The host folder an archiver stand-in extracts into: the DOS output folder
// of its command line resolved through the drive table (the current folder
// when the line names none), made with its missing parents as the DOS
// archivers made it. Read-only media (diskette images, cdroms) are refused.

#include <string>
#include <string_view>

namespace dos {

class DriveTable;

struct DestinationFolder {
  std::string host_path;  // empty when the folder cannot be used
  std::string error;      // then a line for the log saying why
};

DestinationFolder PrepareDestination(DriveTable& drives, std::string_view dos_folder);

}  // namespace dos
