// The built cfgsave program end to end: in a pseudo-terminal under a
// terminal emulator (libvterm), with its output not a terminal, and its
// --help and --version.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cfgsave_fixture.h"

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

void Answer(const char* bytes, size_t len, void* user) {
  const int fd = *static_cast<int*>(user);
  if (::write(fd, bytes, len) < 0) return;
}

PtyRun RunInPty(const std::vector<std::string>& args, const std::string& cwd = "") {
  PtyRun result;
  struct winsize size = {25, 80, 0, 0};
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  struct termios before;
  ::tcgetattr(slave, &before);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::login_tty(slave);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("NO_COLOR");
    std::vector<char*> argv = {const_cast<char*>("cfgsave")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(CFGSAVE_BINARY, argv.data());
    ::_exit(127);
  }
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_output_set_callback(vt, Answer, &master);
  // The slave stays open here (its settings are compared afterwards), so
  // the end of the output is the child's end with nothing left to read.
  char buffer[4096];
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 300;) {
    struct pollfd p = {master, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      vterm_input_write(vt, buffer, static_cast<size_t>(got));
      result.output.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (ended) break;
    ended = ::waitpid(child, &status, WNOHANG) == child;
    ++waited;
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  struct termios after;
  ::tcgetattr(slave, &after);
  result.termios_restored =
      before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag;
  for (int row = 0; row < 25; ++row) {
    std::string text;
    for (int col = 0; col < 80; ++col) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
    }
    text.erase(text.find_last_not_of(' ') + 1);
    result.rows.push_back(text);
  }
  vterm_free(vt);
  ::close(master);
  ::close(slave);
  return result;
}

// Runs the program with its output going to a pipe; gives what it wrote.
int RunPlain(const std::vector<std::string>& args, std::string* out) {
  std::string command = CFGSAVE_BINARY;
  for (const std::string& a : args) command += " '" + a + "'";
  command += " </dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, got);
  const int status = ::pclose(pipe);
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
  const std::string command = "unshare -Urm sh -c \"" + script + "\" 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[1024];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = ::pclose(pipe);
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
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[1024];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0) << out;
  EXPECT_NE(out.find("C:\\PROD\\QZ.EXE Installation Program Version 2.02c"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(folder / "PROD/QZ.CFG"), testing::ExpectedFixtureFile());
}

TEST(CfgsaveBinary, BadDriveTableIsOneLine) {
  std::string out;
  const std::string command =
      std::string("DOS_DRIVES='mount' ") + CFGSAVE_BINARY + " 'C:\\PROG' </dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[1024];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(out.rfind("cfgsave: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace
}  // namespace cfgsave

#endif  // CFGSAVE_BINARY
