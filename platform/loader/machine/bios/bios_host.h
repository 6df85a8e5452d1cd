// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the BIOS needs of the machine it is part of: the interrupt vectors
// (is one hooked, run its handler), the course of the program (repeat the
// INT instruction, a jump a service made, stop or end the program), the A20
// gate and the translated code of memory the BIOS wrote. Abstract so that
// the BIOS stands below the machine and knows nothing of the DOS kernel.

#include <cstdint>
#include <string>

namespace dos {

class BiosHost {
 public:
  virtual ~BiosHost() = default;

  // True when vector n points anywhere but the BIOS's own stub.
  virtual bool Hooked(uint8_t n) const = 0;
  // Runs the vector n's handler from the program (push FLAGS, CS, IP).
  virtual void Vector(uint8_t n, uint16_t return_cs, uint16_t return_ip) = 0;
  // Makes the INT instruction run again (a wait that lets time pass).
  virtual void RepeatInstruction() = 0;
  // A service set CS:IP itself: the run slice ends there.
  virtual void Jumped() = 0;
  // Stops the program with one log line (see Machine::StopProgram).
  virtual void StopProgram(const std::string& reason) = 0;
  // A program that restarts the PC: how.
  virtual void Restarted(const std::string& how) = 0;
  // A service the machine lacks (sub -1: none).
  virtual void Unsupported(uint8_t interrupt, int function, int sub) = 0;
  // Ends the program as Ctrl-Break does (after the BIOS showed "^C"),
  // with reason as the run's stop reason unless it has one already.
  virtual void EndAsByBreak(const std::string& reason) = 0;
  // Opens or closes the A20 gate, for the processor and memory alike.
  virtual void SetA20(bool on) = 0;
  // Memory [begin, end) that the BIOS wrote (sectors read into it) must
  // not run as code translated before.
  virtual void Forget(uint32_t begin, uint32_t end) = 0;
};

}  // namespace dos
