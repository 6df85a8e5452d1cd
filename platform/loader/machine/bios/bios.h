// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The machine's BIOS: the interrupt table with its stubs, the BIOS data
// area, and the services a program calls (video INT 10h, equipment 11h,
// memory 12h, diskette 13h, the A20 gate of 15h, keyboard 16h, clock 1Ah)
// with the timer tick and the ports, over the text screen, the keyboard and
// the drive table of the platform. It keeps its state (BiosState) between
// calls; its parts are each a class of bios/: the display pages, video
// memory kept in step with the screen and the teletype, the video
// services, the keyboard, the disk, the timer and the ports. What it needs
// of the machine it asks of a BiosHost.

#include <cstdint>

#include "platform/loader/machine/bios/bios_disk.h"
#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_keyboard.h"
#include "platform/loader/machine/bios/bios_ports.h"
#include "platform/loader/machine/bios/bios_state.h"
#include "platform/loader/machine/bios/bios_timer.h"
#include "platform/loader/machine/bios/bios_video.h"
#include "platform/loader/machine/bios/bios_video_services.h"
#include "platform/loader/machine/bios/video_pages.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"

namespace dos {

class Console;
class DriveTable;

class Bios {
 public:
  // video_mode: the start's text mode, 3 colour or 7 monochrome.
  Bios(GuestMemory& memory, ServiceRegisters& regs, DriveTable& drives, Console& console, int video_mode,
       BiosHost& host);
  Bios(const Bios&) = delete;
  Bios& operator=(const Bios&) = delete;

  // The PC as it starts: vectors at their stubs, the BIOS data area, the
  // clock, the text mode with the screen in video memory.
  void Init();

  // The services, for the interrupt being served.
  void TimerTick() { timer_.TimerTick(); }
  void Int10() { video_services_.Int10(); }
  void Int11() { regs_.SetR(CpuReg::kAx, mem_.Word(0x40, 0x10)); }
  void Int12() { regs_.SetR(CpuReg::kAx, 640); }
  void Int13() { disk_.Int13(); }
  void Int15();
  void Int16() { keyboard_.Int16(); }
  void Int1A() { timer_.Int1A(); }

  BiosState& State() { return state_; }
  BiosVideo& Video() { return video_; }
  BiosKeyboard& Keyboard() { return keyboard_; }
  BiosDisk& Disk() { return disk_; }
  BiosPorts& Ports() { return ports_; }

 private:
  GuestMemory& mem_;
  ServiceRegisters& regs_;
  DriveTable& drives_;
  Console& console_;
  int video_mode_;
  BiosHost& host_;
  BiosState state_;
  VideoPages pages_;
  BiosVideo video_;
  VideoServices video_services_;
  BiosKeyboard keyboard_;
  BiosDisk disk_;
  BiosTimer timer_;
  BiosPorts ports_;
};

}  // namespace dos
