// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The temporary file an LHA entry is written to before it takes its name:
// made new beside that name, and noted for the ending signals from before
// it exists until it is renamed or removed; told to the record, for a run
// killed outright.

#include <string>

#include "platform/host/beneath.h"
#include "platform/host/made_entries.h"
#include "platform/host/private_paths.h"

namespace dos {

// A private path noted for the ending signals while this lives.
class NotedPrivatePath {
 public:
  NotedPrivatePath() = default;
  ~NotedPrivatePath() { ForgetPrivatePath(slot_); }
  NotedPrivatePath(const NotedPrivatePath&) = delete;
  NotedPrivatePath& operator=(const NotedPrivatePath&) = delete;
  void Note(const std::string& path) {
    ForgetPrivatePath(slot_);
    slot_ = NotePrivatePath(path);
  }

 private:
  int slot_ = -1;
};

// A new file for the data, beside the name it will take (in host_folder,
// the folder's host path with its "/"). O_EXCL: nothing standing there (a
// link above all) is ever opened; the name only needs to be new. The name
// is noted for the ending signals before the file is made, so that a
// signal at any moment leaves no file behind, and told to made (when there
// is one), so that the next run finds it when this one is killed.
UniqueFd CreateTemporary(int folder, const std::string& host_folder, std::string* name, NotedPrivatePath& noted,
                         MadeEntries* made);

}  // namespace dos
