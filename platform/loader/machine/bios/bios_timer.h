// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The timer and the clock: the timer tick (INT 08h, then 1Ch) with what
// the BIOS does at each tick (the screen sent, keys taken in, Ctrl-Break
// seen), the tick count in the BIOS data area, and the clock services
// (INT 1Ah) from the host's clock.

#include <cstdint>

#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_keyboard.h"
#include "platform/loader/machine/bios/bios_state.h"
#include "platform/loader/machine/bios/bios_video.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"

namespace dos {

class Console;

class BiosTimer {
 public:
  BiosTimer(GuestMemory& memory, ServiceRegisters& regs, Console& console, BiosState& state, BiosVideo& video,
            BiosKeyboard& keyboard, BiosHost& host)
      : mem_(memory), regs_(regs), console_(console), state_(state), video_(video), keyboard_(keyboard), host_(host) {}

  // The tick count set from the host's clock, as at the start of a PC.
  void SetClock();
  // A timer tick (about 18.2 a second): the program's handlers of INT 08h
  // or 1Ch run when it hooked them.
  void TimerTick();
  void CountTick();
  void Int1A();

 private:
  GuestMemory& mem_;
  ServiceRegisters& regs_;
  Console& console_;
  BiosState& state_;
  BiosVideo& video_;
  BiosKeyboard& keyboard_;
  BiosHost& host_;
};

}  // namespace dos
