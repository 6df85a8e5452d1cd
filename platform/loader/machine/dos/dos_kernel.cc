// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h's decoding: the function in AH picks the group of calls that
// serves it (console, FCB, folder, file, media ID, find, memory, process,
// information). Before any of them, a call from a program that strayed is
// stopped, and a recorded Ctrl-Break is acted on at a console call or with
// BREAK ON.

#include "platform/loader/machine/dos/dos_kernel.h"

#include <utility>

#include "platform/loader/machine/bios/bios_stubs.h"

namespace dos {

DosKernel::DosKernel(DriveTable& drives, GuestMemory& memory, ServiceRegisters& regs, Bios& bios, Console& console,
                     DosHost& host, ExecHook exec)
    : drives_(drives),
      mem_(memory),
      regs_(regs),
      bios_(bios),
      console_(console),
      host_(host),
      exec_(std::move(exec)),
      blocks_(memory) {}

int DosKernel::Start(const std::string& dos_path, const std::string& tail) {
  tables_.InitDosData();
  uint16_t psp = 0;
  return process_.LoadInto(dos_path, tail, 0, 0, static_cast<uint32_t>(kBiosSegment) << 16 | kExitStub, &psp,
                           nullptr);
}

void DosKernel::Int21() {
  uint8_t function = regs_.Ah();
  bios_.Keyboard().DosCalled();
  if (!regs_.FromStub() && host_.Strayed(true)) return;
  bool console_call = (function >= 0x01 && function <= 0x0C && function != 0x06 && function != 0x07);
  if ((console_call || state_.break_check) && console_calls_.CheckBreak()) return;
  switch (function) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0A: case 0x0B: case 0x0C:
      console_calls_.ConsoleService(function);
      return;
    case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16:
    case 0x17: case 0x21: case 0x22: case 0x23: case 0x24: case 0x27: case 0x28: case 0x29:
      fcb_calls_.FcbService(function);
      return;
    case 0x0D: case 0x0E: case 0x19: case 0x1A: case 0x2F: case 0x36: case 0x39: case 0x3A:
    case 0x3B: case 0x47: case 0x1B: case 0x1C: case 0x60:
      folder_calls_.FolderService(function);
      return;
    case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x40: case 0x41: case 0x42: case 0x43:
    case 0x44: case 0x45: case 0x46: case 0x56: case 0x57: case 0x59: case 0x5A: case 0x5B:
    case 0x5C: case 0x67: case 0x68: case 0x6C:
      file_calls_.FileService(function);
      return;
    case 0x69:
      media_id_calls_.MediaIdService();
      return;
    case 0x4E: case 0x4F:
      find_calls_.FindService(function);
      return;
    case 0x48: case 0x49: case 0x4A: case 0x58:
      memory_calls_.MemoryService(function);
      return;
    case 0x00: case 0x26: case 0x31: case 0x4B: case 0x4C: case 0x4D: case 0x50: case 0x51: case 0x55:
    case 0x62:
      process_.ProcessService(function);
      return;
    default:
      info_calls_.InfoService(function);
  }
}

}  // namespace dos
