// SPDX-License-Identifier: GPL-2.0-or-later
// The country services of the United States and code page 437.

#include "platform/loader/machine/dos/country_services.h"

#include <algorithm>

#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_tables.h"

namespace dos {
namespace {

constexpr uint16_t kCountry = 1;
constexpr uint16_t kCodePage = 437;

}  // namespace

DosResult CountryServices::Information(uint16_t room, std::vector<uint8_t>* block) const {
  std::vector<uint8_t> info = CountryInfo();
  *block = {0x01, 0, 0, static_cast<uint8_t>(kCountry), 0, static_cast<uint8_t>(kCodePage & 0xFF),
            static_cast<uint8_t>(kCodePage >> 8)};
  block->insert(block->end(), info.begin(), info.end());
  uint16_t size = static_cast<uint16_t>(block->size() - 3);
  (*block)[1] = static_cast<uint8_t>(size);
  (*block)[2] = static_cast<uint8_t>(size >> 8);
  if (room < 5) {
    block->clear();
    return {dos_error::kInvalidFunction};
  }
  block->resize(std::min<size_t>(room, block->size()));
  return {0, static_cast<uint32_t>(block->size())};
}

DosResult CountryServices::TablePointer(uint8_t id, uint16_t room, uint8_t* pointer) const {
  uint16_t offset;
  switch (id) {
    case 0x02: offset = kUpperTableOffset; break;
    case 0x04: offset = kUpperTableOffset; break;
    case 0x05: offset = kTerminatorTableOffset; break;
    case 0x06: offset = kCollatingTableOffset; break;
    case 0x07: offset = kDbcsTableOffset; break;
    default: return {dos_error::kInvalidFunction};
  }
  if (room < 5) return {dos_error::kInvalidFunction};
  const uint8_t bytes[5] = {id, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                            static_cast<uint8_t>(kDosTables & 0xFF), static_cast<uint8_t>(kDosTables >> 8)};
  std::copy(bytes, bytes + 5, pointer);
  return {0, 5};
}

void CountryServices::UpperCase(uint16_t seg, uint16_t off, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t at = static_cast<uint16_t>(off + i);
    memory_.SetByte(seg, at, DosUpperCase(memory_.Byte(seg, at)));
  }
}

void CountryServices::UpperCaseString(uint16_t seg, uint16_t off) {
  for (uint16_t i = 0; i < 0xFFFF; ++i) {
    uint16_t at = static_cast<uint16_t>(off + i);
    uint8_t c = memory_.Byte(seg, at);
    if (c == 0) break;
    memory_.SetByte(seg, at, DosUpperCase(c));
  }
}

uint16_t CountryServices::YesNo(uint8_t c) const {
  uint8_t upper = DosUpperCase(c);
  return upper == 'Y' ? 1 : upper == 'N' ? 0 : 2;
}

uint16_t CountryServices::CodePage() const { return kCodePage; }

DosResult CountryServices::SetCodePage(uint16_t page) const {
  return {page == kCodePage ? 0 : dos_error::kFileNotFound};
}

}  // namespace dos
