// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A running DOS machine: what ties its parts together, and the entry
// points of each. The run loop and interrupt vectoring are machine.cc's;
// the BIOS is the Bios of bios/ (its parts and state there, what it needs
// of the machine asked through BiosHost), the DOS kernel the DosKernel of
// dos/ (its state, memory blocks and file table, INT 21h's decoding by
// group of calls, what it needs of the machine asked through DosHost);
// Machine is both hosts, and once the control of the running program
// (ProgramControl) that both extend. The processor engine, guest memory,
// the registers as a service sees them (ServiceRegisters) and
// ProgramControl below them are in cpu/. One Machine runs one top-level
// program and every DOS program it starts.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/bios/bios.h"
#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_stubs.h"
#include "platform/loader/machine/cpu/cpu_engine.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"
#include "platform/loader/machine/dos/dos_host.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos_machine.h"

namespace dos {

class Console;

class Machine : public CpuClient, public BiosHost, public DosHost {
 public:
  Machine(DriveTable& drives, Console& console, const MachineOptions& options);
  ~Machine() override;

  // Loads and runs the top-level program.
  MachineResult Run(const std::string& dos_path, const std::string& tail);

  // CpuClient
  void OnInterrupt(uint8_t number) override;
  uint32_t OnPortIn(uint16_t port, int size) override;
  void OnPortOut(uint16_t port, int size, uint32_t value) override;
  void OnInvalidInstruction() override;
  // ProgramControl, for the BIOS and the DOS kernel alike.
  // True when vector n points anywhere but the BIOS's own stub.
  bool Hooked(uint8_t n) const override;
  // Runs the vector n's handler from the program (push FLAGS, CS, IP).
  void Vector(uint8_t n, uint16_t return_cs, uint16_t return_ip) override;
  // Makes the INT instruction run again (a wait that lets time pass).
  void RepeatInstruction() override;
  void Jumped() override { restart_ = true; }
  // Stops the program with one log line (what, where); a line that starts
  // "DOS program stopped: " gets the running program's name.
  void StopProgram(const std::string& reason) override;
  // A service the machine lacks: "INT 21h function 5Dh".
  void Unsupported(uint8_t interrupt, int function, int sub = -1) override;
  void Forget(uint32_t begin, uint32_t end) override { cpu_->Forget(begin, end); }
  // The file name of the program whose PSP is the current one.
  std::string RunningProgramName() const;

  // BiosHost
  // A program that restarts the PC (a setup program's last step): how.
  void Restarted(const std::string& how) override;
  void EndAsByBreak(const std::string& reason) override;
  void SetA20(bool on) override;
  // DosHost (A program gone astray: running where no program is, or with
  // its stack outside the memory of programs.)
  bool Strayed(bool at_dos_call) override;
  void ProgramEnded(int exit_code) override;

 private:
  void RunLoop();
  void Dispatch(uint8_t n);

  DriveTable& drives_;
  Console& console_;
  MachineOptions options_;
  GuestMemory mem_;
  std::unique_ptr<CpuEngine> cpu_;
  ServiceRegisters regs_{mem_};

  // The program and how its run goes.
  bool running_ = false;
  bool restart_ = false;      // CS:IP changed in a hook: the slice ends
  std::string stop_reason_;
  bool timed_out_ = false;
  bool seen_in_free_ = false;  // a slice ended with CS:IP in a free block
  std::string program_name_;  // the top-level program's file name
  int exit_code_ = 0;

  Bios bios_{mem_, regs_, drives_, console_, options_.video_mode, *this};
  DosKernel dos_{drives_, mem_, regs_, bios_, console_, *this, options_.exec};
};

}  // namespace dos
