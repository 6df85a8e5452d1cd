// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/bios/bios_disk.h"

#include <algorithm>
#include <vector>

#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"
#include "platform/little_endian.h"

namespace dos {
namespace {

// BIOS disk status codes (AH).
constexpr uint8_t kBadCommand = 0x01, kWriteProtect = 0x03, kSectorNotFound = 0x04, kMediaChanged = 0x06,
                  kNotReady = 0x80;
// DOS critical error codes (AL of INT 25h, 26h).
constexpr uint8_t kDosWriteProtect = 0x00, kDosUnknownUnit = 0x01, kDosNotReady = 0x02, kDosNotFound = 0x08;

struct Geometry {
  uint32_t sector_bytes = 512;
  uint32_t per_track = 0, heads = 0, cylinders = 0;
  uint64_t sectors = 0;
};

// The standard PC diskettes by size: sectors per track, heads, cylinders.
bool StandardGeometry(uint64_t bytes, Geometry* g) {
  static const uint32_t kFormats[][3] = {{8, 1, 40}, {9, 1, 40}, {8, 2, 40}, {9, 2, 40},
                                         {9, 2, 80}, {15, 2, 80}, {18, 2, 80}, {36, 2, 80}};
  for (const auto& f : kFormats) {
    if (bytes == static_cast<uint64_t>(f[0]) * f[1] * f[2] * 512) {
      *g = Geometry{512, f[0], f[1], f[2], bytes / 512};
      return true;
    }
  }
  return false;
}

}  // namespace

int BiosDisk::DiskGeometryOf(char letter, uint32_t* sector_bytes, uint32_t* per_track, uint32_t* heads,
                            uint64_t* sectors) {
  uint64_t total = 0;
  uint8_t boot[512];
  int code = drives_.Changer().ReadImageSectors(letter, 0, boot, sizeof boot, &total);
  if (code != 0) return code;
  Geometry g;
  uint32_t bps = ReadLe16(boot + 11), spt = ReadLe16(boot + 24), nheads = ReadLe16(boot + 26);
  bool plausible = (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) && spt >= 1 && spt <= 63 &&
                   nheads >= 1 && nheads <= 255;
  if (plausible) {
    g = Geometry{bps, spt, nheads, 0, total / bps};
  } else if (!StandardGeometry(total, &g)) {
    g = Geometry{512, 9, 2, 0, total / 512};
  }
  *sector_bytes = g.sector_bytes;
  *per_track = g.per_track;
  *heads = g.heads;
  *sectors = g.sectors;
  return 0;
}

bool BiosDisk::MediumChanged(char letter) {
  std::string now = drives_.Changer().LoadedMedium(letter) + "#" + std::to_string(drives_.Changer().LoadedIndex(letter));
  std::string& seen = state_.seen_media[letter == 'B' ? 1 : 0];
  bool changed = !seen.empty() && seen != now;
  seen = now;
  return changed;
}

void BiosDisk::Int13() {
  uint8_t function = regs_.Ah(), unit = regs_.Dl();
  auto answer = [&](uint8_t status) {
    mem_.SetByte(0x40, 0x41, status);
    regs_.SetAh(status);
    regs_.SetCarry(status != 0);
  };
  if (function == 0x01) {
    regs_.SetAh(mem_.Byte(0x40, 0x41));
    regs_.SetCarry(mem_.Byte(0x40, 0x41) != 0);
    return;
  }
  bool floppy = unit < 2 && drives_.List().HasDrive(static_cast<char>('A' + unit));
  char letter = static_cast<char>('A' + (unit & 1));
  if (!floppy) {
    // No such BIOS drive: a hard disk of DOS's is a host folder.
    if (function == 0x15) {
      regs_.SetAh(0);
      regs_.SetCarry(false);
      return;
    }
    if (function == 0x08) regs_.SetR(CpuReg::kDx, 0);
    answer(kBadCommand);
    return;
  }
  switch (function) {
    case 0x00: answer(0); return;
    case 0x15: regs_.SetAh(0x02); regs_.SetCarry(false); return;  // a diskette drive that tells a change
    case 0x16: answer(MediumChanged(letter) ? kMediaChanged : 0); return;
    case 0x08: {
      // A 1.44 MB drive; the diskette parameter table of vector 1Eh.
      int drives = (drives_.List().HasDrive('A') ? 1 : 0) + (drives_.List().HasDrive('B') ? 1 : 0);
      regs_.SetR(CpuReg::kAx, 0);
      regs_.SetR(CpuReg::kBx, static_cast<uint16_t>((regs_.R(CpuReg::kBx) & 0xFF00) | 0x04));
      regs_.SetR(CpuReg::kCx, 0x4F12);
      regs_.SetR(CpuReg::kDx, static_cast<uint16_t>(0x0100 | drives));
      regs_.SetR(CpuReg::kEs, mem_.Word(0, 0x1E * 4 + 2));
      regs_.SetR(CpuReg::kDi, mem_.Word(0, 0x1E * 4));
      regs_.SetCarry(false);
      return;
    }
    case 0x02:
    case 0x03:
    case 0x04:
      break;
    default:
      answer(kBadCommand);
      return;
  }
  uint32_t bps = 0, spt = 0, heads = 0;
  uint64_t sectors = 0;
  int code = DiskGeometryOf(letter, &bps, &spt, &heads, &sectors);
  MediumChanged(letter);
  uint8_t count = regs_.Al();
  regs_.SetAl(0);
  if (code != 0) {
    answer(kNotReady);
    return;
  }
  if (function == 0x03) {
    answer(kWriteProtect);
    return;
  }
  uint32_t cylinder = regs_.Ch() | (static_cast<uint32_t>(regs_.Cl() & 0xC0) << 2), sector = regs_.Cl() & 0x3F,
           head = regs_.Dh();
  uint64_t first = (static_cast<uint64_t>(cylinder) * heads + head) * spt + sector - 1;
  if (sector == 0 || sector > spt || head >= heads || count == 0 || first + count > sectors) {
    answer(kSectorNotFound);
    return;
  }
  if (function == 0x02) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * bps);
    uint64_t total = 0;
    if (drives_.Changer().ReadImageSectors(letter, first * bps, bytes.data(), bytes.size(), &total) != 0) {
      answer(kSectorNotFound);
      return;
    }
    mem_.Write(regs_.R(CpuReg::kEs), regs_.R(CpuReg::kBx), bytes.data(), bytes.size());
    uint32_t begin = Linear(regs_.R(CpuReg::kEs), regs_.R(CpuReg::kBx));
    host_.Forget(begin, begin + static_cast<uint32_t>(bytes.size()));
  }
  regs_.SetAl(count);
  answer(0);
}

// INT 25h (read) and 26h (write): AL the drive (0 = A:), CX sectors from
// DX to DS:BX, or CX = FFFFh and DS:BX a packet (first sector as a double
// word, count, buffer). CF and AX (AH the BIOS error, AL DOS's) answer;
// the flags the INT pushed stay on the stack for the caller to pop.
void BiosDisk::AbsoluteDisk(bool write) {
  uint16_t ds = regs_.R(CpuReg::kDs), bx = regs_.R(CpuReg::kBx);
  uint32_t first = regs_.R(CpuReg::kDx), count = regs_.R(CpuReg::kCx);
  uint16_t buffer_seg = ds, buffer_off = bx;
  if (count == 0xFFFF) {
    first = static_cast<uint32_t>(mem_.Word(ds, bx)) | static_cast<uint32_t>(mem_.Word(ds, static_cast<uint16_t>(bx + 2))) << 16;
    count = mem_.Word(ds, static_cast<uint16_t>(bx + 4));
    buffer_off = mem_.Word(ds, static_cast<uint16_t>(bx + 6));
    buffer_seg = mem_.Word(ds, static_cast<uint16_t>(bx + 8));
  }
  char letter = static_cast<char>('A' + regs_.Al());
  uint32_t bps = 0, spt = 0, heads = 0;
  uint64_t sectors = 0;
  int code = DiskGeometryOf(letter, &bps, &spt, &heads, &sectors);
  uint16_t error = 0;
  ResolvedPath root = drives_.Paths().Resolve(std::string(1, letter) + ":\\");
  bool protected_medium = root.status == 0 && root.read_only && drives_.Files().WriteRefusal(letter) == status::kWriteProtected;
  if (write && protected_medium) {
    error = kWriteProtect << 8 | kDosWriteProtect;  // a folder diskette too: it has no sectors to write
  } else if (code == status::kDriveNotReady) {
    error = kNotReady << 8 | kDosNotReady;
  } else if (code != 0) {
    error = kBadCommand << 8 | kDosUnknownUnit;  // no drive, or one with no sectors to give
  } else if (write) {
    error = kWriteProtect << 8 | kDosWriteProtect;
  } else if (count > 0 && (first + static_cast<uint64_t>(count) > sectors ||
                           static_cast<uint64_t>(count) * bps > 0x10000)) {
    error = kSectorNotFound << 8 | kDosNotFound;
  } else if (count > 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * bps);
    uint64_t total = 0;
    if (drives_.Changer().ReadImageSectors(letter, static_cast<uint64_t>(first) * bps, bytes.data(), bytes.size(), &total) != 0) {
      error = kSectorNotFound << 8 | kDosNotFound;
    } else {
      mem_.Write(buffer_seg, buffer_off, bytes.data(), bytes.size());
      uint32_t begin = Linear(buffer_seg, buffer_off);
      host_.Forget(begin, begin + static_cast<uint32_t>(bytes.size()));
    }
  }
  uint16_t flags = regs_.R(CpuReg::kFlags);
  if (regs_.FromStub()) {
    // Reached through the BIOS stub: return past it as DOS's RETF does,
    // leaving the caller's flags on the stack.
    uint16_t ss = regs_.R(CpuReg::kSs), sp = regs_.R(CpuReg::kSp);
    regs_.SetR(CpuReg::kIp, mem_.Word(ss, sp));
    regs_.SetR(CpuReg::kCs, mem_.Word(ss, static_cast<uint16_t>(sp + 2)));
    regs_.SetR(CpuReg::kSp, static_cast<uint16_t>(sp + 4));
    host_.Jumped();
  } else {
    uint16_t sp = static_cast<uint16_t>(regs_.R(CpuReg::kSp) - 2);
    mem_.SetWord(regs_.R(CpuReg::kSs), sp, flags);
    regs_.SetR(CpuReg::kSp, sp);
  }
  if (error != 0) regs_.SetR(CpuReg::kAx, error);
  regs_.SetR(CpuReg::kFlags, static_cast<uint16_t>(error != 0 ? (flags | 1) : (flags & ~1)));
}

}  // namespace dos
