// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's process services called directly, without a guest program: program
// files on drive C: over a temporary folder loaded into guest memory with
// their PSP, environment and handles; overlays; the PSPs of 26h and 55h.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loader/machine/cpu/guest_memory.h"
#include "platform/loader/machine/dos/dos_errors.h"
#include "platform/loader/machine/dos/dos_kernel_state.h"
#include "platform/loader/machine/dos/file_table.h"
#include "platform/loader/machine/dos/memory_blocks.h"
#include "platform/loader/machine/dos/process_services.h"
#include "platform/loader/machine/dos/program_image.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_support.h"

namespace dos::test {
namespace {

constexpr uint32_t kTerminate = 0xF0000F00;

// An MZ file whose 4-byte module holds one relocated word at offset 1.
std::string RelocatedExe() {
  std::string exe(36, '\0');
  const uint8_t header[] = {'M', 'Z', 36, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                            0x1C, 0, 0, 0, 0x01, 0, 0, 0};
  exe.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
  exe.replace(32, 4, "\xB8\x34\x12\x90", 4);
  return exe;
}

class ProcessServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.WriteFile("c/PROG.COM", "\xCD\x20");
    temp_.WriteFile("c/BAD.EXE", "MZ\x01");
    temp_.WriteFile("c/OVL.EXE", RelocatedExe());
    temp_.WriteFile("c/DATA.TXT", "data");
    temp_.MakeFolder("c/SUB");
    drives_ = Drives("mount C " + (temp_ / "c"), temp_ / "c");
    ASSERT_TRUE(drives_.Paths().SelectDrive('C'));
    blocks_.Reset();
  }
  ProcessServices Processes() { return ProcessServices(drives_, memory_, blocks_, files_, kernel_); }
  // The NAME=VALUE strings of an environment block, and the program path
  // after them.
  std::vector<std::string> Environment(uint16_t segment, std::string* program) {
    std::vector<std::string> vars;
    uint16_t off = 0;
    for (std::string var; !(var = memory_.Asciiz(segment, off)).empty(); off += var.size() + 1) vars.push_back(var);
    EXPECT_EQ(memory_.Word(segment, static_cast<uint16_t>(off + 1)), 1);
    *program = memory_.Asciiz(segment, static_cast<uint16_t>(off + 3));
    return vars;
  }
  uint16_t LoadFirst() {
    LoadedProgram loaded;
    std::string path;
    EXPECT_EQ(Processes().Load("PROG.COM", " hello", 0, 0, kTerminate, &loaded, &path), 0);
    return loaded.psp;
  }

  TempFolder temp_;
  DriveTable drives_;
  GuestMemory memory_;
  MemoryBlocks blocks_{memory_};
  FileTable files_;
  DosKernelState kernel_;
};

TEST_F(ProcessServicesTest, TheFirstProgramHasTheMasterEnvironmentAndTheStandardHandles) {
  LoadedProgram loaded;
  std::string path;
  ASSERT_EQ(Processes().Load("PROG.COM", " hello", 0, 0, kTerminate, &loaded, &path), 0);
  EXPECT_EQ(path, "C:\\PROG.COM");
  EXPECT_EQ(loaded.psp, 0x0192);
  EXPECT_EQ(loaded.cs, loaded.psp);
  EXPECT_EQ(loaded.ip, 0x0100);
  EXPECT_EQ(memory_.Word(loaded.psp, 0x100), 0x20CD);  // the image
  EXPECT_EQ(memory_.Word(loaded.psp, 0x0A), 0x0F00);   // INT 22h
  EXPECT_EQ(memory_.Word(loaded.psp, 0x0C), 0xF000);
  EXPECT_EQ(memory_.Byte(loaded.psp, 0x80), 6);
  EXPECT_EQ(memory_.Until(loaded.psp, 0x81, 0x0D, 127), " hello");
  std::string program;
  EXPECT_EQ(Environment(memory_.Word(loaded.psp, 0x2C), &program),
            (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "PROMPT=$P$G"}));
  EXPECT_EQ(program, "C:\\PROG.COM");
  const uint8_t standard[] = {FileTable::kCon, FileTable::kCon, FileTable::kCon, FileTable::kAux, FileTable::kPrn,
                              0xFF};
  for (uint16_t h = 0; h < 6; ++h) EXPECT_EQ(memory_.Byte(loaded.psp, static_cast<uint16_t>(0x18 + h)), standard[h]);
}

// A child inherits its parent's environment (or gets the one given) and
// the handles not opened as private, each shared with one more reference.
TEST_F(ProcessServicesTest, AChildInheritsTheEnvironmentAndTheHandlesNotPrivate) {
  uint16_t parent = LoadFirst();
  uint16_t largest = 0;
  ASSERT_EQ(blocks_.Resize(parent, 0x100, &largest), 0);  // a .COM program gets all memory
  int shared = files_.Add(OpenFile{Device::kNul, -1, 0x02, 0, "NUL", 0});
  int own = files_.Add(OpenFile{Device::kNul, -1, 0x82, 0, "NUL", 0});
  memory_.SetByte(parent, 0x18 + 5, static_cast<uint8_t>(shared));
  memory_.SetByte(parent, 0x18 + 6, static_cast<uint8_t>(own));
  LoadedProgram child;
  std::string path;
  ASSERT_EQ(Processes().Load("C:\\PROG.COM", "", 0, parent, kTerminate, &child, &path), 0);
  EXPECT_NE(child.psp, parent);
  EXPECT_EQ(memory_.Word(child.psp, 0x16), parent);
  EXPECT_EQ(memory_.Byte(child.psp, 0x18 + 5), shared);
  EXPECT_EQ(memory_.Byte(child.psp, 0x18 + 6), 0xFF);
  EXPECT_EQ(files_.At(shared)->refs, 2);
  EXPECT_EQ(files_.At(own)->refs, 1);
  std::string program;
  EXPECT_EQ(Environment(memory_.Word(child.psp, 0x2C), &program).size(), 3u);

  blocks_.FreeOwnedBy(child.psp);
  uint16_t env = blocks_.Allocate(2, parent, &largest);
  ASSERT_NE(env, 0);
  memory_.Fill(Linear(env, 0), 0, 32);
  memory_.WriteAsciiz(env, 0, "ONLY=THIS");
  ASSERT_EQ(Processes().Load("C:\\PROG.COM", "", env, parent, kTerminate, &child, &path), 0);
  EXPECT_EQ(Environment(memory_.Word(child.psp, 0x2C), &program), (std::vector<std::string>{"ONLY=THIS"}));
}

TEST_F(ProcessServicesTest, AProgramThatCannotBeLoadedIsADosError) {
  struct Case {
    const char* path;
    int error;
  };
  const Case cases[] = {
      {"C:\\MISSING.COM", dos_error::kFileNotFound}, {"C:\\NOPE\\PROG.COM", dos_error::kPathNotFound},
      {"C:\\SUB", dos_error::kAccessDenied},         {"C:\\BAD.EXE", dos_error::kInvalidFormat},
      {"Q:\\PROG.COM", dos_error::kInvalidDrive},
  };
  for (const Case& c : cases) {
    LoadedProgram loaded;
    std::string path;
    EXPECT_EQ(Processes().Load(c.path, "", 0, 0, kTerminate, &loaded, &path), c.error) << c.path;
  }
  // With the memory taken, nothing is loaded and nothing stays taken.
  uint16_t largest = 0;
  blocks_.Allocate(0xFFFF, 0x0100, &largest);
  uint16_t taken = blocks_.Allocate(largest, 0x0100, nullptr);
  ASSERT_NE(taken, 0);
  uint16_t left = blocks_.Largest();
  LoadedProgram loaded;
  std::string path;
  EXPECT_EQ(Processes().Load("C:\\PROG.COM", "", 0, 0, kTerminate, &loaded, &path), dos_error::kNotEnoughMemory);
  EXPECT_EQ(blocks_.Largest(), left);
}

TEST_F(ProcessServicesTest, AnOverlayIsLoadedWhereAskedWithItsRelocations) {
  DosResult loaded = Processes().LoadOverlay("C:\\OVL.EXE", 0x2000, 0x0100);
  ASSERT_TRUE(loaded.Ok());
  EXPECT_EQ(loaded.value, 4u);
  EXPECT_EQ(memory_.Byte(0x2000, 0), 0xB8);
  EXPECT_EQ(memory_.Word(0x2000, 1), 0x1334);
  EXPECT_EQ(Processes().LoadOverlay("C:\\DATA.TXT", 0xA000, 0).error, dos_error::kNotEnoughMemory);
  EXPECT_EQ(Processes().LoadOverlay("C:\\MISSING.OVL", 0x2000, 0).error, dos_error::kFileNotFound);
}

// 26h copies the current PSP with all its handles; 55h makes a child's,
// without the private ones, and makes it the current PSP.
TEST_F(ProcessServicesTest, NewPspsCopyTheCurrentOneAndItsHandles) {
  kernel_.psp = LoadFirst();
  int own = files_.Add(OpenFile{Device::kNul, -1, 0x82, 0, "NUL", 0});
  memory_.SetByte(kernel_.psp, 0x18 + 5, static_cast<uint8_t>(own));
  memory_.SetWord(0, 0x22 * 4, 0x1234);
  memory_.SetWord(0, 0x22 * 4 + 2, 0x5678);
  uint16_t first = kernel_.psp;

  Processes().NewPsp(0x3000, 0x4000, false);
  EXPECT_EQ(kernel_.psp, first);
  EXPECT_EQ(memory_.Word(0x3000, 2), 0x4000);
  EXPECT_EQ(memory_.Word(0x3000, 0x0A), 0x1234);
  EXPECT_EQ(memory_.Word(0x3000, 0x0C), 0x5678);
  EXPECT_EQ(memory_.Word(0x3000, 0x36), 0x3000);  // its handle table's segment
  EXPECT_EQ(memory_.Byte(0x3000, 0x18 + 5), own);
  EXPECT_EQ(files_.At(own)->refs, 2);

  Processes().NewPsp(0x5000, 0x6000, true);
  EXPECT_EQ(kernel_.psp, 0x5000);
  EXPECT_EQ(memory_.Word(0x5000, 0x16), first);
  EXPECT_EQ(memory_.Byte(0x5000, 0x18 + 5), 0xFF);
  EXPECT_EQ(memory_.Byte(0x5000, 0x18 + 1), FileTable::kCon);
  EXPECT_EQ(files_.At(own)->refs, 2);
}

}  // namespace
}  // namespace dos::test
