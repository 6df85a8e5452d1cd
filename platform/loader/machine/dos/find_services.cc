// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's find first / find next on the drive table.

#include "platform/loader/machine/dos/find_services.h"

#include <time.h>

#include "platform/dos_time.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/fcb_name.h"

namespace dos {
namespace {

constexpr uint8_t kDirectoryAttr = 0x10, kReadOnlyAttr = 0x01, kArchiveAttr = 0x20, kLabelAttr = 0x08;

// A label's 11 characters, blank-padded, as its directory entry holds them.
void LabelName11(const std::string& label, uint8_t* name11) {
  for (size_t i = 0; i < 11; ++i) name11[i] = i < label.size() ? static_cast<uint8_t>(label[i]) : ' ';
}

// A label as find first gives it: a dot after the eighth character of a
// longer one ("INSTALLD.ISK").
std::string LabelAsName(const std::string& label) {
  return label.size() <= 8 ? label : label.substr(0, 8) + "." + label.substr(8);
}

}  // namespace

// DOS 3 and later: attribute 08h alone finds only the label; with other
// bits the label is found among the root folder's entries.
int FindServices::SearchLabel(char drive, const std::string& folder, uint8_t attributes, const uint8_t* pattern,
                              std::string* label) const {
  label->clear();
  if ((attributes & kLabelAttr) == 0) return 0;
  if (attributes != kLabelAttr) {
    ResolvedPath where = drives_.Paths().Resolve(folder);
    if (where.status != 0 || where.dos_path.size() != 3) return 0;
  }
  int code = drives_.Volumes().VolumeLabel(drive, label);
  uint8_t name11[11];
  LabelName11(*label, name11);
  if (!FcbNameMatches(pattern, name11)) label->clear();
  return code;
}

DosKernelState::Search& FindServices::Slot(uint16_t id) {
  if (searches_.empty()) searches_.resize(64);
  return searches_[id % searches_.size()];
}

// The next matching entry of search id from index; false when there is
// none. Index 0 is the label when the search has one.
bool FindServices::Next(uint16_t id, uint16_t index, FoundEntry* found) {
  DosKernelState::Search& search = Slot(id);
  size_t first = search.label.empty() ? 0 : 1;
  for (; index < search.entries.size() + first; ++index) {
    DriveFiles::DosEntry e;
    uint8_t attr = kLabelAttr;
    if (index < first) {
      e.name = LabelAsName(search.label);
    } else {
      e = search.entries[index - first];
      if (e.is_directory && (search.attributes & kDirectoryAttr) == 0) continue;
      uint8_t name11[11];
      ToFcbPattern(e.name, name11);
      if (!FcbNameMatches(search.pattern, name11)) continue;
      attr = static_cast<uint8_t>(e.is_directory ? kDirectoryAttr : kArchiveAttr);
      if (e.read_only && !e.is_directory) attr |= kReadOnlyAttr;
    }
    *found = FoundEntry{};
    if (e.mtime != 0) {
      struct tm t;
      time_t mtime = static_cast<time_t>(e.mtime);
      localtime_r(&mtime, &t);
      found->time = DosTimeOf(t);
      found->date = DosDateOf(t);
    }
    found->drive = search.drive;
    std::copy(search.pattern, search.pattern + 11, found->pattern);
    found->search_attributes = search.attributes;
    found->next_index = static_cast<uint16_t>(index + 1);
    found->id = id;
    found->attributes = attr;
    found->size = e.size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size);
    found->name = e.name.substr(0, 12);
    return true;
  }
  return false;
}

DosResult FindServices::FindNext(uint16_t id, uint16_t index, FoundEntry* found) {
  if (Slot(id).id != id || !Next(id, index, found)) return {dos_error::kNoMoreFiles};
  return {0, id};
}

DosResult FindServices::FindFirst(const std::string& path, uint8_t attributes, FoundEntry* found) {
  size_t cut = path.find_last_of("\\/:");
  std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? path : path.substr(cut + 1);
  // "DIR\" names the folder DIR; "\" and "A:\" are roots.
  size_t length = folder.size();
  if (length > 1 && folder[length - 1] == '\\' && folder[length - 2] != ':') folder.resize(length - 1);
  uint16_t id = next_search_++;
  if (next_search_ == 0) next_search_ = 1;
  DosKernelState::Search& search = Slot(id);
  search.id = id;
  search.attributes = attributes;
  ResolvedPath where = drives_.Paths().Resolve(folder);
  search.drive = where.drive;
  ToFcbPattern(pattern, search.pattern);
  search.entries.clear();
  int label_code = SearchLabel(where.drive, folder, search.attributes, search.pattern, &search.label);
  if (search.attributes == kLabelAttr && label_code != 0) return {where.status != 0 ? where.status : label_code};
  if (search.attributes != kLabelAttr) {
    int code = drives_.Files().ListDirectory(folder, &search.entries);
    if (code != 0) return {code};
  }
  if (!Next(id, 0, found)) return {dos_error::kNoMoreFiles};
  return {0, id};
}

}  // namespace dos
