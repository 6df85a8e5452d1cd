// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The registers as a service of the machine sees them: where it reads its
// arguments and gives its answer, valid inside a hook or between run
// slices. A service's carry and zero flags are the live flags, or, for a
// call that came through a BIOS stub ("INT n; IRET"), the flags that the
// stub's IRET will restore: the machine notes which for the interrupt
// being served.

#include <cstdint>

#include "platform/loader/machine/cpu/cpu_engine.h"
#include "platform/loader/machine/cpu/guest_memory.h"

namespace dos {

class ServiceRegisters {
 public:
  explicit ServiceRegisters(GuestMemory& memory) : mem_(memory) {}
  // The processor whose registers these are (once it is open).
  void Attach(CpuEngine* cpu) { cpu_ = cpu; }

  uint16_t R(CpuReg reg) const { return cpu_->Get(reg); }
  void SetR(CpuReg reg, uint16_t value) { cpu_->Set(reg, value); }
  uint8_t Al() const { return static_cast<uint8_t>(R(CpuReg::kAx)); }
  uint8_t Ah() const { return static_cast<uint8_t>(R(CpuReg::kAx) >> 8); }
  void SetAl(uint8_t v) { SetR(CpuReg::kAx, static_cast<uint16_t>((R(CpuReg::kAx) & 0xFF00) | v)); }
  void SetAh(uint8_t v) { SetR(CpuReg::kAx, static_cast<uint16_t>((R(CpuReg::kAx) & 0x00FF) | (v << 8))); }
  uint8_t Dl() const { return static_cast<uint8_t>(R(CpuReg::kDx)); }
  uint8_t Bl() const { return static_cast<uint8_t>(R(CpuReg::kBx)); }
  uint8_t Bh() const { return static_cast<uint8_t>(R(CpuReg::kBx) >> 8); }
  uint8_t Cl() const { return static_cast<uint8_t>(R(CpuReg::kCx)); }
  uint8_t Ch() const { return static_cast<uint8_t>(R(CpuReg::kCx) >> 8); }
  uint8_t Dh() const { return static_cast<uint8_t>(R(CpuReg::kDx) >> 8); }

  // True while the interrupt being served came through a BIOS stub.
  bool FromStub() const { return from_stub_; }
  void SetFromStub(bool on) { from_stub_ = on; }
  // The carry and zero flags of the service's answer.
  void SetCarry(bool on) { SetFlag(0x01, on); }
  void SetZero(bool on) { SetFlag(0x40, on); }
  void SetFlag(uint16_t bit, bool on);

 private:
  GuestMemory& mem_;
  CpuEngine* cpu_ = nullptr;
  bool from_stub_ = false;
};

}  // namespace dos
