// SPDX-License-Identifier: GPL-2.0-or-later
// A destination that fills up while an archive is unpacked. Where this
// process may mount (root), the destination is a small tmpfs in a mount
// namespace of a child process, so that the disk really is full (ENOSPC);
// elsewhere a file-size limit stands for it (EFBIG). Either way the
// archiver's own message reaches the log, the file that was there before is
// never lost, and the run ends as a failed archive command.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/host/beneath.h"
#include "platform/loader/archives/kept_files.h"
#include "platform/loader/program_loader.h"
#include "tests/support/loader_fixture.h"
#include "tests/support/test_settings.h"

namespace dos {
namespace {

using dos::test::ConsoleRig;
using dos::test::CopyFile;
using dos::test::Fixture;
using dos::test::ReadFile;
using dos::test::TempFolder;
using dos::test::WriteFile;

// Makes folder a full disk once prepare has run in it: a 64 KiB tmpfs in a
// mount namespace of this (child) process, filled up; or, where
// no mount is possible, a file-size limit of 1000 bytes. True for the tmpfs.
bool FillUp(const std::string& folder, const std::function<void()>& prepare) {
  if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
      mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0) {
    prepare();
    int fd = open((folder + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
    char block[512] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    close(fd);
    return true;
  }
  prepare();
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {1000, 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  return false;
}

// All that a child writes into the pipe read at fd, once it has ended (its
// wait status in *status when asked for).
std::string OutputOf(pid_t pid, int fd, int* status = nullptr) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fd);
  int ended = 0;
  waitpid(pid, &ended, 0);
  if (status != nullptr) *status = ended;
  return out;
}

// Runs body in a child process and gives back what it wrote into the pipe.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out = body();
    (void)!write(fds[1], out.data(), out.size());
    _exit(0);
  }
  close(fds[1]);
  return OutputOf(pid, fds[0]);
}

struct FullCase {
  const char* fixture;
  const char* archive;
  const char* command;
  const char* message;  // the archiver's words for the full disk
};

class FullDestination : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullDestination, ArchiverMessageShownAndTheEarlierFileKept) {
  const FullCase& c = GetParam();
  TempFolder temp;
  ASSERT_FALSE(temp.Path().empty());
  std::string dist = temp / "dist", hard = temp / "c";
  ASSERT_EQ(mkdir(dist.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(hard.c_str(), 0755), 0);
  CopyFile(Fixture("stub.exe"), dist + "/PKUNZIP.EXE");
  CopyFile(Fixture("stub.exe"), dist + "/LHARC.EXE");
  CopyFile(Fixture(c.fixture), dist + "/" + c.archive);

  // README.TXT (6000 bytes in the archive) does not fit in the room left,
  // not even in the room the earlier file takes.
  std::string out = InChild([&] {
    bool tmpfs = FillUp(hard, [&] {
      mkdir((hard + "/P").c_str(), 0755);
      WriteFile(hard + "/P/README.TXT", "the earlier file");
    });
    ConsoleRig rig;
    DriveTable drives = dos::test::Drives("mount A " + dist + "; mount C " + hard, dist);
    HostProgramLoader loader(drives, rig.console, nullptr, temp.Path());
    int16_t status = loader.Run(c.command);
    return std::string(tmpfs ? "tmpfs\n" : "limit\n") + "status=" + std::to_string(status) + "\n" +
           "README.TXT=" + ReadFile(hard + "/P/README.TXT") + "\n" + rig.Log();
  });
  RecordProperty("full_disk", out.substr(0, 5));
  EXPECT_NE(out.find("status=" + std::to_string(runner_status::kArchiveIncomplete) + "\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_NE(out.find("README.TXT=the earlier file\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Archivers, FullDestination,
    ::testing::Values(FullCase{"stored.zip", "DISK4.ZIP", "PKUNZIP.EXE -^ -x -o -d DISK4.ZIP C:\\P\\ *.* ",
                               "write error (disk full?)"},
                      FullCase{"lh5_level0.lzh", "DISK3.LZH", "LHARC.EXE x /eC:\\P\\ /c /m DISK3.LZH *.*",
                               "The destination is full, extraction stopped"},
                      // Reduced entries, expanded by the stand-in itself.
                      FullCase{"pkzip/example-r.zip", "DISK5.RED", "PKUNZIP.EXE -^ -x -o -d DISK5.RED C:\\P\\ *.* ",
                               "  error:  R.BIN: the destination is full"}),
    [](const ::testing::TestParamInfo<FullCase>& param) { return std::string(param.param.archive).substr(6); });

// The earlier copy of a file comes back unless the archiver ended well and
// wrote the file; no kept copy is left behind either way.
TEST(KeptFilesOnAFullDisk, TheEarlierFileComesBackUnlessANewOneArrivedWhole) {
  struct Case {
    bool archiver_writes;
    bool ended_well;
    const char* left;
  } cases[] = {
      {true, true, "new"},      // replaced
      {true, false, "old"},     // a cut copy, the earlier one put back
      {false, true, "old"},     // an entry skipped with a warning
      {false, false, "old"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    std::string path = temp / "README.TXT";
    WriteFile(path, "old");
    {
      UniqueFd top = OpenTopFolder(temp.Path());
      KeptFiles kept(top.Get());
      kept.Keep("README.TXT", "README.TXT");
      kept.Keep("NONE.TXT", "NONE.TXT");  // nothing there: nothing kept
      EXPECT_FALSE(dos::test::Exists(path));
      if (c.archiver_writes) WriteFile(path, "new");
      std::vector<std::string> back = kept.Finish(c.ended_well);
      EXPECT_EQ(back.size(), std::string(c.left) == "old" ? 1u : 0u);
    }
    EXPECT_EQ(ReadFile(path), c.left) << c.archiver_writes << c.ended_well;
    EXPECT_FALSE(dos::test::Exists(temp / "NONE.TXT"));
    size_t names = 0;
    if (DIR* d = opendir(temp.Path().c_str())) {
      while (dirent* e = readdir(d)) names += e->d_name[0] != '.' || std::string(e->d_name).size() > 2;
      closedir(d);
    }
    EXPECT_EQ(names, 1u) << "a kept copy was left behind";
  }
}

// An installation onto a drive C: that has room for what the script
// declares (the dialog's check passes) but fills up while the first archive
// is unpacked. A full destination ends the installation as a failed archive command:
// the "Error #" line with the command, the wait for a line, exit code 3, and
// a host line naming the archive, the entry and the cause, on standard error
// and in the log. The file the user had there stays, and nothing after the
// archive is unpacked.
TEST(FullDestination, AFullDiskEndsTheInstallationWithThree) {
  struct Case {
    const char* archive;
    const char* fixture;
    const char* archiver_words;
    const char* error_line;
  } cases[] = {
      {"DISK4.ZIP", "stored.zip", "write error (disk full?)",
       "Error #-11 occurred >PKUNZIP.EXE -^ -x -o -d DISK4.ZIP       C:\\PROD\\ *.* <"},
      {"DISK3.LZH", "lh5_level0.lzh", "The destination is full, extraction stopped",
       "Error #-11 occurred >LHARC.EXE x /eC:\\PROD\\ /c /m DISK3.LZH       *.*<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    std::string dist = temp / "dist", drive_c = temp / "c", keys = temp / "keys";
    ASSERT_EQ(mkdir(dist.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(drive_c.c_str(), 0755), 0);
    CopyFile(Fixture("stub.exe"), dist + "/PKUNZIP.EXE");
    CopyFile(Fixture("stub.exe"), dist + "/LHARC.EXE");
    CopyFile(Fixture(c.fixture), dist + "/" + c.archive);
    CopyFile(Fixture("stored.zip"), dist + "/LATER.ZIP");
    WriteFile(dist + "/INSTALL.DTA", std::string("1 Full Disk Product\r\nPROD\r\n\r\n\r\n\r\n\r\n") + "1 1 " +
                                         c.archive + "       Program files\r\n1 1 LATER.ZIP       Later files\r\n");
    WriteFile(keys, std::string(12, '\n'));

    std::string out = InChild([&] {
      // The tmpfs keeps one page free: room for the declared 2 KB, not for
      // README.TXT's 6000 bytes.
      bool tmpfs = FillUp(drive_c, [&] {
        mkdir((drive_c + "/PROD").c_str(), 0755);
        WriteFile(drive_c + "/PROD/README.TXT", "the earlier file");
      });
      if (tmpfs) {
        int fd = open((drive_c + "/FILLER").c_str(), O_WRONLY);
        off_t size = lseek(fd, 0, SEEK_END);
        (void)!ftruncate(fd, size > 4096 ? size - 4096 : 0);
        close(fd);
      }
      std::vector<std::string> env =
          dos::test::TestEnvironment({"DOS_DRIVES=mount A " + dist + "; mount C " + drive_c, "TERM"});
      std::vector<char*> envp;
      for (std::string& entry : env) envp.push_back(entry.data());
      envp.push_back(nullptr);
      int fds[2];
      if (pipe(fds) != 0) return std::string("pipe failed");
      pid_t pid = fork();
      if (pid == 0) {
        int in = open(keys.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        if (chdir(dist.c_str()) != 0) _exit(126);
        std::string log_option = "--log", log_path = temp / "install.log";
        char* argv[] = {const_cast<char*>(INSTALL_BINARY), log_option.data(), log_path.data(), nullptr};
        execve(INSTALL_BINARY, argv, envp.data());
        _exit(127);
      }
      close(fds[1]);
      int status = 0;
      const std::string log = OutputOf(pid, fds[0], &status);
      return std::string(tmpfs ? "tmpfs\n" : "limit\n") + "code=" +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + "\n" +
             "README.TXT=" + ReadFile(drive_c + "/PROD/README.TXT") + "\n" + log;
    });
    const std::string log_file = ReadFile(temp / "install.log");
    RecordProperty("full_disk", out.substr(0, 5));
    const std::vector<std::string> shown = {"Unpacking Program files", c.archiver_words, c.error_line, "code=3\n",
                                            "README.TXT=the earlier file\n",
                                            c.archive + std::string(" in ") + dist + ": README.TXT not extracted whole: "};
    for (const std::string& line : shown) {
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    EXPECT_NE(out.find("the destination is full"), std::string::npos) << out;
    // Extraction stops at the entry that did not fit: DATA.BIN and
    // DOCS\MANUAL.TXT after it are lost too, and the host line counts them.
    EXPECT_NE(out.find("the destination is full, and 2 more entries lost (status -11)"), std::string::npos) << out;
    // The log holds the host's line as well, on a line of its own after the
    // command's (a file-size limit would cut the log too).
    const std::string host_line = "\ndiskinst: " + std::string(c.archive) + " in " + dist +
                                  ": README.TXT not extracted whole: ";
    if (out.starts_with("tmpfs")) {
      EXPECT_NE(log_file.find(std::string(c.error_line) + host_line), std::string::npos) << log_file;
      EXPECT_NE(log_file.find("the destination is full", log_file.find(host_line)), std::string::npos) << log_file;
    }
    for (const char* line : {"Unpacking Later files", "Finished unpacking files", "Installed"}) {
      EXPECT_EQ(out.find(line), std::string::npos) << line << "\n" << out;
    }
  }
}

}  // namespace
}  // namespace dos
