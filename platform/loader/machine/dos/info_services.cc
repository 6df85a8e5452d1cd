// SPDX-License-Identifier: GPL-2.0-or-later
// The interrupt vectors and the clock as DOS's services give them.

#include "platform/loader/machine/dos/info_services.h"

namespace dos {

void InfoServices::SetVector(uint8_t n, uint16_t seg, uint16_t off) {
  memory_.SetWord(0, static_cast<uint16_t>(n * 4), off);
  memory_.SetWord(0, static_cast<uint16_t>(n * 4 + 2), seg);
}

uint32_t InfoServices::Vector(uint8_t n) const {
  return static_cast<uint32_t>(memory_.Word(0, static_cast<uint16_t>(n * 4 + 2))) << 16 |
         memory_.Word(0, static_cast<uint16_t>(n * 4));
}

DosClock InfoServices::ClockAt(const timespec& now) {
  struct tm local;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  DosClock clock;
  clock.year = static_cast<uint16_t>(local.tm_year + 1900);
  clock.month = static_cast<uint8_t>(local.tm_mon + 1);
  clock.day = static_cast<uint8_t>(local.tm_mday);
  clock.weekday = static_cast<uint8_t>(local.tm_wday);
  clock.hour = static_cast<uint8_t>(local.tm_hour);
  clock.minute = static_cast<uint8_t>(local.tm_min);
  clock.second = static_cast<uint8_t>(local.tm_sec);
  clock.hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
  return clock;
}

}  // namespace dos
