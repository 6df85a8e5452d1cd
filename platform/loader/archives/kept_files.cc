#include "platform/loader/archives/kept_files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos {

KeptFiles::~KeptFiles() { Finish(false); }

void KeptFiles::Keep(const std::string& path, const std::string& shown) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  size_t slash = path.rfind('/');
  std::string aside = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
                      "/.diskinst-kept-XXXXXX";
  int fd = mkstemp(aside.data());
  if (fd < 0) return;
  close(fd);
  if (rename(path.c_str(), aside.c_str()) != 0) {
    unlink(aside.c_str());
    return;
  }
  kept_.push_back({path, aside, shown});
}

std::vector<std::string> KeptFiles::Finish(bool ended_well) {
  std::vector<std::string> put_back;
  for (const Kept& k : kept_) {
    struct stat st;
    if (ended_well && lstat(k.path.c_str(), &st) == 0) {
      unlink(k.aside.c_str());
    } else if (rename(k.aside.c_str(), k.path.c_str()) == 0) {
      put_back.push_back(k.shown);
    }
  }
  kept_.clear();
  return put_back;
}

}  // namespace dos
