// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h handle services: create, open, close, read, write, seek, delete,
// attributes, IOCTL, duplicate, rename, date and time, temporary and new
// files (3Ch-46h, 56h, 57h, 5Ah, 5Bh, 67h, 68h), the extended error (59h).
// The registers are read and written here, around the file-handle services
// (file_handle_services.h); a write-protected or not-ready drive goes to
// the critical error handler, and a Retry calls the service again.

#include "platform/loader/machine/dos/dos_file_services.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos_status.h"
#include "platform/dos_time.h"
#include "platform/drives/drive_table.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/file_handle_services.h"

namespace dos {


// Opens or creates through the drive table, asking on a critical error.
// The handle in AX, or the failure given.
bool FileCalls::OpenFileHandle(const std::string& path, uint8_t mode, bool create, bool must_be_new) {
  for (;;) {
    FileHandleServices handles = Handles();
    DosResult opened = create ? handles.Create(path, must_be_new, mode) : handles.Open(path, mode);
    if (dos_error::IsCritical(opened.error)) {
      if (CriticalHandling().CriticalError(opened.error, opened.drive, create || (mode & 0x07) != 0)) continue;
      return false;
    }
    if (!opened.Ok()) {
      Fail(opened.error);
      return false;
    }
    regs_.SetR(CpuReg::kAx, static_cast<uint16_t>(opened.value));
    Succeed();
    return true;
  }
}

void FileCalls::ReadHandle(OpenFile& file) {
  uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx), count = regs_.R(CpuReg::kCx);
  std::vector<uint8_t> buffer;
  switch (file.device) {
    case Device::kCon:
      // A line typed at the console (echoed, Backspace edits), handed out
      // with its CR LF over as many reads as the program makes.
      while (dos_.con_line.empty()) {
        uint16_t key = 0;
        if (!bios_.Keyboard().WaitForKey(&key)) return;
        uint8_t c = static_cast<uint8_t>(key);
        if (c == 0x03) {
          dos_.con_typed.clear();
          bios_.Keyboard().RecordBreak();
          ConsoleIo().CheckBreak();
          return;
        }
        if (c == 0x0D) {
          dos_.con_line = dos_.con_typed + "\r\n";
          dos_.con_typed.clear();
          bios_.Video().Teletype('\r');
          bios_.Video().Teletype('\n');
        } else if (c == 0x08) {
          if (!dos_.con_typed.empty()) {
            dos_.con_typed.pop_back();
            bios_.Video().Teletype(0x08);
            bios_.Video().Teletype(' ');
            bios_.Video().Teletype(0x08);
          }
        } else if (c == 0x1A) {
          dos_.con_line = std::string(1, '\x1A');
        } else if (c != 0 && dos_.con_typed.size() < 126) {
          dos_.con_typed.push_back(static_cast<char>(c));
          bios_.Video().Teletype(c);
        }
      }
      break;
    default:
      if (DosResult read = Handles().Read(regs_.R(CpuReg::kBx), count, &buffer); !read.Ok()) {
        Fail(read.error);
        return;
      }
  }
  if (file.device == Device::kCon) {
    buffer.assign(dos_.con_line.begin(), dos_.con_line.begin() + std::min<size_t>(count, dos_.con_line.size()));
    dos_.con_line.erase(0, buffer.size());
  }
  mem_.Write(ds, dx, buffer.data(), buffer.size());
  uint32_t begin = Linear(ds, dx);
  host_.Forget(begin, begin + static_cast<uint32_t>(buffer.size()));
  regs_.SetR(CpuReg::kAx, static_cast<uint16_t>(buffer.size()));
  Succeed();
}

void FileCalls::WriteHandle(OpenFile& file) {
  uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx), count = regs_.R(CpuReg::kCx);
  if (file.device == Device::kCon) {
    if (ConsoleIo().CheckBreak()) return;
    for (uint16_t i = 0; i < count; ++i) bios_.Video().Teletype(mem_.Byte(ds, static_cast<uint16_t>(dx + i)));
  } else {
    std::vector<uint8_t> buffer(count);
    mem_.Read(ds, dx, buffer.data(), count);
    DosResult written = Handles().Write(regs_.R(CpuReg::kBx), buffer.data(), count);
    if (!written.Ok()) {
      Fail(written.error);
      return;
    }
    count = static_cast<uint16_t>(written.value);
  }
  regs_.SetR(CpuReg::kAx, count);
  Succeed();
}

// How many of count bytes written at offset at fit on the file's drive: a
// write that makes the file grow takes the drive's free space, as the drive
// table reports it (so that a drive declared smaller than its host disk
// fills up as 36h says). DOS writes what fits and says how much.

void FileCalls::Ioctl() {
  int entry = EntryOf(regs_.R(CpuReg::kBx));
  OpenFile* file = files_.At(entry);
  uint8_t sub = regs_.Al();
  if (sub == 0x08 || sub == 0x09) {
    char letter = regs_.Bl() == 0 ? drives_.Paths().CurrentDrive() : static_cast<char>('A' + regs_.Bl() - 1);
    if (!drives_.List().HasDrive(letter)) {
      Fail(dos_error::kInvalidDrive);
      return;
    }
    if (sub == 0x08) {
      regs_.SetR(CpuReg::kAx, drives_.Volumes().Kind(letter) == MediaKind::kFloppy ? 0 : 1);
    } else {
      regs_.SetR(CpuReg::kDx, 0);
    }
    Succeed();
    return;
  }
  if (sub == 0x0D && (regs_.R(CpuReg::kCx) == 0x0866 || regs_.R(CpuReg::kCx) == 0x0846)) {
    // The generic IOCTL's media ID: get (66h), set (46h).
    regs_.SetAl(regs_.R(CpuReg::kCx) == 0x0866 ? 0 : 1);
    MediaIds().MediaIdService();
    return;
  }
  if (sub == 0x0E) {
    regs_.SetAl(0);
    Succeed();
    return;
  }
  if (sub > 0x07) {
    Fail(dos_error::kInvalidFunction);
    return;
  }
  if (file == nullptr) {
    Fail(dos_error::kInvalidHandle);
    return;
  }
  switch (sub) {
    case 0x00: {
      uint16_t info = 0;
      switch (file->device) {
        case Device::kCon: info = 0x80D3; break;
        case Device::kNul: info = 0x8084; break;
        case Device::kClock: info = 0x8088; break;
        case Device::kFile: info = static_cast<uint16_t>(file->drive >= 'A' ? file->drive - 'A' : 0); break;
        default: info = 0x80C0; break;
      }
      regs_.SetR(CpuReg::kDx, info);
      break;
    }
    case 0x01: break;  // the device's mode (raw, cooked) is kept as DOS keeps it: nowhere here
    case 0x06: regs_.SetAl(file->device == Device::kCon ? (bios_.Keyboard().KeyReady(0) ? 0xFF : 0x00) : 0xFF); break;
    case 0x07: regs_.SetAl(0xFF); break;
    default:
      Fail(dos_error::kInvalidFunction);
      return;
  }
  Succeed();
}

// 43h: an entry's attributes, got (AL 0) or set (AL 1; setting writes the
// folder entry, which a medium refuses).
void FileCalls::FileAttributes() {
  uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
  for (;;) {
    ResolvedPath p = drives_.Paths().Resolve(mem_.Asciiz(ds, dx));
    if (dos_error::IsCritical(p.status) || (p.status == 0 && p.exists && p.read_only && regs_.Al() != 0)) {
      // Setting attributes writes the folder entry: refused on a medium.
      int code = p.status != 0 ? p.status : drives_.Files().WriteRefusal(p.drive);
      if (dos_error::IsCritical(code)) {
        if (CriticalHandling().CriticalError(code, p.drive != 0 ? p.drive : drives_.Paths().CurrentDrive(), regs_.Al() != 0)) continue;
        return;
      }
      Fail(code);
      return;
    }
    if (p.status != 0 || !p.exists) {
      Fail(p.status != 0 ? p.status : dos_error::kFileNotFound);
      return;
    }
    if (regs_.Al() == 0) {
      regs_.SetR(CpuReg::kCx, static_cast<uint16_t>((p.is_directory ? 0x10 : 0x20) | (p.read_only ? 1 : 0)));
    }
    Succeed();
    return;
  }
}

void FileCalls::FileService(uint8_t function) {
  uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
  switch (function) {
    case 0x3C:
      OpenFileHandle(mem_.Asciiz(ds, dx), 2, true, false);
      return;
    case 0x5B:
      OpenFileHandle(mem_.Asciiz(ds, dx), 2, true, true);
      return;
    case 0x5A: {
      std::string folder = mem_.Asciiz(ds, dx);
      if (!folder.empty() && folder.back() != '\\' && folder.back() != ':') folder += '\\';
      for (unsigned n = 0; n < 1000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "TMP%05u.$$$", (static_cast<unsigned>(getpid()) + n) % 100000);
        ResolvedPath p = drives_.Paths().Resolve(folder + name);
        if (p.status == 0 && p.exists) continue;
        // The name goes into the program's buffer once the file is there:
        // a call refused and made again takes the folder as it was.
        if (OpenFileHandle(folder + name, 2, true, true)) {
          mem_.WriteAsciiz(ds, static_cast<uint16_t>(dx + folder.size()), name);
        }
        return;
      }
      Fail(dos_error::kAccessDenied);
      return;
    }
    case 0x3D:
      OpenFileHandle(mem_.Asciiz(ds, dx), regs_.Al(), false, false);
      return;
    case 0x41:
    case 0x56:
      while (CriticalHandling().RetryAfter(function == 0x41 ? Handles().Delete(mem_.Asciiz(ds, dx))
                                         : Handles().Rename(mem_.Asciiz(ds, dx),
                                                            mem_.Asciiz(regs_.R(CpuReg::kEs), regs_.R(CpuReg::kDi))),
                        true)) {
      }
      return;
    case 0x43:
      FileAttributes();
      return;
    case 0x59:
      regs_.SetR(CpuReg::kAx, dos_.last_error);
      regs_.SetR(CpuReg::kBx, static_cast<uint16_t>(dos_.last_error == 0 ? 0 : 0x0801));
      regs_.SetR(CpuReg::kCx, static_cast<uint16_t>((regs_.R(CpuReg::kCx) & 0x00FF) | 0x0200));
      return;
    case 0x67:
    case 0x68:
      Succeed();
      return;
    case 0x5C:
      // Record locks: every file here is this program's alone, so a lock
      // or an unlock of an open handle is granted.
      if (regs_.Al() > 1) {
        Fail(dos_error::kInvalidFunction);
      } else if (EntryOf(regs_.R(CpuReg::kBx)) < 0) {
        Fail(dos_error::kInvalidHandle);
      } else {
        Succeed();
      }
      return;
    case 0x6C: {
      // Extended open: DL bits 0-3 what to do with a file that exists (1
      // open, 2 replace), bits 4-7 with one that does not (1 create); CX
      // 1 opened, 2 created, 3 replaced.
      std::string path = mem_.Asciiz(ds, regs_.R(CpuReg::kSi));
      ResolvedPath p = drives_.Paths().Resolve(path);
      bool exists = p.status == 0 && p.exists;
      uint8_t if_exists = regs_.Dl() & 0x0F, if_missing = regs_.Dl() >> 4;
      if ((exists && if_exists == 0) || (!exists && if_missing == 0)) {
        Fail(exists ? dos_error::kFileExists : dos_error::kFileNotFound);
        return;
      }
      bool create = !exists || if_exists == 2;
      OpenFileHandle(path, regs_.Bl(), create, false);
      regs_.SetR(CpuReg::kCx, exists ? (create ? 3 : 1) : 2);
      return;
    }
    default:
      HandleService(function);
  }
}

void FileCalls::HandleService(uint8_t function) {
  uint16_t handle = regs_.R(CpuReg::kBx);
  int entry = EntryOf(handle);
  OpenFile* file = files_.At(entry);
  if (function == 0x44) {
    Ioctl();
    return;
  }
  if (file == nullptr) {
    Fail(dos_error::kInvalidHandle);
    return;
  }
  switch (function) {
    case 0x3E:
      Handles().Close(handle);
      Succeed();
      return;
    case 0x3F:
      ReadHandle(*file);
      return;
    case 0x40:
      WriteHandle(*file);
      return;
    case 0x42: {
      int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(regs_.R(CpuReg::kCx)) << 16 | regs_.R(CpuReg::kDx));
      DosResult moved = Handles().Seek(handle, regs_.Al(), offset);
      if (!moved.Ok()) {
        Fail(moved.error);
        return;
      }
      regs_.SetR(CpuReg::kAx, static_cast<uint16_t>(moved.value));
      regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(moved.value >> 16));
      Succeed();
      return;
    }
    case 0x45:
    case 0x46: {
      if (function == 0x45) {
        int h = NewHandle(entry);
        if (h < 0) {
          Fail(dos_error::kTooManyOpenFiles);
          return;
        }
        files_.Retain(entry);
        regs_.SetR(CpuReg::kAx, static_cast<uint16_t>(h));
      } else {
        uint16_t target = regs_.R(CpuReg::kCx);
        if (target >= 20) {
          Fail(dos_error::kInvalidHandle);
          return;
        }
        int old = EntryOf(target);
        if (old >= 0) files_.Release(old);
        files_.Retain(entry);
        mem_.SetByte(dos_.psp, static_cast<uint16_t>(0x18 + target), static_cast<uint8_t>(entry));
      }
      Succeed();
      return;
    }
    case 0x57: {
      if (file->device != Device::kFile) {
        Fail(dos_error::kInvalidHandle);
        return;
      }
      if (regs_.Al() == 0) {
        struct stat st;
        fstat(file->fd, &st);
        struct tm t;
        localtime_r(&st.st_mtime, &t);
        regs_.SetR(CpuReg::kCx, DosTimeOf(t));
        regs_.SetR(CpuReg::kDx, DosDateOf(t));
      } else {
        // The date goes into the folder entry: refused on a medium (Retry
        // asks again, as the medium stays write-protected).
        ResolvedPath p = drives_.Paths().Resolve(file->dos_path);
        for (int code = p.read_only ? drives_.Files().WriteRefusal(p.drive) : 0; code != 0;) {
          if (!dos_error::IsCritical(code)) {
            Fail(code);
            return;
          }
          if (!CriticalHandling().CriticalError(code, p.drive, true)) return;
        }
        struct tm t = DosFields(regs_.R(CpuReg::kDx), regs_.R(CpuReg::kCx));
        timespec times[2] = {{0, UTIME_OMIT}, {mktime(&t), 0}};
        futimens(file->fd, times);
      }
      Succeed();
      return;
    }
    default:
      Unsupported(0x21, function);
  }
}

}  // namespace dos
