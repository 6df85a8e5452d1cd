// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h's decoding: the function in AH picks the group of services that
// serves it (console, FCB, folder, file, media ID, find, memory, process,
// information). Before any of them, a call from a program that strayed is
// stopped, and a recorded Ctrl-Break is acted on at a console call or with
// BREAK ON.

#include "platform/loader/machine/machine.h"

namespace dos {

void Machine::Int21() {
  uint8_t function = regs_.Ah();
  bios_.State().unanswered_breaks = 0;
  if (!regs_.FromStub() && Strayed(true)) return;
  bool console_call = (function >= 0x01 && function <= 0x0C && function != 0x06 && function != 0x07);
  if ((console_call || dos_.break_check) && CheckBreak()) return;
  switch (function) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0A: case 0x0B: case 0x0C:
      ConsoleService(function);
      return;
    case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16:
    case 0x17: case 0x21: case 0x22: case 0x23: case 0x24: case 0x27: case 0x28: case 0x29:
      FcbService(function);
      return;
    case 0x0D: case 0x0E: case 0x19: case 0x1A: case 0x2F: case 0x36: case 0x39: case 0x3A:
    case 0x3B: case 0x47: case 0x1B: case 0x1C: case 0x60:
      FolderService(function);
      return;
    case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x40: case 0x41: case 0x42: case 0x43:
    case 0x44: case 0x45: case 0x46: case 0x56: case 0x57: case 0x59: case 0x5A: case 0x5B:
    case 0x5C: case 0x67: case 0x68: case 0x6C:
      FileService(function);
      return;
    case 0x69:
      MediaIdService();
      return;
    case 0x4E: case 0x4F:
      FindService(function);
      return;
    case 0x48: case 0x49: case 0x4A: case 0x58:
      MemoryService(function);
      return;
    case 0x00: case 0x26: case 0x31: case 0x4B: case 0x4C: case 0x4D: case 0x50: case 0x51: case 0x55:
    case 0x62:
      ProcessService(function);
      return;
    default:
      InfoService(function);
  }
}

}  // namespace dos
