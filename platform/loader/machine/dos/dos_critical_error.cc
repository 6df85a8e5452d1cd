// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's question on a failed diskette access, a critical error: a
// write-protected diskette (150) or a drive not ready (152) asks "Abort,
// Retry, Fail?" on the screen, or calls the program's own INT 24h handler,
// whose answer the call made again takes.

#include "platform/loader/machine/dos/dos_critical_error.h"

#include <string>

#include "platform/dos_status.h"
#include "platform/loader/machine/bios/bios_stubs.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/dos_tables.h"

namespace dos {

bool CriticalErrors::RetryAfter(const DosResult& result, bool writing) {
  if (dos_error::IsCritical(result.error)) {
    return CriticalError(result.error, result.drive, writing);
  }
  if (result.Ok()) {
    Succeed();
  } else {
    Fail(result.error);
  }
  return false;
}

bool CriticalErrors::CriticalError(int code, char drive, bool writing, bool* failed) {
  if (dos_.critical_answer >= 0) {
    // The answer of the program's own handler, to the call made again.
    int answer = dos_.critical_answer;
    dos_.critical_answer = -1;
    if (answer == 1) return true;
    if (answer == 2) {
      Process().Terminate(0, 2);
      return false;
    }
    Fail(dos_error::kFailedByCriticalError);
    if (failed != nullptr) *failed = true;
    return false;
  }
  if (host_.Hooked(0x24)) {
    CallCriticalHandler(code, drive, writing);
    return false;
  }
  bios_.Video().SyncIn();
  std::string what = code == status::kWriteProtected ? "Write protect error" : "Not ready";
  std::string text = "\r\n" + what + (writing ? " writing drive " : " reading drive ") + std::string(1, drive) +
                     "\r\nAbort, Retry, Fail?";
  for (char c : text) bios_.Video().Teletype(static_cast<uint8_t>(c));
  for (;;) {
    uint16_t key = 0;
    if (!bios_.Keyboard().WaitForKey(&key)) {
      // The wait was cut short: the call is made again and asks again.
      bios_.Video().Teletype('\r');
      bios_.Video().Teletype('\n');
      return false;
    }
    uint8_t c = static_cast<uint8_t>(key);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    if (c != 'A' && c != 'R' && c != 'F' && c != 0x1B) continue;
    if (c != 0x1B) bios_.Video().Teletype(c);
    bios_.Video().Teletype('\r');
    bios_.Video().Teletype('\n');
    if (c == 'R') return true;
    if (c == 'A') {
      Process().Terminate(0, 2);
      return false;
    }
    Fail(dos_error::kFailedByCriticalError);
    if (failed != nullptr) *failed = true;
    return false;
  }
}

bool CriticalErrors::FcbCriticalError(int code, char drive) {
  bool failed = !dos_error::IsCritical(code);
  if (!failed && CriticalError(code, drive, true, &failed)) return true;
  if (failed) regs_.SetAl(0xFF);
  return false;
}

// The program's INT 24h handler is called as DOS calls it (AH the kind of
// error, AL the drive, DI the error code); the call that failed is made again
// when it returns, and takes the handler's answer (AL: 1 Retry, 2 Abort,
// 0 Ignore or 3 Fail) from dos_.critical_answer. The handler returns into the
// BIOS stub of vector F1h, which puts the caller's registers back.
void CriticalErrors::CallCriticalHandler(int code, char drive, bool writing) {
  const CpuReg kAll[] = {CpuReg::kAx, CpuReg::kBx, CpuReg::kCx, CpuReg::kDx, CpuReg::kSi, CpuReg::kDi, CpuReg::kBp,
                         CpuReg::kSp, CpuReg::kDs, CpuReg::kEs, CpuReg::kSs, CpuReg::kCs, CpuReg::kIp, CpuReg::kFlags};
  for (size_t i = 0; i < 14; ++i) dos_.critical_saved[i] = regs_.R(kAll[i]);
  dos_.critical_saved[12] = static_cast<uint16_t>(dos_.critical_saved[12] - 2);  // the INT again
  dos_.critical_active = true;
  regs_.SetAh(static_cast<uint8_t>(0x38 | 0x20 | (writing ? 0x01 : 0x00)));
  regs_.SetAl(static_cast<uint8_t>(drive - 'A'));
  regs_.SetR(CpuReg::kDi, code == status::kWriteProtected ? 0 : 2);
  regs_.SetR(CpuReg::kBp, kDosData);
  regs_.SetR(CpuReg::kSi, 0x40);
  host_.Vector(0x24, kBiosSegment, StubOffset(kCriticalReturn));
}

void CriticalErrors::CriticalReturn() {
  if (!dos_.critical_active) return;
  dos_.critical_active = false;
  uint8_t answer = regs_.Al();
  const CpuReg kAll[] = {CpuReg::kAx, CpuReg::kBx, CpuReg::kCx, CpuReg::kDx, CpuReg::kSi, CpuReg::kDi, CpuReg::kBp,
                         CpuReg::kSp, CpuReg::kDs, CpuReg::kEs, CpuReg::kSs, CpuReg::kCs, CpuReg::kIp, CpuReg::kFlags};
  for (size_t i = 0; i < 14; ++i) regs_.SetR(kAll[i], dos_.critical_saved[i]);
  dos_.critical_answer = answer == 1 ? 1 : answer == 2 ? 2 : 3;
  host_.Jumped();
}

}  // namespace dos
