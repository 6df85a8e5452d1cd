// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS's file control block services with plain arguments and an FCB result:
// open, create, close, search, delete, rename, the sequential, random and
// block reads and writes, and the file size, of the programs of the early
// 1980s. An FCB names a file in the current folder of its drive (byte 0: 0
// the current drive, 1 A:); opened, its file is kept in the file table,
// whose index the FCB holds in its reserved bytes (at 24), with the current
// block and record, record size, file size, date and time. An extended FCB
// (FFh first) has its FCB 7 bytes on. Every service takes the FCB where the
// program gave it, plain or extended, and moves records through the DTA.
// INT 21h's decoding (dos_fcb_services.cc) gives the result to the program
// as AL and sends a write-protected or not-ready drive to the critical
// error handler, whose Retry calls the service again.

#include <cstdint>
#include <string>

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/file_table.h"

namespace dos {

// What an FCB service answers.
struct FcbResult {
  int error = 0;          // 0; a DOS error (the program gets AL FFh); 150 or 152, a drive's refusal
  char drive = 0;         // the drive a 150 or 152 is about
  uint8_t status = 0;     // AL of a read or write: 0 done, 1 end of file or disk full, 3 a partial record
  uint16_t records = 0;   // the records a block read or write moved
  bool Ok() const { return error == 0; }
};

class FcbServices {
 public:
  // The searches and the DTA are the DOS kernel's.
  FcbServices(DriveTable& drives, FileTable& files, GuestMemory& memory, DosKernelState& kernel)
      : drives_(drives), files_(files), memory_(memory), kernel_(kernel) {}

  // 0Fh: opens the file an FCB names (read-only on a medium, so that a
  // write meets the medium's refusal); a drive not ready fails the open.
  FcbResult Open(uint16_t seg, uint16_t off);
  // 16h: creates the file or empties the one there; a medium refuses (150).
  FcbResult Create(uint16_t seg, uint16_t off);
  FcbResult Close(uint16_t seg, uint16_t off);  // 10h
  // 11h, 12h: the first or next entry of the current folder of the FCB's
  // drive that matches its name pattern, to the DTA as an FCB (an extended
  // one for an extended FCB) whose bytes past the drive are the directory
  // entry's. An extended FCB's attribute asks for folders (10h) or the
  // volume label (08h: only the label; with other bits, also the label).
  FcbResult Search(uint16_t seg, uint16_t off, bool first);
  // 13h: deletes every file that matches the FCB's pattern; 17h: renames
  // those to the name at 11h ('?' there keeps the old character). 2 when
  // none matched; a drive's refusal at the first, with nothing changed.
  FcbResult Delete(uint16_t seg, uint16_t off);
  FcbResult Rename(uint16_t seg, uint16_t off);
  // 14h, 15h: one record at the current block and record, which moves on
  // when a record was moved.
  FcbResult Sequential(uint16_t seg, uint16_t off, bool writing);
  // 21h, 22h: one record at the random record, which becomes the current one.
  FcbResult Random(uint16_t seg, uint16_t off, bool writing);
  // 27h, 28h: count records from the random record, which moves past them
  // (and the current record with it); a write of none cuts the file there.
  FcbResult Block(uint16_t seg, uint16_t off, uint16_t count, bool writing);
  // 23h: the random record set to the file's size in records.
  FcbResult FileSize(uint16_t seg, uint16_t off);
  // 24h: the random record set to the current block and record.
  void SetRandomRecord(uint16_t seg, uint16_t off);

  // The DOS path ("C:NAME.EXT") the FCB at seg:fcb names (past an extended
  // FCB's header).
  std::string PathOf(uint16_t seg, uint16_t fcb) const;

 private:
  uint16_t FcbAt(uint16_t seg, uint16_t off) const;
  char LetterOf(uint16_t seg, uint16_t fcb) const;
  FcbResult OpenOrCreate(uint16_t seg, uint16_t fcb, bool create);
  void Opened(uint16_t seg, uint16_t fcb, int entry);
  int Entry(uint16_t seg, uint16_t fcb) const;
  uint32_t CurrentRecord(uint16_t seg, uint16_t fcb) const;
  void SetCurrentRecord(uint16_t seg, uint16_t fcb, uint32_t record);
  uint32_t RandomRecord(uint16_t seg, uint16_t fcb) const;
  void SetRandom(uint16_t seg, uint16_t fcb, uint32_t record);
  // A write through an FCB opened read-only on a medium: the medium's
  // refusal; nothing for any other.
  FcbResult WriteRefusal(uint16_t seg, uint16_t fcb) const;
  uint8_t Transfer(uint16_t seg, uint16_t fcb, uint32_t record, uint16_t count, bool writing, uint16_t* done);
  FcbResult DeleteOrRename(uint16_t seg, uint16_t fcb, bool rename);

  DriveTable& drives_;
  FileTable& files_;
  GuestMemory& memory_;
  DosKernelState& kernel_;
};

}  // namespace dos
