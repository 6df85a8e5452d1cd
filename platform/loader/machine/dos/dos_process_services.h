// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h process calls decoded from the registers: EXEC (4Bh) and its
// return code (4Dh), ending a program (00h, 4Ch, 31h, and INT 20h, 27h,
// Ctrl-Break, a critical error's Abort), the current PSP (50h, 51h, 62h),
// new PSPs (26h, 55h); the parent's registers kept while its child runs and
// given back at the child's end, around the process services
// (process_services.h).

#include <cstdint>
#include <string>

#include "platform/loader/machine/dos/dos_group.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/program_image.h"

namespace dos {

class ProcessCalls : public DosGroup {
 public:
  explicit ProcessCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void ProcessService(uint8_t function);
  // Ends the current program: type 0 normal, 1 Ctrl-C, 2 critical error,
  // 3 resident (keeping that many paragraphs).
  void Terminate(uint8_t code, uint8_t type, uint16_t keep_paragraphs = 0);
  // Loads a program with its PSP and environment; started (its registers
  // set) unless loaded_out is given, which then receives where it starts.
  // 0 or a DOS code.
  int LoadInto(const std::string& dos_path, const std::string& tail, uint16_t env_seg, uint16_t parent,
               uint32_t terminate, uint16_t* psp_out, LoadedProgram* loaded_out);

 private:
  void StartProgram(uint16_t psp, uint16_t cs, uint16_t ip, uint16_t ss, uint16_t sp, uint16_t ax);
  void Exec();
  // EXEC 4B01h's end: the child loaded is the current program, its start
  // in the parameter block, for the caller to run.
  void LoadedNotRun(const DosKernelState::Process& parent, uint16_t child, const LoadedProgram& start,
                    uint32_t fcb1, uint32_t fcb2);
  // EXEC 4B03h: a program file's image loaded as an overlay at a segment.
  void LoadOverlay();
  // Functions 26h and 55h: a new PSP at segment, copied from the current one.
  void NewPsp(uint16_t segment, uint16_t end_segment, bool child);
};

}  // namespace dos
