// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// INT 21h file control block calls decoded from the registers (0Fh-17h,
// 21h-24h, 27h, 28h, and the name parser 29h), around the FCB services
// (fcb_services.h), which take the FCB at DS:DX; AL is the answer, and a
// write-protected or not-ready drive goes to the critical error handler.

#include <cstdint>

#include "platform/loader/machine/dos/dos_group.h"
#include "platform/loader/machine/dos/fcb_services.h"

namespace dos {

class FcbCalls : public DosGroup {
 public:
  explicit FcbCalls(DosKernel& kernel) : DosGroup(kernel) {}

  void FcbService(uint8_t function);

 private:
  // An FCB service's result as the program gets it: AL, or the critical
  // error. True for Retry.
  bool FcbAnswer(const FcbResult& result);
};

}  // namespace dos
