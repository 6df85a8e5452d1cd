// INT 21h find first / find next (4Eh, 4Fh): the entries of a folder that
// match a DOS wildcard pattern ("*" and "?", in the 8 + 3 form) and the
// attributes asked for, one per call, written into the DTA (attribute,
// time, date, size, name). The DTA's reserved bytes hold where the search
// stands, so that a program may run several searches with several DTAs.

#include <time.h>

#include "platform/dos_time.h"
#include "platform/drives/drive_table.h"
#include "platform/machine/fcb_name.h"
#include "platform/machine/machine.h"

namespace dos {
namespace {

constexpr int kNoMoreFiles = 18;
constexpr uint8_t kDirectoryAttr = 0x10, kReadOnlyAttr = 0x01, kArchiveAttr = 0x20;

}  // namespace

// Writes the next matching entry of search id from index into the DTA;
// false when there is none.
bool Machine::FindNext(uint16_t id, uint16_t index) {
  Search& search = searches_[id % searches_.size()];
  uint16_t seg = static_cast<uint16_t>(dta_ >> 16), off = static_cast<uint16_t>(dta_);
  for (; index < search.entries.size(); ++index) {
    const DriveTable::DosEntry& e = search.entries[index];
    if (e.is_directory && (search.attributes & kDirectoryAttr) == 0) continue;
    uint8_t name11[11];
    ToFcbPattern(e.name, name11);
    if (!FcbNameMatches(search.pattern, name11)) continue;
    uint8_t attr = static_cast<uint8_t>(e.is_directory ? kDirectoryAttr : kArchiveAttr);
    if (e.read_only && !e.is_directory) attr |= kReadOnlyAttr;
    struct tm t;
    time_t mtime = static_cast<time_t>(e.mtime);
    localtime_r(&mtime, &t);
    mem_.SetByte(seg, off, static_cast<uint8_t>(search.drive));
    mem_.Write(seg, static_cast<uint16_t>(off + 1), search.pattern, 11);
    mem_.SetByte(seg, static_cast<uint16_t>(off + 12), search.attributes);
    mem_.SetWord(seg, static_cast<uint16_t>(off + 13), static_cast<uint16_t>(index + 1));
    mem_.SetWord(seg, static_cast<uint16_t>(off + 15), id);
    mem_.SetByte(seg, static_cast<uint16_t>(off + 21), attr);
    mem_.SetWord(seg, static_cast<uint16_t>(off + 22), DosTimeOf(t));
    mem_.SetWord(seg, static_cast<uint16_t>(off + 24), DosDateOf(t));
    uint32_t size = e.size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size);
    mem_.SetWord(seg, static_cast<uint16_t>(off + 26), static_cast<uint16_t>(size));
    mem_.SetWord(seg, static_cast<uint16_t>(off + 28), static_cast<uint16_t>(size >> 16));
    std::string name = e.name.substr(0, 12);
    mem_.Fill(Linear(seg, static_cast<uint16_t>(off + 30)), 0, 13);
    mem_.WriteAsciiz(seg, static_cast<uint16_t>(off + 30), name);
    return true;
  }
  return false;
}

void Machine::FindService(uint8_t function) {
  if (searches_.empty()) searches_.resize(64);
  if (function == 0x4F) {
    uint16_t seg = static_cast<uint16_t>(dta_ >> 16), off = static_cast<uint16_t>(dta_);
    uint16_t index = mem_.Word(seg, static_cast<uint16_t>(off + 13)), id = mem_.Word(seg, static_cast<uint16_t>(off + 15));
    if (searches_[id % searches_.size()].id != id || !FindNext(id, index)) {
      Fail(kNoMoreFiles);
      return;
    }
    Succeed();
    return;
  }
  std::string path = mem_.Asciiz(R(CpuReg::kDs), R(CpuReg::kDx));
  size_t cut = path.find_last_of("\\/:");
  std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? path : path.substr(cut + 1);
  // "DIR\" names the folder DIR; "\" and "A:\" are roots.
  size_t length = folder.size();
  if (length > 1 && folder[length - 1] == '\\' && folder[length - 2] != ':') folder.resize(length - 1);
  uint16_t id = next_search_++;
  if (next_search_ == 0) next_search_ = 1;
  Search& search = searches_[id % searches_.size()];
  search.id = id;
  search.attributes = Cl();
  ResolvedPath where = drives_.Resolve(folder);
  search.drive = where.drive;
  ToFcbPattern(pattern, search.pattern);
  if ((search.attributes & 0x08) != 0 && search.attributes != 0x3F && (search.attributes & kDirectoryAttr) == 0) {
    search.entries.clear();  // volume labels: none
  } else {
    int code = drives_.ListDirectory(folder, &search.entries);
    if (code != 0) {
      Fail(code);
      return;
    }
  }
  if (!FindNext(id, 0)) {
    Fail(kNoMoreFiles);
    return;
  }
  Succeed();
}

}  // namespace dos
