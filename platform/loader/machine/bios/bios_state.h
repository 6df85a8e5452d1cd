// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the machine's BIOS and devices keep between calls: the keys held
// and Ctrl-Break as it arrived, the end of key input and how often a
// program polled for keys, video memory as the screen last had it and the
// rows a program drew there, the ports a program reads back, and the timer.
// The parts of the Bios (bios.h) read and change it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/loader/machine/bios/bios_key_buffer.h"
#include "platform/loader/machine/cpu/guest_memory.h"

namespace dos {

struct BiosState {
  explicit BiosState(GuestMemory& memory) : keys(memory) {}

  // Keyboard.
  KeyBuffer keys;  // the keys held, in the BIOS data area
  bool break_pending = false;
  bool break_for_handler = false;  // the program's INT 1Bh handler is to be called
  int unanswered_breaks = 0;       // Ctrl-Breaks since the last DOS call or key taken
  bool input_ended = false;
  std::chrono::steady_clock::time_point ended_at;  // when the key input ended
  int idle_polls = 0;  // key polls that found nothing, in a row
  std::chrono::steady_clock::time_point last_poll;

  // Screen.
  uint16_t video_segment = 0xB800;
  std::vector<uint8_t> shadow;             // video memory as the screen last had it
  uint64_t drawn_rows = 0;                 // rows whose characters the program drew since the last note
  std::vector<std::string> noted_rows;     // each row's text as last noted
  std::deque<std::string> recent_stream;   // the rows the console stream's last lines ended on
  int stream_row = -1;                     // the row the stream wrote last (from 0)
  std::chrono::steady_clock::time_point last_show;
  uint64_t shown_generation = 0;

  // Devices.
  uint8_t port_3da = 0;
  std::string seen_media[2];  // the media of A: and B: at the last disk access
  uint8_t port_61 = 0;
  uint8_t keyboard_command = 0;  // the last command written to port 64h

  // Time.
  std::chrono::steady_clock::time_point next_tick;  // the next timer tick, which the run loop keeps
  uint8_t timer_port_state = 0;
};

}  // namespace dos
