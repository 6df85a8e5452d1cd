// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h drive and folder services: the current drive (0Eh, 19h), disk
// reset (0Dh), the DTA (1Ah, 2Fh), drive sizes (1Bh, 1Ch, 36h, the free
// space as the drive table reports it), folders (39h-3Bh, 47h), the true
// name of a path (60h).

#include "platform/loader/machine/dos/dos_folder_services.h"

#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/dos_tables.h"
#include "platform/loader/machine/dos/folder_services.h"

namespace dos {
namespace {

// Serves a drive or folder call by taking its arguments from the registers, asking the drive table
// or the folder services, and putting the answer into registers, guest memory or the kernel's DTA
// pointer. Calls with a DOS error code finish through Fail or Succeed, while the drive, DTA and
// size calls leave the carry flag alone.
constexpr uint32_t kClusterBytes = 32768;  // 64 sectors of 512 bytes

}  // namespace

void FolderCalls::FolderService(uint8_t function) {
  uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
  FolderServices folders(drives_);
  switch (function) {
    case 0x0D:
      return;
    case 0x0E: {
      drives_.Paths().SelectDrive(static_cast<char>('A' + regs_.Dl()));
      std::vector<char> letters = drives_.List().Letters();
      // AL reports the position of the last letter, not how many drives exist, and relies on the
      // list ending with the highest one: H gives 8, while C gives 3 and is raised to 5.
      int last = letters.empty() ? 5 : letters.back() - 'A' + 1;
      regs_.SetAl(static_cast<uint8_t>(last < 5 ? 5 : last));
      return;
    }
    case 0x19:
      regs_.SetAl(static_cast<uint8_t>(drives_.Paths().CurrentDrive() - 'A'));
      return;
    case 0x1A:
      // Segment in the high word, offset in the low one; 2Fh and the find calls split it the same
      // way.
      dos_.dta = static_cast<uint32_t>(ds) << 16 | dx;
      return;
    case 0x2F:
      regs_.SetR(CpuReg::kEs, static_cast<uint16_t>(dos_.dta >> 16));
      regs_.SetR(CpuReg::kBx, static_cast<uint16_t>(dos_.dta));
      return;
    case 0x1B:
    case 0x1C:
    case 0x36: {
      char letter = function == 0x1B ? drives_.Paths().CurrentDrive() : folders.LetterOf(regs_.Dl());
      int64_t free = drives_.Volumes().FreeBytes(letter);
      if (free < 0) {
        regs_.SetR(CpuReg::kAx, 0xFFFF);
        if (function != 0x36) regs_.SetAl(0xFF);
        return;
      }
      uint32_t clusters = static_cast<uint32_t>(free / kClusterBytes);
      // The count must fit a 16-bit register: 10 GiB free is 327680 clusters and becomes 65534,
      // just under 2 GiB.
      if (clusters > 0xFFFE) clusters = 0xFFFE;
      // The total is a made-up size that never falls below the free count: 3200 free clusters give
      // 32768, and 32768 or more give 65534.
      uint32_t total = clusters < 0x8000 ? 0x8000 : 0xFFFE;
      if (function == 0x36) {
        regs_.SetR(CpuReg::kAx, 64);
        regs_.SetR(CpuReg::kBx, static_cast<uint16_t>(clusters));
        regs_.SetR(CpuReg::kCx, 512);
        regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(total));
      } else {
        regs_.SetAl(64);
        regs_.SetR(CpuReg::kCx, 512);
        regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(total));
        // The answer includes a pointer in DS:BX, so the caller's own DS is replaced.
        regs_.SetR(CpuReg::kDs, kDosData);
        regs_.SetR(CpuReg::kBx, 0x0002);
      }
      return;
    }
    case 0x60: {
      std::string name;
      DosResult named = folders.TrueName(mem_.Asciiz(ds, regs_.R(CpuReg::kSi)), &name);
      if (!named.Ok()) {
        Fail(named.error);
        return;
      }
      mem_.WriteAsciiz(regs_.R(CpuReg::kEs), regs_.R(CpuReg::kDi), name);
      Succeed();
      return;
    }
    case 0x39:
    case 0x3A:
    case 0x3B: {
      std::string path = mem_.Asciiz(ds, dx);
      // The service runs inside the condition, so each true from RetryAfter makes the call again
      // with the path read once above.
      while (CriticalHandling().RetryAfter(function == 0x39   ? folders.MakeFolder(path)
                        : function == 0x3A ? folders.RemoveFolder(path)
                                           : folders.ChangeFolder(path),
                        function != 0x3B)) {
      }
      return;
    }
    case 0x47: {
      std::string folder;
      if (DosResult found = folders.CurrentFolder(regs_.Dl(), &folder); !found.Ok()) {
        Fail(found.error);
        return;
      }
      mem_.WriteAsciiz(ds, regs_.R(CpuReg::kSi), folder);
      // Must stay on the success path, since Fail puts its error code in AX.
      regs_.SetR(CpuReg::kAx, 0x0100);
      Succeed();
      return;
    }
    default:
      Unsupported(0x21, function);
  }
}

}  // namespace dos
