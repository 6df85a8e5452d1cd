// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the BIOS needs of the machine it is part of beyond the control of
// the running program (ProgramControl): a program that restarts the PC,
// the end of a program as by Ctrl-Break, and the A20 gate. Abstract so
// that the BIOS stands below the machine and knows nothing of the DOS
// kernel.

#include <string>

#include "platform/loader/machine/cpu/program_control.h"

namespace dos {

class BiosHost : public virtual ProgramControl {
 public:
  // A program that restarts the PC: how.
  virtual void Restarted(const std::string& how) = 0;
  // Ends the program as Ctrl-Break does (after the BIOS showed "^C"),
  // with reason as the run's stop reason unless it has one already.
  virtual void EndAsByBreak(const std::string& reason) = 0;
  // Opens or closes the A20 gate, for the processor and memory alike.
  virtual void SetA20(bool on) = 0;
};

}  // namespace dos
