// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The DOS machine: a real-mode PC run in this process, on which DOS
// programs (.COM images and MZ executables) run as on a PC. The processor
// is the Unicorn engine; the DOS kernel, the BIOS and the devices are this
// machine's own, built on the platform layer: files through the drive table
// (the same confinement, names and status codes), the screen through the
// text screen (video memory kept in step with it), keys through the
// keyboard (changer, Ctrl-Break, unattended input, recording).
//
// A program that asks for something the machine lacks (an interrupt
// function, protected mode, a graphics mode), that faults (invalid opcode,
// divide error, a jump into nowhere), that waits for keys after the key
// input ended, or that runs past the time limit is stopped with one line in
// the log naming what happened; the run of the caller goes on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/loader/machine/dos/exec_hook.h"

namespace dos {

class Console;
class DriveTable;

struct MachineOptions {
  int video_mode = 3;  // 3 colour, 7 monochrome
  // How long the programs may run before they are
  // taken for ones that never end; none: no limit (platform/host/child_time_limit.h).
  std::optional<int64_t> time_limit_ms;
  ExecHook exec;
};

struct MachineResult {
  int status = 0;           // 0 it ran; a DOS code when it could not be loaded (2, 3, 5, 8, 11)
  int exit_code = 0;        // the program's own (INT 21h function 4Dh's AL)
  int exit_type = 0;        // 0 ended, 1 Ctrl-Break, 2 critical error, 3 resident
  std::string stop_reason;  // set when the machine stopped the program
  bool timed_out = false;   // ... at the time limit
};

// Runs the program (a DOS path the drive table resolves) with its parameter
// text and waits for it to end.
MachineResult RunDosProgram(DriveTable& drives, Console& console, const MachineOptions& options,
                            const std::string& dos_path, const std::string& tail);

}  // namespace dos
