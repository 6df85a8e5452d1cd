// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where DOS's own tables live in the machine's memory, and the country
// rules they hold: DosTables fills them at the start of a run (see
// dos_tables.cc), the services read them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/loader/machine/dos/dos_group.h"

namespace dos {

// DOS's own data: the InDOS flag, the media byte, the list of lists.
constexpr uint16_t kDosData = 0x0060;

// The list of lists (function 52h) in DOS's data segment, the memory
// control block's segment in the word before it.
constexpr uint16_t kListOfLists = 0x0012;
// The current directory structures, one for each drive up to LASTDRIVE.
constexpr uint16_t kCdsSegment = 0x0070;
// The command interpreter's PSP and its (master) environment: the first
// program's parent, below the first memory block.
constexpr uint16_t kShellPsp = 0x0118;
constexpr uint16_t kShellEnvironment = 0x012B;
// DOS's private tables (drive parameter blocks, country tables), in the
// BIOS area past the HLT bytes that stop a program running astray there:
// F000:0800 up to 1792 bytes (the exit stub is at F000:0F00).
constexpr uint16_t kDosTables = 0xF080;
// Offsets there of function 65h's tables and 63h's lead-byte table.
constexpr uint16_t kDbcsTableOffset = 0x0000, kUpperTableOffset = 0x0010, kTerminatorTableOffset = 0x00A0,
                   kCollatingTableOffset = 0x00C0;

// A character upper-cased as code page 437's country table does it.
uint8_t DosUpperCase(uint8_t c);
// The 34 bytes of country information (function 38h, and 65h's 01h after
// its header).
std::vector<uint8_t> CountryInfo();

class DosTables : public DosGroup {
 public:
  explicit DosTables(DosKernel& kernel) : DosGroup(kernel) {}

  // DOS's data and tables and the command interpreter, at a run's start.
  void InitDosData();
  // The drives' entries of the list of lists (current directories, drive
  // parameter blocks), as the drive table stands.
  void WriteDriveList();

 private:
  void BuildShell();
};

}  // namespace dos
