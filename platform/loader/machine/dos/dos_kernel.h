// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The machine's DOS kernel: what it keeps between calls (DosKernelState,
// the memory blocks, the file table) and INT 21h, whose function picks the
// group of calls that decodes it (console, typed line, FCB, folder, file,
// media ID, find, memory, process, information, country), each a class of
// its own over the services with plain arguments. What it needs of the
// machine it asks of a DosHost; console output and keys are the BIOS's.

#include <cstdint>
#include <string>

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/bios/bios.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"
#include "platform/loader/machine/dos/dos_console_services.h"
#include "platform/loader/machine/dos/dos_country_services.h"
#include "platform/loader/machine/dos/dos_critical_error.h"
#include "platform/loader/machine/dos/dos_fcb_services.h"
#include "platform/loader/machine/dos/dos_file_services.h"
#include "platform/loader/machine/dos/dos_find_services.h"
#include "platform/loader/machine/dos/dos_folder_services.h"
#include "platform/loader/machine/dos/dos_host.h"
#include "platform/loader/machine/dos/dos_info_services.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/dos_line_input.h"
#include "platform/loader/machine/dos/dos_media_id.h"
#include "platform/loader/machine/dos/dos_memory_services.h"
#include "platform/loader/machine/dos/dos_process_services.h"
#include "platform/loader/machine/dos/dos_tables.h"
#include "platform/loader/machine/dos/exec_hook.h"
#include "platform/loader/machine/dos/file_table.h"
#include "platform/loader/machine/dos/memory_blocks.h"

namespace dos {

class Console;

class DosKernel {
 public:
  // exec: the loader's own run of a program EXEC starts (a host program
  // or a stand-in), tried first.
  DosKernel(DriveTable& drives, GuestMemory& memory, ServiceRegisters& regs, Bios& bios, Console& console,
            DosHost& host, ExecHook exec);
  DosKernel(const DosKernel&) = delete;
  DosKernel& operator=(const DosKernel&) = delete;

  // INT 21h, for the call being served. A call from a program that strayed
  // is stopped first, and a recorded Ctrl-Break is acted on at a console
  // call or with BREAK ON.
  void Int21();
  // The start of a run: DOS's data, then the first program loaded and
  // started (its INT 22h the exit stub); 0 or the DOS code it could not be
  // loaded with.
  int Start(const std::string& dos_path, const std::string& tail);
  // Ends the current program (INT 20h, 27h, 23h, Ctrl-Break): see
  // ProcessCalls::Terminate.
  void Terminate(uint8_t code, uint8_t type, uint16_t keep_paragraphs = 0) {
    process_.Terminate(code, type, keep_paragraphs);
  }
  // A program's INT 24h or INT 23h handler returned into its BIOS stub.
  void CriticalReturn() { critical_.CriticalReturn(); }
  void BreakReturn() { console_calls_.BreakReturn(); }

  DosKernelState& State() { return state_; }
  const DosKernelState& State() const { return state_; }
  MemoryBlocks& Blocks() { return blocks_; }

 private:
  friend class DosGroup;

  DriveTable& drives_;
  GuestMemory& mem_;
  ServiceRegisters& regs_;
  Bios& bios_;
  Console& console_;
  DosHost& host_;
  ExecHook exec_;
  DosKernelState state_;
  MemoryBlocks blocks_;
  FileTable files_;

  ConsoleCalls console_calls_{*this};
  LineInput line_input_{*this};
  CriticalErrors critical_{*this};
  FcbCalls fcb_calls_{*this};
  FileCalls file_calls_{*this};
  FindCalls find_calls_{*this};
  FolderCalls folder_calls_{*this};
  MemoryCalls memory_calls_{*this};
  ProcessCalls process_{*this};
  InfoCalls info_calls_{*this};
  CountryCalls country_calls_{*this};
  MediaIdCalls media_id_calls_{*this};
  DosTables tables_{*this};
};

}  // namespace dos
