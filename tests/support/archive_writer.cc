// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/archive_writer.h"

#include <cstdint>
#include <fstream>

namespace dos::test {
namespace {

constexpr uint16_t kDosDate = ((1995 - 1980) << 9) | (6 << 5) | 1;
constexpr uint16_t kDosTime = 12 << 11;

void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

uint16_t Crc16(const std::string& bytes) {
  uint16_t crc = 0;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = uint16_t((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
  }
  return crc;
}

}  // namespace

std::string StoredZip(const std::vector<ArchiveFile>& files) { return StoredZip(files, false); }

std::string StoredZipForUnzip(const std::vector<ArchiveFile>& files) { return StoredZip(files, true); }

std::string StoredZip(const std::vector<ArchiveFile>& files, bool marked) {
  // The mark: an empty extra field of a kind no archiver reads (CAFEh).
  const std::string extra = marked ? std::string("\xFE\xCA\0\0", 4) : std::string();
  std::string out, central;
  for (const ArchiveFile& file : files) {
    const uint32_t crc = Crc32(file.contents) ^ (file.bad_crc ? 0x5A5A5A5Au : 0);
    const uint32_t offset = uint32_t(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 10);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, crc);
    Put32(out, uint32_t(file.contents.size()));
    Put32(out, uint32_t(file.contents.size()));
    Put16(out, uint32_t(file.name.size()));
    Put16(out, uint32_t(extra.size()));
    out += file.name + extra + file.contents;
    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, kDosTime);
    Put16(central, kDosDate);
    Put32(central, crc);
    Put32(central, uint32_t(file.contents.size()));
    Put32(central, uint32_t(file.contents.size()));
    Put16(central, uint32_t(file.name.size()));
    Put16(central, uint32_t(extra.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0x20);
    Put32(central, offset);
    central += file.name + extra;
  }
  const uint32_t central_offset = uint32_t(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32_t(files.size()));
  Put16(out, uint32_t(files.size()));
  Put32(out, uint32_t(central.size()));
  Put32(out, central_offset);
  Put16(out, 0);
  return out;
}

std::string StoredLzh(const std::vector<ArchiveFile>& files) {
  std::string out;
  for (const ArchiveFile& file : files) {
    std::string name = file.name;
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    std::string header = "-lh0-";
    Put32(header, uint32_t(file.contents.size()));
    Put32(header, uint32_t(file.contents.size()));
    Put16(header, kDosTime);
    Put16(header, kDosDate);
    header += char(0x20);  // attribute
    header += char(0);     // level
    header += char(name.size());
    header += name;
    Put16(header, Crc16(file.contents) ^ (file.bad_crc ? 0x5A5A : 0));
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    out += char(header.size());
    out += char(sum & 0xFF);
    out += header + file.contents;
  }
  out += char(0);
  return out;
}

void WriteDistribution(const std::string& folder, const std::string& title, const std::string& directory,
                       const std::vector<DistributionItem>& items) {
  std::string script = "1 " + title + "\r\n" + directory + "\r\n\r\n\r\n\r\n\r\n";
  for (const DistributionItem& item : items) {
    std::string column = item.archive;
    column.resize(15, ' ');
    script += "1 1 " + column + " " + item.archive + "\r\n";
    std::ofstream(folder + "/" + item.archive, std::ios::binary) << item.bytes;
  }
  std::ofstream(folder + "/INSTALL.DTA", std::ios::binary) << script;
  std::ofstream(folder + "/PKUNZIP.EXE", std::ios::binary) << "MZ";
  std::ofstream(folder + "/LHARC.EXE", std::ios::binary) << "MZ";
}

std::string UnattendedKeys() { return std::string(40, '\n'); }

}  // namespace dos::test
