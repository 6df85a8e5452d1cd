// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS machine run in-process on an in-memory screen with scripted keys:
// DOS programs assembled with nasm or compiled with bcc, each showing one
// group of services; bad program files and faulting programs.

#include "platform/loader/machine/dos_machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dos_status.h"
#include "tests/support/dos_machine_fixture.h"

namespace dos {
namespace {

using dos::test::CopyFile;
using dos::test::DosMachineTest;
using dos::test::Exists;
using dos::test::ReadFile;
using dos::test::TempFolder;
using dos::test::WriteFile;

TEST_F(DosMachineTest, PrintsALineAndTakesAKey) {
  rig_.keys.Type("x");
  MachineResult result = Run("HELLO.COM");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(Row(1), "Hello from DOS");
  EXPECT_EQ(Row(2), "x");
  EXPECT_EQ(rig_.screen.CursorRow(), 2);
  EXPECT_EQ(rig_.screen.CursorColumn(), 2);
}

TEST_F(DosMachineTest, BiosVideoAndVideoMemoryReachTheScreen) {
  rig_.keys.Extended(scan::kF2);
  MachineResult result = Run("SCREEN.COM");
  EXPECT_EQ(result.exit_code, scan::kF2);
  // INT 10h 09h at row 3, column 11 (from 1); the teletype after it.
  EXPECT_EQ(rig_.screen.RowText(3).substr(10, 5), "CCCTT");
  EXPECT_EQ(rig_.screen.At(3, 11).attr, 0x1E);
  EXPECT_EQ(rig_.screen.At(3, 13).attr, 0x1E);
  EXPECT_EQ(rig_.screen.At(3, 14).attr, 0x07);
  // Written straight into video memory.
  EXPECT_EQ(rig_.screen.RowText(5).substr(0, 4), "VRAM");
  EXPECT_EQ(rig_.screen.At(5, 1).attr, 0x4F);
  EXPECT_EQ(rig_.screen.CursorRow(), 3);
  EXPECT_EQ(rig_.screen.CursorColumn(), 16);
}

TEST_F(DosMachineTest, MonochromeVideoMemoryIsAtB000) {
  video_mode_ = 7;
  rig_.keys.Enter();
  MachineResult result = Run("SCREEN.COM");
  EXPECT_EQ(result.exit_code, 0x1C);
  EXPECT_EQ(rig_.screen.RowText(5).substr(0, 4), "VRAM");
}

// A new-style executable runs its DOS stub, which says it needs another
// system and ends, as DOS does.
TEST_F(DosMachineTest, NewStyleExecutableRunsItsStub) {
  std::string stub = "MZ";
  for (uint16_t w : {uint16_t(0x80), uint16_t(1), uint16_t(0), uint16_t(4), uint16_t(0), uint16_t(0xFFFF),
                     uint16_t(0), uint16_t(0xB8), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0x40),
                     uint16_t(0)}) {
    stub.push_back(static_cast<char>(w & 0xFF));
    stub.push_back(static_cast<char>(w >> 8));
  }
  stub.resize(0x3C, '\0');
  stub += std::string("\x80\x00\x00\x00", 4);  // where the new header is
  // The stub's code at the module's start (64 bytes on): print, end with 1.
  stub += std::string("\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21", 14);
  stub += "Needs Windows\r\n$";
  stub.resize(0x80, '\0');
  stub += "PE";
  stub += std::string(62, '\0');
  MachineResult result = Run("NEW.EXE", "", stub);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(Row(1), "Needs Windows");
}

// DOS's editing keys in a typed line (INT 21h 0Ah): Esc gives up the line
// typed so far ("\\" and a new line under its start), Left arrow erases as
// Backspace does; neither is stored in the line.
TEST_F(DosMachineTest, BufferedInputTakesTheDosEditingKeys) {
  rig_.keys.Type("Xyz").Esc().Type("Jox").Extended(scan::kLeft).Type("n").Enter().Type("kk");
  MachineResult result = Run("REWRITE.COM");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(Row(1), "Your name: Xyz\\");
  EXPECT_EQ(Row(2), "           Jon");
  EXPECT_EQ(Row(3), "Hello Jon");
}

// DOS's character reads (07h, 08h, 06h, with 0Bh's status) give an extended
// key as 0 and then its scan code, the way DOS programs read the arrow and
// function keys.
TEST_F(DosMachineTest, DosCharacterReadsGiveExtendedKeysInTwoParts) {
  rig_.keys.Extended(scan::kUp).Extended(scan::kF1).Extended(scan::kDown).Type("x");
  MachineResult result = Run("DOSKEYS.COM");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(Row(1), "00 48 00 3B 00 50 78");
}

// A program that keeps the processor busy across many run slices, with DOS
// calls and without: the machine ends each slice and goes on where the
// program was, every instruction run once.
TEST_F(DosMachineTest, ProgramsRunOnUnchangedAcrossRunSlices) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    MachineResult result = Run("SLICES.COM");
    EXPECT_EQ(result.stop_reason, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(Row(1), "ok");
    rig_.screen.Clear(0x07);
    rig_.screen.MoveCursor(1, 1);
  }
}

TEST_F(DosMachineTest, FilesFoldersAndFindThroughTheDriveTable) {
  MachineResult result = Run("FILES.COM");
  EXPECT_EQ(result.exit_code, 0) << Row(1);
  EXPECT_EQ(Row(1), "DONE.TXT \\OUT");
  EXPECT_EQ(ReadFile(c_ + "/OUT/DONE.TXT"), "abc");
  EXPECT_FALSE(Exists(c_ + "/OUT/DATA.TXT"));
  EXPECT_EQ(drives_.Paths().CurrentDirectory('C'), "\\OUT");
}

TEST_F(DosMachineTest, ExtendedOpenCreatesThenReplaces) {
  EXPECT_EQ(Run("EXTOPEN.COM").exit_code, 2);
  EXPECT_EQ(ReadFile(c_ + "/EXT.TXT"), "x");
  dos::test::WriteFile(c_ + "/EXT.TXT", "old text");
  EXPECT_EQ(Run("EXTOPEN.COM").exit_code, 3);
  EXPECT_EQ(ReadFile(c_ + "/EXT.TXT"), "x");
}

TEST_F(DosMachineTest, FcbFilesOfTheParameterText) {
  MachineResult result = Run("FCB.COM", " C:NOTES.TXT");
  EXPECT_EQ(result.exit_code, 0) << Row(1) << result.stop_reason;
  EXPECT_EQ(Row(1), "DONE    TXT");
  std::string text = ReadFile(c_ + "/DONE.TXT");
  ASSERT_EQ(text.size(), 128u);
  EXPECT_EQ(text.substr(0, 9), "hello FCB");
  EXPECT_FALSE(Exists(c_ + "/NOTES.TXT"));
}

TEST_F(DosMachineTest, ExecRunsASecondProgramAndComesBack) {
  CopyFile(std::string(DOS_FIXTURE_DIR) + "/TAILFILE.COM", a_ + "/TAILFILE.COM");
  MachineResult result = Run("EXEC.COM", " A:\\TAILFILE.COM");
  EXPECT_EQ(result.exit_code, 0x11) << Row(1);
  EXPECT_EQ(Row(1), "back 0");
  EXPECT_EQ(ReadFile(a_ + "/TAIL.TXT"), " child");
}

// The flags a parent gets back from EXEC: carry clear (it was set before
// the call) and interrupts on as they were, whether the call reached DOS
// straight, or through a handler of INT 21h that jumps on to DOS's vector
// (the flags come back from the frame of the program's own INT), or one
// that calls it and hands on the flags DOS left (RETF 2).
TEST_F(DosMachineTest, ExecGivesTheParentItsFlagsBackThroughHookedVectors) {
  CopyFile(std::string(DOS_FIXTURE_DIR) + "/TAILFILE.COM", a_ + "/TAILFILE.COM");
  MachineResult result = Run("EXECHOOK.COM", " A:\\TAILFILE.COM");
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(result.exit_code, 0x12) << Row(1);
  EXPECT_EQ(Row(1), "01 01 01");
  EXPECT_EQ(ReadFile(a_ + "/TAIL.TXT"), " child");
}

// EXEC's other forms: an overlay loaded and relocated at a segment the
// program gives (4B03h), and a program loaded but not run (4B01h), which
// the caller then starts itself.
TEST_F(DosMachineTest, ExecLoadsAnOverlayOrAProgramNotRun) {
  CopyFile(std::string(DOS_FIXTURE_DIR) + "/OVLMOD.EXE", a_ + "/OVLMOD.EXE");
  MachineResult overlay = Run("OVERLAY.COM");
  EXPECT_EQ(overlay.stop_reason, "");
  EXPECT_EQ(overlay.exit_code, 0x13) << Row(1);
  EXPECT_EQ(Row(1), "overlay ok");

  rig_.screen.Clear(0x07);
  CopyFile(std::string(DOS_FIXTURE_DIR) + "/TAILFILE.COM", a_ + "/TAILFILE.COM");
  MachineResult loaded = Run("LOADONLY.COM", " A:\\TAILFILE.COM");
  EXPECT_EQ(loaded.stop_reason, "");
  EXPECT_EQ(loaded.exit_code, 0x12) << Row(1);
  EXPECT_EQ(Row(1), "ran 0");
  EXPECT_EQ(ReadFile(a_ + "/TAIL.TXT"), " child");
}

TEST_F(DosMachineTest, MzExecutableWithRelocations) {
  MachineResult result = Run("RELOCS.EXE");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.exit_code, 0x2A) << result.stop_reason;
  EXPECT_EQ(Row(1), "MZ ok");
}

TEST_F(DosMachineTest, CProgramWithItsOwnLibrary) {
  ASSERT_TRUE(drives_.Paths().SelectDrive('C'));
  MachineResult result = Run("CPROG.COM", " one two");
  EXPECT_EQ(result.exit_code, 5) << result.stop_reason << Row(1);
  EXPECT_EQ(Row(1), "C program, 3 arguments");
  EXPECT_EQ(Row(2), "argument 1: one");
  EXPECT_EQ(Row(3), "argument 2: two");
  EXPECT_EQ(ReadFile(c_ + "/CPROG.TXT"), "written by a C program\n");
}

TEST_F(DosMachineTest, CtrlBreakEndsAProgramReadingTheConsole) {
  rig_.keys.Type("ab").Break().Type("q");
  MachineResult result = Run("ECHO.COM");
  EXPECT_EQ(result.exit_type, 1);
  EXPECT_EQ(Row(1), "ab^C");
  EXPECT_EQ(rig_.keys.Remaining(), 1u);
}

TEST_F(DosMachineTest, AProgramStillWaitingAfterTheKeysEndedIsEndedAsByCtrlBreak) {
  rig_.keys.Type("ab");
  MachineResult result = Run("ECHO.COM");
  EXPECT_EQ(result.exit_type, 1);
  // The end of the input was Esc once (echoed as its glyph), then the break.
  EXPECT_EQ(Row(1), "ab\xe2\x86\x90^C");
  EXPECT_NE(result.stop_reason.find("waited for a key after the key input ended"), std::string::npos);
}

TEST_F(DosMachineTest, TextMode7AskedForMovesVideoMemoryToB000) {
  MachineResult result = Run("MODE7.COM");
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(rig_.screen.RowText(3).substr(0, 4), "MONO");
  EXPECT_EQ(rig_.screen.At(3, 1).attr, 0x70);
}

TEST_F(DosMachineTest, CtrlBreakReachesAProgramsInt1BHandler) {
  rig_.keys.Break();
  MachineResult result = Run("BREAK_HOOK.COM");
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(result.exit_type, 0);
  EXPECT_EQ(result.exit_code, 0x1B);
  EXPECT_EQ(Row(1), "break seen");
}

// A program's own Ctrl-Break handler says by how it returns whether the
// program goes on (IRET, or RETF with CF clear) or ends (CF set).
TEST_F(DosMachineTest, AProgramsCtrlBreakHandlerChoosesToGoOnOrEnd) {
  struct Case {
    const char* answers;  // the handler's way back, one per break
    int breaks;
    std::vector<std::string> rows;
    int exit_type;
  };
  const Case cases[] = {
      {" ritR", 4, {"a^C", "b^C", "c^C", "d^C", ""}, 1},
      {" T", 1, {"a^C", ""}, 1},
      {" rit", 3, {"a^C", "b^C", "c^C", "dq"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    rig_.screen.Clear(0x07);
    rig_.keys.Type("a");
    for (int i = 1; i <= c.breaks; ++i) rig_.keys.Break().Type(std::string(1, static_cast<char>('a' + i)));
    rig_.keys.Type("q");
    MachineResult result = Run("BREAK23.COM", c.answers);
    EXPECT_EQ(result.stop_reason, "");
    EXPECT_EQ(result.exit_type, c.exit_type);
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(Row(static_cast<int>(i) + 1), c.rows[i]) << i;
    while (rig_.keys.Remaining() > 0) rig_.keys.Next();
  }
}

TEST_F(DosMachineTest, TimerInterruptReachesAProgramsHandler) {
  MachineResult result = Run("TIMER.COM");
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(result.exit_code, 3);
}

TEST_F(DosMachineTest, FailedDisketteAccessAsksAbortRetryFail) {
  // B: has no medium; its folder is made before Retry.
  std::string b = temp_ / "b";
  UseDrives("mount A " + a_ + "; mount B " + b + " -t floppy; mount C " + c_);
  rig_.keys.Type("r");
  auto make_medium = [&] { mkdir(b.c_str(), 0755); WriteFile(b + "/X.TXT", "x"); };
  rig_.keys.Type("f");
  MachineResult failed = Run("CRIT.COM", " B:\\X.TXT");
  EXPECT_EQ(Row(2), "Not ready reading drive B");
  EXPECT_EQ(Row(3), "Abort, Retry, Fail?R");
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(5), "Not ready reading drive B");
  EXPECT_EQ(Row(6), "Abort, Retry, Fail?F");
  EXPECT_EQ(Row(7), "error 53");
  EXPECT_EQ(failed.exit_code, 0x53);
  make_medium();
  rig_.keys.Type("a");
  MachineResult opened = Run("CRIT.COM", " B:\\X.TXT");
  EXPECT_EQ(opened.exit_code, 0);
  EXPECT_EQ(Row(7), "error 53ok");
}

TEST_F(DosMachineTest, AProgramsOwnCriticalErrorHandlerAnswers) {
  std::string b = temp_ / "b";
  UseDrives("mount A " + a_ + "; mount B " + b + " -t floppy; mount C " + c_);
  MachineResult result = Run("CRIT24.COM", " B:\\X.TXT");
  EXPECT_EQ(result.stop_reason, "");
  EXPECT_EQ(Row(1), "calls 2");
  EXPECT_EQ(result.exit_code, 0x53);
}

TEST_F(DosMachineTest, WritingToADisketteImageIsWriteProtected) {
  std::string image = temp_ / "disk.img";
  ASSERT_EQ(system(("mkfs.fat -C " + image + " 360 >/dev/null").c_str()), 0);
  UseDrives("mount A " + a_ + "; mount B " + image + "; mount C " + c_);
  rig_.keys.Type("a");
  MachineResult result = Run("CRIT.COM", " /c B:\\NEW.TXT");
  EXPECT_EQ(Row(2), "Write protect error writing drive B");
  EXPECT_EQ(Row(3), "Abort, Retry, Fail?A");
  EXPECT_EQ(result.exit_type, 2);
}

// The minimum allocation of an MZ header is what the program gets at
// least, even when its maximum is lower; when memory cannot hold the image
// and the minimum, the answer is 8.
TEST_F(DosMachineTest, MzMinimumAllocationIsGivenEvenAboveTheMaximum) {
  auto mz = [](uint16_t minimum, uint16_t maximum) {
    std::string h = "MZ";
    for (uint16_t w : {uint16_t(64), uint16_t(1), uint16_t(0), uint16_t(2), minimum, maximum, uint16_t(0),
                       uint16_t(0x100), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0x1C), uint16_t(0)}) {
      h.push_back(static_cast<char>(w & 0xFF));
      h.push_back(static_cast<char>(w >> 8));
    }
    h.resize(32, '\0');
    // The paragraphs from the PSP to the end of its block (PSP:2) compared
    // with the PSP, the two paragraphs of code and the minimum: exit code 0
    // when it got them, 1 when not.
    h += std::string("\xA1\x02\x00\x8C\xDB\x29\xD8\x3D", 8);
    uint16_t need = static_cast<uint16_t>(0x12 + minimum);
    h.push_back(static_cast<char>(need & 0xFF));
    h.push_back(static_cast<char>(need >> 8));
    h += std::string("\xB8\x00\x4C\x73\x02\xB0\x01\xCD\x21", 9);
    h.resize(64, '\0');
    return h;
  };
  MachineResult got = Run("MINMAX.EXE", "", mz(0x1000, 0x0010));
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.stop_reason, "");
  EXPECT_EQ(got.exit_code, 0);
  MachineResult too_big = Run("MINMAX.EXE", "", mz(0x9F00, 0x0010));
  EXPECT_EQ(too_big.status, status::kNotEnoughMemory);
}

// A program that runs where no program is, or whose stack is there, is
// stopped at the next slice's end or DOS call with one line, instead of
// running until the time limit.
TEST_F(DosMachineTest, StrayProgramsAreStoppedWhereTheyWent) {
  const std::pair<const char*, const char*> cases[] = {
      {" f", ", where no program is"},
      {" v", "jumped to B800:"},
      {" d", "jumped to 0070:"},
      {" s", "its stack is at 0000:0400, outside the memory of programs"},
      {" l", "its stack is at A000:0100, outside the memory of programs"},
  };
  for (const auto& [tail, stop] : cases) {
    SCOPED_TRACE(tail);
    rig_.screen.Clear(0x07);
    rig_.screen.MoveCursor(1, 1);
    MachineResult result = Run("STRAYS.COM", tail);
    EXPECT_FALSE(result.timed_out);
    EXPECT_NE(result.stop_reason.find(stop), std::string::npos) << result.stop_reason;
    // The line is the log's first: the DOS call made with the stack
    // astray printed nothing.
    EXPECT_EQ(Row(1).substr(0, 30), "DOS program STRAYS.COM stopped");
  }
}

TEST_F(DosMachineTest, BadProgramFilesAreRefusedAndFaultsStopTheProgram) {
  // An MZ header: size in pages and bytes, relocations, header paragraphs,
  // minimum and maximum, then the code.
  auto mz = [](uint16_t last, uint16_t pages, uint16_t relocs, uint16_t minimum, std::string tail) {
    std::string h = "MZ";
    for (uint16_t w : {last, pages, relocs, uint16_t(2), minimum, uint16_t(0xFFFF), uint16_t(0), uint16_t(0x100),
                       uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0x1C), uint16_t(0)}) {
      h.push_back(static_cast<char>(w & 0xFF));
      h.push_back(static_cast<char>(w >> 8));
    }
    return h + tail;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* stop;  // part of the log line, or "" for a normal end
  };
  const std::string exit_code("\xB8\x00\x4C\xCD\x21", 5);
  const Case cases[] = {
      // A header past the end of the file is refused; a load module shorter
      // than the page count is loaded as the file holds it, and runs.
      {"TRUNC.EXE", mz(100, 3, 0, 0, std::string(2, '\0')), status::kInvalidFormat, ""},
      {"SHORT.EXE", mz(194, 3, 0, 0, std::string(4, '\0') + exit_code), 0, ""},
      {"RELOC.EXE", mz(64, 1, 1, 0, std::string("\x00\x01\x00\x00", 4) + std::string(32, '\0')),
       status::kInvalidFormat, ""},
      {"HUGE.EXE", mz(64, 1, 0, 0xFFF0, std::string(4, '\0') + exit_code + std::string(27, '\0')),
       status::kNotEnoughMemory, ""},
      {"NOTMZ.EXE", exit_code, 0, ""},
      {"BADOP.COM", "\x0F\xFF", 0, "invalid opcode at "},
      {"DIVIDE.COM", std::string("\x31\xC9\xF7\xF1", 4), 0, "divide error at "},
      {"WILD.COM", std::string("\xEA\x00\x00\x00\xF0", 5), 0, "jumped to F000:"},
      {"REBOOT.COM", std::string("\xEA\x00\x00\xFF\xFF", 5), 0, "it restarted the machine (jumped to FFFF:0000)"},
      {"BOOT19.COM", "\xCD\x19", 0, "it restarted the machine (INT 19h)"},
      {"RESET.COM", "\xB0\xFE\xE6\x64\xEB\xFE", 0, "restarted the machine (the keyboard controller's reset)"},
      {"LOOP.COM", "\xEB\xFE", 0, "LOOP.COM did not end within 0.3 seconds"},
      {"ASKS.COM", "\xB4\x5D\xCD\x21", 0, "it asked for INT 21h function 5Dh"},
      {"VGA.COM", std::string("\xB8\x13\x00\xCD\x10", 5), 0, "INT 10h function 00h subfunction 13h"},
  };
  time_limit_ms_ = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineResult result = Run(c.name, "", c.bytes);
    EXPECT_EQ(result.status, c.status);
    if (*c.stop == '\0') {
      EXPECT_EQ(result.stop_reason, "");
    } else {
      EXPECT_NE(result.stop_reason.find(c.stop), std::string::npos) << result.stop_reason;
    }
  }
}

}  // namespace
}  // namespace dos
