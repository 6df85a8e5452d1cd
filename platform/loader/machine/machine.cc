// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/machine/machine.h"

#include <cstdio>
#include <thread>

#include "platform/console/console.h"
#include "platform/dos_status.h"
#include "platform/drives/drive_table.h"
#include "platform/host/child_time_limit.h"
#include "platform/loader/machine/dos/dos_errors.h"

namespace dos {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTickLength = std::chrono::microseconds(54925);
constexpr uint16_t kIf = 0x0200, kTf = 0x0100;

std::string Hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

std::string Hex2(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v & 0xFF);
  return text;
}

}  // namespace

Machine::Machine(DriveTable& drives, Console& console, const MachineOptions& options)
    : drives_(drives), console_(console), options_(options) {}

Machine::~Machine() = default;

std::string Machine::RunningProgramName() const {
  const DosKernelState& state = dos_.State();
  auto named = state.program_names.find(state.psp);
  return named != state.program_names.end() ? named->second : program_name_;
}

void Machine::StopProgram(const std::string& reason) {
  // The line names the program that was running: the top-level one or a
  // program it started.
  static const std::string kUnnamed = "DOS program stopped: ";
  std::string line = reason;
  if (line.compare(0, kUnnamed.size(), kUnnamed) == 0) {
    line = "DOS program " + RunningProgramName() + " stopped: " + line.substr(kUnnamed.size());
  }
  if (stop_reason_.empty()) stop_reason_ = line;
  running_ = false;
  restart_ = true;
}

void Machine::Restarted(const std::string& how) {
  StopProgram("DOS program stopped: it restarted the machine (" + how +
              "), which this DOS machine does not do; the run goes on");
}

void Machine::Unsupported(uint8_t interrupt, int function, int sub) {
  std::string what = "INT " + Hex2(interrupt);
  if (function >= 0) what += " function " + Hex2(function);
  if (sub >= 0) what += " subfunction " + Hex2(sub);
  StopProgram("DOS program stopped: it asked for " + what + ", which this DOS machine lacks, at " +
              Hex4(regs_.R(CpuReg::kCs)) + ":" + Hex4(static_cast<uint16_t>(regs_.R(CpuReg::kIp) - 2)) +
              " (DOS_RUNNER=dosbox runs DOS programs in DOSBox)");
}

bool Machine::Hooked(uint8_t n) const {
  return mem_.Word(0, static_cast<uint16_t>(n * 4)) != StubOffset(n) ||
         mem_.Word(0, static_cast<uint16_t>(n * 4 + 2)) != kBiosSegment;
}

void Machine::Vector(uint8_t n, uint16_t return_cs, uint16_t return_ip) {
  uint16_t flags = regs_.R(CpuReg::kFlags);
  uint16_t ss = regs_.R(CpuReg::kSs), sp = regs_.R(CpuReg::kSp);
  sp = static_cast<uint16_t>(sp - 2);
  mem_.SetWord(ss, sp, flags);
  sp = static_cast<uint16_t>(sp - 2);
  mem_.SetWord(ss, sp, return_cs);
  sp = static_cast<uint16_t>(sp - 2);
  mem_.SetWord(ss, sp, return_ip);
  regs_.SetR(CpuReg::kSp, sp);
  regs_.SetR(CpuReg::kFlags, static_cast<uint16_t>(flags & ~(kIf | kTf)));
  regs_.SetR(CpuReg::kCs, mem_.Word(0, static_cast<uint16_t>(n * 4 + 2)));
  regs_.SetR(CpuReg::kIp, mem_.Word(0, static_cast<uint16_t>(n * 4)));
  restart_ = true;
}

void Machine::RepeatInstruction() {
  regs_.SetR(CpuReg::kIp, static_cast<uint16_t>(regs_.R(CpuReg::kIp) - 2));
  restart_ = true;
}

void Machine::OnInterrupt(uint8_t n) {
  uint16_t cs = regs_.R(CpuReg::kCs), ip = regs_.R(CpuReg::kIp);
  uint32_t at = Linear(cs, ip);
  bool soft = (mem_.Byte(at - 2) == 0xCD && mem_.Byte(at - 1) == n) || (n == 3 && mem_.Byte(at - 1) == 0xCC) ||
              (n == 4 && mem_.Byte(at - 1) == 0xCE);
  if (!soft) {
    // A processor exception: IP is at the faulting instruction.
    if (n != 6 && Hooked(n)) {
      Vector(n, cs, ip);
    } else if (n == 0) {
      StopProgram("DOS program stopped: divide error at " + Hex4(cs) + ":" + Hex4(ip));
    } else if (n == 6) {
      StopProgram("DOS program stopped: invalid opcode at " + Hex4(cs) + ":" + Hex4(ip));
    } else if (n == 12 || n == 13) {
      StopProgram("DOS program stopped: stack or segment fault (processor exception " + Hex2(n) + ") at " +
                  Hex4(cs) + ":" + Hex4(ip));
    } else if (n != 1) {
      StopProgram("DOS program stopped: processor exception " + Hex2(n) + " at " + Hex4(cs) + ":" + Hex4(ip));
    }
  } else {
    regs_.SetFromStub(cs == kBiosSegment && static_cast<uint16_t>(ip - 2) == StubOffset(n));
    if (!regs_.FromStub() && Hooked(n)) {
      Vector(n, cs, ip);
    } else {
      Dispatch(n);
    }
    regs_.SetFromStub(false);
  }
  if (restart_ || !running_) cpu_->Stop();
}

void Machine::SetA20(bool on) {
  mem_.SetA20(on);
  cpu_->SetA20(on);
}

void Machine::EndAsByBreak(const std::string& reason) {
  if (stop_reason_.empty()) stop_reason_ = reason;
  dos_.Terminate(0, 1);
}

void Machine::ProgramEnded(int exit_code) {
  exit_code_ = exit_code;
  running_ = false;
}

uint32_t Machine::OnPortIn(uint16_t port, int size) { return bios_.Ports().In(port, size); }

void Machine::OnPortOut(uint16_t port, int size, uint32_t value) {
  bios_.Ports().Out(port, size, value);
  if (!running_) cpu_->Stop();  // the program restarted the PC through a port
}

void Machine::OnInvalidInstruction() {
  StopProgram("DOS program stopped: invalid opcode at " + Hex4(regs_.R(CpuReg::kCs)) + ":" +
              Hex4(regs_.R(CpuReg::kIp)));
}

void Machine::Dispatch(uint8_t n) {
  switch (n) {
    case 0x08: bios_.TimerTick(); return;
    case 0x10: bios_.Int10(); return;
    case 0x11: bios_.Int11(); return;
    case 0x12: bios_.Int12(); return;
    case 0x15: bios_.Int15(); return;
    case 0x13: bios_.Int13(); return;
    case 0x19: Restarted("INT 19h"); return;
    case 0x16: bios_.Int16(); return;
    case 0x17: regs_.SetAh(0x90); return;  // a printer ready, not busy
    case 0x1A: bios_.Int1A(); return;
    case 0x20: dos_.Terminate(0, 0); return;
    case 0x21: dos_.Int21(); return;
    case 0x23: dos_.Terminate(0, 1); return;
    case 0x24: regs_.SetAl(3); return;  // Fail
    case 0x25: bios_.Disk().AbsoluteDisk(false); return;
    case 0x26: bios_.Disk().AbsoluteDisk(true); return;
    case kCriticalReturn:
      if (regs_.FromStub()) dos_.CriticalReturn();
      return;
    case kBreakReturn:
      if (regs_.FromStub()) dos_.BreakReturn();
      return;
    case 0x27: dos_.Terminate(0, 3, static_cast<uint16_t>((regs_.R(CpuReg::kDx) + 15) / 16)); return;
    case 0x29: bios_.Video().Teletype(regs_.Al()); return;
    case 0x2A: regs_.SetAh(0); return;  // no network
    case 0x2F: return;            // nothing installed: AL stays 0
    case 0x33: regs_.SetR(CpuReg::kAx, 0); return;  // no mouse driver
    case 0x1B: bios_.Keyboard().DosBreakHandler(); return;  // DOS's own: the break for its next call
    case 0x05: case 0x09: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
    case 0x1C: case 0x22: case 0x28: case 0x4A: case 0x70: case 0x71:
    case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
      return;
    default:
      Unsupported(n, regs_.Ah());
      return;
  }
}

// A program gone astray: running where no program is (DOS's own data
// below the first memory block, a free block, video memory, the BIOS
// area but for its stubs, past the megabyte), or with its stack where no
// program's memory is (below the first block, video memory and above).
// A stack in a free block is let be: a program that shrank its memory
// without moving its stack runs on DOS as long as nothing is allocated.
// Code in a free block is a stray only when it is still there at the next
// check of a slice's end: a program may free its own memory just before
// it ends (or prints its last line and ends), which works on DOS.
bool Machine::Strayed(bool at_dos_call) {
  uint16_t cs = regs_.R(CpuReg::kCs), ip = regs_.R(CpuReg::kIp);
  uint32_t at = Linear(cs, ip);
  const uint32_t stubs = Linear(kBiosSegment, kStubBase);
  const uint32_t lowest = static_cast<uint32_t>(MemoryBlocks::kFirstBlock) * 16;
  const uint32_t top = static_cast<uint32_t>(MemoryBlocks::kEnd) * 16;
  bool in_stub = at >= stubs && at < stubs + 256 * 8;
  uint16_t owner = 1;
  bool in_free = !at_dos_call && dos_.Blocks().OwnerAt(at, &owner) && owner == 0;
  bool wild = at < lowest || (at >= top && !in_stub) || (in_free && seen_in_free_);
  seen_in_free_ = in_free;
  if (wild && at == 0xFFFF1) {
    Restarted("jumped to FFFF:0000");
    return true;
  }
  if (wild) {
    // The BIOS area holds HLT everywhere but at its stubs: the processor
    // stopped past one. A DOS call is made from past its INT.
    uint16_t where = at >= 0xF0000 && mem_.Byte(at - 1) == 0xF4 ? static_cast<uint16_t>(ip - 1) : ip;
    if (at_dos_call) where = static_cast<uint16_t>(ip - 2);
    StopProgram("DOS program stopped: it jumped to " + Hex4(cs) + ":" + Hex4(where) + ", where no program is");
    return true;
  }
  uint16_t ss = regs_.R(CpuReg::kSs), sp = regs_.R(CpuReg::kSp);
  uint32_t push = Linear(ss, static_cast<uint16_t>(sp - 2));
  if (push < lowest || push >= top) {
    StopProgram("DOS program stopped: its stack is at " + Hex4(ss) + ":" + Hex4(sp) +
                ", outside the memory of programs, at " + Hex4(cs) + ":" + Hex4(ip));
    return true;
  }
  return false;
}

void Machine::RunLoop() {
  Clock::time_point started = Clock::now();
  // The BIOS's timer ticks at next_tick; the program has run for run_ms.
  Clock::time_point& next_tick = bios_.State().next_tick;
  int64_t run_ms = 0;
  next_tick = started + kTickLength;
  while (running_) {
    Clock::time_point now = Clock::now();
    if (now >= next_tick) {
      next_tick += kTickLength;
      if (next_tick <= now) next_tick = now + kTickLength;
      bios_.TimerTick();
      if (!running_) break;
      if (options_.time_limit_ms && run_ms > *options_.time_limit_ms) {
        StopProgram(ChildTimeLimitLine(RunningProgramName(), std::chrono::milliseconds(*options_.time_limit_ms)) +
                    ", at " + Hex4(regs_.R(CpuReg::kCs)) + ":" + Hex4(regs_.R(CpuReg::kIp)));
        timed_out_ = true;
        break;
      }
      restart_ = false;
    }
    auto slice = std::chrono::duration_cast<std::chrono::microseconds>(next_tick - now).count();
    std::string error = cpu_->Run(static_cast<uint64_t>(slice < 1 ? 1 : slice));
    run_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    if (!running_) break;
    if (!error.empty()) {
      StopProgram("DOS program stopped: " + error + " at " + Hex4(regs_.R(CpuReg::kCs)) + ":" +
                  Hex4(regs_.R(CpuReg::kIp)));
      break;
    }
    if (Strayed(false)) break;
    if (restart_) {
      restart_ = false;
      continue;
    }
    uint16_t cs = regs_.R(CpuReg::kCs), ip = regs_.R(CpuReg::kIp);
    uint32_t at = Linear(cs, ip);
    if (mem_.Byte(at - 1) == 0xF4 && Clock::now() < next_tick) {
      if ((regs_.R(CpuReg::kFlags) & kIf) == 0) {
        StopProgram("DOS program stopped: halted with interrupts off at " + Hex4(cs) + ":" +
                    Hex4(static_cast<uint16_t>(ip - 1)));
        break;
      }
      // HLT waits for the next interrupt: the timer's, or a key.
      bios_.Video().SyncIn();
      bios_.Video().Show(true);
      bios_.Keyboard().KeyReady(static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - Clock::now()).count()));
    }
  }
}

MachineResult Machine::Run(const std::string& dos_path, const std::string& tail) {
  MachineResult result;
  program_name_ = dos_path.substr(dos_path.find_last_of("\\:") + 1);
  std::string error;
  cpu_ = CpuEngine::Open(mem_.Data(), *this, &error);
  regs_.Attach(cpu_.get());
  if (!cpu_) {
    console_.WriteLine(error);
    result.status = dos_error::kInvalidFormat;
    return result;
  }
  dos_.Blocks().Reset();
  bios_.Init();
  int loaded = dos_.Start(dos_path, tail);
  if (loaded != 0) {
    result.status = loaded;
    return result;
  }
  running_ = true;
  RunLoop();
  bios_.Video().SyncIn();
  bios_.Video().NoteDrawnRows();
  bios_.Video().Show(true);
  // A Ctrl-Break the program took is not the caller's; the keys left in
  // the type-ahead are, but for the Esc that stands for the end of input
  // and a break's 03h.
  console_.Keys().ClearBreak();
  console_.Keys().GiveBack(bios_.Keyboard().KeysLeft());
  if (!stop_reason_.empty()) {
    console_.WriteLine(stop_reason_);
    console_.Flush();
  }
  result.exit_code = exit_code_;
  result.exit_type = dos_.State().last_exit >> 8;
  result.stop_reason = stop_reason_;
  result.timed_out = timed_out_;
  return result;
}

MachineResult RunDosProgram(DriveTable& drives, Console& console, const MachineOptions& options,
                            const std::string& dos_path, const std::string& tail) {
  Machine machine(drives, console, options);
  return machine.Run(dos_path, tail);
}

}  // namespace dos
