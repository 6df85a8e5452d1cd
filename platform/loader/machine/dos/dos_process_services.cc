// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h process services: EXEC (4Bh) and its return code (4Dh), ending a
// program (00h, 4Ch, 31h), the current PSP (50h, 51h, 62h), and the loading
// of a program file into the machine's memory.

#include <unistd.h>

#include <algorithm>

#include "platform/console/console.h"
#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_tables.h"
#include "platform/loader/machine/dos/program_image.h"
#include "platform/loader/machine/machine.h"

namespace dos {
namespace {

constexpr size_t kLargestProgramFile = 0xA0000 + 0x10000;

bool ValidDrive(void* context, int drive) {
  return static_cast<Machine*>(context)->Drives().List().HasDrive(static_cast<char>('A' + drive - 1));
}

// The NAME=VALUE strings of an environment block.
std::vector<std::string> EnvironmentOf(const GuestMemory& memory, uint16_t segment) {
  std::vector<std::string> vars;
  uint16_t off = 0;
  while (off < 0x8000) {
    std::string var = memory.Asciiz(segment, off, 0x8000);
    if (var.empty()) break;
    vars.push_back(var);
    off = static_cast<uint16_t>(off + var.size() + 1);
  }
  return vars;
}

int ReadProgramFile(const DriveTable& drives, const std::string& dos_path, std::vector<uint8_t>* bytes,
                    std::string* full_path) {
  ResolvedPath path = drives.Paths().Resolve(dos_path);
  if (path.status != 0) return path.status;
  OpenedFile file = drives.Files().OpenForRead(dos_path);
  if (file.status != 0) return file.status;
  bytes->clear();
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      close(file.fd);
      return dos_error::kAccessDenied;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), buffer, buffer + n);
    if (bytes->size() > kLargestProgramFile) {
      // Only what a program can load counts; an MZ module says its size.
      break;
    }
  }
  close(file.fd);
  *full_path = path.dos_path;
  return status::kOk;
}

}  // namespace

int LoadInto(Machine& m, const std::string& dos_path, const std::string& tail, uint16_t env_seg, uint16_t parent,
             uint32_t terminate, uint16_t* psp_out, LoadedProgram* loaded_out) {
  std::vector<uint8_t> file;
  std::string full_path;
  int read_status = ReadProgramFile(m.Drives(), dos_path, &file, &full_path);
  if (read_status != 0) return read_status;
  ProgramImage image;
  int parsed = ParseProgram(file, &image);
  if (parsed != 0) return parsed;
  ProgramSetup setup;
  setup.dos_path = full_path;
  setup.tail = tail;
  setup.environment = parent == 0 ? m.MasterEnvironment()
                                  : EnvironmentOf(m.Memory(), env_seg != 0 ? env_seg : m.Memory().Word(parent, 0x2C));
  // The first program is started by the command interpreter, whose
  // environment blocks have room to spare (9 paragraphs at least).
  setup.parent_psp = parent == 0 ? kShellPsp : parent;
  if (parent == 0) setup.environment_paragraphs = 9;
  setup.terminate_address = terminate;
  GuestMemory& mem = m.Memory();
  setup.break_address = static_cast<uint32_t>(mem.Word(0, 0x23 * 4 + 2)) << 16 | mem.Word(0, 0x23 * 4);
  setup.error_address = static_cast<uint32_t>(mem.Word(0, 0x24 * 4 + 2)) << 16 | mem.Word(0, 0x24 * 4);
  setup.valid_drive = ValidDrive;
  setup.context = &m;
  LoadedProgram loaded;
  int status_code = LoadProgram(mem, m.Blocks(), image, setup, &loaded);
  if (status_code != 0) return status_code;
  // Handles: the first program gets CON, CON, CON, AUX, PRN; a child its
  // parent's (those not opened as private).
  for (uint16_t i = 0; i < 20; ++i) {
    int entry = -1;
    if (parent == 0) {
      static const int kStandard[5] = {FileTable::kCon, FileTable::kCon, FileTable::kCon, FileTable::kAux,
                                       FileTable::kPrn};
      if (i < 5) entry = kStandard[i];
    } else {
      uint8_t h = mem.Byte(parent, static_cast<uint16_t>(0x18 + i));
      OpenFile* f = h == 0xFF ? nullptr : m.Files().At(h);
      if (f != nullptr && (f->mode & 0x80) == 0) entry = h;
    }
    if (entry >= 0) {
      m.Files().Retain(entry);
      mem.SetByte(loaded.psp, static_cast<uint16_t>(0x18 + i), static_cast<uint8_t>(entry));
    }
  }
  m.program_names_[loaded.psp] = full_path.substr(full_path.find_last_of("\\:") + 1);
  uint32_t begin = Linear(loaded.psp, 0);
  m.cpu_->Forget(begin, begin + static_cast<uint32_t>(m.Blocks().SizeOf(loaded.psp)) * 16);
  if (loaded_out != nullptr) {
    *loaded_out = loaded;
  } else {
    m.StartProgram(loaded.psp, loaded.cs, loaded.ip, loaded.ss, loaded.sp, loaded.ax);
  }
  *psp_out = loaded.psp;
  return status::kOk;
}

void Machine::Exec() {
  uint8_t mode = regs_.Al();
  if (mode == 3) {
    LoadOverlay();
    return;
  }
  if (mode != 0 && mode != 1) {
    Unsupported(0x21, 0x4B, mode);
    return;
  }
  std::string path = mem_.Asciiz(regs_.R(CpuReg::kDs), regs_.R(CpuReg::kDx));
  uint16_t es = regs_.R(CpuReg::kEs), bx = regs_.R(CpuReg::kBx);
  uint16_t env = mem_.Word(es, bx);
  uint16_t tail_off = mem_.Word(es, static_cast<uint16_t>(bx + 2)), tail_seg = mem_.Word(es, static_cast<uint16_t>(bx + 4));
  uint8_t tail_length = mem_.Byte(tail_seg, tail_off);
  std::string tail = mem_.Until(tail_seg, static_cast<uint16_t>(tail_off + 1), 0x0D, tail_length > 126 ? 126 : tail_length);
  ResolvedPath resolved = drives_.Paths().Resolve(path);
  if (resolved.status != 0 || !resolved.exists || resolved.is_directory) {
    Fail(resolved.status != 0 ? resolved.status : (resolved.is_directory ? dos_error::kAccessDenied : dos_error::kFileNotFound));
    return;
  }
  if (options_.exec && mode == 0) {
    bios_.Video().SyncIn();
    bios_.Video().Show(true);
    std::optional<int> ran = options_.exec(resolved.dos_path, tail);
    if (ran) {
      // The loader ran it (a host program or a stand-in): its screen output
      // is on the grid now, so video memory takes it over.
      bios_.Video().SyncOut();
      if (*ran != 0) {
        Fail(*ran > 0 && *ran < 256 ? *ran : dos_error::kInvalidFormat);
      } else {
        dos_.last_exit = 0;
        Succeed();
      }
      return;
    }
  }
  Process parent;
  parent.psp = dos_.psp;
  parent.ss = regs_.R(CpuReg::kSs);
  parent.sp = regs_.R(CpuReg::kSp);
  parent.dta = dos_.dta;
  const CpuReg kRegs[] = {CpuReg::kBx, CpuReg::kCx, CpuReg::kDx, CpuReg::kSi,
                          CpuReg::kDi, CpuReg::kBp, CpuReg::kDs, CpuReg::kEs};
  for (size_t i = 0; i < 8; ++i) parent.regs[i] = regs_.R(kRegs[i]);
  Succeed();
  parent.flags = regs_.FromStub() ? static_cast<uint16_t>(regs_.R(CpuReg::kFlags)) : regs_.R(CpuReg::kFlags);
  mem_.SetWord(dos_.psp, 0x2E, parent.sp);
  mem_.SetWord(dos_.psp, 0x30, parent.ss);
  uint32_t fcb1 = static_cast<uint32_t>(mem_.Word(es, static_cast<uint16_t>(bx + 8))) << 16 |
                  mem_.Word(es, static_cast<uint16_t>(bx + 6));
  uint32_t fcb2 = static_cast<uint32_t>(mem_.Word(es, static_cast<uint16_t>(bx + 12))) << 16 |
                  mem_.Word(es, static_cast<uint16_t>(bx + 10));
  uint32_t back = static_cast<uint32_t>(regs_.R(CpuReg::kCs)) << 16 | regs_.R(CpuReg::kIp);
  uint16_t child = 0;
  LoadedProgram start;
  int loaded = LoadInto(*this, resolved.dos_path, tail, env, dos_.psp, back, &child, mode == 1 ? &start : nullptr);
  if (loaded != 0 || mode == 1) {
    // Nothing changed: the registers still are the parent's.
    regs_.SetR(CpuReg::kCs, static_cast<uint16_t>(back >> 16));
    regs_.SetR(CpuReg::kIp, static_cast<uint16_t>(back));
    regs_.SetR(CpuReg::kSs, parent.ss);
    regs_.SetR(CpuReg::kSp, parent.sp);
    for (size_t i = 0; i < 8; ++i) regs_.SetR(kRegs[i], parent.regs[i]);
    dos_.psp = parent.psp;
    dos_.dta = parent.dta;
    if (loaded != 0) {
      Fail(loaded);
      return;
    }
    LoadedNotRun(parent, child, start, fcb1, fcb2);
    return;
  }
  uint8_t block[16];
  mem_.Read(static_cast<uint16_t>(fcb1 >> 16), static_cast<uint16_t>(fcb1), block, 16);
  mem_.Write(child, 0x5C, block, 16);
  mem_.Read(static_cast<uint16_t>(fcb2 >> 16), static_cast<uint16_t>(fcb2), block, 16);
  mem_.Write(child, 0x6C, block, 16);
  dos_.parents.push_back(parent);
}

void Machine::LoadedNotRun(const Process& parent, uint16_t child, const LoadedProgram& start, uint32_t fcb1,
                           uint32_t fcb2) {
  uint16_t es = regs_.R(CpuReg::kEs), bx = regs_.R(CpuReg::kBx);
  uint8_t block[16];
  mem_.Read(static_cast<uint16_t>(fcb1 >> 16), static_cast<uint16_t>(fcb1), block, 16);
  mem_.Write(child, 0x5C, block, 16);
  mem_.Read(static_cast<uint16_t>(fcb2 >> 16), static_cast<uint16_t>(fcb2), block, 16);
  mem_.Write(child, 0x6C, block, 16);
  // The child's stack holds the AX it starts with (FCB drives valid), as
  // DOS leaves it.
  uint16_t sp = static_cast<uint16_t>(start.sp - 2);
  mem_.SetWord(start.ss, sp, start.ax);
  mem_.SetWord(es, static_cast<uint16_t>(bx + 0x0E), sp);
  mem_.SetWord(es, static_cast<uint16_t>(bx + 0x10), start.ss);
  mem_.SetWord(es, static_cast<uint16_t>(bx + 0x12), start.ip);
  mem_.SetWord(es, static_cast<uint16_t>(bx + 0x14), start.cs);
  dos_.parents.push_back(parent);
  dos_.psp = child;
  dos_.dta = static_cast<uint32_t>(child) << 16 | 0x80;
  Succeed();
}

void Machine::LoadOverlay() {
  std::string path = mem_.Asciiz(regs_.R(CpuReg::kDs), regs_.R(CpuReg::kDx));
  uint16_t es = regs_.R(CpuReg::kEs), bx = regs_.R(CpuReg::kBx);
  uint16_t segment = mem_.Word(es, bx), factor = mem_.Word(es, static_cast<uint16_t>(bx + 2));
  std::vector<uint8_t> file;
  std::string full_path;
  int code = ReadProgramFile(drives_, path, &file, &full_path);
  ProgramImage image;
  if (code == 0) code = ParseProgram(file, &image);
  // The image must lie in conventional memory: above it are video memory
  // and this machine's BIOS.
  uint32_t begin = Linear(segment, 0);
  if (code == 0 && begin + image.module_size > 0xA0000) code = dos_error::kNotEnoughMemory;
  if (code != 0) {
    Fail(code);
    return;
  }
  std::copy(image.module.begin(), image.module.end(), mem_.Data() + begin);
  for (uint32_t r : image.relocations) {
    uint32_t at = begin + (r >> 16) * 16 + (r & 0xFFFF);
    mem_.SetWord(at, static_cast<uint16_t>(mem_.Word(at) + factor));
  }
  cpu_->Forget(begin, begin + static_cast<uint32_t>(image.module_size));
  Succeed();
}

void Machine::NewPsp(uint16_t segment, uint16_t end_segment, bool child) {
  // 26h copies the current PSP whole, its handles shared; 55h builds a
  // child's PSP that inherits the handles not opened as private, and makes
  // it the current one. Both take INT 22h-24h as the vectors stand.
  uint8_t copy[256];
  mem_.Read(dos_.psp, 0, copy, sizeof copy);
  uint16_t parent = dos_.psp;
  mem_.Write(segment, 0, copy, sizeof copy);
  mem_.SetWord(segment, 2, end_segment);
  static const uint16_t kSaved[][2] = {{0x22, 0x0A}, {0x23, 0x0E}, {0x24, 0x12}};
  for (const auto& v : kSaved) {
    mem_.SetWord(segment, v[1], mem_.Word(0, static_cast<uint16_t>(v[0] * 4)));
    mem_.SetWord(segment, static_cast<uint16_t>(v[1] + 2), mem_.Word(0, static_cast<uint16_t>(v[0] * 4 + 2)));
  }
  mem_.SetWord(segment, 0x32, 20);
  mem_.SetWord(segment, 0x34, 0x18);
  mem_.SetWord(segment, 0x36, segment);
  for (uint16_t i = 0; i < 20; ++i) {
    uint8_t h = mem_.Byte(parent, static_cast<uint16_t>(0x18 + i));
    OpenFile* f = h == 0xFF ? nullptr : files_.At(h);
    if (f == nullptr || (child && (f->mode & 0x80) != 0)) {
      mem_.SetByte(segment, static_cast<uint16_t>(0x18 + i), 0xFF);
      continue;
    }
    files_.Retain(h);
  }
  if (child) {
    mem_.SetWord(segment, 0x16, parent);
    dos_.psp = segment;
  }
  regs_.SetAl(0xF0);
  cpu_->Forget(Linear(segment, 0), Linear(segment, 0) + 256);
}

void Machine::ProcessService(uint8_t function) {
  switch (function) {
    case 0x00:
      Terminate(0, 0);
      return;
    case 0x4C:
      Terminate(regs_.Al(), 0);
      return;
    case 0x31:
      Terminate(regs_.Al(), 3, regs_.R(CpuReg::kDx));
      return;
    case 0x4B:
      Exec();
      return;
    case 0x4D:
      regs_.SetR(CpuReg::kAx, dos_.last_exit);
      dos_.last_exit = 0;
      Succeed();
      return;
    case 0x50:
      dos_.psp = regs_.R(CpuReg::kBx);
      return;
    case 0x51:
    case 0x62:
      regs_.SetR(CpuReg::kBx, dos_.psp);
      return;
    case 0x26:
      NewPsp(regs_.R(CpuReg::kDx), mem_.Word(dos_.psp, 2), false);
      return;
    case 0x55:
      NewPsp(regs_.R(CpuReg::kDx), regs_.R(CpuReg::kSi), true);
      return;
    default:
      Unsupported(0x21, function);
  }
}

}  // namespace dos
