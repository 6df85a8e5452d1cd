// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS's process services with plain arguments and a DOS result (see
// file_handle_services.h for the result): a program file loaded into the
// machine's memory with its PSP, environment and handles (what EXEC and
// the first program's start do before the program runs), an overlay loaded
// at a segment (EXEC 4B03h), a new PSP copied from the current one (26h,
// 55h), the master environment. They know no registers and no processor:
// INT 21h's decoding (dos_process_services.cc) reads the registers, keeps
// the parent's, and starts the program, and tells the processor which
// memory now holds other code.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/file_handle_services.h"
#include "platform/loader/machine/dos/file_table.h"
#include "platform/loader/machine/dos/memory_blocks.h"
#include "platform/loader/machine/dos/program_image.h"

namespace dos {

class ProcessServices {
 public:
  ProcessServices(DriveTable& drives, GuestMemory& memory, MemoryBlocks& blocks, FileTable& files,
                  DosKernelState& kernel)
      : drives_(drives), memory_(memory), blocks_(blocks), files_(files), kernel_(kernel) {}

  // Loads the program file at dos_path with its parameter text, the PSP
  // whose INT 22h is terminate. The first program (parent 0) has the
  // command interpreter for its parent, the master environment and the
  // standard handles (CON, CON, CON, AUX, PRN); a child the environment at
  // env_seg (0: its parent's) and its parent's handles not opened as
  // private. 0 with *loaded and the program's full DOS path, or a DOS code:
  // 2, 3, 5, 8, 11, 15.
  int Load(const std::string& dos_path, const std::string& tail, uint16_t env_seg, uint16_t parent,
           uint32_t terminate, LoadedProgram* loaded, std::string* full_path);
  // 4B03h: the image of a program file at segment, its relocations moved
  // by factor; the value is its size. 8 when it would reach past
  // conventional memory.
  DosResult LoadOverlay(const std::string& dos_path, uint16_t segment, uint16_t factor);
  // 26h (child false): a copy of the current PSP at segment, its handles
  // shared. 55h (child true): a child's PSP that inherits the handles not
  // opened as private, made the current one. Both take INT 22h-24h as the
  // vectors stand; the block ends at end_segment.
  void NewPsp(uint16_t segment, uint16_t end_segment, bool child);

 private:
  DriveTable& drives_;
  GuestMemory& memory_;
  MemoryBlocks& blocks_;
  FileTable& files_;
  DosKernelState& kernel_;
};

// The command interpreter's environment, which the first program inherits:
// COMSPEC, PATH and PROMPT on C: (or the current drive without a C:).
std::vector<std::string> MasterEnvironment(const DriveTable& drives);

}  // namespace dos
