// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/cpu/service_registers.h"

namespace dos {

void ServiceRegisters::SetFlag(uint16_t bit, bool on) {
  if (from_stub_) {
    // The stub's INT pushed FLAGS, CS and IP: the flags lie above the two.
    uint32_t at = Linear(R(CpuReg::kSs), static_cast<uint16_t>(R(CpuReg::kSp) + 4));
    uint16_t f = mem_.Word(at);
    mem_.SetWord(at, static_cast<uint16_t>(on ? (f | bit) : (f & ~bit)));
    return;
  }
  uint16_t f = R(CpuReg::kFlags);
  SetR(CpuReg::kFlags, static_cast<uint16_t>(on ? (f | bit) : (f & ~bit)));
}

}  // namespace dos
