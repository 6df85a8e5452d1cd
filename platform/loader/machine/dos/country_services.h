// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS's country services of DOS 4 and later with plain arguments and a DOS
// result (see file_handle_services.h for the result): the extended country
// information, where the upper-case, file-name, collating and lead-byte
// tables are, the upper-casing of characters and the yes/no check (65h),
// and the global code page (66h), all for the United States and code page
// 437, the only country this machine knows. INT 21h's decoding
// (dos_country_services.cc) reads the registers and writes to the
// program's buffers.

#include <cstdint>
#include <vector>

#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/dos/file_handle_services.h"

namespace dos {

class CountryServices {
 public:
  explicit CountryServices(GuestMemory& memory) : memory_(memory) {}

  // 65h 01h: the information block (id 1, its size, the country, the code
  // page, then function 38h's 34 bytes), at most room bytes of it; the
  // value is how many. 1 when room is under 5 bytes.
  DosResult Information(uint16_t room, std::vector<uint8_t>* block) const;
  // 65h 02h, 04h-07h: the 5 bytes (the id, then the table's offset and
  // segment) that say where table id is; the value is 5. 1 for an id with
  // no table or room under 5 bytes.
  DosResult TablePointer(uint8_t id, uint16_t room, uint8_t* pointer) const;
  // 65h 21h, 22h: count characters at seg:off, or those up to a NUL,
  // upper-cased in place as the country table does it.
  void UpperCase(uint16_t seg, uint16_t off, uint16_t count);
  void UpperCaseString(uint16_t seg, uint16_t off);
  // 65h 23h: 1 when the character means yes, 0 no, 2 neither.
  uint16_t YesNo(uint8_t c) const;
  // 66h: the code page, active and of the system; setting another is 2.
  uint16_t CodePage() const;
  DosResult SetCodePage(uint16_t page) const;

 private:
  GuestMemory& memory_;
};

}  // namespace dos
