// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/kept_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/beneath.h"
#include "platform/host/made_entries.h"
#include "platform/host/private_paths.h"

namespace dos {

KeptFiles::~KeptFiles() { Finish(false); }

void KeptFiles::Keep(const std::string& path, const std::string& shown) {
  ParentBeneath folder = OpenParentBeneath(top_, path);
  if (folder.error != 0) return;
  struct stat st;
  if (fstatat(folder.folder.Get(), folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(st.st_mode)) {
    return;
  }
  std::string parent = path.substr(0, path.size() - folder.name.size());
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string aside = ".diskinst-kept-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    if (made_ != nullptr) made_->MovedAside(dest_dir_ + "/" + path, dest_dir_ + "/" + parent + aside);
    int err = RenameBeneath(folder.folder.Get(), folder.name, folder.folder.Get(), aside, false);
    if (err == 0) {
      // A run ended by a signal puts it back on its way out.
      const int noted =
          dest_dir_.empty() ? -1 : NoteMovedAside(dest_dir_ + "/" + parent + aside, dest_dir_ + "/" + path);
      kept_.push_back({path, parent + aside, shown, noted});
      return;
    }
    if (err != EEXIST) return;
  }
}

std::vector<std::string> KeptFiles::Finish(bool ended_well) {
  std::vector<std::string> put_back;
  for (const Kept& k : kept_) {
    ParentBeneath folder = OpenParentBeneath(top_, k.path);
    struct stat st;
    bool written = folder.error == 0 &&
                   fstatat(folder.folder.Get(), folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (ended_well && written) {
      RemoveBeneath(top_, k.aside);
    } else if (RenameBeneath(top_, k.aside, top_, k.path, true) == 0) {
      if (made_ != nullptr) made_->Gone(dest_dir_ + "/" + k.path);
      put_back.push_back(k.shown);
    }
    ForgetMovedAside(k.noted);
  }
  kept_.clear();
  return put_back;
}

}  // namespace dos
