// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h file control block services of the programs of the early 1980s:
// open, close, create, delete, rename, sequential and random reads and
// writes, file size, search (0Fh-17h, 21h-24h, 27h, 28h), and the name
// parser (29h). An FCB names a file in the current folder of its drive.

#include "platform/loader/machine/dos/fcb_name.h"
#include "platform/loader/machine/machine.h"

namespace dos {
namespace {

bool ValidDriveNumber(void* context, int drive) {
  return static_cast<Machine*>(context)->Drives().List().HasDrive(static_cast<char>('A' + drive - 1));
}

}  // namespace

void Machine::FcbService(uint8_t function) {
  if (function == 0x29) {
    uint16_t ds = R(CpuReg::kDs), si = R(CpuReg::kSi), es = R(CpuReg::kEs), di = R(CpuReg::kDi);
    std::string text = mem_.Until(ds, si, 0x0D, 128);
    uint8_t fcb[12];
    mem_.Read(es, di, fcb, 12);
    FcbParse parsed = ParseFcbName(text, Al(), fcb, ValidDriveNumber, this);
    mem_.Write(es, di, fcb, 12);
    SetR(CpuReg::kSi, static_cast<uint16_t>(si + parsed.consumed));
    SetAl(parsed.result);
    return;
  }
  FcbFileService(function);
}

}  // namespace dos
