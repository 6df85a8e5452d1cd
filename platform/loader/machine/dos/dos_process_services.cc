// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h process services: EXEC (4Bh) and its return code (4Dh), ending a
// program (00h, 4Ch, 31h), the current PSP (50h, 51h, 62h), new PSPs (26h,
// 55h). The registers are read and written here, the parent's kept and the
// program started, around the process services (process_services.h), which
// load a program file into the machine's memory.

#include "platform/loader/machine/dos/dos_process_services.h"

#include "platform/console/console.h"
#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel.h"
#include "platform/loader/machine/dos/process_services.h"
#include "platform/loader/machine/dos/program_image.h"

namespace dos {

int ProcessCalls::LoadInto(const std::string& dos_path, const std::string& tail, uint16_t env_seg, uint16_t parent,
                           uint32_t terminate, uint16_t* psp_out, LoadedProgram* loaded_out) {
  LoadedProgram loaded;
  std::string full_path;
  int status_code = ProcessServices(drives_, mem_, blocks_, files_, dos_)
                        .Load(dos_path, tail, env_seg, parent, terminate, &loaded, &full_path);
  if (status_code != 0) return status_code;
  dos_.program_names[loaded.psp] = full_path.substr(full_path.find_last_of("\\:") + 1);
  uint32_t begin = Linear(loaded.psp, 0);
  host_.Forget(begin, begin + static_cast<uint32_t>(blocks_.SizeOf(loaded.psp)) * 16);
  if (loaded_out != nullptr) {
    *loaded_out = loaded;
  } else {
    StartProgram(loaded.psp, loaded.cs, loaded.ip, loaded.ss, loaded.sp, loaded.ax);
  }
  *psp_out = loaded.psp;
  return status::kOk;
}

void ProcessCalls::Exec() {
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
  if (LoaderExec() && mode == 0) {
    bios_.Video().SyncIn();
    bios_.Video().Show(true);
    std::optional<int> ran = LoaderExec()(resolved.dos_path, tail);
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
  DosKernelState::Process parent;
  parent.psp = dos_.psp;
  parent.ss = regs_.R(CpuReg::kSs);
  parent.sp = regs_.R(CpuReg::kSp);
  parent.dta = dos_.dta;
  const CpuReg kRegs[] = {CpuReg::kBx, CpuReg::kCx, CpuReg::kDx, CpuReg::kSi,
                          CpuReg::kDi, CpuReg::kBp, CpuReg::kDs, CpuReg::kEs};
  for (size_t i = 0; i < 8; ++i) parent.regs[i] = regs_.R(kRegs[i]);
  Succeed();
  // The live flags, which Terminate gives the parent (CF clear) when the
  // child ends. For a call that came through a BIOS stub the parent goes on
  // at the stub's IRET, which at once restores the flags the program gets
  // back from the stack (CF cleared there by Succeed): the live ones stand
  // for that one instruction only, so they are kept as they are here too.
  parent.flags = regs_.R(CpuReg::kFlags);
  mem_.SetWord(dos_.psp, 0x2E, parent.sp);
  mem_.SetWord(dos_.psp, 0x30, parent.ss);
  uint32_t fcb1 = static_cast<uint32_t>(mem_.Word(es, static_cast<uint16_t>(bx + 8))) << 16 |
                  mem_.Word(es, static_cast<uint16_t>(bx + 6));
  uint32_t fcb2 = static_cast<uint32_t>(mem_.Word(es, static_cast<uint16_t>(bx + 12))) << 16 |
                  mem_.Word(es, static_cast<uint16_t>(bx + 10));
  uint32_t back = static_cast<uint32_t>(regs_.R(CpuReg::kCs)) << 16 | regs_.R(CpuReg::kIp);
  uint16_t child = 0;
  LoadedProgram start;
  int loaded = LoadInto(resolved.dos_path, tail, env, dos_.psp, back, &child, mode == 1 ? &start : nullptr);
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

void ProcessCalls::LoadedNotRun(const DosKernelState::Process& parent, uint16_t child, const LoadedProgram& start, uint32_t fcb1,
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

void ProcessCalls::LoadOverlay() {
  std::string path = mem_.Asciiz(regs_.R(CpuReg::kDs), regs_.R(CpuReg::kDx));
  uint16_t es = regs_.R(CpuReg::kEs), bx = regs_.R(CpuReg::kBx);
  uint16_t segment = mem_.Word(es, bx), factor = mem_.Word(es, static_cast<uint16_t>(bx + 2));
  DosResult loaded = ProcessServices(drives_, mem_, blocks_, files_, dos_).LoadOverlay(path, segment, factor);
  if (!loaded.Ok()) {
    Fail(loaded.error);
    return;
  }
  uint32_t begin = Linear(segment, 0);
  host_.Forget(begin, begin + loaded.value);
  Succeed();
}

// Functions 26h and 55h: a new PSP at DX; the processor forgets the code it
// knew there.
void ProcessCalls::NewPsp(uint16_t segment, uint16_t end_segment, bool child) {
  ProcessServices(drives_, mem_, blocks_, files_, dos_).NewPsp(segment, end_segment, child);
  regs_.SetAl(0xF0);
  host_.Forget(Linear(segment, 0), Linear(segment, 0) + 256);
}

void ProcessCalls::ProcessService(uint8_t function) {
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

void ProcessCalls::Terminate(uint8_t code, uint8_t type, uint16_t keep_paragraphs) {
  uint16_t psp = dos_.psp;
  if (type != 3) {
    for (uint16_t i = 0; i < 20; ++i) {
      uint8_t h = mem_.Byte(psp, static_cast<uint16_t>(0x18 + i));
      if (h != 0xFF) files_.Release(h);
      mem_.SetByte(psp, static_cast<uint16_t>(0x18 + i), 0xFF);
    }
  }
  static const uint16_t kSaved[][2] = {{0x22, 0x0A}, {0x23, 0x0E}, {0x24, 0x12}};
  for (const auto& v : kSaved) {
    mem_.SetWord(0, static_cast<uint16_t>(v[0] * 4), mem_.Word(psp, v[1]));
    mem_.SetWord(0, static_cast<uint16_t>(v[0] * 4 + 2), mem_.Word(psp, static_cast<uint16_t>(v[1] + 2)));
  }
  if (type == 3) {
    uint16_t largest = 0;
    blocks_.Resize(psp, keep_paragraphs < 6 ? 6 : keep_paragraphs, &largest);
  } else {
    blocks_.FreeOwnedBy(psp);
  }
  dos_.last_exit = static_cast<uint16_t>(code | (type << 8));
  host_.Jumped();
  if (dos_.parents.empty()) {
    host_.ProgramEnded(code);
    return;
  }
  DosKernelState::Process parent = dos_.parents.back();
  dos_.parents.pop_back();
  uint16_t ret_ip = mem_.Word(psp, 0x0A), ret_cs = mem_.Word(psp, 0x0C);
  dos_.psp = parent.psp;
  dos_.dta = parent.dta;
  regs_.SetR(CpuReg::kSs, parent.ss);
  regs_.SetR(CpuReg::kSp, parent.sp);
  regs_.SetR(CpuReg::kCs, ret_cs);
  regs_.SetR(CpuReg::kIp, ret_ip);
  regs_.SetR(CpuReg::kFlags, static_cast<uint16_t>(parent.flags & ~1));
  regs_.SetR(CpuReg::kAx, 0);
  const CpuReg kRegs[] = {CpuReg::kBx, CpuReg::kCx, CpuReg::kDx, CpuReg::kSi,
                          CpuReg::kDi, CpuReg::kBp, CpuReg::kDs, CpuReg::kEs};
  for (size_t i = 0; i < 8; ++i) regs_.SetR(kRegs[i], parent.regs[i]);
}

void ProcessCalls::StartProgram(uint16_t psp, uint16_t cs, uint16_t ip, uint16_t ss, uint16_t sp, uint16_t ax) {
  dos_.psp = psp;
  dos_.dta = static_cast<uint32_t>(psp) << 16 | 0x80;
  regs_.SetR(CpuReg::kCs, cs);
  regs_.SetR(CpuReg::kIp, ip);
  regs_.SetR(CpuReg::kSs, ss);
  regs_.SetR(CpuReg::kSp, sp);
  regs_.SetR(CpuReg::kDs, psp);
  regs_.SetR(CpuReg::kEs, psp);
  regs_.SetR(CpuReg::kAx, ax);
  regs_.SetR(CpuReg::kBx, 0);
  regs_.SetR(CpuReg::kCx, 0xFF);
  regs_.SetR(CpuReg::kDx, psp);
  regs_.SetR(CpuReg::kSi, ip);
  regs_.SetR(CpuReg::kDi, sp);
  regs_.SetR(CpuReg::kBp, 0x091C);
  regs_.SetR(CpuReg::kFlags, 0x7202);
  host_.Jumped();
}

}  // namespace dos
