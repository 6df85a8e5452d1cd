// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h find first / find next (4Eh, 4Fh): the registers and the DTA
// around the find services (find_services.h). What is found goes into the
// DTA (attribute, time, date, size, name); its reserved bytes hold the
// search's id and where it stands, which find next reads back.

#include "platform/loader/machine/dos/dos_find_services.h"

#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/find_services.h"

namespace dos {

void FindCalls::FindService(uint8_t function) {
  uint16_t seg = static_cast<uint16_t>(dos_.dta >> 16), off = static_cast<uint16_t>(dos_.dta);
  FindServices finds(drives_, dos_.searches, dos_.next_search);
  FoundEntry found;
  DosResult result;
  if (function == 0x4F) {
    uint16_t index = mem_.Word(seg, static_cast<uint16_t>(off + 13)), id = mem_.Word(seg, static_cast<uint16_t>(off + 15));
    result = finds.FindNext(id, index, &found);
  } else {
    result = finds.FindFirst(mem_.Asciiz(regs_.R(CpuReg::kDs), regs_.R(CpuReg::kDx)), regs_.Cl(), &found);
  }
  if (!result.Ok()) {
    Fail(result.error);
    return;
  }
  mem_.SetByte(seg, off, static_cast<uint8_t>(found.drive));
  mem_.Write(seg, static_cast<uint16_t>(off + 1), found.pattern, 11);
  mem_.SetByte(seg, static_cast<uint16_t>(off + 12), found.search_attributes);
  mem_.SetWord(seg, static_cast<uint16_t>(off + 13), found.next_index);
  mem_.SetWord(seg, static_cast<uint16_t>(off + 15), found.id);
  mem_.SetByte(seg, static_cast<uint16_t>(off + 21), found.attributes);
  mem_.SetWord(seg, static_cast<uint16_t>(off + 22), found.time);
  mem_.SetWord(seg, static_cast<uint16_t>(off + 24), found.date);
  mem_.SetWord(seg, static_cast<uint16_t>(off + 26), static_cast<uint16_t>(found.size));
  mem_.SetWord(seg, static_cast<uint16_t>(off + 28), static_cast<uint16_t>(found.size >> 16));
  mem_.Fill(Linear(seg, static_cast<uint16_t>(off + 30)), 0, 13);
  mem_.WriteAsciiz(seg, static_cast<uint16_t>(off + 30), found.name);
  Succeed();
}

}  // namespace dos
