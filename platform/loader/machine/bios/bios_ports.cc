// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/bios/bios_ports.h"

#include <chrono>

namespace dos {

uint32_t BiosPorts::In(uint16_t port, int size) {
  (void)size;
  switch (port) {
    case 0x60:
      if (state_.keyboard_command == 0xD0) {
        // The output port: A20 in bit 1, the processor not held in reset.
        state_.keyboard_command = 0;
        return mem_.A20() ? 0x03 : 0x01;
      }
      [[fallthrough]];
    case 0x64: {
      // A program polling the keyboard controller: the scan code of the
      // next key, the controller's "output full" bit while one waits.
      bool ready = keyboard_.KeyReady(0);
      if (!ready) keyboard_.IdlePoll();
      if (port == 0x64) return ready ? 0x1D : 0x1C;
      return ready ? static_cast<uint32_t>(state_.keys.Front() >> 8) : 0;
    }
    case 0x61:
      return state_.port_61;
    case 0x3DA:
    case 0x3BA:
      // Retrace toggles at every read, so that waits for it end.
      state_.port_3da ^= 0x09;
      return state_.port_3da;
    case 0x40:
    case 0x41:
    case 0x42: {
      auto now = std::chrono::steady_clock::now().time_since_epoch();
      uint64_t count = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) *
                       1193182ull / 1000000000ull;
      state_.timer_port_state ^= 1;
      return state_.timer_port_state ? static_cast<uint8_t>(~count) : static_cast<uint8_t>(~count >> 8);
    }
    case 0x21:
    case 0xA1:
      return 0;
    case 0x92:
      return mem_.A20() ? 0x02 : 0x00;
    default:
      return 0xFF;
  }
}

void BiosPorts::Out(uint16_t port, int size, uint32_t value) {
  (void)size;
  uint8_t byte = static_cast<uint8_t>(value);
  if (port == 0x64 && byte == 0xFE) {
    host_.Restarted("the keyboard controller's reset");
    return;
  }
  // The A20 gate: through the keyboard controller's output port (command
  // D1h, then the port's bits through 60h), its short commands DDh and DFh,
  // or the fast gate of port 92h (whose bit 0 restarts the PC).
  if (port == 0x64) {
    state_.keyboard_command = byte;
    if (byte == 0xDD || byte == 0xDF) host_.SetA20(byte == 0xDF);
    return;
  }
  if (port == 0x60 && state_.keyboard_command == 0xD1) {
    state_.keyboard_command = 0;
    host_.SetA20((byte & 0x02) != 0);
    return;
  }
  if (port == 0x92) {
    if ((byte & 0x01) != 0) {
      host_.Restarted("port 92h's fast reset");
        return;
    }
    host_.SetA20((byte & 0x02) != 0);
    return;
  }
  if (port == 0x61) {
    // The speaker switched on is the bell.
    if ((value & 0x03) == 0x03 && (state_.port_61 & 0x03) != 0x03) video_.Teletype(0x07);
    state_.port_61 = static_cast<uint8_t>(value);
  }
}

}  // namespace dos
