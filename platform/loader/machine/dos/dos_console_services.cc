// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's character services: console input and output (01h, 02h, 06h-0Ch;
// the typed line of 0Ah is in dos_line_input.cc), with DOS's Ctrl-C rule (a
// recorded Ctrl-Break is acted on at the next console call: "^C", then INT
// 23h, which by default ends the program).

#include "platform/loader/machine/dos/dos_console_services.h"

#include "platform/console/console.h"
#include "platform/loader/machine/bios/bios_stubs.h"
#include "platform/loader/machine/dos/dos_kernel.h"

namespace dos {

bool ConsoleCalls::CheckBreak() {
  if (!bios_.Keyboard().TakeBreak()) return false;
  bios_.Video().EchoBreak();
  if (host_.Hooked(0x23)) {
    // The program's handler, called with CF clear; it returns into the
    // BIOS stub of BreakReturn, which makes the call again or ends the
    // program.
    host_.RepeatInstruction();
    dos_.break_saved = {regs_.R(CpuReg::kCs), regs_.R(CpuReg::kIp), regs_.R(CpuReg::kSs), regs_.R(CpuReg::kSp),
                        regs_.R(CpuReg::kFlags)};
    dos_.break_active = true;
    regs_.SetR(CpuReg::kFlags, static_cast<uint16_t>(regs_.R(CpuReg::kFlags) & ~1));
    host_.Vector(0x23, kBiosSegment, StubOffset(kBreakReturn));
  } else {
    Process().Terminate(0, 1);
  }
  return true;
}

// The program's Ctrl-Break handler returned, as DOS tells how: IRET (the
// flags it was called with, CF clear) or RETF with CF clear goes on, the
// call being made again; RETF or RETF 2 with CF set ends the program. A
// RETF leaves the flags on the stack, which are dropped.
void ConsoleCalls::BreakReturn() {
  if (!dos_.break_active) return;
  dos_.break_active = false;
  if ((regs_.R(CpuReg::kFlags) & 1) != 0) {
    regs_.SetR(CpuReg::kSs, dos_.break_saved.ss);
    regs_.SetR(CpuReg::kSp, dos_.break_saved.sp);
    Process().Terminate(0, 1);
    return;
  }
  regs_.SetR(CpuReg::kCs, dos_.break_saved.cs);
  regs_.SetR(CpuReg::kIp, dos_.break_saved.ip);
  regs_.SetR(CpuReg::kSs, dos_.break_saved.ss);
  regs_.SetR(CpuReg::kSp, dos_.break_saved.sp);
  regs_.SetR(CpuReg::kFlags, dos_.break_saved.flags);
  host_.Jumped();
}

// The character of a DOS read: an extended key (character 0, or E0h from an
// enhanced key) gives 0, and its scan code at the next read, which does not
// wait. False when no key came (the wait is to be made again, or none was
// there and wait is not set).
bool ConsoleCalls::ConsoleKey(bool wait, uint8_t* ch) {
  if (dos_.pending_scan != 0) {
    *ch = dos_.pending_scan;
    dos_.pending_scan = 0;
    return true;
  }
  uint16_t key = 0;
  if (wait) {
    if (!bios_.Keyboard().WaitForKey(&key)) return false;
  } else {
    if (!bios_.Keyboard().KeyReady(0)) return false;
    key = bios_.Keyboard().TakeKey();
  }
  *ch = static_cast<uint8_t>(key);
  if ((*ch == 0x00 || *ch == 0xE0) && (key >> 8) != 0) {
    dos_.pending_scan = static_cast<uint8_t>(key >> 8);
    *ch = 0;
  }
  return true;
}

void ConsoleCalls::ConsoleService(uint8_t function) {
  uint8_t ch = 0;
  switch (function) {
    case 0x01:  // read with echo
    case 0x08:  // read, no echo (Ctrl-C checked)
    case 0x07:  // read, no echo, no check
    {
      const bool scan_code = dos_.pending_scan != 0;  // the second part of a key: never a Ctrl-C
      if (!ConsoleKey(true, &ch)) return;
      if (ch == 0x03 && function != 0x07 && !scan_code) {
        bios_.Keyboard().RecordBreak();
        CheckBreak();
        return;
      }
      if (function == 0x01) bios_.Video().Teletype(ch);
      regs_.SetAl(ch);
      return;
    }
    case 0x02:
      bios_.Video().Teletype(regs_.Dl());
      return;
    case 0x03:  // AUX input: nothing comes
      regs_.SetAl(0x1A);
      return;
    case 0x04:
    case 0x05:
      return;  // AUX and printer output go nowhere
    case 0x06:
      if (regs_.Dl() != 0xFF) {
        bios_.Video().Teletype(regs_.Dl());
        return;
      }
      if (ConsoleKey(false, &ch)) {
        regs_.SetAl(ch);
        regs_.SetZero(false);
      } else {
        regs_.SetAl(0);
        regs_.SetZero(true);
        bios_.Keyboard().IdlePoll();
      }
      return;
    case 0x09: {
      uint16_t ds = regs_.R(CpuReg::kDs), dx = regs_.R(CpuReg::kDx);
      for (uint32_t i = 0; i < 0x10000; ++i) {
        uint8_t c = mem_.Byte(ds, static_cast<uint16_t>(dx + i));
        if (c == '$') break;
        bios_.Video().Teletype(c);
      }
      regs_.SetAl('$');
      return;
    }
    case 0x0A:
      Line().BufferedInput();
      return;
    case 0x0B:
      if (dos_.pending_scan != 0 || bios_.Keyboard().KeyReady(0)) {
        regs_.SetAl(0xFF);
      } else {
        regs_.SetAl(0x00);
        bios_.Keyboard().IdlePoll();
      }
      return;
    case 0x0C: {
      uint8_t then = regs_.Al();
      bios_.Keyboard().ClearKeys();
      dos_.pending_scan = 0;
      if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
        regs_.SetAh(then);
        ConsoleService(then);
      }
      return;
    }
  }
}

}  // namespace dos
