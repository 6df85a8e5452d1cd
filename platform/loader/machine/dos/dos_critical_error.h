// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS's question on a failed diskette access, a critical error: a
// write-protected diskette (150) or a drive not ready (152) asks "Abort,
// Retry, Fail?" on the screen, or calls the program's own INT 24h handler,
// whose answer the call made again takes.

#include "platform/loader/machine/dos/dos_group.h"
#include "platform/loader/machine/dos/file_handle_services.h"

namespace dos {

class CriticalErrors : public DosGroup {
 public:
  explicit CriticalErrors(DosKernel& kernel) : DosGroup(kernel) {}

  // A critical error on a drive (write-protected 150, not ready 152): asks
  // Abort, Retry, Fail. True for Retry; false with the program failed with
  // code 83 (Fail, *failed set when given), or ended (Abort), or with its
  // own handler called (the call is made again when it returns).
  bool CriticalError(int status, char drive, bool writing, bool* failed = nullptr);
  // A service's result as the program gets it: CF and AX, or for a
  // write-protected or not-ready drive the critical error. True for Retry,
  // when the service is to be called again.
  bool RetryAfter(const DosResult& result, bool writing);
  // The same for an FCB call, whose failure is AL FFh; for any other
  // status just AL FFh. True for Retry.
  bool FcbCriticalError(int status, char drive);
  // The program's INT 24h handler returned into its BIOS stub.
  void CriticalReturn();

 private:
  void CallCriticalHandler(int code, char drive, bool writing);
};

}  // namespace dos
