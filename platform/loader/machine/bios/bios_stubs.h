// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the BIOS lives: every interrupt vector points at a stub in the BIOS
// segment ("INT n; IRET"), so that a program's own handler can chain to
// it; the rest of the segment holds HLT. The first program returns into
// the exit stub, and a program's critical error and Ctrl-Break handlers
// into stubs of their own.

#include <cstdint>

namespace dos {

constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kStubBase = 0x1000;  // stub of vector n at kStubBase + 8 n
constexpr uint16_t kExitStub = 0x0F00;  // HLT: where the first program returns
// The BIOS stubs a program's critical error and Ctrl-Break handlers
// return into.
constexpr uint8_t kCriticalReturn = 0xF1;
constexpr uint8_t kBreakReturn = 0xF2;
inline uint16_t StubOffset(uint8_t n) { return static_cast<uint16_t>(kStubBase + 8 * n); }

}  // namespace dos
