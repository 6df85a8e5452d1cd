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

#include "tests/cfgsave_fixture.h"
#include "tests/pty_harness.h"

#ifdef CFGSAVE_BINARY

namespace cfgsave {
namespace {

using testing::NormalExe;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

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
  FILE* pipe = ::popen(command.c_str(), "r");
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
  EXPECT_EQ(ReadFile(folder / "QZ.CFG"), testing::ExpectedFixtureFile());

  // "/G": plain lines in a terminal too, no cursor addressing.
  ::unlink((folder / "QZ.CFG").c_str());
  PtyRun plain = RunInPty({folder.Path(), "/G"});
  EXPECT_EQ(plain.code, 0);
  EXPECT_TRUE(plain.termios_restored);
  EXPECT_EQ(plain.output.find('\x1b'), std::string::npos) << plain.output;
  EXPECT_NE(plain.output.find("Extracting configuration items\r\nWriting Configuration items\r\n"),
            std::string::npos)
      << plain.output;
  EXPECT_EQ(ReadFile(folder / "QZ.CFG"), testing::ExpectedFixtureFile());

  PtyRun fatal = RunInPty({"/B"}, folder.Path());
  EXPECT_EQ(fatal.code, 1);
  EXPECT_TRUE(fatal.termios_restored);
  EXPECT_EQ(fatal.rows[0], "");
  EXPECT_EQ(fatal.rows[1], "Executable file /B\\QZ.EXE not found");
}

TEST(CfgsaveBinary, PlainLinesWhenOutputIsNoTerminal) {
  TempFolder folder;
  WriteFile(folder / "QZ.EXE", testing::BuildExe(9000, {{kKeyboardArea, 10}}));
  std::string out;
  EXPECT_EQ(RunPlain({folder.Path(), "/G"}, &out), 0);
  EXPECT_NE(out.find(folder.Path() + "/QZ.EXE Installation Program Version 2.02c"), std::string::npos) << out;
  EXPECT_NE(out.find("Extracting configuration items"), std::string::npos);
  EXPECT_NE(out.find("Writing Configuration items"), std::string::npos);
  EXPECT_NE(out.find("*** ERROR <0> WRITING FILE - ERASING FILE"), std::string::npos);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // no cursor addressing
  EXPECT_FALSE(ReadFile(folder / "QZ.CFG"));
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
  EXPECT_EQ(help.rfind("usage: cfgsave [directory] [/G] [/Q] [/B]", 0), 0u) << help;
  EXPECT_EQ(RunPlain({"--version"}, &version), 0);
  EXPECT_NE(version.find("2.02c"), std::string::npos) << version;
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
  EXPECT_EQ(ReadFile(folder / "PROD/QZ.CFG"), testing::ExpectedFixtureFile());
}

TEST(CfgsaveBinary, BadDriveTableIsOneLine) {
  std::string out;
  const std::string command =
      std::string("DOS_DRIVES='mount' ") + CFGSAVE_BINARY + " 'C:\\PROG' </dev/null 2>&1";
  const int status = Shell(command, &out);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out.rfind("cfgsave: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace
}  // namespace cfgsave

#endif  // CFGSAVE_BINARY
