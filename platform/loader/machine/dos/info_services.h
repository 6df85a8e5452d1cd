// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS's services about the system with plain arguments: the interrupt
// vectors in guest memory (25h, 35h) and the date and time from the host's
// clock (2Ah, 2Ch; a program setting them changes nothing). INT 21h's
// decoding (dos_info_services.cc) reads the registers around them and
// answers the rest of the group (version, BREAK and VERIFY, the switch
// character, the list of lists, the lead-byte table) itself.

#include <time.h>

#include <cstdint>

#include "platform/loader/machine/cpu/guest_memory.h"

namespace dos {

// The date and time as DOS gives them.
struct DosClock {
  uint16_t year = 0;
  uint8_t month = 0, day = 0;  // from 1
  uint8_t weekday = 0;         // 0 Sunday
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class InfoServices {
 public:
  explicit InfoServices(GuestMemory& memory) : memory_(memory) {}

  // Interrupt vector n: set to seg:off; read as seg << 16 | off.
  void SetVector(uint8_t n, uint16_t seg, uint16_t off);
  uint32_t Vector(uint8_t n) const;

  // The date and time at now in the host's time zone.
  static DosClock ClockAt(const timespec& now);

 private:
  GuestMemory& memory_;
};

}  // namespace dos
