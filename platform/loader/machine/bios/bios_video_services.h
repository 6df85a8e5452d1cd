// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The BIOS video services (INT 10h) of the text modes: cursor, scrolling,
// characters and the teletype, on any of the display pages. The terminal
// shows the shown page; a page not shown is written in video memory only,
// as on a PC, and appears when it is shown.

#include <cstdint>

#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_video.h"
#include "platform/loader/machine/bios/video_pages.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"

namespace dos {

class Console;

class VideoServices {
 public:
  VideoServices(GuestMemory& memory, ServiceRegisters& regs, Console& console, VideoPages& pages, BiosVideo& video,
                BiosHost& host, int video_mode)
      : mem_(memory),
        regs_(regs),
        console_(console),
        pages_(pages),
        video_(video),
        host_(host),
        video_mode_(video_mode) {}

  void Int10();
  // Function 05h: the page shown.
  void SelectPage(uint8_t page);
  // The teletype on a page not shown.
  void PageTeletype(uint8_t page, uint8_t ch);
  // Scrolls the window (rows top..bottom, columns left..right, from 0) of a
  // page up or down by lines (0: blank it) in video memory.
  void ScrollPage(uint8_t page, bool up, int lines, uint8_t attr, int top, int left, int bottom, int right);
  // Function 13h.
  void WriteString();

 private:
  GuestMemory& mem_;
  ServiceRegisters& regs_;
  Console& console_;
  VideoPages& pages_;
  BiosVideo& video_;
  BiosHost& host_;
  int video_mode_;
};

}  // namespace dos
