// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's own tables in guest memory, where programs that look behind the
// services find them, laid out as DOS 5 lays them out with a command
// interpreter resident: the InDOS flag, the list of lists (function 52h)
// with the first memory block before it, the current directory structure
// of every drive, the drive parameter blocks, the NUL device, an empty
// file table; the country tables of function 65h and the empty DBCS table
// of 63h; and the command interpreter's PSP with the master environment,
// the parent of the first program.

#include "platform/loader/machine/dos/dos_tables.h"

#include <algorithm>
#include <cstring>

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/bios/bios_stubs.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/process_services.h"
#include "platform/loader/machine/dos/program_image.h"

namespace dos {
namespace {

// Offsets in DOS's data segment (kDosData).
constexpr uint16_t kInDos = 0x00;
constexpr uint16_t kMediaByte = 0x02;
constexpr uint16_t kFirstBlockWord = 0x10;  // the list of lists' word before it
constexpr uint16_t kFileTable = 0x60;       // an empty system file table
// Offsets in the list of lists.
constexpr uint16_t kLolFirstDpb = 0x00, kLolFileTable = 0x04, kLolClock = 0x08, kLolCon = 0x0C,
                   kLolSectorBytes = 0x10, kLolBuffers = 0x12, kLolCds = 0x16, kLolFcbs = 0x1A,
                   kLolBlockDevices = 0x20, kLolLastDrive = 0x21, kLolNul = 0x22, kLolJoined = 0x34;
// A current directory structure and a drive parameter block.
constexpr uint16_t kCdsBytes = 0x58, kCdsFlags = 0x43, kCdsDpb = 0x45, kCdsStartCluster = 0x49,
                   kCdsBackslash = 0x4F;
constexpr uint16_t kCdsPhysical = 0x4000;
constexpr uint16_t kDpbBytes = 0x21;
// The private tables (segment kDosTables).
constexpr uint16_t kDbcsTable = kDbcsTableOffset;  // a word of 0: no lead-byte ranges
constexpr uint16_t kUpperTable = kUpperTableOffset;  // size word 128, then 80h-FFh upper-cased
constexpr uint16_t kTerminatorTable = kTerminatorTableOffset;  // size word, then the file name rules
constexpr uint16_t kCollatingTable = kCollatingTableOffset;  // size word 256, then the sort weights
constexpr uint16_t kDpbs = 0x0200;
constexpr uint16_t kShellEnvironmentBytes = 0x80;
static_assert(kDpbs + 26 * kDpbBytes <= 0x700, "the tables end before the exit stub");

void SetFar(GuestMemory& mem, uint16_t seg, uint16_t off, uint16_t to_seg, uint16_t to_off) {
  mem.SetWord(seg, off, to_off);
  mem.SetWord(seg, static_cast<uint16_t>(off + 2), to_seg);
}

// Code page 437's capitals of the characters 80h-FFh, as DOS's country
// table has them (the accented lower-case letters to their capitals, or to
// the plain letter where 437 has no capital).
uint8_t Upper437(uint8_t c) {
  static const uint8_t kUpper[128] = {
      0x80, 0x9A, 0x45, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,
      0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
      0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
      0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
      0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
      0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
      0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
      0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  return c < 0x80 ? c : kUpper[c - 0x80];
}

}  // namespace

uint8_t DosUpperCase(uint8_t c) { return Upper437(c); }

std::vector<uint8_t> CountryInfo() {
  // The United States' entry (country 1), as function 38h gives it.
  std::vector<uint8_t> info(34, 0);
  info[0] = 0;  // month day year
  info[2] = '$';
  info[7] = ',';
  info[9] = '.';
  info[11] = '-';
  info[13] = ':';
  info[16] = 2;
  info[17] = 0;  // 12-hour clock
  info[22] = ',';
  return info;
}

void DosTables::InitDosData() {
  mem_.Fill(Linear(kDosData, 0), 0, 0x100);
  mem_.SetByte(kDosData, kInDos, 0);
  mem_.SetByte(kDosData, kMediaByte, 0xF8);  // the media byte of a hard disk
  mem_.SetWord(kDosData, kFirstBlockWord, MemoryBlocks::kFirstBlock);
  // The system file table: its end, with no entries a program could misread.
  SetFar(mem_, kDosData, kFileTable, 0xFFFF, 0xFFFF);
  mem_.SetWord(kDosData, static_cast<uint16_t>(kFileTable + 4), 0);

  const uint16_t lol = kListOfLists;
  SetFar(mem_, kDosData, static_cast<uint16_t>(lol + kLolFileTable), kDosData, kFileTable);
  SetFar(mem_, kDosData, static_cast<uint16_t>(lol + kLolClock), 0xFFFF, 0xFFFF);
  SetFar(mem_, kDosData, static_cast<uint16_t>(lol + kLolCon), 0xFFFF, 0xFFFF);
  mem_.SetWord(kDosData, static_cast<uint16_t>(lol + kLolSectorBytes), 512);
  SetFar(mem_, kDosData, static_cast<uint16_t>(lol + kLolBuffers), 0xFFFF, 0xFFFF);
  SetFar(mem_, kDosData, static_cast<uint16_t>(lol + kLolCds), kCdsSegment, 0);
  SetFar(mem_, kDosData, static_cast<uint16_t>(lol + kLolFcbs), 0xFFFF, 0xFFFF);
  // The NUL device's header, the head of the device chain.
  const uint16_t nul = static_cast<uint16_t>(lol + kLolNul);
  SetFar(mem_, kDosData, nul, 0xFFFF, 0xFFFF);
  mem_.SetWord(kDosData, static_cast<uint16_t>(nul + 4), 0x8004);
  mem_.Write(kDosData, static_cast<uint16_t>(nul + 10), "NUL     ", 8);
  mem_.SetByte(kDosData, static_cast<uint16_t>(lol + kLolJoined), 0);

  // The country tables.
  mem_.Fill(Linear(kDosTables, 0), 0, kDpbs);
  mem_.SetWord(kDosTables, kDbcsTable, 0);
  mem_.SetWord(kDosTables, kUpperTable, 128);
  for (int c = 0x80; c < 0x100; ++c) {
    mem_.SetByte(kDosTables, static_cast<uint16_t>(kUpperTable + 2 + c - 0x80), Upper437(static_cast<uint8_t>(c)));
  }
  static const uint8_t kTerminators[] = {1, 0x00, 0xFF, 0, 0x00, 0x20, 2, 14, '.', '"', '/', '\\', '[', ']',
                                         ':', '|', '<', '>', '+', '=', ';', ','};
  mem_.SetWord(kDosTables, kTerminatorTable, sizeof kTerminators);
  mem_.Write(kDosTables, static_cast<uint16_t>(kTerminatorTable + 2), kTerminators, sizeof kTerminators);
  mem_.SetWord(kDosTables, kCollatingTable, 256);
  for (int c = 0; c < 0x100; ++c) {
    mem_.SetByte(kDosTables, static_cast<uint16_t>(kCollatingTable + 2 + c), Upper437(static_cast<uint8_t>(c)));
  }
  WriteDriveList();
  BuildShell();
}

void DosTables::WriteDriveList() {
  std::vector<char> letters = drives_.List().Letters();
  int last = 5;
  for (char letter : letters) last = std::max(last, letter - 'A' + 1);
  const uint16_t lol = kListOfLists;
  mem_.SetByte(kDosData, static_cast<uint16_t>(lol + kLolBlockDevices), static_cast<uint8_t>(letters.size()));
  mem_.SetByte(kDosData, static_cast<uint16_t>(lol + kLolLastDrive), static_cast<uint8_t>(last));
  mem_.Fill(Linear(kCdsSegment, 0), 0, static_cast<size_t>(last) * kCdsBytes);
  uint16_t dpb = kDpbs;
  uint16_t previous = 0;
  SetFar(mem_, kDosData, static_cast<uint16_t>(lol + kLolFirstDpb), 0xFFFF, 0xFFFF);
  for (int d = 0; d < last; ++d) {
    char letter = static_cast<char>('A' + d);
    uint16_t cds = static_cast<uint16_t>(d * kCdsBytes);
    std::string path = std::string(1, letter) + ":" + drives_.Paths().CurrentDirectory(letter);
    if (!drives_.List().HasDrive(letter)) path = std::string(1, letter) + ":\\";
    path = path.substr(0, 66);
    mem_.WriteAsciiz(kCdsSegment, cds, path);
    mem_.SetWord(kCdsSegment, static_cast<uint16_t>(cds + kCdsBackslash), 2);
    mem_.SetWord(kCdsSegment, static_cast<uint16_t>(cds + kCdsStartCluster), 0xFFFF);
    if (!drives_.List().HasDrive(letter)) continue;
    mem_.SetWord(kCdsSegment, static_cast<uint16_t>(cds + kCdsFlags), kCdsPhysical);
    SetFar(mem_, kCdsSegment, static_cast<uint16_t>(cds + kCdsDpb), kDosTables, dpb);
    // The drive's parameter block, in the geometry the drive services
    // report (512-byte sectors, 64 to a cluster).
    mem_.Fill(Linear(kDosTables, dpb), 0, kDpbBytes);
    mem_.SetByte(kDosTables, dpb, static_cast<uint8_t>(d));
    mem_.SetByte(kDosTables, static_cast<uint16_t>(dpb + 1), static_cast<uint8_t>(d));
    mem_.SetWord(kDosTables, static_cast<uint16_t>(dpb + 2), 512);
    mem_.SetByte(kDosTables, static_cast<uint16_t>(dpb + 4), 63);
    mem_.SetByte(kDosTables, static_cast<uint16_t>(dpb + 5), 6);
    mem_.SetByte(kDosTables, static_cast<uint16_t>(dpb + 8), 2);
    mem_.SetWord(kDosTables, static_cast<uint16_t>(dpb + 9), 512);
    mem_.SetWord(kDosTables, static_cast<uint16_t>(dpb + 0x0D), 0xFFF6);
    SetFar(mem_, kDosTables, static_cast<uint16_t>(dpb + 0x13), kDosData, static_cast<uint16_t>(lol + kLolNul));
    mem_.SetByte(kDosTables, static_cast<uint16_t>(dpb + 0x17), drives_.Volumes().Kind(letter) == MediaKind::kFloppy ? 0xF0 : 0xF8);
    mem_.SetByte(kDosTables, static_cast<uint16_t>(dpb + 0x18), 0xFF);
    SetFar(mem_, kDosTables, static_cast<uint16_t>(dpb + 0x19), 0xFFFF, 0xFFFF);
    mem_.SetWord(kDosTables, static_cast<uint16_t>(dpb + 0x1F), 0xFFFF);
    if (previous == 0) {
      SetFar(mem_, kDosData, static_cast<uint16_t>(lol + kLolFirstDpb), kDosTables, dpb);
    } else {
      SetFar(mem_, kDosTables, static_cast<uint16_t>(previous + 0x19), kDosTables, dpb);
    }
    previous = dpb;
    dpb = static_cast<uint16_t>(dpb + kDpbBytes);
  }
}

void DosTables::BuildShell() {
  // The command interpreter's PSP: its own parent, the standard handles,
  // the master environment after it.
  ProgramSetup setup;
  setup.parent_psp = kShellPsp;
  setup.terminate_address = static_cast<uint32_t>(kBiosSegment) << 16 | kExitStub;
  uint16_t ax = 0;
  BuildPsp(mem_, kShellPsp, MemoryBlocks::kTop, setup, kShellEnvironment, &ax);
  static const uint8_t kStandard[5] = {FileTable::kCon, FileTable::kCon, FileTable::kCon, FileTable::kAux,
                                       FileTable::kPrn};
  for (uint16_t i = 0; i < 5; ++i) mem_.SetByte(kShellPsp, static_cast<uint16_t>(0x18 + i), kStandard[i]);
  mem_.Fill(Linear(kShellEnvironment, 0), 0, kShellEnvironmentBytes);
  std::string env;
  for (const std::string& var : MasterEnvironment(drives_)) env += var + '\0';
  env += '\0';
  if (env.size() > kShellEnvironmentBytes) env.resize(kShellEnvironmentBytes);
  mem_.Write(kShellEnvironment, 0, env.data(), env.size());
}

}  // namespace dos
