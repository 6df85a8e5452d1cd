// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The control of the running program that the BIOS and the DOS kernel
// alike ask of the machine they are part of: the interrupt vectors (is one
// hooked, run its handler), the course of the program (repeat the INT
// instruction, a jump a service made, stop the program, a service the
// machine lacks) and the translated code of memory a service wrote. Each
// room's own host interface (BiosHost, DosHost) extends it with what only
// that room needs; the machine implements it once.

#include <cstdint>
#include <string>

namespace dos {

class ProgramControl {
 public:
  virtual ~ProgramControl() = default;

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
  // A service the machine lacks (sub -1: none).
  virtual void Unsupported(uint8_t interrupt, int function, int sub) = 0;
  // Memory [begin, end) that a service wrote (sectors read into it, a
  // program loaded) must not run as code translated before.
  virtual void Forget(uint32_t begin, uint32_t end) = 0;
};

}  // namespace dos
