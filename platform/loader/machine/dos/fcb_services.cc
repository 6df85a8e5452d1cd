// SPDX-License-Identifier: GPL-2.0-or-later
// The FCB services on the drive table, the file table and the DTA.

#include "platform/loader/machine/dos/fcb_services.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/dos_status.h"
#include "platform/dos_time.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/fcb_name.h"
#include "platform/loader/machine/dos/file_handle_services.h"
#include "platform/loader/machine/dos/find_services.h"

namespace dos {
namespace {

// Offsets in the FCB.
constexpr uint16_t kBlock = 12, kRecordSize = 14, kFileSize = 16, kDate = 20, kTime = 22, kEntry = 24,
                   kRecord = 32, kRandom = 33;
constexpr uint8_t kOk = 0x00, kEndOfFile = 0x01, kPartial = 0x03;
constexpr uint16_t kEntryMark = 0xFC00;  // reserved word: mark | file table index


uint16_t At(uint16_t fcb, uint16_t offset) { return static_cast<uint16_t>(fcb + offset); }

}  // namespace

uint16_t FcbServices::FcbAt(uint16_t seg, uint16_t off) const {
  return memory_.Byte(seg, off) == 0xFF ? static_cast<uint16_t>(off + 7) : off;
}

char FcbServices::LetterOf(uint16_t seg, uint16_t fcb) const {
  uint8_t drive = memory_.Byte(seg, fcb);
  return drive == 0 ? drives_.Paths().CurrentDrive() : static_cast<char>('A' + drive - 1);
}

std::string FcbServices::PathOf(uint16_t seg, uint16_t fcb) const {
  uint8_t name11[11];
  memory_.Read(seg, At(fcb, 1), name11, 11);
  return std::string(1, LetterOf(seg, fcb)) + ":" + FcbFileName(name11);
}

void FcbServices::Opened(uint16_t seg, uint16_t fcb, int entry) {
  OpenFile* file = files_.At(entry);
  struct stat st;
  fstat(file->fd, &st);
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  if (memory_.Byte(seg, fcb) == 0) memory_.SetByte(seg, fcb, static_cast<uint8_t>(drives_.Paths().CurrentDrive() - 'A' + 1));
  memory_.SetWord(seg, At(fcb, kBlock), 0);
  memory_.SetWord(seg, At(fcb, kRecordSize), 128);
  uint32_t size = static_cast<uint32_t>(st.st_size);
  memory_.SetWord(seg, At(fcb, kFileSize), static_cast<uint16_t>(size));
  memory_.SetWord(seg, At(fcb, kFileSize + 2), static_cast<uint16_t>(size >> 16));
  memory_.SetWord(seg, At(fcb, kDate), DosDateOf(t));
  memory_.SetWord(seg, At(fcb, kTime), DosTimeOf(t));
  memory_.SetWord(seg, At(fcb, kEntry), static_cast<uint16_t>(kEntryMark | entry));
}

// The file table entry of an opened FCB, or -1.
int FcbServices::Entry(uint16_t seg, uint16_t fcb) const {
  uint16_t word = memory_.Word(seg, At(fcb, kEntry));
  if ((word & 0xFF00) != kEntryMark) return -1;
  OpenFile* file = files_.At(word & 0xFF);
  return file != nullptr && file->device == Device::kFile ? (word & 0xFF) : -1;
}

uint32_t FcbServices::CurrentRecord(uint16_t seg, uint16_t fcb) const {
  return static_cast<uint32_t>(memory_.Word(seg, At(fcb, kBlock))) * 128 + memory_.Byte(seg, At(fcb, kRecord));
}

void FcbServices::SetCurrentRecord(uint16_t seg, uint16_t fcb, uint32_t record) {
  memory_.SetWord(seg, At(fcb, kBlock), static_cast<uint16_t>(record / 128));
  memory_.SetByte(seg, At(fcb, kRecord), static_cast<uint8_t>(record % 128));
}

// The random record: 3 bytes, or 4 when records are smaller than 64 bytes.
uint32_t FcbServices::RandomRecord(uint16_t seg, uint16_t fcb) const {
  uint32_t r = memory_.Word(seg, At(fcb, kRandom)) |
               static_cast<uint32_t>(memory_.Byte(seg, At(fcb, kRandom + 2))) << 16;
  if (memory_.Word(seg, At(fcb, kRecordSize)) < 64) {
    r |= static_cast<uint32_t>(memory_.Byte(seg, At(fcb, kRandom + 3))) << 24;
  }
  return r;
}

void FcbServices::SetRandom(uint16_t seg, uint16_t fcb, uint32_t record) {
  memory_.SetWord(seg, At(fcb, kRandom), static_cast<uint16_t>(record));
  memory_.SetWord(seg, At(fcb, kRandom + 2), static_cast<uint16_t>(record >> 16));
}

// Reads or writes count records from record number `record` at the DTA;
// the FCB status code.
uint8_t FcbServices::Transfer(uint16_t seg, uint16_t fcb, uint32_t record, uint16_t count, bool writing,
                              uint16_t* done) {
  *done = 0;
  int entry = Entry(seg, fcb);
  if (entry < 0) return kEndOfFile;
  OpenFile* file = files_.At(entry);
  uint16_t size = memory_.Word(seg, At(fcb, kRecordSize));
  if (size == 0) size = 128;
  uint16_t dseg = static_cast<uint16_t>(kernel_.dta >> 16), doff = static_cast<uint16_t>(kernel_.dta);
  std::vector<uint8_t> buffer(static_cast<size_t>(size) * count);
  off_t at = static_cast<off_t>(record) * size;
  uint8_t result = kOk;
  if (writing) {
    memory_.Read(dseg, doff, buffer.data(), buffer.size());
    // Whole records, as many as the drive has room for.
    size_t room = FileHandleServices(drives_, files_, memory_, kernel_.psp).RoomFor(*file, at, buffer.size()) /
                  size * size;
    ssize_t n = room == 0 ? 0 : pwrite(file->fd, buffer.data(), room, at);
    if (count == 0 && ftruncate(file->fd, at) != 0) return kEndOfFile;
    if (n < 0 || static_cast<size_t>(n) < buffer.size()) result = kEndOfFile;  // the disk is full
    *done = n < 0 ? 0 : static_cast<uint16_t>(static_cast<size_t>(n) / size);
    struct stat st;
    fstat(file->fd, &st);
    memory_.SetWord(seg, At(fcb, kFileSize), static_cast<uint16_t>(st.st_size));
    memory_.SetWord(seg, At(fcb, kFileSize + 2), static_cast<uint16_t>(st.st_size >> 16));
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
    memory_.Write(dseg, doff, buffer.data(), static_cast<size_t>(*done) * size);
  }
  return result;
}

FcbResult FcbServices::Open(uint16_t seg, uint16_t off) { return OpenOrCreate(seg, FcbAt(seg, off), false); }

FcbResult FcbServices::Create(uint16_t seg, uint16_t off) { return OpenOrCreate(seg, FcbAt(seg, off), true); }

FcbResult FcbServices::OpenOrCreate(uint16_t seg, uint16_t fcb, bool create) {
  std::string path = PathOf(seg, fcb);
  OpenedFile opened = create ? drives_.Files().CreateFile(path) : drives_.Files().OpenForUpdate(path);
  if (create && opened.status == 0) {
    close(opened.fd);
    opened = drives_.Files().OpenForUpdate(path);
  }
  uint8_t mode = 2;
  if (!create && (opened.status == status::kWriteProtected || opened.status == status::kAccessDenied)) {
    opened = drives_.Files().OpenForRead(path);
    mode = 0;  // a write through it meets the medium's refusal
  }
  if (opened.status != 0) return {opened.status, dos_error::IsCritical(opened.status) ? path[0] : '\0'};
  int entry = files_.Add(OpenFile{Device::kFile, opened.fd, mode, path[0], path, 0});
  if (entry < 0) return {dos_error::kTooManyOpenFiles};
  Opened(seg, fcb, entry);
  return {};
}

FcbResult FcbServices::Close(uint16_t seg, uint16_t off) {
  uint16_t fcb = FcbAt(seg, off);
  int entry = Entry(seg, fcb);
  if (entry >= 0) files_.Release(entry);
  memory_.SetWord(seg, At(fcb, kEntry), 0);
  return {entry >= 0 ? 0 : dos_error::kInvalidHandle};
}

FcbResult FcbServices::WriteRefusal(uint16_t seg, uint16_t fcb) const {
  OpenFile* file = files_.At(Entry(seg, fcb));
  if (file == nullptr || (file->mode & 0x07) != 0 || !drives_.Paths().Resolve(file->dos_path).read_only) return {};
  int code = drives_.Files().WriteRefusal(file->drive);
  return {code != 0 ? code : dos_error::kAccessDenied, file->drive};
}

FcbResult FcbServices::Sequential(uint16_t seg, uint16_t off, bool writing) {
  uint16_t fcb = FcbAt(seg, off);
  if (writing) {
    if (FcbResult refused = WriteRefusal(seg, fcb); !refused.Ok()) return refused;
  }
  uint32_t r = CurrentRecord(seg, fcb);
  FcbResult result;
  result.status = Transfer(seg, fcb, r, 1, writing, &result.records);
  if (result.records > 0) SetCurrentRecord(seg, fcb, r + 1);
  return result;
}

FcbResult FcbServices::Random(uint16_t seg, uint16_t off, bool writing) {
  uint16_t fcb = FcbAt(seg, off);
  if (writing) {
    if (FcbResult refused = WriteRefusal(seg, fcb); !refused.Ok()) return refused;
  }
  uint32_t r = RandomRecord(seg, fcb);
  SetCurrentRecord(seg, fcb, r);
  FcbResult result;
  result.status = Transfer(seg, fcb, r, 1, writing, &result.records);
  return result;
}

FcbResult FcbServices::Block(uint16_t seg, uint16_t off, uint16_t count, bool writing) {
  uint16_t fcb = FcbAt(seg, off);
  if (writing) {
    if (FcbResult refused = WriteRefusal(seg, fcb); !refused.Ok()) return refused;
  }
  uint32_t r = RandomRecord(seg, fcb);
  FcbResult result;
  result.status = Transfer(seg, fcb, r, count, writing, &result.records);
  SetRandom(seg, fcb, r + result.records);
  SetCurrentRecord(seg, fcb, r + result.records);
  return result;
}

FcbResult FcbServices::FileSize(uint16_t seg, uint16_t off) {
  uint16_t fcb = FcbAt(seg, off);
  ResolvedPath p = drives_.Paths().Resolve(PathOf(seg, fcb));
  struct stat st;
  if (p.status != 0 || !p.exists || p.is_directory || stat(p.host_path.c_str(), &st) != 0) {
    return {p.status != 0 ? p.status : dos_error::kFileNotFound};
  }
  uint16_t size = memory_.Word(seg, At(fcb, kRecordSize));
  if (size == 0) size = 128;
  SetRandom(seg, fcb, static_cast<uint32_t>((st.st_size + size - 1) / size));
  return {};
}

void FcbServices::SetRandomRecord(uint16_t seg, uint16_t off) {
  uint16_t fcb = FcbAt(seg, off);
  SetRandom(seg, fcb, CurrentRecord(seg, fcb));
}

FcbResult FcbServices::Search(uint16_t seg, uint16_t off, bool first) {
  DosKernelState::FcbSearchState& state = kernel_.fcb_search;
  if (first) {
    uint16_t fcb = FcbAt(seg, off);
    char letter = LetterOf(seg, fcb);
    state.drive = letter;
    state.extended = fcb != off;
    state.attributes = state.extended ? memory_.Byte(seg, static_cast<uint16_t>(fcb - 1)) : 0;
    memory_.Read(seg, At(fcb, 1), state.pattern, 11);
    state.index = 0;
    state.entries.clear();
    std::string folder = std::string(1, letter) + ":";
    FindServices(drives_, kernel_.searches, kernel_.next_search)
        .SearchLabel(letter, folder, state.attributes, state.pattern, &state.label);
    if (state.attributes != 0x08 && drives_.Files().ListDirectory(folder, &state.entries) != 0) state.entries.clear();
  }
  uint16_t dseg = static_cast<uint16_t>(kernel_.dta >> 16), doff = static_cast<uint16_t>(kernel_.dta);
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
      memory_.Fill(Linear(dseg, doff), 0, 7);
      memory_.SetByte(dseg, doff, 0xFF);
      memory_.SetByte(dseg, static_cast<uint16_t>(doff + 6), state.attributes);
      out = static_cast<uint16_t>(doff + 7);
    }
    memory_.Fill(Linear(dseg, out), 0, 33);
    memory_.SetByte(dseg, out, static_cast<uint8_t>(state.drive - 'A' + 1));
    memory_.Write(dseg, static_cast<uint16_t>(out + 1), name11, 11);
    memory_.SetByte(dseg, static_cast<uint16_t>(out + 12), attr);
    if (e.mtime != 0) {
      struct tm t;
      time_t mtime = static_cast<time_t>(e.mtime);
      localtime_r(&mtime, &t);
      memory_.SetWord(dseg, static_cast<uint16_t>(out + 23), DosTimeOf(t));
      memory_.SetWord(dseg, static_cast<uint16_t>(out + 25), DosDateOf(t));
    }
    uint32_t size = static_cast<uint32_t>(e.size);
    memory_.SetWord(dseg, static_cast<uint16_t>(out + 29), static_cast<uint16_t>(size));
    memory_.SetWord(dseg, static_cast<uint16_t>(out + 31), static_cast<uint16_t>(size >> 16));
    return {};
  }
  return {dos_error::kNoMoreFiles};
}

FcbResult FcbServices::Delete(uint16_t seg, uint16_t off) { return DeleteOrRename(seg, FcbAt(seg, off), false); }

FcbResult FcbServices::Rename(uint16_t seg, uint16_t off) { return DeleteOrRename(seg, FcbAt(seg, off), true); }

FcbResult FcbServices::DeleteOrRename(uint16_t seg, uint16_t fcb, bool rename) {
  char letter = LetterOf(seg, fcb);
  uint8_t pattern[11], target[11];
  memory_.Read(seg, At(fcb, 1), pattern, 11);
  memory_.Read(seg, At(fcb, 0x11), target, 11);
  std::vector<DriveFiles::DosEntry> entries;
  int listed = drives_.Files().ListDirectory(std::string(1, letter) + ":", &entries);
  if (listed != 0) {
    return listed == status::kDriveNotReady ? FcbResult{listed, letter} : FcbResult{dos_error::kFileNotFound};
  }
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
    if (dos_error::IsCritical(code)) return {code, letter};
    if (code == 0) any = true;
  }
  return {any ? 0 : dos_error::kFileNotFound};
}

}  // namespace dos
