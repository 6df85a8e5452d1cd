// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h memory calls: the memory blocks of the current program.

#include "platform/loader/machine/dos/dos_memory_services.h"

#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel.h"

namespace dos {

// Carries out the memory calls on the shared block list, taking sizes in paragraphs from BX and
// segments from ES, and reports through the registers. When memory runs short, BX returns the
// largest size available, so a program can ask again with that.
void MemoryCalls::MemoryService(uint8_t function) {
  uint16_t largest = 0;
  switch (function) {
    case 0x48: {
      uint16_t seg = blocks_.Allocate(regs_.R(CpuReg::kBx), dos_.psp, &largest);
      if (seg == 0) {
        Fail(dos_error::kNotEnoughMemory);
        regs_.SetR(CpuReg::kBx, largest);
        return;
      }
      regs_.SetR(CpuReg::kAx, seg);
      Succeed();
      return;
    }
    case 0x49: {
      int code = blocks_.Free(regs_.R(CpuReg::kEs));
      if (code != 0) {
        Fail(code);
      } else {
        Succeed();
      }
      return;
    }
    case 0x4A: {
      int code = blocks_.Resize(regs_.R(CpuReg::kEs), regs_.R(CpuReg::kBx), &largest);
      if (code != 0) {
        Fail(code);
        // Only a shortage changes BX; after other errors it keeps the size asked for.
        if (code == dos_error::kNotEnoughMemory) regs_.SetR(CpuReg::kBx, largest);
      } else {
        if (regs_.R(CpuReg::kEs) == dos_.psp) {
          // Word 2 of the PSP holds the segment just past the program's memory: PSP 1000h resized
          // to 200h paragraphs gives 1200h.
          mem_.SetWord(dos_.psp, 2, static_cast<uint16_t>(dos_.psp + regs_.R(CpuReg::kBx)));
        }
        Succeed();
      }
      return;
    }
    case 0x58:
      if (regs_.Al() == 0 || regs_.Al() == 2) {
        regs_.SetR(CpuReg::kAx, 0);
      }
      Succeed();
      return;
    default:
      Unsupported(0x21, function);
  }
}

}  // namespace dos
