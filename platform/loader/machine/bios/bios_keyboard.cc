// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/bios/bios_keyboard.h"

#include <cctype>
#include <thread>

#include "platform/console/console.h"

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

bool BiosKeyboard::KeyReady(int timeout_ms) {
  if (!state_.keys.Empty()) return true;
  if (state_.input_ended) {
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
      state_.input_ended = true;
      state_.ended_at = Clock::now();
      state_.keys.Push(0x011B);
      break;
    case KeyEventKind::kKey:
      state_.keys.Push(e->key.ch == 0 ? static_cast<uint16_t>(e->key.scan << 8)
                                     : static_cast<uint16_t>(ScanOf(e->key.ch) << 8 | e->key.ch));
      break;
    case KeyEventKind::kChangeMedia:
      break;
  }
  uint8_t shift = mem_.Byte(0x40, 0x17);
  mem_.SetByte(0x40, 0x17, static_cast<uint8_t>(console_.Keys().InsertState() ? (shift | 0x80) : (shift & 0x7F)));
  return !state_.keys.Empty();
}

void BiosKeyboard::BreakArrived() {
  ++state_.unanswered_breaks;
  if (host_.Hooked(0x1B)) {
    state_.break_for_handler = true;  // called at the next timer tick
  } else {
    DosBreakHandler();
  }
}

void BiosKeyboard::DosBreakHandler() {
  if (state_.break_pending) return;
  state_.break_pending = true;
  // A full buffer loses its oldest key, so that the break is seen.
  if (state_.keys.Full()) state_.keys.Pop();
  state_.keys.Push(0x2E03);
}

bool BiosKeyboard::TakeBreak() {
  if (console_.Keys().Source().TakeAsyncBreak()) BreakArrived();
  if (!state_.break_pending) return false;
  state_.break_pending = false;
  console_.Keys().ClearBreak();
  std::vector<uint16_t> kept;
  for (uint16_t key : state_.keys.Keys()) {
    if (key != 0x2E03 && key != 0x0000) kept.push_back(key);
  }
  state_.keys.Assign(kept);
  return true;
}

std::vector<PcKey> BiosKeyboard::KeysLeft() const {
  std::vector<PcKey> left;
  for (uint16_t key : state_.keys.Keys()) {
    if (key == 0x2E03 || (state_.input_ended && key == 0x011B)) continue;
    left.push_back(PcKey{static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8)});
  }
  return left;
}

uint16_t BiosKeyboard::TakeKey() {
  state_.unanswered_breaks = 0;
  uint16_t key = state_.keys.Front();
  state_.keys.Pop();
  return key;
}

bool BiosKeyboard::WaitForKey(uint16_t* key) {
  state_.idle_polls = 0;
  // A key read is a question the program asks, typed ahead or not.
  video_.SyncIn();
  video_.NoteDrawnRows();
  if (KeyReady(0)) {
    *key = TakeKey();
    return true;
  }
  video_.Show(true);
  if (state_.input_ended) {
    video_.EchoBreak();
    host_.EndAsByBreak("DOS program ended as by Ctrl-Break: it waited for a key after the key input ended");
    return false;
  }
  if (host_.Hooked(0x08) || host_.Hooked(0x1C) || host_.Hooked(0x1B)) {
    // The program's timer or Ctrl-Break handler runs on: wait until the next tick at most,
    // then the INT instruction is made again.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(state_.next_tick - Clock::now()).count();
    if (KeyReady(left > 0 ? static_cast<int>(left) : 0)) {
      *key = TakeKey();
      return true;
    }
    host_.RepeatInstruction();
    return false;
  }
  while (!KeyReady(-1)) {
  }
  *key = TakeKey();
  return true;
}

// A poll that found no key: a program polling in a loop waits a little, so
// that it does not keep a processor busy.
void BiosKeyboard::IdlePoll() {
  Clock::time_point now = Clock::now();
  if (now - state_.last_poll < std::chrono::milliseconds(2)) {
    if (++state_.idle_polls > 16) {
      video_.SyncIn();
      video_.NoteDrawnRows();
      video_.Show(false, true);
      KeyReady(10);
    }
  } else {
    state_.idle_polls = 0;
  }
  state_.last_poll = Clock::now();
  if (state_.input_ended && state_.keys.Empty() && state_.last_poll - state_.ended_at > kPollingAfterEnd) {
    host_.StopProgram(
        "DOS program stopped: it kept polling for keys after the key input ended (ended as by Ctrl-Break)");
  }
}

void BiosKeyboard::Int16() {
  uint8_t function = regs_.Ah();
  uint16_t key = 0;
  switch (function) {
    case 0x00:
    case 0x10:
      if (!WaitForKey(&key)) return;
      if (key == 0x2E03) state_.break_pending = false;  // the program takes it as a key
      regs_.SetR(CpuReg::kAx, key);
      return;
    case 0x01:
    case 0x11:
      if (KeyReady(0)) {
        regs_.SetR(CpuReg::kAx, state_.keys.Front());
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
      regs_.SetAl(function == 0x05 && !state_.keys.Push(regs_.R(CpuReg::kCx)) ? 1 : 0);
      return;
    default:
      host_.Unsupported(0x16, function, -1);
  }
}

}  // namespace dos
