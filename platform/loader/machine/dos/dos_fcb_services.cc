// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h file control block services of the programs of the early 1980s:
// open, close, create, delete, rename, sequential and random reads and
// writes, file size, search (0Fh-17h, 21h-24h, 27h, 28h), and the name
// parser (29h). The registers are read and written here, around the FCB
// services (fcb_services.h), which take the FCB at DS:DX; AL is the
// answer, and a write-protected or not-ready drive goes to the critical
// error handler, whose Retry calls the service again.

#include "platform/loader/machine/dos/dos_fcb_services.h"

#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/fcb_name.h"
#include "platform/loader/machine/dos/fcb_services.h"

namespace dos {
namespace {

bool ValidDriveNumber(void* context, int drive) {
  return static_cast<DriveTable*>(context)->List().HasDrive(static_cast<char>('A' + drive - 1));
}

}  // namespace

bool FcbCalls::FcbAnswer(const FcbResult& result) {
  if (result.Ok()) {
    regs_.SetAl(result.status);
    return false;
  }
  return CriticalHandling().FcbCriticalError(result.error, result.drive);
}

void FcbCalls::FcbService(uint8_t function) {
  uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
  if (function == 0x29) {
    uint16_t si = regs_.R(CpuReg::kSi), es = regs_.R(CpuReg::kEs), di = regs_.R(CpuReg::kDi);
    std::string text = mem_.Until(ds, si, 0x0D, 128);
    uint8_t fcb[12];
    mem_.Read(es, di, fcb, 12);
    FcbParse parsed = ParseFcbName(text, regs_.Al(), fcb, ValidDriveNumber, &drives_);
    mem_.Write(es, di, fcb, 12);
    regs_.SetR(CpuReg::kSi, static_cast<uint16_t>(si + parsed.consumed));
    regs_.SetAl(parsed.result);
    return;
  }
  FcbServices fcbs(drives_, files_, mem_, dos_);
  bool writing = function == 0x15 || function == 0x22 || function == 0x28;
  switch (function) {
    case 0x0F:
      // A drive not ready fails the open, without the critical error.
      regs_.SetAl(fcbs.Open(ds, dx).Ok() ? 0x00 : 0xFF);
      return;
    case 0x16:
      while (FcbAnswer(fcbs.Create(ds, dx))) {
      }
      return;
    case 0x10:
      FcbAnswer(fcbs.Close(ds, dx));
      return;
    case 0x11:
    case 0x12:
      FcbAnswer(fcbs.Search(ds, dx, function == 0x11));
      return;
    case 0x13:
    case 0x17:
      while (FcbAnswer(function == 0x13 ? fcbs.Delete(ds, dx) : fcbs.Rename(ds, dx))) {
      }
      return;
    case 0x14:
    case 0x15:
      while (FcbAnswer(fcbs.Sequential(ds, dx, writing))) {
      }
      return;
    case 0x21:
    case 0x22:
      while (FcbAnswer(fcbs.Random(ds, dx, writing))) {
      }
      return;
    case 0x27:
    case 0x28: {
      FcbResult moved;
      while (FcbAnswer(moved = fcbs.Block(ds, dx, regs_.R(CpuReg::kCx), writing))) {
      }
      if (moved.Ok()) regs_.SetR(CpuReg::kCx, moved.records);
      return;
    }
    case 0x23:
      FcbAnswer(fcbs.FileSize(ds, dx));
      return;
    case 0x24:
      fcbs.SetRandomRecord(ds, dx);
      return;
    default:
      Unsupported(0x21, function);
  }
}

}  // namespace dos
