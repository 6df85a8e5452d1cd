// SPDX-License-Identifier: GPL-2.0-or-later
// The installation with real child programs: the host program loader starts
// host programs standing in the distribution folder, the archiver stand-ins
// extract the sample distribution's real ZIP, LZH and self-extracting
// archives, and the built program installs the sample from its recorded
// answers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "install/host_diagnosis.h"
#include "install/run_installation.h"
#include "install/unpack_items.h"
#include "platform/loader/program_loader.h"
#include "tests/support/installer_harness.h"
#include "tests/support/test_settings.h"
#include "tests/support/test_support.h"

// Two ways of driving the installer share these tests. The HostRun tests work in process: Prepare
// fills in the run, the test lays out programs, archives, items and queued keys, and Pass or
// RunStep then executes the step, after which the destination folder, the screen and the log are
// checked. Changes to the drive commands come before Prepare, and keys and items before the step.
// SampleInstall uses no harness: it spawns the built program with its own environment, input file
// and log, waits for it to end and examines what it left on drive C.
extern char** environ;

namespace installer {
namespace {

namespace fs = std::filesystem;
using dos::test::InstallerHarness;
using dos::test::Item;

const std::string kSample = std::string(DISKINST_SOURCE_DIR) + "/sample";

using dos::test::ReadFile;

// The installer's state after the dialog, with the host loader in place of
// the harness's recording one.
class HostRun : public ::testing::Test {
 protected:
  InstallRun& Prepare(const std::string& destination = "C:\\PROD") {
    InstallRun& run = h.Run();
    loader = std::make_unique<dos::HostProgramLoader>(h.Drives(), h.console, nullptr,
                                                      fs::path(INSTALL_BINARY).parent_path().string());
    loader->AllowHostPrograms(true);  // the setup programs here are host scripts
    run.loader = loader.get();
    h.keyboard.SetChangeMediaHandler([this] { h.Drives().Changer().ChangeMedia(); });
    run.Script.DiskCount = 3;
    run.Script.Title = "Test";
    dos::test::SetDestination(run, destination, destination[0] == 'C');
    run.InstallMode = "I";
    run.ManualAnswer = "Y";
    run.OptionalAnswer = "Y";
    if (run.DestinationIsFixed) h.temp.MakeFolder("c/PROD");
    return run;
  }
  void CopyFromSample(const std::string& from, const std::string& to) {
    fs::copy_file(kSample + "/" + from, h.distribution + "/" + to);
  }
  // A host program in the distribution folder that records how it was
  // started: its name, DOS_CMDTAIL, its working folder and its arguments,
  // into the destination (the one place it may write).
  void RecordingProgram(const std::string& name) {
    std::string script = "#!/bin/sh\n{ echo \"program=${0##*/}\"; echo \"tail=[$DOS_CMDTAIL]\"; "
                         "echo \"cwd=$PWD\"; for a in \"$@\"; do echo \"arg=[$a]\"; done; } >> \"" +
                         record + "\"\n";
    std::string path = h.distribution + "/" + name;
    std::ofstream(path) << script;
    ::chmod(path.c_str(), 0755);
  }
  std::optional<int> Pass() { return h.RunStep([](InstallRun& run) { UnpackItems(run); }); }
  std::string Destination(const std::string& relative) const {
    return h.drive_c + "/PROD/" + relative;
  }

  InstallerHarness h;
  std::unique_ptr<dos::HostProgramLoader> loader;
  std::string record = h.drive_c + "/PROD/record.txt";
};

TEST_F(HostRun, HostProgramsReceiveTheFourFormsExactly) {
  InstallRun& run = Prepare();
  for (const char* name : {"PKUNZIP.EXE", "LHARC.EXE", "DISK1.EXE", "DISK2.EXE"}) {
    RecordingProgram(name);
  }
  h.temp.WriteFile("disk1/DISK4.ZIP", "archive");
  h.temp.WriteFile("disk1/DISK3.LZH", "archive");
  // The extension picks the form: .ZIP goes to PKUNZIP.EXE, .LZH to LHARC.EXE, .EXE runs itself
  // with the -o -d switches, and .EXEL runs the .EXE of that name with the /e /m /c switches. The
  // lower-case name must still start DISK1.EXE.
  run.Items = {Item(1, 1, "DISK4.ZIP", ' ', ""), Item(1, 1, "DISK3.LZH", ' ', ""),
               Item(1, 1, "disk1.exe", ' ', ""), Item(1, 1, "DISK2.EXEL", ' ', "")};
  h.keys.Enter();
  ASSERT_EQ(Pass(), std::nullopt) << h.Dump();
  std::string cwd = "cwd=" + h.distribution + "\n";
  // The runs of blanks come from the 15-character name column plus one separator. DISK4.ZIP has 9
  // characters, so 6 + 1 = 7 blanks follow it; DISK2.EXEL has 10, so its tail opens with 5 + 1 =
  // 6. The argument lists show that the blanks vanish when the tail is split.
  EXPECT_EQ(ReadFile(record),
            "program=PKUNZIP.EXE\n"
            "tail=[ -^ -x -o -d DISK4.ZIP       C:\\PROD\\ *.* ]\n" + cwd +
            "arg=[-^]\narg=[-x]\narg=[-o]\narg=[-d]\narg=[DISK4.ZIP]\narg=[C:\\PROD\\]\narg=[*.*]\n"
            "program=LHARC.EXE\n"
            "tail=[ x /eC:\\PROD\\ /c /m DISK3.LZH       *.*]\n" + cwd +
            "arg=[x]\narg=[/eC:\\PROD\\]\narg=[/c]\narg=[/m]\narg=[DISK3.LZH]\narg=[*.*]\n"
            "program=DISK1.EXE\n"
            "tail=[       -o -d C:\\PROD\\ *.*]\n" + cwd +
            "arg=[-o]\narg=[-d]\narg=[C:\\PROD\\]\narg=[*.*]\n"
            "program=DISK2.EXE\n"
            "tail=[      /eC:\\PROD\\ /m /c *.*]\n" + cwd +
            "arg=[/eC:\\PROD\\]\narg=[/m]\narg=[/c]\narg=[*.*]\n");
}

TEST_F(HostRun, RealArchivesOfEveryKindLandInTheDestination) {
  InstallRun& run = Prepare();
  CopyFromSample("disk1/PKUNZIP.EXE", "PKUNZIP.EXE");
  CopyFromSample("disk2/LHARC.EXE", "LHARC.EXE");
  CopyFromSample("disk1/LEDGER.ZIP", "LEDGER.ZIP");
  CopyFromSample("disk2/SAMPLES.LZH", "SAMPLES.LZH");
  CopyFromSample("disk2/DISK2.EXE", "DISK2.EXE");
  CopyFromSample("disk3/DISK3.EXE", "DISK3.EXE");
  run.Items = {Item(1, 60, "LEDGER.ZIP", ' ', "Program files"),
               Item(1, 40, "SAMPLES.LZH", 'L', " Sample ledgers"),
               Item(1, 30, "DISK2.EXE", ' ', "Report forms"),
               Item(1, 30, "DISK3.EXEL", ' ', "Printer drivers")};
  h.keys.Enter();
  ASSERT_EQ(Pass(), std::nullopt) << h.Dump();
  for (const char* file : {"LEDGER.EXE", "LEDGER.DAT", "NAMEINST.EXE", "SETUP.EXE", "SAMPLE1.LED",
                           "SAMPLE2.LED", "REPORTS.FRM", "FORMS/INVOICE.FRM", "PRINTERS.DAT",
                           "EPSON.PRN"}) {
    EXPECT_TRUE(fs::is_regular_file(Destination(file))) << file << "\n" << h.Dump();
  }
  EXPECT_EQ(ReadFile(Destination("SAMPLE1.LED")),
            "1000 Cash            250.00\r\n4000 Sales          -250.00\r\n");
  EXPECT_EQ(ReadFile(Destination("EPSON.PRN")), "ESC @ reset, ESC E bold on, ESC F bold off\r\n");
  // The sample's setup program is a DOS program, stored without execute
  // bits: it lands as stored, never as a host program.
  EXPECT_NE(::access(Destination("SETUP.EXE").c_str(), X_OK), 0);
}

// A damaged archive ends the pass as a failed archive command: unzip's
// words, the "Error #" line, the wait for a line, exit code 3, and a host
// line naming the archive; the items after it are not unpacked.
TEST_F(HostRun, ADamagedArchiveEndsThePassWithThree) {
  InstallRun& run = Prepare();
  CopyFromSample("disk1/PKUNZIP.EXE", "PKUNZIP.EXE");
  CopyFromSample("disk1/HELP.ZIP", "HELP.ZIP");
  h.temp.WriteFile("disk1/BROKEN.ZIP", "PK\x03\x04 this is not a whole archive");
  run.Items = {Item(1, 1, "BROKEN.ZIP", ' ', "broken"), Item(1, 1, "HELP.ZIP", ' ', "manual")};
  h.keys.Type("x").Enter();
  EXPECT_EQ(Pass(), 3) << h.Dump();
  EXPECT_FALSE(fs::exists(Destination("MANUAL.TXT"))) << h.Dump();
  std::string log = h.Dump();
  EXPECT_NE(log.find("End-of-central-directory signature not found"), std::string::npos) << log;
  EXPECT_NE(log.find("Error #-11 occurred >PKUNZIP.EXE -^ -x -o -d BROKEN.ZIP      C:\\PROD\\ *.* <x"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Unpacking manual"), std::string::npos) << log;
  std::vector<std::string> lines = DiagnosisLines(run);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("BROKEN.ZIP in "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(": its directory cannot be read"), std::string::npos) << lines[0];
}

// A missing archiver ends the run with 3; what was unpacked before stays.
TEST_F(HostRun, AMissingArchiverEndsWithThreeAndKeepsWhatWasUnpacked) {
  InstallRun& run = Prepare();
  // A self-extracting archive needs no archiver, so the first item succeeds although PKUNZIP.EXE
  // is never copied in; the second item is the one that fails.
  CopyFromSample("disk2/DISK2.EXE", "DISK1.EXE");
  CopyFromSample("disk1/LEDGER.ZIP", "DISK4.ZIP");
  run.Items = {Item(1, 1, "DISK1.EXE", ' ', "forms"), Item(1, 1, "DISK4.ZIP", ' ', "program")};
  // The x marks where the input was read: its echo directly after the < in the expected message
  // shows that the error waited for a line before the run ended.
  h.keys.Type("x").Enter();
  EXPECT_EQ(Pass(), 3);
  std::string log = h.Dump();
  EXPECT_NE(log.find("Error #2 occurred >PKUNZIP.EXE -^ -x -o -d DISK4.ZIP       C:\\PROD\\ *.* <x"),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_regular_file(Destination("REPORTS.FRM")));
  EXPECT_TRUE(fs::is_regular_file(Destination("FORMS/INVOICE.FRM")));
}

// Three diskettes in drive A: the source prompt repeats until Ctrl-F4 has
// loaded the diskette that holds the archive.
TEST_F(HostRun, MultiDiskRunLoadsTheDisketteOfEachMissingArchive) {
  h.drive_commands = "mount A \"" + kSample + "/disk1\" \"" + kSample + "/disk2\" \"" + kSample +
                     "/disk3\" -t floppy; mount C \"" + h.drive_c + "\"; drive C";
  InstallRun& run = Prepare();
  ASSERT_TRUE(h.Drives().Paths().SelectDrive('A'));
  run.Items = {Item(1, 60, "LEDGER.ZIP", ' ', "Program files"),
               Item(2, 40, "SAMPLES.LZH", 'L', " Sample ledgers"),
               Item(3, 30, "DISK3.EXEL", ' ', "Printer drivers")};
  // Each prompt once: ENTER loads the diskette that holds the archive asked
  // for, which for disk 3 is one Ctrl-F4 on as well.
  h.keys.Enter().ChangeMedia().Enter().Enter();
  ASSERT_EQ(Pass(), std::nullopt) << h.Dump();
  std::string log = h.Dump();
  size_t first = log.find("Please load Source disk #2 and press ENTER");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("Please load Source disk #2 and press ENTER", first + 1), std::string::npos);
  EXPECT_NE(log.find("Please load Source disk #3 and press ENTER"), std::string::npos);
  for (const char* file : {"LEDGER.EXE", "SAMPLE2.LED", "PRINTERS.DAT"}) {
    EXPECT_TRUE(fs::is_regular_file(Destination(file))) << file << "\n" << log;
  }
}

// A diskette destination of 100 KB: the first diskette has 10 KB free, so
// the prompt repeats until Ctrl-F4 loads the empty second one.
TEST_F(HostRun, DisketteDestinationWaitsForRoom) {
  std::string b1 = h.temp.MakeFolder("b1");
  std::string b2 = h.temp.MakeFolder("b2");
  // 90 KB used out of 100 KB leaves the "10 Ks free" expected on the screen, too little for the
  // item's 50 KB.
  h.temp.WriteFile("b1/OLD.DAT", std::string(90 * 1024, 'o'));
  h.drive_commands = "mount A \"" + h.distribution + "\" -t floppy; mount B \"" + b1 + "\" \"" + b2 +
                     "\" -t floppy -freesize 100; mount C \"" + h.drive_c + "\"";
  InstallRun& run = Prepare("B:\\");
  CopyFromSample("disk1/PKUNZIP.EXE", "PKUNZIP.EXE");
  CopyFromSample("disk1/LEDGER.ZIP", "LEDGER.ZIP");
  run.Items = {Item(1, 50, "LEDGER.ZIP", ' ', "Program files")};
  h.keys.Enter().Enter().ChangeMedia().Enter().Enter();
  ASSERT_EQ(Pass(), std::nullopt) << h.Dump();
  EXPECT_EQ(h.screen.RowUtf8(1), "Please load Destination disk with at least 50ks free and press ENTER");
  EXPECT_EQ(h.screen.RowUtf8(2), "10 Ks free");
  EXPECT_TRUE(fs::is_regular_file(b2 + "/LEDGER.EXE")) << h.Dump();
  // Nothing may be written to the diskette that was too full, not even before the change.
  EXPECT_FALSE(fs::exists(b1 + "/LEDGER.EXE"));
}

TEST_F(HostRun, UpdateHandsTheDestinationToTheUpgradeProgram) {
  InstallRun& run = Prepare();
  RecordingProgram("UPGRADE.EXE");
  CopyFromSample("disk1/PKUNZIP.EXE", "PKUNZIP.EXE");
  CopyFromSample("disk1/HELP.ZIP", "HELP.ZIP");
  run.InstallMode = "U";
  // The command is split after the program name: /Q stays at the front of the tail and the
  // destination is added behind it, giving " /Q C:\PROD\".
  run.Script.UpgradeCommand = "UPGRADE.EXE /Q";
  run.Items = {Item(1, 1, "HELP.ZIP", ' ', "manual")};
  h.keys.Enter();
  ASSERT_EQ(h.RunStep([](InstallRun& r) { RunInstallation(r); }), std::nullopt) << h.Dump();
  std::string recorded = ReadFile(record);
  EXPECT_NE(recorded.find("tail=[ /Q C:\\PROD\\]\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("arg=[C:\\PROD\\]"), std::string::npos) << recorded;
  EXPECT_EQ(h.screen.RowUtf8(1), "***  Upgrading Test ***");
}

// The sample's upgrade command: CFGSAVE.EXE stands for the project's own
// cfgsave, which gets the destination with its backslash. Its own exit code
// (here: no QZ.EXE in the product folder) is never read.
TEST_F(HostRun, TheSamplesUpgradeCommandRunsCfgsave) {
  InstallRun& run = Prepare();
  // Assigning the new loader destroys the one made by Prepare, so run.loader points at a dead
  // object until it is set again below.
  loader = std::make_unique<dos::HostProgramLoader>(h.Drives(), h.console, nullptr,
                                                    fs::path(CFGSAVE_BINARY).parent_path().string());
  run.loader = loader.get();
  CopyFromSample("disk1/CFGSAVE.EXE", "CFGSAVE.EXE");
  CopyFromSample("disk1/PKUNZIP.EXE", "PKUNZIP.EXE");
  CopyFromSample("disk1/HELP.ZIP", "HELP.ZIP");
  run.InstallMode = "U";
  run.Script.UpgradeCommand = "CFGSAVE.EXE";
  run.Items = {Item(1, 1, "HELP.ZIP", ' ', "manual")};
  h.keys.Enter();
  ASSERT_EQ(h.RunStep([](InstallRun& r) { RunInstallation(r); }), std::nullopt) << h.Dump();
  // The harness passes the same run object to the step, so the reference from Prepare shows the
  // mode that RunInstallation left behind: U has become n.
  EXPECT_EQ(run.InstallMode, "n");
  EXPECT_TRUE(fs::is_regular_file(Destination("MANUAL.TXT"))) << h.Dump();
}

// The sample as a user installs it: the built program in the first
// diskette's folder, drive A holding the three diskettes (folders, or the
// read-only diskette images of the same disks), the keys from
// sample/answers.keys, the output not a terminal.
class SampleInstall : public ::testing::TestWithParam<bool> {};

TEST_P(SampleInstall, InstallsTheSampleFromItsRecordedAnswers) {
  const bool images = GetParam();
  dos::test::TempFolder temp;
  std::string drive_c = temp.MakeFolder("c");
  std::string log = temp.Path() + "/log.txt";
  // The test program's environment with its private home folder, without
  // the caller's DOS_DRIVES and TERM.
  std::vector<std::string> env = dos::test::TestEnvironment({"DOS_DRIVES", "TERM"});
  if (images) {
    env.push_back("DOS_DRIVES=mount A " + kSample + "/images/disk1.img " + kSample +
                  "/images/disk2.img " + kSample + "/images/disk3.img -t floppy; mount C " +
                  drive_c + "; drive A");
  } else {
    env.push_back("DOS_DRIVES=mount A " + kSample + "/disk1 " + kSample + "/disk2 " + kSample +
                  "/disk3 -t floppy; mount C " + drive_c);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string keys = kSample + "/answers.keys";
  posix_spawn_file_actions_addopen(&actions, 0, keys.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string program = INSTALL_BINARY;
  char* argv[] = {program.data(), nullptr};
  std::string here = fs::current_path().string();
  ASSERT_EQ(::chdir((kSample + "/disk1").c_str()), 0);
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  ASSERT_EQ(::chdir(here.c_str()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(err, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::string output = ReadFile(log);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  for (const char* file : {"LEDGER.EXE", "LEDGER.DAT", "LEDGER.HLP", "MANUAL.TXT", "SAMPLE1.LED",
                           "REPORTS.FRM", "FORMS/INVOICE.FRM", "PRINTERS.DAT", "EPSON.PRN"}) {
    EXPECT_TRUE(fs::is_regular_file(drive_c + "/LEDGER/" + file)) << file << "\n" << output;
  }
  // The name-install and setup programs ran in the destination.
  EXPECT_EQ(ReadFile(drive_c + "/LEDGER/NAME.DAT"), "Registered to: Sample User\r\n");
  EXPECT_TRUE(fs::is_regular_file(drive_c + "/LEDGER/LEDGER.CFG")) << output;
  EXPECT_NE(output.find("Sample Ledger 2.1 Installed"), std::string::npos) << output;
  EXPECT_NE(output.find("Be sure to include directory C:\\LEDGER in your PATH statement"),
            std::string::npos)
      << output;
}

// Bool() runs the test with false and then true. The generator turns these into the suffixes
// Folders and Images, which must be unique and made of characters valid in a test name.
INSTANTIATE_TEST_SUITE_P(FoldersAndImages, SampleInstall, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Images" : "Folders";
                         });

}  // namespace
}  // namespace installer
