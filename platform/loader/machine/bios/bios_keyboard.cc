// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS keyboard (INT 16h 00h-02h, 10h-12h) over the keyboard of the
// platform: keys as BIOS words (scan code, character), Ctrl-C as the
// Ctrl-Break key, Ctrl-F4 the diskette changer, keys from standard input
// when it is not a terminal. A wait blocks without using the processor
// (unless the program hooked the timer, which then ticks on); a program that
// polls in a loop is slowed to a few polls per tick; once the key input has
// ended, a program that still waits for keys is ended as Ctrl-Break would.

#include <cctype>
#include <thread>

#include "platform/console/console.h"
#include "platform/loader/machine/machine.h"

namespace dos {
namespace {

using Clock = std::chrono::steady_clock;

// The scan codes of the US keyboard for the characters of the keys.
uint8_t ScanOf(uint8_t ch) {
  static const char kRows[][14] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2C};
  static const char kShifted[][14] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
  switch (ch) {
    case 0x0D: return 0x1C;
    case 0x1B: return 0x01;
    case 0x08: return 0x0E;
    case 0x09: return 0x0F;
    case ' ': return 0x39;
    case '\\': case '|': return 0x2B;
    default: break;
  }
  if (ch >= 1 && ch <= 26) return ScanOf(static_cast<uint8_t>('a' + ch - 1));
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; kRows[r][i] != 0; ++i) {
      if (kRows[r][i] == ch || kShifted[r][i] == ch) return static_cast<uint8_t>(kFirst[r] + i);
    }
  }
  return 0;
}

// Polling for keys after the input ended ends the program after this long.
constexpr auto kPollingAfterEnd = std::chrono::seconds(2);

}  // namespace

bool Machine::KeyReady(int timeout_ms) {
  if (!bios_.keys.Empty()) return true;
  if (bios_.input_ended) {
    if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return false;
  }
  std::optional<KeyEvent> e = console_.Keys().NextEvent(timeout_ms);
  if (!e) return false;
  switch (e->kind) {
    case KeyEventKind::kBreak:
      BreakArrived();
      break;
    case KeyEventKind::kEndOfInput:
      bios_.input_ended = true;
      bios_.ended_at = Clock::now();
      bios_.keys.Push(0x011B);
      break;
    case KeyEventKind::kKey:
      bios_.keys.Push(e->key.ch == 0 ? static_cast<uint16_t>(e->key.scan << 8)
                                     : static_cast<uint16_t>(ScanOf(e->key.ch) << 8 | e->key.ch));
      break;
    case KeyEventKind::kChangeMedia:
      break;
  }
  uint8_t shift = mem_.Byte(0x40, 0x17);
  mem_.SetByte(0x40, 0x17, static_cast<uint8_t>(console_.Keys().InsertState() ? (shift | 0x80) : (shift & 0x7F)));
  return !bios_.keys.Empty();
}

void Machine::BreakArrived() {
  ++bios_.unanswered_breaks;
  if (Hooked(0x1B)) {
    bios_.break_for_handler = true;  // called at the next timer tick
  } else {
    DosBreakHandler();
  }
}

void Machine::DosBreakHandler() {
  if (bios_.break_pending) return;
  bios_.break_pending = true;
  // A full buffer loses its oldest key, so that the break is seen.
  if (bios_.keys.Full()) bios_.keys.Pop();
  bios_.keys.Push(0x2E03);
}

uint16_t Machine::TakeKey() {
  bios_.unanswered_breaks = 0;
  uint16_t key = bios_.keys.Front();
  bios_.keys.Pop();
  return key;
}

bool Machine::WaitForKey(uint16_t* key) {
  bios_.idle_polls = 0;
  // A key read is a question the program asks, typed ahead or not.
  SyncIn();
  NoteDrawnRows();
  if (KeyReady(0)) {
    *key = TakeKey();
    return true;
  }
  Show(true);
  if (bios_.input_ended) {
    if (stop_reason_.empty()) {
      stop_reason_ = "DOS program ended as by Ctrl-Break: it waited for a key after the key input ended";
    }
    Teletype('^');
    Teletype('C');
    Teletype('\r');
    Teletype('\n');
    Terminate(0, 1);
    return false;
  }
  if (Hooked(0x08) || Hooked(0x1C) || Hooked(0x1B)) {
    // The program's timer or Ctrl-Break handler runs on: wait until the next tick at most,
    // then the INT instruction is made again.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bios_.next_tick - Clock::now()).count();
    if (KeyReady(left > 0 ? static_cast<int>(left) : 0)) {
      *key = TakeKey();
      return true;
    }
    RepeatInstruction();
    return false;
  }
  while (!KeyReady(-1)) {
  }
  *key = TakeKey();
  return true;
}

// A poll that found no key: a program polling in a loop waits a little, so
// that it does not keep a processor busy.
void Machine::IdlePoll() {
  Clock::time_point now = Clock::now();
  if (now - bios_.last_poll < std::chrono::milliseconds(2)) {
    if (++bios_.idle_polls > 16) {
      SyncIn();
      NoteDrawnRows();
      Show(false, true);
      KeyReady(10);
    }
  } else {
    bios_.idle_polls = 0;
  }
  bios_.last_poll = Clock::now();
  if (bios_.input_ended && bios_.keys.Empty() && bios_.last_poll - bios_.ended_at > kPollingAfterEnd) {
    StopProgram("DOS program stopped: it kept polling for keys after the key input ended (ended as by Ctrl-Break)");
  }
}

void Machine::Int16() {
  uint8_t function = regs_.Ah();
  uint16_t key = 0;
  switch (function) {
    case 0x00:
    case 0x10:
      if (!WaitForKey(&key)) return;
      if (key == 0x2E03) bios_.break_pending = false;  // the program takes it as a key
      regs_.SetR(CpuReg::kAx, key);
      return;
    case 0x01:
    case 0x11:
      if (KeyReady(0)) {
        regs_.SetR(CpuReg::kAx, bios_.keys.Front());
        regs_.SetZero(false);
      } else {
        IdlePoll();
        regs_.SetZero(true);
      }
      return;
    case 0x02:
    case 0x12: {
      KeyReady(0);
      uint8_t flags = mem_.Byte(0x40, 0x17);
      regs_.SetAl(flags);
      if (function == 0x12) regs_.SetAh(0);
      return;
    }
    case 0x03:
    case 0x05:
      regs_.SetAl(function == 0x05 && !bios_.keys.Push(regs_.R(CpuReg::kCx)) ? 1 : 0);
      return;
    default:
      Unsupported(0x16, function);
  }
}

}  // namespace dos
