// SPDX-License-Identifier: GPL-2.0-or-later
// Every test program runs with a home folder of its own, made fresh below
// the build tree when the program starts and removed when it ends: the
// settings of the tests (test_settings.h) and the environment of every
// program they start point HOME and the XDG data, state, configuration and
// cache folders into it. So the records of installations, a default drive C
// and whatever a started program (DOSBox included) writes under HOME never
// reach the home folder of whoever runs the tests, however the test program
// is started; and records in a shared folder would pile up run after run
// (one per destination, and the tests make a new destination each time)
// until the installer refuses a new name.
//
// Each test has a home folder of its own inside it, made as the test
// starts and removed as it ends, as when each test runs as a program of its
// own: what one test leaves there (the journal of an installation a test
// ended with SIGKILL, a record) never reaches the next, in whatever order
// the tests run in one process.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_settings.h"

namespace dos::test {

namespace {

std::string g_run_folder;  // of the program
std::string g_folder;      // of the test that runs; the program's between tests

class PrivateHomeFolder : public testing::Environment {
 public:
  void SetUp() override {
    const std::string base = DISKINST_BINARY_DIR "/tests/home";
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    std::string pattern = base + "/run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "no private home folder in " << base;
    g_run_folder = g_folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!g_run_folder.empty()) std::filesystem::remove_all(g_run_folder, ignored);
    g_folder = g_run_folder;
  }
};

class HomeFolderPerTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    if (g_run_folder.empty()) return;
    std::string pattern = g_run_folder + "/test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) g_folder = pattern;
  }
  void OnTestEnd(const testing::TestInfo&) override {
    if (g_folder == g_run_folder) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    g_folder = g_run_folder;
  }
};

const testing::Environment* const kPrivateHomeFolder = testing::AddGlobalTestEnvironment(new PrivateHomeFolder);
const bool kHomeFolderPerTest = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new HomeFolderPerTest);
  return true;
}();

}  // namespace

const std::string& PrivateHome() { return g_folder; }

std::vector<std::string> TestEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> home = {"HOME=" + g_folder, "XDG_DATA_HOME=" + g_folder + "/.local/share",
                                   "XDG_STATE_HOME=" + g_folder + "/.local/state",
                                   "XDG_CONFIG_HOME=" + g_folder + "/.config",
                                   "XDG_CACHE_HOME=" + g_folder + "/.cache"};
  home.insert(home.end(), changes.begin(), changes.end());
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& change : home) {
    const std::string name = name_of(change);
    std::erase_if(env, [&](const std::string& entry) { return name_of(entry) == name; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

std::string InPrivateHome(const std::string& command) {
  std::string line = "export";
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    for (const std::string& entry : TestEnvironment()) {
      if (!entry.starts_with(std::string(name) + "=")) continue;
      std::string quoted;
      for (char c : entry.substr(entry.find('=') + 1)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      line += " " + std::string(name) + "='" + quoted + "'";
    }
  }
  return line + "; " + command;
}

HostSettings TestSettings(const std::vector<std::string>& changes) {
  return HostSettings::FromEntries(TestEnvironment(changes));
}

}  // namespace dos::test
