// SPDX-License-Identifier: GPL-2.0-or-later
// The installation record through the built installer, unattended: a file
// the user had and the archiver kept is neither recorded nor removed; a run
// ended by SIGTERM, SIGHUP or SIGINT in the middle of its pass leaves an
// incomplete record that --uninstall clears completely; two runs into one
// destination at once are serialised and each record names exactly its own
// files, never a private folder; what a run killed outright left is named
// by the next run, and what it left below the destination is cleared; a run
// ended while a host program runs has what the program made so far
// recorded too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "install/install_record.h"
#include "install/record_seal.h"
#include "platform/sha256.h"
#include "tests/support/archive_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/test_settings.h"
#include "tests/support/test_support.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using dos::test::ArchiveFile;
using dos::test::DistributionItem;
using dos::test::TempFolder;

// Three small files per archive, named after it.
std::vector<ArchiveFile> FilesOf(const std::string& stem) {
  return {{stem + "1.TXT", "first of " + stem},
          {stem + "2.DAT", std::string(3000, 'x') + stem},
          {stem + "3.DOC", "third of " + stem}};
}

// ZIP and LHA archives by turns.
std::vector<DistributionItem> Items(const std::string& prefix, int count) {
  std::vector<DistributionItem> items;
  for (int i = 0; i < count; ++i) {
    const std::string stem = prefix + std::to_string(i);
    if (i % 2 == 0) {
      items.push_back({stem + ".ZIP", dos::test::StoredZipForUnzip(FilesOf(stem))});
    } else {
      items.push_back({stem + ".LZH", dos::test::StoredLzh(FilesOf(stem))});
    }
  }
  return items;
}

class RecordThroughTheInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = temp_.MakeFolder("c");
    state_ = temp_.MakeFolder("state");
    bin_ = temp_.MakeFolder("bin");
    keys_ = temp_ / "keys";
    dos::test::WriteFile(keys_, dos::test::UnattendedKeys());
  }

  // An unzip that waits a little before it starts: a pass long enough to
  // be caught in its middle. It says its process number in the log.
  void SlowUnzip(const std::string& seconds) {
    dos::test::WriteFile(bin_ + "/unzip",
                         "#!/bin/sh\necho \"unzip process $$\"\nsleep " + seconds + "\nexec /usr/bin/unzip \"$@\"\n",
                         0755);
  }

  std::string Distribution(const std::string& name, const std::string& title,
                           const std::vector<DistributionItem>& items) {
    const std::string folder = temp_.MakeFolder(name);
    dos::test::WriteDistribution(folder, title, "PROD", items);
    return folder;
  }

  std::vector<std::string> Environment(const std::string& distribution) const {
    return {"DOS_DRIVES=mount A " + distribution + " -t floppy; mount C " + c_,
            "XDG_STATE_HOME=" + state_,
            "PATH=" + bin_ + ":" + dos::test::TestSettings().path.value_or(""),
            "TERM",
            "INSTALL_RECORD",
            "INSTALL_CHILD_TIMEOUT"};
  }

  dos::test::ProgramResult Run(const std::vector<std::string>& args, const std::string& distribution = {}) {
    dos::test::RunOptions options;
    options.cwd = distribution.empty() ? temp_.Path() : distribution;
    options.stdin_path = distribution.empty() ? std::string() : keys_;
    options.env = Environment(distribution.empty() ? temp_.Path() : distribution);
    return dos::test::RunProgram(INSTALL_BINARY, args, options);
  }

  // An installation started and left running; its output goes to out.
  pid_t Start(const std::string& distribution, const std::string& out, const std::vector<std::string>& more = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int in = open(keys_.c_str(), O_RDONLY);
      const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      std::vector<std::string> env = Environment(distribution);
      env.insert(env.end(), more.begin(), more.end());
      dos::test::BecomeProgram(INSTALL_BINARY, {}, in, log, log, distribution, env, false);
    }
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Waits until the product folder holds at least count files.
  bool WaitForFiles(size_t count) {
    for (int i = 0; i < 2000; ++i) {
      size_t files = 0;
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(c_ + "/PROD", ec); !ec && it != fs::end(it); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().filename().string().rfind(".diskinst", 0) != 0) ++files;
      }
      if (files >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::vector<Manifest> Records() const {
    std::vector<Manifest> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(state_ + "/diskinst", ec)) {
      if (entry.path().extension() != ".manifest") continue;
      std::string problem, body;
      std::optional<SealKey> key = LoadSealKey(state_ + "/diskinst", false, &problem);
      EXPECT_TRUE(key && OpenSealedRecord(dos::test::ReadFile(entry.path()), *key, &body, &problem)) << problem;
      auto parsed = ParseManifest(body);
      EXPECT_TRUE(std::holds_alternative<Manifest>(parsed)) << entry.path();
      if (auto* m = std::get_if<Manifest>(&parsed)) out.push_back(*m);
    }
    return out;
  }

  static std::set<std::string> FilesNamed(const Manifest& m) {
    std::set<std::string> out;
    for (const ManifestEntry& e : m.entries) {
      if (e.type != 'd') out.insert(e.path);
    }
    return out;
  }

  // The files below c/PROD, by path below it.
  std::set<std::string> FilesThere() const {
    std::set<std::string> out;
    for (const auto& [path, contents] : dos::test::ReadTree(c_ + "/PROD")) {
      if (!path.ends_with("/")) out.insert(path);
    }
    return out;
  }

  TempFolder temp_;
  std::string c_, state_, bin_, keys_;
};

TEST_F(RecordThroughTheInstaller, AFileTheArchiverKeptIsNeitherRecordedNorRemoved) {
  // Each archive's KEEP.TXT is damaged: the user's copy stays, put back or
  // never replaced.
  const std::vector<ArchiveFile> files = {{"KEEP.TXT", "the archive's", true}, {"NEW.TXT", "new"}};
  const struct {
    const char* what;
    DistributionItem item;
  } cases[] = {
      {"a ZIP entry with a bad CRC", {"DATA.ZIP", dos::test::StoredZip(files)}},
      {"an LHA entry with a bad CRC", {"DATA.LZH", dos::test::StoredLzh(files)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(c_);
    fs::remove_all(state_);
    fs::create_directories(c_ + "/PROD");
    dos::test::WriteFile(c_ + "/PROD/KEEP.TXT", "the user's own");
    const std::string a = Distribution(std::string("a-") + c.item.archive, "Kept Test", {c.item});
    dos::test::ProgramResult run = Run({}, a);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(dos::test::ReadFile(c_ + "/PROD/KEEP.TXT"), "the user's own") << run.out;

    std::vector<Manifest> records = Records();
    ASSERT_EQ(records.size(), 1u) << run.out << run.err;
    EXPECT_EQ(FilesNamed(records[0]), std::set<std::string>{"NEW.TXT"});
    dos::test::ProgramResult removed = Run({"--uninstall", records[0].name});
    EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
    EXPECT_EQ(FilesThere(), std::set<std::string>{"KEEP.TXT"});
    EXPECT_EQ(dos::test::ReadFile(c_ + "/PROD/KEEP.TXT"), "the user's own");
  }
}

TEST_F(RecordThroughTheInstaller, ARunEndedBySignalLeavesAnIncompleteRecordThatUninstallClears) {
  SlowUnzip("0.05");
  const std::string a = Distribution("a", "Signal Test", Items("S", 40));
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove_all(c_);
    fs::remove_all(state_);
    fs::create_directories(c_ + "/PROD");
    dos::test::WriteFile(c_ + "/PROD/MINE.TXT", "the user's own");
    const std::string out = temp_ / "out.txt";
    const pid_t pid = Start(a, out);
    ASSERT_TRUE(WaitForFiles(10)) << dos::test::ReadFile(out);
    kill(pid, sig);
    const int code = Wait(pid);
    EXPECT_NE(code, 0);
    std::set<std::string> there = FilesThere();
    ASSERT_LT(there.size(), 1u + 40 * 3) << "the run got to its end before the signal";

    dos::test::ProgramResult listed = Run({"--installed"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.out.find("(incomplete"), std::string::npos) << listed.out << listed.err;
    std::vector<Manifest> records = Records();
    ASSERT_EQ(records.size(), 1u) << listed.out << listed.err;
    EXPECT_FALSE(records[0].complete);
    // Every file the run left is named; the user's is not.
    there.erase("MINE.TXT");
    std::set<std::string> named = FilesNamed(records[0]);
    for (const std::string& file : there) EXPECT_TRUE(named.count(file)) << file << " is not in the record";
    EXPECT_FALSE(named.count("MINE.TXT"));

    dos::test::ProgramResult removed = Run({"--uninstall", records[0].name});
    EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
    EXPECT_EQ(FilesThere(), std::set<std::string>{"MINE.TXT"});
    EXPECT_TRUE(dos::test::Entries(c_ + "/PROD") == std::vector<std::string>{"MINE.TXT"})
        << ::testing::PrintToString(dos::test::Entries(c_ + "/PROD"));
  }
}

TEST_F(RecordThroughTheInstaller, WhatAHostProgramMadeBeforeTheRunWasEndedIsRecorded) {
  // The name-install step is a host program (allowed) that makes files and
  // then waits; the run is ended while it waits.
  const std::string a = temp_.MakeFolder("host-a");
  dos::test::WriteDistribution(a, "Host Test", "PROD", {{"H0.LZH", dos::test::StoredLzh(FilesOf("H0"))}});
  std::string script = dos::test::ReadFile(a + "/INSTALL.DTA");
  const size_t items = script.find("1 1 ");
  script = "1 Host Test\r\nPROD\r\n\r\n\r\nA:MAKER.EXE\r\n\r\n" + script.substr(items);
  dos::test::WriteFile(a + "/INSTALL.DTA", script);
  dos::test::WriteFile(a + "/MAKER.EXE",
                       "#!/bin/sh\necho made > HOSTMADE.TXT\nmkdir HOSTDIR\necho in > HOSTDIR/IN.TXT\nsleep 300\n",
                       0755);
  fs::create_directories(c_ + "/PROD");
  dos::test::WriteFile(c_ + "/PROD/MINE.TXT", "the user's own");
  const std::string out = temp_ / "out.txt";
  const pid_t pid = Start(a, out, {"DISKINST_HOST_PROGRAMS=1"});
  for (int i = 0; i < 2000 && !dos::test::Exists(c_ + "/PROD/HOSTDIR/IN.TXT"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(dos::test::Exists(c_ + "/PROD/HOSTDIR/IN.TXT")) << dos::test::ReadFile(out);
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 128 + SIGTERM);

  dos::test::ProgramResult listed = Run({"--installed"});
  EXPECT_NE(listed.out.find("(incomplete"), std::string::npos) << listed.out << listed.err;
  std::vector<Manifest> records = Records();
  ASSERT_EQ(records.size(), 1u) << listed.err;
  std::set<std::string> expected = {"HOSTMADE.TXT", "HOSTDIR/IN.TXT"};
  for (const ArchiveFile& f : FilesOf("H0")) expected.insert(f.name);
  EXPECT_EQ(FilesNamed(records[0]), expected);
  dos::test::ProgramResult removed = Run({"--uninstall", records[0].name});
  EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
  EXPECT_EQ(dos::test::Entries(c_ + "/PROD"), std::vector<std::string>{"MINE.TXT"});
}

TEST_F(RecordThroughTheInstaller, TwoRunsIntoOneDestinationAreSerialisedAndRecordedApart) {
  SlowUnzip("0.05");
  const std::string alpha = Distribution("alpha", "Alpha", Items("A", 12));
  const std::string beta = Distribution("beta", "Beta", Items("B", 12));
  const pid_t first = Start(alpha, temp_ / "alpha.txt");
  const pid_t second = Start(beta, temp_ / "beta.txt");
  EXPECT_EQ(Wait(first), 0) << dos::test::ReadFile(temp_ / "alpha.txt");
  EXPECT_EQ(Wait(second), 0) << dos::test::ReadFile(temp_ / "beta.txt");
  const std::string logs = dos::test::ReadFile(temp_ / "alpha.txt") + dos::test::ReadFile(temp_ / "beta.txt");
  EXPECT_NE(logs.find("Waiting for another installation into C:\\PROD to end"), std::string::npos) << logs;

  std::map<std::string, std::set<std::string>> named;
  for (const Manifest& m : Records()) {
    named[m.title] = FilesNamed(m);
    for (const ManifestEntry& e : m.entries) EXPECT_EQ(e.path.find(".diskinst"), std::string::npos) << e.path;
  }
  for (const auto& [title, prefix] : {std::pair{"Alpha", "A"}, std::pair{"Beta", "B"}}) {
    std::set<std::string> expected;
    for (int i = 0; i < 12; ++i) {
      for (const ArchiveFile& f : FilesOf(prefix + std::to_string(i))) expected.insert(f.name);
    }
    EXPECT_EQ(named[title], expected) << title;
  }
  EXPECT_EQ(FilesThere().size(), 2u * 12 * 3);
}

// Started after the kill, or already waiting for the killed run's
// destination: either way the next run takes the killed run's journal and
// names what it left.
TEST_F(RecordThroughTheInstaller, WhatARunKilledOutrightLeftIsNamedByTheNextRun) {
  const std::string a = Distribution("a", "Kill Test",
                                     {{"K0.LZH", dos::test::StoredLzh(FilesOf("K0"))},
                                      {"K1.ZIP", dos::test::StoredZipForUnzip(FilesOf("K1"))}});
  for (bool already_waiting : {false, true}) {
    SCOPED_TRACE(already_waiting ? "the next run waits meanwhile" : "the next run starts after");
    fs::remove_all(c_);
    fs::remove_all(state_);
    fs::create_directories(c_);
    SlowUnzip("300");
    const std::string out = temp_ / "out.txt", next_out = temp_ / "next.txt";
    const pid_t pid = Start(a, out);
    // The LHA archive is in; the ZIP archive's unzip waits.
    std::string left;
    for (int i = 0; i < 2000 && left.empty(); ++i) {
      for (const std::string& name : dos::test::Entries(c_ + "/PROD")) {
        if (name.rfind(".diskinst-unzip-", 0) == 0) left = name;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(left.empty()) << dos::test::ReadFile(out);
    for (int i = 0; i < 2000 && dos::test::ReadFile(out).find("unzip process") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SlowUnzip("0");
    pid_t next_pid = 0;
    if (already_waiting) {
      next_pid = Start(a, next_out);
      for (int i = 0; i < 2000 && dos::test::ReadFile(next_out).find("Waiting for another") == std::string::npos;
           ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    kill(pid, SIGKILL);
    Wait(pid);
    const std::string log = dos::test::ReadFile(out);
    const size_t said = log.find("unzip process ");
    ASSERT_NE(said, std::string::npos) << log;
    kill(std::atoi(log.c_str() + said + 14), SIGKILL);

    dos::test::ProgramResult next;
    if (already_waiting) {
      next.code = Wait(next_pid);
      next.err = dos::test::ReadFile(next_out);
      EXPECT_NE(next.err.find("Waiting for another installation"), std::string::npos) << next.err;
    } else {
      next = Run({}, a);
    }
    EXPECT_EQ(next.code, 0) << next.out << next.err;
    EXPECT_NE(next.err.find("/PROD/" + left + " was left by an installation that was killed (process " +
                            std::to_string(pid) + ")"),
              std::string::npos)
        << next.err;
    EXPECT_NE(next.err.find("ended before it could save its record"), std::string::npos) << next.err;
    for (const std::string& name : dos::test::Entries(c_ + "/PROD")) {
      EXPECT_NE(name.rfind(".diskinst", 0), 0u) << name;
    }
    std::vector<Manifest> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(FilesNamed(records[0]), FilesThere());
  }
}

// Ended while the LHA stand-in writes a large entry under its private name
// in a folder below the destination, over a file the user had there (moved
// aside meanwhile). By SIGTERM: the run removes its private file and puts
// the user's back on its way out. By SIGKILL: the next look at the records
// does both, a line for each. Either way the record names neither.
TEST_F(RecordThroughTheInstaller, WhatARunEndedMidEntryLeftBelowTheDestinationIsCleared) {
  const std::string big(32 << 20, 'b');
  const std::string a = Distribution(
      "a", "Deep Kill", {{"D0.LZH", dos::test::StoredLzh({{"FIRST.TXT", "first"}, {"SUB/BIG.DAT", big}})}});
  for (int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove_all(c_);
    fs::remove_all(state_);
    fs::create_directories(c_ + "/PROD/SUB");
    dos::test::WriteFile(c_ + "/PROD/SUB/BIG.DAT", "the user's own");
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (c_ + "/PROD/SUB").c_str(), IN_CREATE), 0);
    const pid_t pid = Start(a, temp_ / "out.txt");
    std::string made;
    alignas(inotify_event) char events[4096];
    while (made.empty()) {
      const ssize_t n = read(watch, events, sizeof events);
      ASSERT_GT(n, 0);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).starts_with(".diskinst-")) made = event->name;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    kill(pid, sig);
    EXPECT_EQ(Wait(pid), 128 + sig);
    close(watch);
    std::vector<std::string> left = dos::test::Entries(c_ + "/PROD/SUB");
    if (sig == SIGKILL) {
      ASSERT_EQ(left.size(), 2u) << "the run was not caught writing: " << ::testing::PrintToString(left);
    } else {
      EXPECT_EQ(left, std::vector<std::string>{"BIG.DAT"});
      EXPECT_EQ(dos::test::ReadFile(c_ + "/PROD/SUB/BIG.DAT"), "the user's own");
    }

    dos::test::ProgramResult next = Run({"--installed"});
    EXPECT_EQ(next.code, 0);
    const std::string by = " an installation that was killed (process " + std::to_string(pid) + ")";
    const size_t removed =
        next.err.find("/PROD/SUB/" + made + " was left by" + by + "; what it held was never installed");
    const size_t put_back =
        next.err.find("/PROD/SUB/BIG.DAT is the earlier file again:" + by + " had moved it aside");
    EXPECT_EQ(removed != std::string::npos, sig == SIGKILL) << next.err;
    EXPECT_EQ(put_back != std::string::npos, sig == SIGKILL) << next.err;
    EXPECT_EQ(dos::test::Entries(c_ + "/PROD/SUB"), std::vector<std::string>{"BIG.DAT"});
    EXPECT_EQ(dos::test::ReadFile(c_ + "/PROD/SUB/BIG.DAT"), "the user's own");
    std::vector<Manifest> records = Records();
    ASSERT_EQ(records.size(), 1u) << next.err;
    EXPECT_EQ(FilesNamed(records[0]), std::set<std::string>{"FIRST.TXT"});
  }
}

// The script's setup program, a DOS program, makes a folder and files
// outside the product's folder on drive C and rewrites a file the user had
// there in both ways setup programs did: the record names what it made,
// wherever it is on the drive, and --uninstall removes exactly that; the
// user's files stay, rewritten.
TEST_F(RecordThroughTheInstaller, WhatADosProgramMadeOutsideTheDestinationIsRecordedAndUninstalled) {
  const std::string a = temp_.MakeFolder("dos-a");
  dos::test::WriteDistribution(a, "Outside Test", "PROD", {{"O0.LZH", dos::test::StoredLzh(FilesOf("O0"))}});
  std::string script = dos::test::ReadFile(a + "/INSTALL.DTA");
  script = "1 Outside Test\r\nPROD\r\n\r\n\r\n\r\nA:MADEDIR.COM\r\n" + script.substr(script.find("1 1 "));
  dos::test::WriteFile(a + "/INSTALL.DTA", script);
  dos::test::WriteFile(a + "/MADEDIR.COM", dos::test::ReadFile(std::string(DOS_FIXTURE_DIR) + "/MADEDIR.COM"));
  dos::test::WriteFile(c_ + "/USER.TXT", "the user's own");
  dos::test::WriteFile(c_ + "/USER2.TXT", "the user's own");
  fs::create_directories(c_ + "/KEEP");
  dos::test::WriteFile(c_ + "/KEEP/MINE.TXT", "the user's own");

  dos::test::ProgramResult run = Run({}, a);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  ASSERT_EQ(dos::test::ReadFile(c_ + "/MADEDIR/MADE.TXT"), "made") << run.out;
  std::vector<Manifest> records = Records();
  ASSERT_EQ(records.size(), 1u) << run.err;
  std::set<std::string> outside;
  for (const ManifestEntry& e : records[0].entries) {
    if (e.place.empty()) continue;
    outside.insert(e.path + (e.type == 'd' ? "/" : ""));
    EXPECT_EQ(e.place, fs::canonical(c_).string()) << e.path;
  }
  EXPECT_EQ(outside, (std::set<std::string>{"MADEDIR/", "MADEDIR/MADE.TXT", "NEWTOP.TXT"}));

  dos::test::ProgramResult listed = Run({"--installed"});
  EXPECT_NE(listed.out.find("\t5 files\t"), std::string::npos) << listed.out;  // 3 in PROD, 2 outside
  dos::test::ProgramResult removed = Run({"--uninstall", records[0].name});
  EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
  EXPECT_NE(removed.out.find("Removed 5 files of Outside Test from " + fs::canonical(c_).string() +
                             "/PROD (2 of them outside it)"),
            std::string::npos)
      << removed.out;
  std::map<std::string, std::string> left = dos::test::ReadTree(c_);
  EXPECT_EQ(left, (std::map<std::string, std::string>{{"KEEP/", ""},
                                                      {"KEEP/MINE.TXT", "the user's own"},
                                                      {"USER.TXT", "made"},
                                                      {"USER2.TXT", "made"}}));
}

// A file a DOS program makes outside the destination and then renames
// (FILES.COM: C:\OUT\DATA.TXT written, closed, renamed DONE.TXT) is recorded
// under its new name with its bytes, so that an uninstall removes it as
// unchanged.
TEST_F(RecordThroughTheInstaller, AFileMadeOutsideAndRenamedIsRecordedWithItsBytes) {
  const std::string a = temp_.MakeFolder("dos-a");
  dos::test::WriteDistribution(a, "Renamed Test", "PROD", {{"O0.LZH", dos::test::StoredLzh(FilesOf("O0"))}});
  std::string script = dos::test::ReadFile(a + "/INSTALL.DTA");
  script = "1 Renamed Test\r\nPROD\r\n\r\n\r\n\r\nA:FILES.COM\r\n" + script.substr(script.find("1 1 "));
  dos::test::WriteFile(a + "/INSTALL.DTA", script);
  dos::test::WriteFile(a + "/FILES.COM", dos::test::ReadFile(std::string(DOS_FIXTURE_DIR) + "/FILES.COM"));

  dos::test::ProgramResult run = Run({}, a);
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  ASSERT_EQ(dos::test::ReadFile(c_ + "/OUT/DONE.TXT"), "abc") << run.out;
  std::vector<Manifest> records = Records();
  ASSERT_EQ(records.size(), 1u) << run.err;
  std::map<std::string, ManifestEntry> outside;
  for (const ManifestEntry& e : records[0].entries) {
    if (!e.place.empty()) outside[e.path] = e;
  }
  ASSERT_EQ(outside.size(), 2u);
  EXPECT_EQ(outside["OUT"].type, 'd');
  EXPECT_EQ(outside["OUT/DONE.TXT"].size, 3u);
  EXPECT_EQ(outside["OUT/DONE.TXT"].sha256, dos::Sha256Hex("abc"));

  dos::test::ProgramResult removed = Run({"--uninstall", records[0].name});
  EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
  EXPECT_EQ(removed.out.find("Kept"), std::string::npos) << removed.out;
  EXPECT_FALSE(fs::exists(c_ + "/OUT")) << removed.out;
}

}  // namespace
}  // namespace installer
