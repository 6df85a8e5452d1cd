// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The BIOS keyboard (INT 16h 00h-02h, 10h-12h) over the keyboard of the
// platform: keys as BIOS words (scan code, character), Ctrl-C as the
// Ctrl-Break key, Ctrl-F4 the diskette changer, keys from standard input
// when it is not a terminal. A wait blocks without using the processor
// (unless the program hooked the timer, which then ticks on); a program that
// polls in a loop is slowed to a few polls per tick; once the key input has
// ended, a program that still waits for keys is ended as Ctrl-Break would.

#include <cstdint>
#include <vector>

#include "platform/keys/key_source.h"
#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_state.h"
#include "platform/loader/machine/bios/bios_video.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"

namespace dos {

class Console;

class BiosKeyboard {
 public:
  BiosKeyboard(GuestMemory& memory, ServiceRegisters& regs, Console& console, BiosState& state, BiosVideo& video,
               BiosHost& host)
      : mem_(memory), regs_(regs), console_(console), state_(state), video_(video), host_(host) {}

  void Int16();
  // Keys: a BIOS key word (scan << 8 | char) when one is there; waits up
  // to timeout_ms (-1 for ever). Ctrl-Break and the end of input are noted.
  bool KeyReady(int timeout_ms);
  uint16_t TakeKey();
  // A key wait that may block: returns the key, or nothing when the wait
  // was cut short (the INT instruction is then repeated or the program ends).
  bool WaitForKey(uint16_t* key);
  // A poll that found no key.
  void IdlePoll();
  // A Ctrl-Break pressed: the BIOS calls INT 1Bh, whose handler (DOS's own,
  // unless the program hooked it) records it for DOS to act on.
  void BreakArrived();
  void DosBreakHandler();
  // DOS's side of Ctrl-Break: the break recorded for it to act on (one that
  // arrived meanwhile included), taken: false when there is none; else the
  // record is cleared, the keyboard's own too, and the break's key words
  // leave the buffer.
  bool TakeBreak();
  // A Ctrl-C that DOS read as a character: its break, recorded.
  void RecordBreak() { state_.break_pending = true; }
  // A DOS call answers the Ctrl-Breaks pressed before it.
  void DosCalled() { state_.unanswered_breaks = 0; }
  // The type-ahead flushed (INT 21h 0Ch).
  void ClearKeys() { state_.keys.Clear(); }
  // The keys left in the type-ahead at the end of the run, for the caller:
  // the break's key word and the Esc that stands for the end of input left
  // out.
  std::vector<PcKey> KeysLeft() const;

 private:
  GuestMemory& mem_;
  ServiceRegisters& regs_;
  Console& console_;
  BiosState& state_;
  BiosVideo& video_;
  BiosHost& host_;
};

}  // namespace dos
