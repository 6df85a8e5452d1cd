// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS's character calls (INT 21h 01h-0Ch) decoded from the registers:
// console input and output through the BIOS, with DOS's Ctrl-C rule (a
// recorded Ctrl-Break is acted on at the next console call: "^C", then INT
// 23h, which by default ends the program). The typed line of 0Ah is
// LineInput's.

#include <cstdint>

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

class ConsoleCalls : public DosGroup {
 public:
  explicit ConsoleCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void ConsoleService(uint8_t function);
  // The character of a DOS read: an extended key gives 0, then its scan
  // code. False when no key came (the wait is made again, or none was there
  // and wait is not set).
  bool ConsoleKey(bool wait, uint8_t* ch);
  // Acts on a recorded Ctrl-Break at a DOS call (INT 23h); true when it did.
  bool CheckBreak();
  // The program's Ctrl-Break handler returned into its BIOS stub.
  void BreakReturn();
};

}  // namespace dos
