// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What every group of INT 21h calls of the DOS kernel stands on: the drive
// table, guest memory, the registers of the call being served, the BIOS
// (console output, keys), the machine (DosHost), the kernel's state, memory
// blocks and file table, the answer of a call (CF and AX) and the other
// groups a call hands on to (a critical error, the end of a program, a
// Ctrl-Break, ...). Each group (dos_*_services.h) reads the registers of
// its calls and answers them, around the services with plain arguments.

#include <cstdint>

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/bios/bios.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"
#include "platform/loader/machine/dos/dos_host.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/exec_hook.h"
#include "platform/loader/machine/dos/file_handle_services.h"
#include "platform/loader/machine/dos/file_table.h"
#include "platform/loader/machine/dos/memory_blocks.h"

namespace dos {

class Console;
class ConsoleCalls;
class CountryCalls;
class CriticalErrors;
class DosKernel;
class DosTables;
class LineInput;
class MediaIdCalls;
class ProcessCalls;

class DosGroup {
 protected:
  explicit DosGroup(DosKernel& kernel);
  DosGroup(const DosGroup&) = delete;
  DosGroup& operator=(const DosGroup&) = delete;

  // CF clear; or CF set with AX the DOS error code (kept for function 59h).
  void Succeed() { regs_.SetCarry(false); }
  void Fail(int code);
  // A call the machine lacks: the program is stopped.
  void Unsupported(uint8_t interrupt, int function, int sub = -1) { host_.Unsupported(interrupt, function, sub); }
  // The file-handle services on the current program's handles; the file
  // table entry a handle names, or -1; a new handle for entry, or -1.
  FileHandleServices Handles() { return FileHandleServices(drives_, files_, mem_, dos_.psp); }
  int EntryOf(uint16_t handle) { return Handles().EntryOf(handle); }
  int NewHandle(int entry) { return Handles().NewHandle(entry); }

  // The groups a call hands on to.
  ConsoleCalls& ConsoleIo();
  LineInput& Line();
  CriticalErrors& CriticalHandling();
  ProcessCalls& Process();
  MediaIdCalls& MediaIds();
  CountryCalls& Countries();
  DosTables& Tables();
  // The loader's own run of a program EXEC starts.
  const ExecHook& LoaderExec() const;

  DosKernel& kernel_;
  DriveTable& drives_;
  GuestMemory& mem_;
  ServiceRegisters& regs_;
  Bios& bios_;
  Console& console_;
  DosHost& host_;
  DosKernelState& dos_;
  MemoryBlocks& blocks_;
  FileTable& files_;
};

}  // namespace dos
