// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The I/O ports programs poll: the keyboard controller (60h, 64h: the next
// key's scan code, its reset, the A20 gate of its output port), the display
// status (3DAh/3BAh), the timer (40h-43h), the speaker at 61h as the bell,
// the interrupt controllers' masks and the fast A20 gate of port 92h.

#include <cstdint>

#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_keyboard.h"
#include "platform/loader/machine/bios/bios_state.h"
#include "platform/loader/machine/bios/bios_video.h"
#include "platform/loader/machine/cpu/guest_memory.h"

namespace dos {

class BiosPorts {
 public:
  BiosPorts(GuestMemory& memory, BiosState& state, BiosKeyboard& keyboard, BiosVideo& video, BiosHost& host)
      : mem_(memory), state_(state), keyboard_(keyboard), video_(video), host_(host) {}

  uint32_t In(uint16_t port, int size);
  void Out(uint16_t port, int size, uint32_t value);

 private:
  GuestMemory& mem_;
  BiosState& state_;
  BiosKeyboard& keyboard_;
  BiosVideo& video_;
  BiosHost& host_;
};

}  // namespace dos
