// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

UniqueFd CreateTemporary(int folder, const std::string& host_folder, std::string* name, NotedPrivatePath& noted,
                         MadeEntries* made) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = ".diskinst-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    noted.Note(host_folder + *name);
    if (made != nullptr) made->WritingPrivately(host_folder + *name);
    UniqueFd fd = OpenBeneath(folder, *name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd.Valid() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

}  // namespace dos
