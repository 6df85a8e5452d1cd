// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/dos_emulator.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/host/write_confinement.h"
#include "platform/loader/program_loader.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_settings.h"

namespace dos {
namespace {

using dos::test::ConsoleRig;
using dos::test::CopyFile;
using dos::test::Entries;
using dos::test::Exists;
using dos::test::ReadFile;
using dos::test::TempFolder;

TEST(DosEmulator, RefusesTextsItsShellWouldChange) {
  struct Case {
    const char* text;
    bool passes;
  };
  const Case cases[] = {
      {" /eC:\\PROD\\ /m /c *.*", true}, {" -o -d C:\\ *.*", true}, {" a;b %PATH% \"q\"", true},
      {" > NUL", false},                 {" a|b", false},           {"<in", false},
      {" a\rb", false},                  {" a\nb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DosEmulator::PassesShellUnchanged(c.text), c.passes) << c.text;
}

TEST(DosEmulator, MountsEveryDriveAndEndsWithExit) {
  TempFolder temp;
  std::string a = temp / "a", c = temp / "c d";
  mkdir(a.c_str(), 0755);
  mkdir(c.c_str(), 0755);
  mkdir((c + "/PROD").c_str(), 0755);
  DriveTable drives = dos::test::Drives("mount A " + a + "; mount C \"" + c + "\"", a);
  ASSERT_EQ(drives.Paths().ChangeDirectory("C:\\PROD"), 0);
  std::string error;
  std::vector<std::string> args = DosEmulator::Arguments(drives, "/tmp/x/dosbox.conf", "A:\\SETUP.EXE", "  /q x", &error);
  ASSERT_FALSE(args.empty()) << error;
  std::vector<std::string> expected = {
      "-conf", "/tmp/x/dosbox.conf",
      "-c", "mount A \"" + a + "\" -t floppy",
      "-c", "mount C \"" + c + "\"",
      "-c", "C:", "-c", "cd \\PROD",
      "-c", "A:",
      "-c", "A:\\SETUP.EXE  /q x",
      "-c", "exit"};
  EXPECT_EQ(args, expected);
  EXPECT_TRUE(DosEmulator::Arguments(drives, "/c", "A:\\X.COM", " > NUL", &error).empty());
}

// A: and C: over the folders "a" and "c" of temp, TAILFILE.COM on A:, and
// C:\WORK the current folder of C:, the current drive.
void TailFileDrives(const TempFolder& temp, DriveTable* drives,
                    const dos::HostSettings& settings = dos::test::TestSettings()) {
  std::string a = temp / "a", c = temp / "c";
  mkdir(a.c_str(), 0755);
  mkdir(c.c_str(), 0755);
  mkdir((c + "/WORK").c_str(), 0755);
  CopyFile(std::string(DOS_FIXTURE_DIR) + "/TAILFILE.COM", a + "/TAILFILE.COM");
  *drives = dos::test::Drives("mount A " + a + "; mount C " + c, a, settings);
  ASSERT_EQ(drives->Paths().ChangeDirectory("C:\\WORK"), 0);
  ASSERT_TRUE(drives->Paths().SelectDrive('C'));
}

// The program that DOSBox ran before the DOS machine existed: now it runs
// in the machine, with the same tail, in the same current folder.
TEST(DosEmulator, TheMachineRunsTheProgramWithItsTail) {
  TempFolder temp;
  const std::string c = temp / "c";
  DriveTable drives;
  ASSERT_NO_FATAL_FAILURE(TailFileDrives(temp, &drives));
  ConsoleRig rig;
  HostProgramLoader loader(drives, rig.console, nullptr, temp.Path());
  EXPECT_EQ(loader.Run("A:\\TAILFILE.COM  hello /x *.*"), 0) << rig.Log();
  EXPECT_EQ(ReadFile(c + "/WORK/TAIL.TXT"), "  hello /x *.*");
  // DOS itself redirects nothing: the program gets the text as it is.
  EXPECT_EQ(loader.Run("A:\\TAILFILE.COM > C:\\WORK\\OTHER.TXT"), 0);
  EXPECT_EQ(ReadFile(c + "/WORK/TAIL.TXT"), " > C:\\WORK\\OTHER.TXT");
  EXPECT_FALSE(Exists(c + "/WORK/OTHER.TXT"));
}

// A DOS program's EXEC goes through the same loader: a host program (or a
// built-in stand-in) runs as the loader runs it, and the DOS program goes on.
TEST(DosEmulator, ExecFromTheMachineStartsAHostProgram) {
  TempFolder temp;
  std::string a = temp / "a", c = temp / "c";
  mkdir(a.c_str(), 0755);
  mkdir(c.c_str(), 0755);
  CopyFile(std::string(DOS_FIXTURE_DIR) + "/EXEC.COM", a + "/EXEC.COM");
  dos::test::WriteFile(a + "/CHILD.EXE", "#!/bin/sh\nprintf '%s' \"$DOS_CMDTAIL\" > HOST.TXT\n", 0755);
  DriveTable drives = dos::test::Drives("mount A " + a + "; mount C " + c, a);
  ASSERT_TRUE(drives.Paths().SelectDrive('C'));
  ConsoleRig rig;
  HostProgramLoader loader(drives, rig.console, nullptr, temp.Path());
  loader.AllowHostPrograms(true);
  loader.SetDestination(c);
  EXPECT_EQ(loader.Run("A:\\EXEC.COM A:\\CHILD.EXE"), 0) << rig.Log();
  EXPECT_EQ(ReadFile(c + "/HOST.TXT"), " child");
  EXPECT_NE(rig.Log().find("back 0"), std::string::npos) << rig.Log();
}

// DOS_RUNNER=dosbox sends DOS programs to DOSBox, which the loader starts
// only where its window can be seen: without a display the step ends with a
// line that says so and its own status. The emulator itself, started
// headless here, runs the program in the current folder with its tail.
TEST(DosEmulator, RunsOnlyWhereItCanBeSeenAndPassesTheTail) {
  std::optional<std::string> emulator = DosEmulator::Find(dos::test::TestSettings());
  if (!emulator) GTEST_SKIP() << "no DOS emulator (dosbox) on this machine";
  TempFolder temp;
  const std::string c = temp / "c";
  DriveTable drives;
  ASSERT_NO_FATAL_FAILURE(
      TailFileDrives(temp, &drives, dos::test::TestSettings({"DISPLAY", "WAYLAND_DISPLAY", "DOS_RUNNER=dosbox"})));
  ConsoleRig rig;
  HostProgramLoader loader(drives, rig.console, nullptr, temp.Path());
  EXPECT_EQ(loader.Run("A:\\TAILFILE.COM  hello /x *.*"), runner_status::kNoDisplay);
  EXPECT_NE(rig.Log().find("DOS_RUNNER=dosbox: DOSBox needs a display"), std::string::npos) << rig.Log();
  EXPECT_FALSE(Exists(c + "/WORK/TAIL.TXT")) << "DOSBox was started";

  DosEmulator dosbox(*emulator, rig.console);
  EXPECT_EQ(dosbox.Run(drives, "A:\\TAILFILE.COM", "  hello /x *.*"), 0) << rig.Log();
  // The program ran in C:\WORK, the current folder, and got the tail exactly.
  ASSERT_TRUE(Exists(c + "/WORK/TAIL.TXT")) << rig.Log();
  EXPECT_EQ(ReadFile(c + "/WORK/TAIL.TXT"), "  hello /x *.*");
  EXPECT_EQ(dosbox.Run(drives, "A:\\TAILFILE.COM", " > C:\\WORK\\OTHER.TXT"), runner_status::kRedirectionRefused);
  EXPECT_FALSE(Exists(c + "/WORK/OTHER.TXT"));
}
// DOSBox mounts every drive for writing; the kernel holds it to the
// drives that are not read-only. On the set's write-protected diskette
// (a folder) a program's file cannot be made, on drive C it can.
TEST(DosEmulator, WritesNothingOnAWriteProtectedDiskette) {
  std::optional<std::string> emulator = DosEmulator::Find(dos::test::TestSettings());
  if (!emulator) GTEST_SKIP() << "no DOS emulator (dosbox) on this machine";
  if (LandlockAbi(LandlockWanted(dos::test::TestSettings())) <= 0) GTEST_SKIP() << "no Landlock in this kernel";
  TempFolder temp;
  DriveTable drives;
  ASSERT_NO_FATAL_FAILURE(TailFileDrives(temp, &drives));
  ASSERT_TRUE(drives.Changer().WriteProtect('A'));
  ConsoleRig rig;
  DosEmulator dosbox(*emulator, rig.console);
  ASSERT_TRUE(drives.Paths().SelectDrive('A'));
  EXPECT_EQ(dosbox.Run(drives, "A:\\TAILFILE.COM", " on A"), 0) << rig.Log();
  EXPECT_EQ(Entries(temp / "a"), std::vector<std::string>{"TAILFILE.COM"});
  ASSERT_TRUE(drives.Paths().SelectDrive('C'));
  EXPECT_EQ(dosbox.Run(drives, "A:\\TAILFILE.COM", " on C"), 0) << rig.Log();
  EXPECT_EQ(ReadFile(temp / "c/WORK/TAIL.TXT"), " on C");
}

}  // namespace
}  // namespace dos
