// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the DOS kernel needs of the machine it is part of: the interrupt
// vectors (is one hooked, run its handler), the course of the program
// (repeat the INT instruction, a jump a service made, a program gone
// astray, stop the program, the first program's end) and the translated
// code of memory DOS loaded a program into. Abstract so that the DOS
// kernel stands below the machine and knows nothing of its run loop.

#include <cstdint>
#include <string>

namespace dos {

class DosHost {
 public:
  virtual ~DosHost() = default;

  // True when vector n points anywhere but the BIOS's own stub.
  virtual bool Hooked(uint8_t n) const = 0;
  // Runs the vector n's handler from the program (push FLAGS, CS, IP).
  virtual void Vector(uint8_t n, uint16_t return_cs, uint16_t return_ip) = 0;
  // Makes the INT instruction run again (a wait that lets time pass).
  virtual void RepeatInstruction() = 0;
  // A service set CS:IP itself: the run slice ends there.
  virtual void Jumped() = 0;
  // True, with the program stopped, when the program calling DOS has gone
  // astray (its code or stack where no program is).
  virtual bool Strayed(bool at_dos_call) = 0;
  // Stops the program with one log line (see Machine::StopProgram).
  virtual void StopProgram(const std::string& reason) = 0;
  // A service the machine lacks (sub -1: none).
  virtual void Unsupported(uint8_t interrupt, int function, int sub) = 0;
  // The first program ended with its exit code: the run ends.
  virtual void ProgramEnded(int exit_code) = 0;
  // Memory [begin, end) that DOS loaded must not run as code translated
  // before.
  virtual void Forget(uint32_t begin, uint32_t end) = 0;
};

}  // namespace dos
