// SPDX-License-Identifier: GPL-2.0-or-later
// The FCB file functions: an FCB names a file in the current folder of its
// drive (byte 0: 0 the current drive, 1 A:); opened, its file is kept in the
// file table, whose index the FCB holds in its reserved bytes (at 24), with
// the current block and record, record size, file size, date and time. An
// extended FCB (FFh first) has its FCB 7 bytes on.

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos_time.h"
#include "platform/drives/drive_table.h"
#include "platform/loader/machine/dos/fcb_name.h"
#include "platform/loader/machine/dos/find_services.h"
#include "platform/loader/machine/machine.h"

namespace dos {
namespace {

// Offsets in the FCB.
constexpr uint16_t kBlock = 12, kRecordSize = 14, kFileSize = 16, kDate = 20, kTime = 22, kEntry = 24,
                   kRecord = 32, kRandom = 33;
constexpr uint8_t kOk = 0x00, kFailed = 0xFF, kEndOfFile = 0x01, kPartial = 0x03;
constexpr uint16_t kEntryMark = 0xFC00;  // reserved word: mark | file table index

}  // namespace

// The FCB at DS:DX (past an extended FCB's header) and the DOS path it names.
uint16_t Machine::FcbOffset() const {
  uint16_t dx = R(CpuReg::kDx);
  return mem_.Byte(R(CpuReg::kDs), dx) == 0xFF ? static_cast<uint16_t>(dx + 7) : dx;
}

std::string Machine::FcbPath(uint16_t seg, uint16_t fcb) const {
  uint8_t name11[11];
  mem_.Read(seg, static_cast<uint16_t>(fcb + 1), name11, 11);
  uint8_t drive = mem_.Byte(seg, fcb);
  char letter = drive == 0 ? drives_.Paths().CurrentDrive() : static_cast<char>('A' + drive - 1);
  return std::string(1, letter) + ":" + FcbFileName(name11);
}

void Machine::FcbOpened(uint16_t seg, uint16_t fcb, int entry) {
  OpenFile* file = files_.At(entry);
  struct stat st;
  fstat(file->fd, &st);
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  if (mem_.Byte(seg, fcb) == 0) mem_.SetByte(seg, fcb, static_cast<uint8_t>(drives_.Paths().CurrentDrive() - 'A' + 1));
  mem_.SetWord(seg, static_cast<uint16_t>(fcb + kBlock), 0);
  mem_.SetWord(seg, static_cast<uint16_t>(fcb + kRecordSize), 128);
  uint32_t size = static_cast<uint32_t>(st.st_size);
  mem_.SetWord(seg, static_cast<uint16_t>(fcb + kFileSize), static_cast<uint16_t>(size));
  mem_.SetWord(seg, static_cast<uint16_t>(fcb + kFileSize + 2), static_cast<uint16_t>(size >> 16));
  mem_.SetWord(seg, static_cast<uint16_t>(fcb + kDate), DosDateOf(t));
  mem_.SetWord(seg, static_cast<uint16_t>(fcb + kTime), DosTimeOf(t));
  mem_.SetWord(seg, static_cast<uint16_t>(fcb + kEntry), static_cast<uint16_t>(kEntryMark | entry));
}

// The file table entry of an opened FCB, or -1.
int Machine::FcbEntry(uint16_t seg, uint16_t fcb) {
  uint16_t word = mem_.Word(seg, static_cast<uint16_t>(fcb + kEntry));
  if ((word & 0xFF00) != kEntryMark) return -1;
  OpenFile* file = files_.At(word & 0xFF);
  return file != nullptr && file->device == Device::kFile ? (word & 0xFF) : -1;
}

// Reads or writes count records from record number `record` at the DTA;
// the FCB status code.
uint8_t Machine::FcbTransfer(uint16_t seg, uint16_t fcb, uint32_t record, uint16_t count, bool writing,
                             uint16_t* done) {
  *done = 0;
  int entry = FcbEntry(seg, fcb);
  if (entry < 0) return kEndOfFile;
  OpenFile* file = files_.At(entry);
  uint16_t size = mem_.Word(seg, static_cast<uint16_t>(fcb + kRecordSize));
  if (size == 0) size = 128;
  uint16_t dseg = static_cast<uint16_t>(dos_.dta >> 16), doff = static_cast<uint16_t>(dos_.dta);
  std::vector<uint8_t> buffer(static_cast<size_t>(size) * count);
  off_t at = static_cast<off_t>(record) * size;
  uint8_t result = kOk;
  if (writing) {
    mem_.Read(dseg, doff, buffer.data(), buffer.size());
    // Whole records, as many as the drive has room for.
    size_t room = Handles().RoomFor(*file, at, buffer.size()) / size * size;
    ssize_t n = room == 0 ? 0 : pwrite(file->fd, buffer.data(), room, at);
    if (count == 0 && ftruncate(file->fd, at) != 0) return kEndOfFile;
    if (n < 0 || static_cast<size_t>(n) < buffer.size()) result = kEndOfFile;  // the disk is full
    *done = n < 0 ? 0 : static_cast<uint16_t>(static_cast<size_t>(n) / size);
    struct stat st;
    fstat(file->fd, &st);
    mem_.SetWord(seg, static_cast<uint16_t>(fcb + kFileSize), static_cast<uint16_t>(st.st_size));
    mem_.SetWord(seg, static_cast<uint16_t>(fcb + kFileSize + 2), static_cast<uint16_t>(st.st_size >> 16));
  } else {
    ssize_t n = pread(file->fd, buffer.data(), buffer.size(), at);
    if (n < 0) n = 0;
    size_t got = static_cast<size_t>(n);
    *done = static_cast<uint16_t>((got + size - 1) / size);
    if (got == 0) {
      result = kEndOfFile;
    } else if (got < buffer.size()) {
      std::memset(buffer.data() + got, 0, buffer.size() - got);
      result = kPartial;
    }
    mem_.Write(dseg, doff, buffer.data(), static_cast<size_t>(*done) * size);
  }
  return result;
}

// 0Fh (create false: an existing file, read-only on a medium) and 16h
// (create: made or emptied, refused on a medium with the critical error).
void Machine::FcbOpen(uint16_t seg, uint16_t fcb, bool create) {
  std::string path = FcbPath(seg, fcb);
  for (;;) {
    OpenedFile opened = create ? drives_.Files().CreateFile(path) : drives_.Files().OpenForUpdate(path);
    if (create && opened.status == 0) {
      close(opened.fd);
      opened = drives_.Files().OpenForUpdate(path);
    }
    uint8_t mode = 2;
    if (!create && (opened.status == 150 || opened.status == 5)) {
      opened = drives_.Files().OpenForRead(path);
      mode = 0;  // a write through it meets the medium's refusal
    }
    if (create && (opened.status == 150 || opened.status == 152)) {
      if (FcbCriticalError(opened.status, path[0])) continue;
      return;
    }
    if (opened.status != 0) {
      SetAl(kFailed);
      return;
    }
    int entry = files_.Add(OpenFile{Device::kFile, opened.fd, mode, path[0], path, 0});
    if (entry < 0) {
      SetAl(kFailed);
      return;
    }
    FcbOpened(seg, fcb, entry);
    SetAl(kOk);
    return;
  }
}

void Machine::FcbFileService(uint8_t function) {
  uint16_t seg = R(CpuReg::kDs), fcb = FcbOffset();
  auto record_of = [&] {
    return static_cast<uint32_t>(mem_.Word(seg, static_cast<uint16_t>(fcb + kBlock))) * 128 +
           mem_.Byte(seg, static_cast<uint16_t>(fcb + kRecord));
  };
  auto set_record = [&](uint32_t r) {
    mem_.SetWord(seg, static_cast<uint16_t>(fcb + kBlock), static_cast<uint16_t>(r / 128));
    mem_.SetByte(seg, static_cast<uint16_t>(fcb + kRecord), static_cast<uint8_t>(r % 128));
  };
  auto random_of = [&] {
    uint32_t r = mem_.Word(seg, static_cast<uint16_t>(fcb + kRandom)) |
                 static_cast<uint32_t>(mem_.Byte(seg, static_cast<uint16_t>(fcb + kRandom + 2))) << 16;
    if (mem_.Word(seg, static_cast<uint16_t>(fcb + kRecordSize)) < 64) {
      r |= static_cast<uint32_t>(mem_.Byte(seg, static_cast<uint16_t>(fcb + kRandom + 3))) << 24;
    }
    return r;
  };
  auto set_random = [&](uint32_t r) {
    mem_.SetWord(seg, static_cast<uint16_t>(fcb + kRandom), static_cast<uint16_t>(r));
    mem_.SetWord(seg, static_cast<uint16_t>(fcb + kRandom + 2), static_cast<uint16_t>(r >> 16));
  };
  // A write through an FCB opened on a medium: the medium's refusal, through
  // DOS's critical error. True when the write is not to be made.
  auto write_refused = [&] {
    OpenFile* file = files_.At(FcbEntry(seg, fcb));
    if (file == nullptr || (file->mode & 0x07) != 0 || !drives_.Paths().Resolve(file->dos_path).read_only) return false;
    // Retry meets the same refusal: the medium stays write-protected.
    while (FcbCriticalError(drives_.Files().WriteRefusal(file->drive), file->drive)) continue;
    return true;
  };
  uint16_t done = 0;
  switch (function) {
    case 0x0F:
    case 0x16:
      FcbOpen(seg, fcb, function == 0x16);
      return;
    case 0x10: {
      int entry = FcbEntry(seg, fcb);
      if (entry >= 0) files_.Release(entry);
      mem_.SetWord(seg, static_cast<uint16_t>(fcb + kEntry), 0);
      SetAl(entry >= 0 ? kOk : kFailed);
      return;
    }
    case 0x11:
    case 0x12:
      SetAl(FcbSearch(seg, fcb, function == 0x11) ? kOk : kFailed);
      return;
    case 0x13:
    case 0x17:
      for (;;) {
        int code = FcbDeleteOrRename(seg, fcb, function == 0x17);
        if (code == 150 || code == 152) {
          if (FcbCriticalError(code, FcbPath(seg, fcb)[0])) continue;
          return;
        }
        SetAl(code == 0 ? kOk : kFailed);
        return;
      }
    case 0x14:
    case 0x15: {
      if (function == 0x15 && write_refused()) return;
      uint32_t r = record_of();
      SetAl(FcbTransfer(seg, fcb, r, 1, function == 0x15, &done));
      if (done > 0) set_record(r + 1);
      return;
    }
    case 0x21:
    case 0x22: {
      if (function == 0x22 && write_refused()) return;
      uint32_t r = random_of();
      set_record(r);
      SetAl(FcbTransfer(seg, fcb, r, 1, function == 0x22, &done));
      return;
    }
    case 0x27:
    case 0x28: {
      if (function == 0x28 && write_refused()) return;
      uint32_t r = random_of();
      SetAl(FcbTransfer(seg, fcb, r, R(CpuReg::kCx), function == 0x28, &done));
      SetR(CpuReg::kCx, done);
      set_random(r + done);
      set_record(r + done);
      return;
    }
    case 0x23: {
      std::string path = FcbPath(seg, fcb);
      ResolvedPath p = drives_.Paths().Resolve(path);
      struct stat st;
      if (p.status != 0 || !p.exists || p.is_directory || stat(p.host_path.c_str(), &st) != 0) {
        SetAl(kFailed);
        return;
      }
      uint16_t size = mem_.Word(seg, static_cast<uint16_t>(fcb + kRecordSize));
      if (size == 0) size = 128;
      set_random(static_cast<uint32_t>((st.st_size + size - 1) / size));
      SetAl(kOk);
      return;
    }
    case 0x24:
      set_random(record_of());
      return;
    default:
      Unsupported(0x21, function);
  }
}

// Search first (first) or next for the FCB's name pattern in the current
// folder of its drive; the found entry goes to the DTA as an FCB (an
// extended one for an extended FCB) whose bytes past the drive are the
// directory entry's. An extended FCB's attribute asks for folders (10h) or
// the volume label (08h: only the label; with other bits, also the label).
bool Machine::FcbSearch(uint16_t seg, uint16_t fcb, bool first) {
  FcbSearchState& state = dos_.fcb_search;
  if (first) {
    uint8_t drive = mem_.Byte(seg, fcb);
    char letter = drive == 0 ? drives_.Paths().CurrentDrive() : static_cast<char>('A' + drive - 1);
    state.drive = letter;
    state.extended = mem_.Byte(seg, R(CpuReg::kDx)) == 0xFF;
    state.attributes = state.extended ? mem_.Byte(seg, static_cast<uint16_t>(fcb - 1)) : 0;
    mem_.Read(seg, static_cast<uint16_t>(fcb + 1), state.pattern, 11);
    state.index = 0;
    state.entries.clear();
    std::string folder = std::string(1, letter) + ":";
    FindServices(drives_, dos_.searches, dos_.next_search)
        .SearchLabel(letter, folder, state.attributes, state.pattern, &state.label);
    if (state.attributes != 0x08 && drives_.Files().ListDirectory(folder, &state.entries) != 0) state.entries.clear();
  }
  uint16_t dseg = static_cast<uint16_t>(dos_.dta >> 16), doff = static_cast<uint16_t>(dos_.dta);
  size_t label_count = state.label.empty() ? 0 : 1;
  while (state.index < state.entries.size() + label_count) {
    size_t index = state.index++;
    uint8_t name11[11];
    uint8_t attr = 0x08;
    DriveFiles::DosEntry e;
    if (index < label_count) {
      for (size_t i = 0; i < 11; ++i) name11[i] = i < state.label.size() ? static_cast<uint8_t>(state.label[i]) : ' ';
    } else {
      e = state.entries[index - label_count];
      if (e.is_directory && (state.attributes & 0x10) == 0) continue;
      ToFcbPattern(e.name, name11);
      if (!FcbNameMatches(state.pattern, name11)) continue;
      attr = e.is_directory ? 0x10 : (e.read_only ? 0x21 : 0x20);
    }
    uint16_t out = doff;
    if (state.extended) {
      mem_.Fill(Linear(dseg, doff), 0, 7);
      mem_.SetByte(dseg, doff, 0xFF);
      mem_.SetByte(dseg, static_cast<uint16_t>(doff + 6), state.attributes);
      out = static_cast<uint16_t>(doff + 7);
    }
    mem_.Fill(Linear(dseg, out), 0, 33);
    mem_.SetByte(dseg, out, static_cast<uint8_t>(state.drive - 'A' + 1));
    mem_.Write(dseg, static_cast<uint16_t>(out + 1), name11, 11);
    mem_.SetByte(dseg, static_cast<uint16_t>(out + 12), attr);
    if (e.mtime != 0) {
      struct tm t;
      time_t mtime = static_cast<time_t>(e.mtime);
      localtime_r(&mtime, &t);
      mem_.SetWord(dseg, static_cast<uint16_t>(out + 23), DosTimeOf(t));
      mem_.SetWord(dseg, static_cast<uint16_t>(out + 25), DosDateOf(t));
    }
    uint32_t size = static_cast<uint32_t>(e.size);
    mem_.SetWord(dseg, static_cast<uint16_t>(out + 29), static_cast<uint16_t>(size));
    mem_.SetWord(dseg, static_cast<uint16_t>(out + 31), static_cast<uint16_t>(size >> 16));
    return true;
  }
  return false;
}

// Deletes every file that matches the FCB's pattern, or renames the one it
// names to the name at offset 11h ('?' there keeps the old character): 0
// when one was, 2 when none, or the drive's refusal (150 on a medium, 152)
// at the first, with nothing changed.
int Machine::FcbDeleteOrRename(uint16_t seg, uint16_t fcb, bool rename) {
  uint8_t drive = mem_.Byte(seg, fcb);
  char letter = drive == 0 ? drives_.Paths().CurrentDrive() : static_cast<char>('A' + drive - 1);
  uint8_t pattern[11], target[11];
  mem_.Read(seg, static_cast<uint16_t>(fcb + 1), pattern, 11);
  mem_.Read(seg, static_cast<uint16_t>(fcb + 0x11), target, 11);
  std::vector<DriveFiles::DosEntry> entries;
  int listed = drives_.Files().ListDirectory(std::string(1, letter) + ":", &entries);
  if (listed != 0) return listed == 152 ? listed : 2;
  bool any = false;
  for (const DriveFiles::DosEntry& e : entries) {
    uint8_t name11[11];
    ToFcbPattern(e.name, name11);
    if (e.is_directory || !FcbNameMatches(pattern, name11)) continue;
    std::string from = std::string(1, letter) + ":" + e.name;
    int code;
    if (rename) {
      uint8_t renamed[11];
      for (int i = 0; i < 11; ++i) renamed[i] = target[i] == '?' ? name11[i] : target[i];
      code = drives_.Files().Rename(from, std::string(1, letter) + ":" + FcbFileName(renamed));
    } else {
      code = drives_.Files().DeleteFile(from);
    }
    if (code == 150 || code == 152) return code;
    if (code == 0) any = true;
  }
  return any ? 0 : 2;
}

}  // namespace dos
