// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A running DOS machine: what ties its parts together, and the entry
// points of each. The run loop and interrupt vectoring are machine.cc's;
// the BIOS is the Bios of bios/ (its parts and state there, what it needs
// of the machine asked through BiosHost, which Machine is); the DOS kernel
// (dos/: INT 21h's decoding in int21_decoding.cc, its services by group in
// dos_*_services.cc) keeps DosKernelState, its memory blocks and file
// table; the processor engine, guest memory and the registers as a service
// sees them (ServiceRegisters) below them are in cpu/. One Machine runs
// one top-level program and every DOS program it starts.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/drives/drive_table.h"
#include "platform/loader/machine/bios/bios.h"
#include "platform/loader/machine/bios/bios_host.h"
#include "platform/loader/machine/bios/bios_stubs.h"
#include "platform/loader/machine/cpu/cpu_engine.h"
#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/cpu/service_registers.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/fcb_services.h"
#include "platform/loader/machine/dos/file_handle_services.h"
#include "platform/loader/machine/dos/file_table.h"
#include "platform/loader/machine/dos/memory_blocks.h"
#include "platform/loader/machine/dos_machine.h"

namespace dos {

class Console;
class TextScreen;
struct LoadedProgram;

// DOS's own data: the InDOS flag, the media byte, the list of lists.
constexpr uint16_t kDosData = 0x0060;

class Machine : public CpuClient, public BiosHost {
 public:
  Machine(DriveTable& drives, Console& console, const MachineOptions& options);
  ~Machine() override;

  // Loads and runs the top-level program.
  MachineResult Run(const std::string& dos_path, const std::string& tail);

  // CpuClient
  void OnInterrupt(uint8_t number) override;
  uint32_t OnPortIn(uint16_t port, int size) override;
  void OnPortOut(uint16_t port, int size, uint32_t value) override;
  void OnInvalidInstruction() override;
  // BiosHost
  void SetA20(bool on) override;
  void Jumped() override { restart_ = true; }
  void EndAsByBreak(const std::string& reason) override;
  void Forget(uint32_t begin, uint32_t end) override { cpu_->Forget(begin, end); }

  // The registers of the interrupt being served: a service's arguments
  // and its answer.
  ServiceRegisters& Regs() { return regs_; }
  // CF clear; or CF set with AX the DOS error code (kept for function 59h).
  void Succeed() { regs_.SetCarry(false); }
  void Fail(int code);

  // Stops the program with one log line (what, where); a line that starts
  // "DOS program stopped: " gets the running program's name.
  void StopProgram(const std::string& reason) override;
  // The file name of the program whose PSP is the current one.
  std::string RunningProgramName() const;
  // A program that restarts the PC (a setup program's last step): how.
  void Restarted(const std::string& how) override;
  // A service the machine lacks: "INT 21h function 5Dh".
  void Unsupported(uint8_t interrupt, int function, int sub = -1) override;
  // Ends the current program (function 4Ch, INT 20h, Ctrl-Break, a critical
  // error's Abort): type 0 normal, 1 Ctrl-C, 2 critical error, 3 resident.
  void Terminate(uint8_t code, uint8_t type, uint16_t keep_paragraphs = 0);
  // Runs the vector n's handler from the program (push FLAGS, CS, IP).
  void Vector(uint8_t n, uint16_t return_cs, uint16_t return_ip) override;
  // True when vector n points anywhere but the BIOS's own stub.
  bool Hooked(uint8_t n) const override;
  // Makes the INT instruction run again (a wait that lets time pass).
  void RepeatInstruction() override;

  // DOS's console input, and its Ctrl-C rule: a recorded Ctrl-Break is
  // acted on at a DOS call (INT 23h).
  bool ConsoleKey(bool wait, uint8_t* ch);
  bool CheckBreak();
  void BreakReturn();

  // DOS (dos/dos_*_services.cc; INT 21h's decoding in dos/int21_decoding.cc).
  void Int21();
  void ConsoleService(uint8_t function);
  void BufferedInput();  // dos_line_input.cc
  bool LineKey(uint16_t key, uint8_t max);
  void LineAdd(uint8_t ch, uint8_t max, bool from_template);
  void LineBackspace();
  void LineRestart(uint8_t mark, bool as_template);
  int LineColumn(size_t length) const;
  void FileService(uint8_t function);
  void FileAttributes();
  void HandleService(uint8_t function);
  // True when the program got a handle.
  bool OpenFileHandle(const std::string& path, uint8_t mode, bool create, bool must_be_new);
  void ReadHandle(OpenFile& file);
  void WriteHandle(OpenFile& file);
  void Ioctl();
  // The media ID of 440Dh 0866h and 69h (dos_media_id.cc).
  void MediaIdService();
  void FcbService(uint8_t function);
  void FindService(uint8_t function);
  void FolderService(uint8_t function);
  void MemoryService(uint8_t function);
  void ProcessService(uint8_t function);
  void InfoService(uint8_t function);
  void InitDosData();  // dos_tables.cc
  // The drives' entries of the list of lists (current directories, drive
  // parameter blocks), as the drive table stands.
  void WriteDriveList();
  void BuildShell();
  // Functions 26h and 55h: a new PSP at segment, copied from the current one.
  void NewPsp(uint16_t segment, uint16_t end_segment, bool child);
  void CountryService(uint8_t function);  // 65h, 66h (dos_country_services.cc)
  void Exec();
  // EXEC 4B03h: a program file's image loaded as an overlay at a segment.
  void LoadOverlay();
  // EXEC 4B01h's end: the child loaded is the current program, its start
  // in the parameter block, for the caller to run.
  using Process = DosKernelState::Process;
  using Search = DosKernelState::Search;
  using FcbSearchState = DosKernelState::FcbSearchState;
  using TypedLine = DosKernelState::TypedLine;
  void LoadedNotRun(const Process& parent, uint16_t child, const LoadedProgram& start, uint32_t fcb1,
                    uint32_t fcb2);
  // The file-handle services on the current program's handles; the file
  // table entry a handle names, or -1; a new handle for entry, or -1.
  FileHandleServices Handles() { return FileHandleServices(drives_, files_, mem_, dos_.psp); }
  int EntryOf(uint16_t handle) { return Handles().EntryOf(handle); }
  int NewHandle(int entry) { return Handles().NewHandle(entry); }
  // A critical error on a drive (write-protected 150, not ready 152): asks
  // Abort, Retry, Fail. True for Retry; false with the program failed with
  // code 83 (Fail, *failed set when given), or ended (Abort), or with its
  // own handler called (the call is made again when it returns).
  bool CriticalError(int status, char drive, bool writing, bool* failed = nullptr);
  // A service's result as the program gets it: CF and AX, or for a
  // write-protected or not-ready drive the critical error. True for Retry,
  // when the service is to be called again.
  bool RetryAfter(const DosResult& result, bool writing);
  // The same for an FCB call, whose failure is AL FFh; for any other
  // status just AL FFh. True for Retry.
  bool FcbCriticalError(int status, char drive);
  // An FCB service's result as the program gets it (dos_fcb_services.cc):
  // AL, or the critical error. True for Retry.
  bool FcbAnswer(const FcbResult& result);
  void CallCriticalHandler(int code, char drive, bool writing);
  void CriticalReturn();
  // Reads count bytes of a DOS string; the DTA.
  uint32_t Dta() const { return dos_.dta; }

  GuestMemory& Memory() { return mem_; }
  MemoryBlocks& Blocks() { return blocks_; }
  DriveTable& Drives() { return drives_; }
  Console& Host() { return console_; }
  FileTable& Files() { return files_; }
  uint16_t CurrentPsp() const { return dos_.psp; }
  void SetCurrentPsp(uint16_t psp) { dos_.psp = psp; }

 public:  // the state, shared by the machine's parts
  void RunLoop();
  bool Strayed(bool at_dos_call);
  void Dispatch(uint8_t n);
  void StartProgram(uint16_t psp, uint16_t cs, uint16_t ip, uint16_t ss, uint16_t sp, uint16_t ax);
  // Loads a program with its PSP and environment; started (its registers
  // set) unless loaded_out is given, which then receives where it starts.
  friend int LoadInto(Machine& m, const std::string& dos_path, const std::string& tail, uint16_t env_seg,
                      uint16_t parent, uint32_t terminate, uint16_t* psp_out, LoadedProgram* loaded_out);

  DriveTable& drives_;
  Console& console_;
  MachineOptions options_;
  GuestMemory mem_;
  MemoryBlocks blocks_;
  FileTable files_;
  std::unique_ptr<CpuEngine> cpu_;
  ServiceRegisters regs_{mem_};

  // The program and how its run goes.
  bool running_ = false;
  bool restart_ = false;      // CS:IP changed in a hook: the slice ends
  std::string stop_reason_;
  bool timed_out_ = false;
  bool seen_in_free_ = false;  // a slice ended with CS:IP in a free block
  std::string program_name_;  // the top-level program's file name
  std::map<uint16_t, std::string> program_names_;  // the file name of each program loaded, by its PSP
  int exit_code_ = 0;

  DosKernelState dos_;
  Bios bios_{mem_, regs_, drives_, console_, options_.video_mode, *this};
};

}  // namespace dos
