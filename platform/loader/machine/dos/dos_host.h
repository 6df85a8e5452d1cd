// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the DOS kernel needs of the machine it is part of beyond the
// control of the running program (ProgramControl): is the program calling
// DOS gone astray, and the first program's end. Abstract so that the DOS
// kernel stands below the machine and knows nothing of its run loop.

#include "platform/loader/machine/cpu/program_control.h"

namespace dos {

class DosHost : public virtual ProgramControl {
 public:
  // True, with the program stopped, when the program calling DOS has gone
  // astray (its code or stack where no program is).
  virtual bool Strayed(bool at_dos_call) = 0;
  // The first program ended with its exit code: the run ends.
  virtual void ProgramEnded(int exit_code) = 0;
};

}  // namespace dos
