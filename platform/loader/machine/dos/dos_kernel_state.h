// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the DOS kernel keeps between calls: the current program (its PSP
// and DTA) and the parents waiting in EXEC, the last exit and error codes,
// BREAK and VERIFY, a program's critical error or Ctrl-Break handler while
// it runs, the searches of find first / next and of the FCB calls, and the
// line being typed for buffered input or a read of CON. The machine's DOS
// services (dos_*.cc) read and change it; its memory blocks and file table
// are classes of their own.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/drives/drive_table.h"

namespace dos {

struct DosKernelState {
  // A parent waiting in EXEC for its child.
  struct Process {
    uint16_t psp = 0;
    uint16_t ss = 0, sp = 0, flags = 0;  // the parent's stack and flags at its EXEC
    uint32_t dta = 0;                    // the parent's DTA
    uint16_t regs[8] = {};               // BX CX DX SI DI BP DS ES
  };
  // A search of find first / next, by the id its DTA holds.
  struct Search {
    uint16_t id = 0;
    char drive = 0;
    uint8_t attributes = 0;
    uint8_t pattern[11] = {};
    std::string label;  // the drive's volume label, found before the entries
    std::vector<DriveFiles::DosEntry> entries;
  };
  struct FcbSearchState {
    char drive = 0;
    uint8_t pattern[11] = {};
    uint8_t attributes = 0;  // of an extended FCB; 0 for a plain one
    bool extended = false;
    size_t index = 0;
    std::string label;
    std::vector<DriveFiles::DosEntry> entries;
  };
  // A line being typed for DOS's buffered input (0Ah), kept across the
  // waits for a key that are made again; written to the program's buffer
  // when Enter ends it.
  struct TypedLine {
    bool active = false;
    std::string text;        // what was typed
    std::string model;       // the template: the line the buffer held
    size_t at = 0;           // the template's next character
    bool insert = false;     // typed characters leave the template where it is
    int start = 0;           // the screen column (from 0) where the line starts
    uint8_t search = 0;      // F2's or F4's scan code while its character is awaited
  };

  // The program.
  uint16_t psp = 0;
  uint32_t dta = 0;
  std::vector<Process> parents;
  std::map<uint16_t, std::string> program_names;  // the file name of each program loaded, by its PSP
  uint16_t last_exit = 0;  // AL code, AH type
  uint16_t last_error = 0;
  bool break_check = false;  // BREAK ON
  bool verify = false;
  // A program's critical error handler running, the caller's registers, and
  // its answer for the call made again (-1: none).
  bool critical_active = false;
  uint16_t critical_saved[14] = {};
  int critical_answer = -1;
  // A program's Ctrl-Break handler running, and where its call stood.
  bool break_active = false;
  struct {
    uint16_t cs, ip, ss, sp, flags;
  } break_saved = {};

  // Searches.
  std::vector<Search> searches;
  FcbSearchState fcb_search;
  uint16_t next_search = 1;

  // Typed lines.
  TypedLine typed_line;
  uint8_t pending_scan = 0;  // the scan code a DOS read gives next
  std::string con_typed;     // a line being typed for a read from CON
  std::string con_line;      // the typed line not yet read from CON
};

}  // namespace dos
