// Records of installations (XDG_STATE_HOME) made by one test program go into
// a folder of its own below the one the test run names, removed when the
// program ends. Records in a shared folder would pile up run after run (one
// per destination, and the tests make a new destination each time) until
// the installer refuses a new name.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

class PrivateStateFolder : public testing::Environment {
 public:
  void SetUp() override {
    const char* shared = getenv("XDG_STATE_HOME");
    if (shared == nullptr) return;
    mkdir(shared, 0700);
    std::string pattern = std::string(shared) + "/run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    setenv("XDG_STATE_HOME", folder_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

const testing::Environment* const kPrivateStateFolder =
    testing::AddGlobalTestEnvironment(new PrivateStateFolder);

}  // namespace
