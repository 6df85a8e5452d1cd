// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Video memory (B800h colour, B000h monochrome) kept in step with the text
// screen, the BIOS's text modes 2, 3 and 7, and the teletype that console
// output of DOS and of INT 10h goes through. What a program writes into the
// shown page of video memory reaches the screen at every key wait, console
// output and timer tick (SyncIn); what the screen got from console output
// is put into that page (SyncOut). The terminal gets the screen at most
// about 30 times a second while the program runs.

#include <cstdint>
#include <string>

#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_state.h"
#include "platform/loader/machine/bios/video_pages.h"
#include "platform/loader/machine/cpu/guest_memory.h"

namespace dos {

class Console;

class BiosVideo {
 public:
  BiosVideo(GuestMemory& memory, Console& console, BiosState& state, VideoPages& pages, BiosHost& host,
            int video_mode)
      : mem_(memory), console_(console), state_(state), pages_(pages), host_(host), video_mode_(video_mode) {}

  // The start's text mode (3 or 7) with the screen in its page 0.
  void Init();
  // INT 10h 00h and 01h.
  void SetMode(uint8_t mode);
  void SetCursorShape(uint8_t start, uint8_t end);
  void SyncIn();
  void SyncOut();
  // Sends the screen to the terminal, at most about 30 times a second
  // unless now is set (before a key wait, at the end). Waiting: the program
  // waits for keys (also when it polls), so plain lines show the line being
  // written as it stands; otherwise it runs on and they show only text added.
  void Show(bool now, bool waiting);
  void Show(bool now) { Show(now, now); }
  // The rows a program drew into video memory (not through the console
  // stream), written once as text lines to plain output and the log, when
  // the console takes notes: at each key wait and at the end, those that
  // changed since they were last noted. A menu drawn in video memory so
  // reaches the log of an unattended install.
  void MarkDrawn(int row);
  void NoteDrawnRows();
  std::string TrimmedRow(int row) const;  // a row's text without its trailing blanks
  // Console output of DOS and of the teletype service.
  void Teletype(uint8_t ch);
  // The echo of a Ctrl-Break acted on: "^C" and a new line.
  void EchoBreak();

 private:
  GuestMemory& mem_;
  Console& console_;
  BiosState& state_;
  VideoPages& pages_;
  BiosHost& host_;
  int video_mode_;
};

}  // namespace dos
