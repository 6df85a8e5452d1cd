// SPDX-License-Identifier: GPL-2.0-or-later
// The built cfgsave program end to end: in a pseudo-terminal under a
// terminal emulator (libvterm), with its output not a terminal, and its
// --help and --version.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/cfgsave_fixture.h"
#include "tests/support/pty_harness.h"
#include "tests/support/test_settings.h"

namespace cfgsave {
namespace {

using dos::test::NormalExe;
using dos::test::ReadFileIfThere;
using dos::test::TempFolder;
using dos::test::WriteFile;

struct PtyRun {
  int code = -1;
  std::vector<std::string> rows;  // the emulator's screen at the end
  std::string output;             // the bytes the program sent
  bool termios_restored = false;
};

// Runs the program in an 80x25 terminal (TERM=xterm-256color, NO_COLOR
// unset) in folder cwd, until it ends.
PtyRun RunInPty(const std::vector<std::string>& args, const std::string& cwd = "") {
  PtyRun result;
  dos::test::PtyOptions options;
  options.env = {"NO_COLOR"};
  options.cwd = cwd;
  std::string error;
  std::unique_ptr<dos::test::PtyProcess> run = dos::test::PtyProcess::Start(CFGSAVE_BINARY, args, options, &error);
  if (!run) {
    ADD_FAILURE() << error;
    return result;
  }
  result.code = run->WaitExit(30000).value_or(-1);
  result.output = run->Output();
  result.termios_restored = dos::test::SameTermios(run->InitialTermios(), run->CurrentTermios());
  for (int row = 1; row <= run->Rows(); ++row) result.rows.push_back(run->RowText(row));
  return result;
}

// Runs a shell command line; its output (what it writes to the pipe) in
// *out, its wait status as pclose gives it.
int Shell(const std::string& command, std::string* out) {
  FILE* pipe = ::popen(dos::test::InPrivateHome(command).c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "popen failed: " << command;
    return -1;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, got);
  return ::pclose(pipe);
}

// Runs the program with its output going to a pipe; gives what it wrote.
int RunPlain(const std::vector<std::string>& args, std::string* out) {
  std::string command = CFGSAVE_BINARY;
  for (const std::string& a : args) command += " '" + a + "'";
  command += " </dev/null 2>&1";
  const int status = Shell(command, out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CfgsaveBinary, RunsInATerminal) {
  TempFolder folder;
  WriteFile(folder / "QZ.EXE", NormalExe());
  PtyRun run = RunInPty({folder.Path()});
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.termios_restored);
  for (const std::string& row : run.rows) EXPECT_EQ(row, "");  // the run ends on a cleared screen
  EXPECT_EQ(ReadFileIfThere(folder / "QZ.CFG"), dos::test::ExpectedFixtureFile());

  for (const std::vector<std::string>& more : {std::vector<std::string>{"/G"}, {"/Q"}, {"X/QY"}, {"/G", "/B"}}) {
    SCOPED_TRACE(more[0]);
    ::unlink((folder / "QZ.CFG").c_str());
    std::vector<std::string> args = {folder.Path()};
    args.insert(args.end(), more.begin(), more.end());
    PtyRun switched = RunInPty(args);
    EXPECT_EQ(switched.code, 0);
    EXPECT_TRUE(switched.termios_restored);
    for (const std::string& row : switched.rows) EXPECT_EQ(row, "");
    EXPECT_EQ(ReadFileIfThere(folder / "QZ.CFG"), dos::test::ExpectedFixtureFile());
  }

  PtyRun fatal = RunInPty({"/B"}, folder.Path());
  EXPECT_EQ(fatal.code, 1);
  EXPECT_TRUE(fatal.termios_restored);
  EXPECT_EQ(fatal.rows[0], "");
  EXPECT_EQ(fatal.rows[1], "Executable file /B\\QZ.EXE not found");
}

// "/G" and "/Q" only change how DOS text reaches the screen: on a terminal
// the run looks as without them. What the shell showed is cleared in the
// banner attribute, the banner stands on line 2, and the fatal message of
// a missing QZ.EXE on line 2 of a screen cleared in the start-up attribute.
TEST(CfgsaveBinary, VideoBiosSwitchesLookTheSameOnATerminal) {
  TempFolder folder;
  for (const char* product : {"/G", "/Q", "X/GY", "/B"}) {
    SCOPED_TRACE(product);
    dos::test::PtyOptions options;
    options.env = {"NO_COLOR"};
    options.cwd = folder.Path();
    options.initial_output = "$ shell prompt\r\n";
    std::string error;
    std::unique_ptr<dos::test::PtyProcess> run =
        dos::test::PtyProcess::Start(CFGSAVE_BINARY, {product}, options, &error);
    ASSERT_TRUE(run) << error;
    ASSERT_EQ(run->WaitExit(30000), 1);
    // The screen as the banner left it: the program's output up to the
    // fatal clearing, shown on a terminal that showed the prompt.
    const std::string& out = run->Output();
    const size_t banner_end = out.find("2.02c");
    ASSERT_NE(banner_end, std::string::npos) << out;
    dos::test::VirtualTerminal banner;
    banner.Write(options.initial_output);
    banner.Write(std::string_view(out).substr(0, banner_end + 5));
    EXPECT_EQ(banner.RowText(1), "");
    EXPECT_EQ(banner.RowText(2), std::string(product) + "\\QZ.EXE Installation Program Version 2.02c");
    const uint8_t banner_attr = std::string(product) == "/B" ? 0x0F : 0x0E;
    EXPECT_EQ(banner.Cell(2, 1).PcAttr(), banner_attr);
    EXPECT_EQ(banner.Cell(20, 40).PcAttr(), banner_attr);  // cleared in it
    // The end: the message alone, in the start-up attribute.
    EXPECT_EQ(run->RowText(1), "");
    EXPECT_EQ(run->RowText(2), std::string("Executable file ") + product + "\\QZ.EXE not found");
    EXPECT_EQ(run->Cell(2, 1).PcAttr(), 0x07);
    for (int row = 3; row <= run->Rows(); ++row) EXPECT_EQ(run->RowText(row), "") << row;
  }
}

TEST(CfgsaveBinary, PlainLinesWhenOutputIsNoTerminal) {
  TempFolder folder;
  WriteFile(folder / "QZ.EXE", dos::test::BuildExe(9000, {{kKeyboardArea, 10}}));
  std::string out;
  EXPECT_EQ(RunPlain({folder.Path(), "/G"}, &out), 0);
  EXPECT_NE(out.find(folder.Path() + "/QZ.EXE Installation Program Version 2.02c"), std::string::npos) << out;
  EXPECT_NE(out.find("Extracting configuration items"), std::string::npos);
  EXPECT_NE(out.find("Writing Configuration items"), std::string::npos);
  EXPECT_NE(out.find("*** ERROR <0> WRITING FILE - ERASING FILE"), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // no cursor addressing
  EXPECT_FALSE(ReadFileIfThere(folder / "QZ.CFG"));
}

// A destination that is really full: a 64 KiB tmpfs in a namespace of its
// own (skipped where unprivileged namespaces are not allowed).
TEST(CfgsaveBinary, FullDiskShowsZeroAndLeavesNoFile) {
  TempFolder folder;
  WriteFile(folder / "QZ.EXE", NormalExe());
  std::filesystem::create_directory(folder / "disk");
  const std::string disk = folder / "disk";
  const std::string script = "mount -t tmpfs -o size=64k tmpfs '" + disk + "' || exit 77; cp '" +
                             (folder / "QZ.EXE") + "' '" + disk + "/'; head -c 1000000 /dev/zero > '" + disk +
                             "/fill' 2>/dev/null; " + CFGSAVE_BINARY + " '" + disk +
                             "' </dev/null; echo \"rc=$?\"; " + "test -e '" + disk +
                             "/QZ.CFG' && echo QZ.CFG left; ls -a '" + disk + "'";
  std::string out;
  const int status = Shell("unshare -Urm sh -c \"" + script + "\" 2>&1", &out);
  if (WEXITSTATUS(status) == 77 || out.find("rc=") == std::string::npos) GTEST_SKIP() << out;
  EXPECT_NE(out.find("*** ERROR <0> WRITING FILE - ERASING FILE"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
  EXPECT_EQ(out.find("QZ.CFG"), std::string::npos) << out;  // neither QZ.CFG nor a new file is left
}

TEST(CfgsaveBinary, HelpAndVersion) {
  std::string help, version;
  EXPECT_EQ(RunPlain({"--help"}, &help), 0);
  EXPECT_EQ(help.rfind("usage: diskinst cfgsave [directory] [/G] [/Q] [/B]\n", 0), 0u) << help;
  EXPECT_EQ(RunPlain({"--version"}, &version), 0);
  // The installer's version line first, as "diskinst install --version" says it.
  std::string install_version;
  Shell(std::string(INSTALL_BINARY) + " --version </dev/null 2>&1", &install_version);
  EXPECT_EQ(install_version.rfind("diskinst ", 0), 0u) << install_version;
  EXPECT_EQ(version.rfind(install_version, 0), 0u) << version;
  EXPECT_NE(version.find("\nInstallation Program Version 2.02c"), std::string::npos) << version;
}

// As the installer's upgrade command starts it: the destination as a DOS
// path, the drive table in DOS_DRIVES.
TEST(CfgsaveBinary, DosPathThroughDosDrives) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "PROD");
  WriteFile(folder / "PROD/QZ.EXE", NormalExe());
  // Started in a folder of a drive, as every child of the installer is.
  const std::string command = "cd '" + folder.Path() + "' && DOS_DRIVES='mount C \"" + folder.Path() +
                              "\"' " + CFGSAVE_BINARY + " 'C:\\PROD\\' </dev/null 2>&1";
  std::string out;
  EXPECT_EQ(WEXITSTATUS(Shell(command, &out)), 0) << out;
  EXPECT_NE(out.find("C:\\PROD\\QZ.EXE Installation Program Version 2.02c"), std::string::npos) << out;
  EXPECT_EQ(ReadFileIfThere(folder / "PROD/QZ.CFG"), dos::test::ExpectedFixtureFile());
}

TEST(CfgsaveBinary, BadDriveTableIsOneLine) {
  std::string out;
  const std::string command =
      std::string("DOS_DRIVES='mount' ") + CFGSAVE_BINARY + " 'C:\\PROG' </dev/null 2>&1";
  const int status = Shell(command, &out);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out.rfind("diskinst: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace
}  // namespace cfgsave
