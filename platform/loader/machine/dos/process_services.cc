// SPDX-License-Identifier: GPL-2.0-or-later
// Programs loaded into the machine's memory, and the PSPs of 26h and 55h.

#include "platform/loader/machine/dos/process_services.h"

#include <unistd.h>

#include <algorithm>

#include "platform/dos_status.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_tables.h"
#include "platform/loader/machine/dos/info_services.h"

namespace dos {
namespace {

constexpr size_t kLargestProgramFile = 0xA0000 + 0x10000;

bool ValidDrive(void* context, int drive) {
  return static_cast<DriveTable*>(context)->List().HasDrive(static_cast<char>('A' + drive - 1));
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

std::vector<std::string> MasterEnvironment(const DriveTable& drives) {
  char system = drives.List().HasDrive('C') ? 'C' : drives.Paths().CurrentDrive();
  return {std::string("COMSPEC=") + system + ":\\COMMAND.COM", std::string("PATH=") + system + ":\\",
          "PROMPT=$P$G"};
}

int ProcessServices::Load(const std::string& dos_path, const std::string& tail, uint16_t env_seg, uint16_t parent,
                          uint32_t terminate, LoadedProgram* loaded, std::string* full_path) {
  std::vector<uint8_t> file;
  int read_status = ReadProgramFile(drives_, dos_path, &file, full_path);
  if (read_status != 0) return read_status;
  ProgramImage image;
  int parsed = ParseProgram(file, &image);
  if (parsed != 0) return parsed;
  ProgramSetup setup;
  setup.dos_path = *full_path;
  setup.tail = tail;
  setup.environment = parent == 0 ? MasterEnvironment(drives_)
                                  : EnvironmentOf(memory_, env_seg != 0 ? env_seg : memory_.Word(parent, 0x2C));
  // The first program is started by the command interpreter, whose
  // environment blocks have room to spare (9 paragraphs at least).
  setup.parent_psp = parent == 0 ? kShellPsp : parent;
  if (parent == 0) setup.environment_paragraphs = 9;
  setup.terminate_address = terminate;
  setup.break_address = InfoServices(memory_).Vector(0x23);
  setup.error_address = InfoServices(memory_).Vector(0x24);
  setup.valid_drive = ValidDrive;
  setup.context = &drives_;
  int status_code = LoadProgram(memory_, blocks_, image, setup, loaded);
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
      uint8_t h = memory_.Byte(parent, static_cast<uint16_t>(0x18 + i));
      OpenFile* f = h == 0xFF ? nullptr : files_.At(h);
      if (f != nullptr && (f->mode & 0x80) == 0) entry = h;
    }
    if (entry >= 0) {
      files_.Retain(entry);
      memory_.SetByte(loaded->psp, static_cast<uint16_t>(0x18 + i), static_cast<uint8_t>(entry));
    }
  }
  return status::kOk;
}

DosResult ProcessServices::LoadOverlay(const std::string& dos_path, uint16_t segment, uint16_t factor) {
  std::vector<uint8_t> file;
  std::string full_path;
  int code = ReadProgramFile(drives_, dos_path, &file, &full_path);
  ProgramImage image;
  if (code == 0) code = ParseProgram(file, &image);
  // The image must lie in conventional memory: above it are video memory
  // and this machine's BIOS.
  uint32_t begin = Linear(segment, 0);
  if (code == 0 && begin + image.module_size > 0xA0000) code = dos_error::kNotEnoughMemory;
  if (code != 0) return {code};
  std::copy(image.module.begin(), image.module.end(), memory_.Data() + begin);
  for (uint32_t r : image.relocations) {
    uint32_t at = begin + (r >> 16) * 16 + (r & 0xFFFF);
    memory_.SetWord(at, static_cast<uint16_t>(memory_.Word(at) + factor));
  }
  return {0, static_cast<uint32_t>(image.module_size)};
}

void ProcessServices::NewPsp(uint16_t segment, uint16_t end_segment, bool child) {
  uint8_t copy[256];
  memory_.Read(kernel_.psp, 0, copy, sizeof copy);
  uint16_t parent = kernel_.psp;
  memory_.Write(segment, 0, copy, sizeof copy);
  memory_.SetWord(segment, 2, end_segment);
  static const uint16_t kSaved[][2] = {{0x22, 0x0A}, {0x23, 0x0E}, {0x24, 0x12}};
  for (const auto& v : kSaved) {
    uint32_t vector = InfoServices(memory_).Vector(static_cast<uint8_t>(v[0]));
    memory_.SetWord(segment, v[1], static_cast<uint16_t>(vector));
    memory_.SetWord(segment, static_cast<uint16_t>(v[1] + 2), static_cast<uint16_t>(vector >> 16));
  }
  memory_.SetWord(segment, 0x32, 20);
  memory_.SetWord(segment, 0x34, 0x18);
  memory_.SetWord(segment, 0x36, segment);
  for (uint16_t i = 0; i < 20; ++i) {
    uint8_t h = memory_.Byte(parent, static_cast<uint16_t>(0x18 + i));
    OpenFile* f = h == 0xFF ? nullptr : files_.At(h);
    if (f == nullptr || (child && (f->mode & 0x80) != 0)) {
      memory_.SetByte(segment, static_cast<uint16_t>(0x18 + i), 0xFF);
      continue;
    }
    files_.Retain(h);
  }
  if (child) {
    memory_.SetWord(segment, 0x16, parent);
    kernel_.psp = segment;
  }
}

}  // namespace dos
