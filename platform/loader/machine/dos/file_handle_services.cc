// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's file-handle services on the drive table and the file table.

#include "platform/loader/machine/dos/file_handle_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/loader/machine/dos/dos_errors.h"

namespace dos {

int FileHandleServices::EntryOf(uint16_t handle) const {
  if (handle >= 20) return -1;
  uint8_t entry = memory_.Byte(psp_, static_cast<uint16_t>(0x18 + handle));
  return entry == 0xFF ? -1 : entry;
}

int FileHandleServices::NewHandle(int entry) {
  for (uint16_t h = 0; h < 20; ++h) {
    if (memory_.Byte(psp_, static_cast<uint16_t>(0x18 + h)) == 0xFF) {
      memory_.SetByte(psp_, static_cast<uint16_t>(0x18 + h), static_cast<uint8_t>(entry));
      return h;
    }
  }
  return -1;
}

DosResult FileHandleServices::Open(const std::string& path, uint8_t mode) {
  return OpenOrCreate(path, mode, false, false);
}

DosResult FileHandleServices::Create(const std::string& path, bool must_be_new, uint8_t device_mode) {
  return OpenOrCreate(path, device_mode, true, must_be_new);
}

char FileHandleServices::DriveOf(const std::string& path) const {
  ResolvedPath resolved = drives_.Paths().Resolve(path);
  return resolved.drive != 0 ? resolved.drive : drives_.Paths().CurrentDrive();
}

DosResult FileHandleServices::OpenOrCreate(const std::string& path, uint8_t mode, bool create, bool must_be_new) {
  Device device;
  if (FileTable::DeviceNamed(path, &device)) {
    int entry = files_.Add(OpenFile{device, -1, static_cast<uint8_t>(mode & 0x83), 0, path, 0});
    int handle = entry < 0 ? -1 : NewHandle(entry);
    if (handle < 0) {
      files_.Release(entry);
      return {dos_error::kTooManyOpenFiles};
    }
    return {0, static_cast<uint32_t>(handle)};
  }
  ResolvedPath resolved = drives_.Paths().Resolve(path);
  if (must_be_new && resolved.status == 0 && resolved.exists) return {dos_error::kFileExists};
  OpenedFile opened = create ? drives_.Files().CreateFile(path)
                             : ((mode & 0x07) == 0 ? drives_.Files().OpenForRead(path) : drives_.Files().OpenForUpdate(path));
  if (create && opened.status == 0) {
    // DOS opens a file it creates for reading and writing.
    close(opened.fd);
    opened = drives_.Files().OpenForUpdate(path);
  }
  if (opened.status != 0) {
    return {opened.status, 0, resolved.drive != 0 ? resolved.drive : drives_.Paths().CurrentDrive()};
  }
  // A file created for writing only is opened for both, as DOS does.
  int entry = files_.Add(OpenFile{Device::kFile, opened.fd, static_cast<uint8_t>(create ? 2 : (mode & 0x87)),
                                  resolved.drive, resolved.dos_path, 0});
  int handle = entry < 0 ? -1 : NewHandle(entry);
  if (handle < 0) {
    if (entry >= 0) {
      files_.Release(entry);
    } else {
      close(opened.fd);
    }
    return {dos_error::kTooManyOpenFiles};
  }
  return {0, static_cast<uint32_t>(handle)};
}

DosResult FileHandleServices::Read(uint16_t handle, uint16_t count, std::vector<uint8_t>* data) {
  data->clear();
  OpenFile* file = files_.At(EntryOf(handle));
  if (file == nullptr) return {dos_error::kInvalidHandle};
  if (file->device != Device::kFile) return {};  // NUL, AUX, PRN, CLOCK$: nothing to read
  data->resize(count);
  ssize_t n;
  do {
    n = read(file->fd, data->data(), count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    data->clear();
    return {dos_error::kAccessDenied};
  }
  data->resize(static_cast<size_t>(n));
  return {0, static_cast<uint32_t>(n)};
}

DosResult FileHandleServices::Write(uint16_t handle, const uint8_t* data, uint16_t count) {
  OpenFile* file = files_.At(EntryOf(handle));
  if (file == nullptr) return {dos_error::kInvalidHandle};
  if (file->device != Device::kFile) return {0, count};
  if ((file->mode & 0x07) == 0) return {dos_error::kAccessDenied};
  if (count == 0) {
    off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(file->fd, at) != 0) return {dos_error::kAccessDenied};
  }
  size_t room = RoomFor(*file, lseek(file->fd, 0, SEEK_CUR), count);
  size_t done = 0;
  while (done < room) {
    ssize_t n = write(file->fd, data + done, room - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the disk is full: DOS reports the bytes written
    done += static_cast<size_t>(n);
  }
  return {0, static_cast<uint32_t>(done)};
}

DosResult FileHandleServices::Close(uint16_t handle) {
  int entry = EntryOf(handle);
  if (files_.At(entry) == nullptr) return {dos_error::kInvalidHandle};
  files_.Release(entry);
  memory_.SetByte(psp_, static_cast<uint16_t>(0x18 + handle), 0xFF);
  return {};
}

DosResult FileHandleServices::Seek(uint16_t handle, uint8_t whence, int32_t offset) {
  OpenFile* file = files_.At(EntryOf(handle));
  if (file == nullptr) return {dos_error::kInvalidHandle};
  if (file->device != Device::kFile) return {};
  int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
  if (how < 0) return {dos_error::kInvalidFunction};
  off_t at = lseek(file->fd, how == SEEK_SET ? static_cast<off_t>(static_cast<uint32_t>(offset)) : offset, how);
  if (at < 0) return {dos_error::kSeekError};
  return {0, static_cast<uint32_t>(at)};
}

DosResult FileHandleServices::Delete(const std::string& path) {
  int code = drives_.Files().DeleteFile(path);
  return {code, 0, code != 0 ? DriveOf(path) : '\0'};
}

DosResult FileHandleServices::Rename(const std::string& from, const std::string& to) {
  int code = drives_.Files().Rename(from, to);
  return {code, 0, code != 0 ? DriveOf(from) : '\0'};
}

size_t FileHandleServices::RoomFor(const OpenFile& file, int64_t at, size_t count) const {
  struct stat st;
  if (at < 0 || fstat(file.fd, &st) != 0) return count;
  int64_t growth = at + static_cast<int64_t>(count) - static_cast<int64_t>(st.st_size);
  if (growth <= 0) return count;
  int64_t free = drives_.Volumes().FreeBytes(file.drive);
  if (free < 0 || growth <= free) return count;
  int64_t over = growth - free;
  return over >= static_cast<int64_t>(count) ? 0 : count - static_cast<size_t>(over);
}

}  // namespace dos
