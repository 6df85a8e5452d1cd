// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h handle calls decoded from the registers: create, open, close,
// read, write, seek, delete, attributes, IOCTL, duplicate, rename, date and
// time, temporary and new files, record locks, extended open (3Ch-46h,
// 56h, 57h, 5Ah-5Ch, 67h, 68h, 6Ch) and the extended error (59h), around
// the file-handle services (file_handle_services.h). A write-protected or
// not-ready drive goes to the critical error handler, and a Retry calls
// the service again; reading and writing CON is the console's.

#include <cstdint>
#include <string>

#include "platform/loader/machine/dos/dos_group.h"
#include "platform/loader/machine/dos/file_table.h"

namespace dos {

class FileCalls : public DosGroup {
 public:
  explicit FileCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void FileService(uint8_t function);

 private:
  void FileAttributes();
  void HandleService(uint8_t function);
  // True when the program got a handle.
  bool OpenFileHandle(const std::string& path, uint8_t mode, bool create, bool must_be_new);
  void ReadHandle(OpenFile& file);
  void WriteHandle(OpenFile& file);
  void Ioctl();
};

}  // namespace dos
