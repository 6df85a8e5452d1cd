// SPDX-License-Identifier: GPL-2.0-or-later
// The built installer's children end with it. install runs in a
// pseudo-terminal on a small distribution whose one step never ends by
// itself: an archive whose unzip takes minutes (in its own session), the
// readme in the pager, a DOS program that loops for ever (in the DOS
// emulator), a host program that waits. While that child runs, the
// installer is sent SIGTERM or SIGHUP, or its terminal is closed. Within
// two seconds no process of the run may be left (each carries a marker in
// its environment, which every child inherits), no private file or folder
// in its temporary folder, and the terminal must have the settings it had.
// An unattended run (keys from a file) ends the looping DOS program at the
// time limit it is given, with a line in the log.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/child_process.h"
#include "tests/support/archive_writer.h"
#include "tests/support/installer_harness.h"
#include "tests/support/pty_harness.h"
#include "tests/support/test_settings.h"

namespace dos::test {
namespace {

using Clock = std::chrono::steady_clock;

// A DOS program of 34 bytes: an MZ header and one instruction, jmp $.
const std::string kLoopingDosProgram = [] {
  std::string mz(32, '\0');
  const uint16_t header[] = {0x5A4D, 34, 1, 0, 2, 0, 0xFFFF, 0, 0x100, 0, 0, 0, 0x1C, 0};
  for (size_t i = 0; i < sizeof header / sizeof header[0]; ++i) {
    mz[2 * i] = static_cast<char>(header[i] & 0xFF);
    mz[2 * i + 1] = static_cast<char>(header[i] >> 8);
  }
  return mz + "\xEB\xFE";
}();

enum class Child { kUnzip, kPager, kDosEmulator, kHostProgram };

const char* Describe(Child child) {
  switch (child) {
    case Child::kUnzip: return "unzip";
    case Child::kPager: return "the pager";
    case Child::kDosEmulator: return "the DOS emulator";
    case Child::kHostProgram: return "a host program";
  }
  return "?";
}

// The processes whose environment holds marker, with their command names.
std::vector<std::string> ProcessesMarked(const std::string& marker) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ("/proc/" + pid + "/environ", std::ios::binary);
    std::stringstream text;
    text << environ.rdbuf();
    if (text.str().find(marker) == std::string::npos) continue;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    // A process already ended and waiting for its reaping is no longer running.
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') continue;
    found.push_back(pid + " " + name);
  }
  closedir(proc);
  return found;
}

bool AnyNamed(const std::vector<std::string>& processes, const std::string& name) {
  for (const std::string& p : processes) {
    if (p.substr(p.find(' ') + 1) == name) return true;
  }
  return false;
}

std::vector<std::string> PrivateEntries(const std::string& folder) {
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("diskinst-", 0) == 0 || name.rfind(".diskinst-", 0) == 0) found.push_back(name);
    }
    closedir(dir);
  }
  return found;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += "[" + item + "] ";
  return out;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class InstallerChildrenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_folder_ = temp_.MakeFolder("tmp");
    bin_ = temp_.MakeFolder("bin");
    drive_a_ = temp_.MakeFolder("a");
    drive_c_ = temp_.MakeFolder("c");
    marker_ = "DISKINST_CHILDREN_RUN=" + std::to_string(getpid()) + "-" + temp_.Path();
    // unzip that takes minutes before it starts (the real one then): the
    // run is caught with an archiver child in its own session, which has
    // a child of its own.
    WriteProgram(bin_ + "/unzip", "#!/bin/sh\nsleep 300\nexec /usr/bin/unzip \"$@\"\n");
  }

  void WriteProgram(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0755);
  }

  // The distribution on drive A (a folder, or a diskette image of it): the
  // one step that runs the child.
  void MakeDistribution(Child child) {
    std::string readme;
    std::string item = "DATA.ZIP";
    temp_.WriteFile("a/PKUNZIP.EXE", "MZ");
    switch (child) {
      case Child::kUnzip:
        // An archive left to an unzip child (the stand-in unpacks plain ones itself).
        temp_.WriteFile("a/DATA.ZIP", dos::test::StoredZipForUnzip({{"DATA.TXT", "data\n"}}));
        break;
      case Child::kPager: {
        readme = "README.TXT";
        std::string text;
        for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + " of the readme\r\n";
        temp_.WriteFile("a/README.TXT", text);
        temp_.WriteFile("a/README.COM", "MZ");
        break;
      }
      case Child::kDosEmulator:
        item = "LOOP.EXE";
        temp_.WriteFile("a/LOOP.EXE", kLoopingDosProgram);
        break;
      case Child::kHostProgram:
        item = "WAIT.EXE";
        WriteProgram(drive_a_ + "/WAIT.EXE", "#!/bin/sh\nsleep 300\necho waited\n");
        break;
    }
    std::string name_column = item + std::string(15 - item.size(), ' ');
    temp_.WriteFile("a/INSTALL.DTA", "1 Children Test\r\nKIDS\r\n" + readme + "\r\n\r\n\r\n\r\n1 10 " + name_column +
                                         " The one step\r\n");
  }

  // The pager's case runs from a diskette image: its private copy must go too.
  std::string DriveATable(Child child) {
    if (child != Child::kPager) return "mount A \"" + drive_a_ + "\"";
    const std::string image = temp_.Path() + "/disk1.img";
    EXPECT_TRUE(Shell("rm -f '" + image + "' && mkfs.fat -C '" + image + "' 360 >/dev/null && mcopy -i '" + image + "' '" + drive_a_ +
                    "'/* ::/"));
    return "mount A \"" + image + "\"; drive A";
  }

  // The installer started in drive A with the environment for child, up to
  // its form.
  void StartAtTheForm(Child child, std::unique_ptr<PtyProcess>* run) {
    PtyOptions options;
    options.cwd = drive_a_;
    options.env = Environment(child);
    std::string error;
    *run = PtyProcess::Start(INSTALL_BINARY, {}, options, &error);
    ASSERT_TRUE(*run) << error;
    ASSERT_TRUE((*run)->WaitForText("Destination Drive")) << (*run)->ScreenText();
  }
  std::vector<std::string> Environment(Child child) {
    return {"DOS_DRIVES=" + DriveATable(child) + "; mount C \"" + drive_c_ + "\"",
            // The host program's case: allowed, it runs confined.
            child == Child::kHostProgram ? "DISKINST_HOST_PROGRAMS=1" : "DISKINST_HOST_PROGRAMS",
            "PATH=" + bin_ + ":" + dos::test::TestSettings().path.value_or(""),
            "TMPDIR=" + temp_folder_,
            marker_,
            "LC_ALL=C.UTF-8",
            "NO_COLOR",
            "INSTALL_RECORD",
            "INSTALL_CHILD_TIMEOUT",
            // DOS programs go to DOSBox here; the DOS machine's own ends are
            // tested with it. DOSBox is started only where a display is
            // named; SDL's dummy drivers, which it inherits, keep it
            // headless all the same.
            "DOS_RUNNER=dosbox",
            "DISPLAY=:diskinst-test",
            "WAYLAND_DISPLAY",
            "SDL_VIDEODRIVER=dummy",
            "SDL_AUDIODRIVER=dummy"};
  }

  // The command name of the process that shows the child is running.
  static std::string Witness(Child child) {
    switch (child) {
      case Child::kPager: return "less";
      case Child::kDosEmulator: return "dosbox";
      default: return "sleep";
    }
  }

  dos::test::TempFolder temp_;
  std::string temp_folder_, bin_, drive_a_, drive_c_, marker_;
};

TEST_F(InstallerChildrenTest, EndingTheInstallerEndsItsChildAndRemovesItsPrivateFiles) {
  const bool have_emulator = FindExecutable("dosbox", dos::test::TestSettings()).has_value();
  // SIGKILL leaves no time for anything: the kernel ends the child (its own
  // children are out of reach then). Ctrl-Break reaches the installer while
  // it holds the terminal (its child runs apart from it): the child is
  // ended, and the run ends as a break does.
  enum class Ending { kSigterm, kSighup, kHangup, kSigkill, kCtrlBreak, kSigquit };
  struct Case {
    Child child;
    Ending ending;
  };
  const Case cases[] = {
      {Child::kUnzip, Ending::kSigterm},       {Child::kUnzip, Ending::kSighup},
      {Child::kPager, Ending::kSigterm},       {Child::kPager, Ending::kSighup},
      {Child::kDosEmulator, Ending::kSigterm}, {Child::kDosEmulator, Ending::kSighup},
      {Child::kDosEmulator, Ending::kHangup},  {Child::kHostProgram, Ending::kSigterm},
      {Child::kHostProgram, Ending::kSighup},  {Child::kHostProgram, Ending::kHangup},
      {Child::kPager, Ending::kSigkill},       {Child::kDosEmulator, Ending::kSigkill},
      {Child::kUnzip, Ending::kCtrlBreak},     {Child::kDosEmulator, Ending::kCtrlBreak},
      {Child::kUnzip, Ending::kHangup},        {Child::kPager, Ending::kHangup},
      {Child::kPager, Ending::kSigquit},       {Child::kUnzip, Ending::kSigquit},
  };
  for (const Case& c : cases) {
    const char* const names[] = {"SIGTERM", "SIGHUP", "hang-up", "SIGKILL", "Ctrl-Break", "SIGQUIT"};
    const char* ending = names[static_cast<int>(c.ending)];
    const std::string what = std::string(Describe(c.child)) + ", " + ending;
    SCOPED_TRACE(what);
    if (c.child == Child::kDosEmulator && !have_emulator) {
      std::cout << "no DOS emulator (dosbox) here: " << what << " not tried\n";
      continue;
    }
    Shell("rm -rf '" + drive_a_ + "'/* '" + drive_c_ + "'/* '" + temp_folder_ + "'/*");
    MakeDistribution(c.child);
    std::unique_ptr<PtyProcess> run;
    ASSERT_NO_FATAL_FAILURE(StartAtTheForm(c.child, &run));
    run->Settle(50);
    run->Send("\r\r\r");
    ASSERT_TRUE(run->WaitUntil([&] { return AnyNamed(ProcessesMarked(marker_), Witness(c.child)); }, 10000))
        << Join(ProcessesMarked(marker_)) << "\n" << run->ScreenText();
    run->Settle(100, 1000);
    // Private files of the run: in the temporary folder, and the folder
    // unzip extracts into in the destination.
    const std::string destination = drive_c_ + "/KIDS";
    auto private_entries = [&] {
      std::vector<std::string> all = PrivateEntries(temp_folder_);
      for (const std::string& name : PrivateEntries(destination)) all.push_back("KIDS/" + name);
      return all;
    };
    if (c.child != Child::kHostProgram) {
      EXPECT_FALSE(private_entries().empty()) << "the run has private files while the child runs";
    }

    const Clock::time_point sent = Clock::now();
    const int signals[] = {SIGTERM, SIGHUP, 0, SIGKILL, 0, SIGQUIT};
    const int sig = signals[static_cast<int>(c.ending)];
    if (c.ending == Ending::kHangup) {
      run->Hangup();
    } else if (c.ending == Ending::kCtrlBreak) {
      run->Send("\x03");
    } else {
      run->Kill(sig);
    }
    const std::optional<int> code = run->WaitExit(5000);
    ASSERT_TRUE(code.has_value()) << "the installer ended";
    if (sig != 0) {
      EXPECT_EQ(*code, 128 + sig);
    } else if (c.ending == Ending::kCtrlBreak) {
      EXPECT_EQ(*code, 255);
    }
    std::vector<std::string> left = ProcessesMarked(marker_);
    while (!left.empty() && Clock::now() - sent < std::chrono::seconds(2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      left = ProcessesMarked(marker_);
    }
    EXPECT_EQ(left.size(), 0u) << Join(left);
    if (c.ending == Ending::kSigkill) {
      for (const std::string& p : left) kill(std::stoi(p), SIGKILL);
      continue;
    }
    EXPECT_EQ(private_entries().size(), 0u) << Join(private_entries());
    if (c.ending != Ending::kHangup) {
      EXPECT_TRUE(SameTermios(run->InitialTermios(), run->CurrentTermios()))
          << "before " << DescribeTermios(run->InitialTermios()) << "\nafter  "
          << DescribeTermios(run->CurrentTermios());
      EXPECT_TRUE(run->CursorVisible());
      EXPECT_FALSE(run->InAlternateScreen()) << "back from the pager's screen";
    }
    // Whatever is left is ended here, so that one failure stays one.
    for (const std::string& p : left) kill(std::stoi(p), SIGKILL);
  }
}

TEST_F(InstallerChildrenTest, AnEndingSignalAtTheFormRemovesTheCopyOfADisketteImage) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Shell("rm -rf '" + drive_a_ + "'/* '" + temp_folder_ + "'/*");
    MakeDistribution(Child::kPager);  // drive A is a diskette image
    std::unique_ptr<PtyProcess> run;
    ASSERT_NO_FATAL_FAILURE(StartAtTheForm(Child::kPager, &run));
    ASSERT_FALSE(PrivateEntries(temp_folder_).empty()) << "the image's copy";
    run->Kill(sig);
    EXPECT_EQ(run->WaitExit(5000), 128 + sig);
    EXPECT_EQ(PrivateEntries(temp_folder_).size(), 0u) << Join(PrivateEntries(temp_folder_));
    EXPECT_TRUE(SameTermios(run->InitialTermios(), run->CurrentTermios()));
  }
}

// The state letter of /proc/PID/stat ('S' sleeping, 'T' stopped).
char StateOf(const std::string& process) {
  std::ifstream stat("/proc/" + process.substr(0, process.find(' ')) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

TEST_F(InstallerChildrenTest, AProgramThatHoldsTheTerminalIsSuspendedAndResumedWithTheInstaller) {
  MakeDistribution(Child::kHostProgram);
  std::unique_ptr<PtyProcess> run;
  ASSERT_NO_FATAL_FAILURE(StartAtTheForm(Child::kHostProgram, &run));
  run->Settle(50);
  run->Send("\r\r\r");
  ASSERT_TRUE(run->WaitUntil([&] { return AnyNamed(ProcessesMarked(marker_), "sleep"); }, 10000));
  auto sleeper = [&] {
    for (const std::string& p : ProcessesMarked(marker_)) {
      if (p.substr(p.find(' ') + 1) == "sleep") return p;
    }
    return std::string();
  };

  // Ctrl-Z at the terminal reaches the program, which owns it; the
  // installer stops with it, as one job, and the shell gets the terminal.
  run->Send("\x1a");
  ASSERT_TRUE(run->WaitStopped()) << "the installer stopped with its program";
  EXPECT_EQ(StateOf(sleeper()), 'T');
  run->Kill(SIGCONT);
  EXPECT_TRUE(run->WaitUntil([&] { return StateOf(sleeper()) == 'S'; }, 2000)) << "the program goes on too";

  run->Kill(SIGTERM);
  EXPECT_EQ(run->WaitExit(5000), 128 + SIGTERM);
  EXPECT_TRUE(run->WaitUntil([&] { return ProcessesMarked(marker_).empty(); }, 2000))
      << Join(ProcessesMarked(marker_));
  EXPECT_TRUE(SameTermios(run->InitialTermios(), run->CurrentTermios()));
}

TEST_F(InstallerChildrenTest, AnUnattendedRunEndsAProgramThatNeverEndsAtItsTimeLimit) {
  if (!FindExecutable("dosbox", dos::test::TestSettings())) GTEST_SKIP() << "no DOS emulator (dosbox) here";
  MakeDistribution(Child::kDosEmulator);
  const std::string keys = temp_.Path() + "/keys";
  std::ofstream(keys) << "\n\n\n\n";
  const std::string log = temp_.Path() + "/log";
  PtyOptions options;
  options.cwd = drive_a_;
  options.env = Environment(Child::kDosEmulator);
  options.env.push_back("INSTALL_CHILD_TIMEOUT=1.5");
  options.stdin_path = keys;
  options.stdout_path = log;
  std::string error;
  const Clock::time_point start = Clock::now();
  auto run = PtyProcess::Start(INSTALL_BINARY, {}, options, &error);
  ASSERT_TRUE(run) << error;
  const std::optional<int> code = run->WaitExit(15000);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_TRUE(code.has_value()) << "still running after " << seconds << " s";
  EXPECT_EQ(*code, 3) << "the step failed";
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("LOOP.EXE did not end within 1.5 seconds and was stopped (INSTALL_CHILD_TIMEOUT)"),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("Error #-8 occurred"), std::string::npos) << text.str();
  EXPECT_GE(seconds, 1.5);
  EXPECT_EQ(ProcessesMarked(marker_).size(), 0u) << Join(ProcessesMarked(marker_));
  EXPECT_EQ(PrivateEntries(temp_folder_).size(), 0u) << Join(PrivateEntries(temp_folder_));
}

}  // namespace
}  // namespace dos::test
