// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files an outside archiver is about to replace, moved aside (renamed within
// their own folder) before it runs and put back when it did not end well: an
// unzip that fails half way, on a full disk above all, truncates the file it
// was replacing, and the copy that was there before must not be lost with
// it. When the archiver ended well the kept copies are deleted. Every path
// is resolved below the destination's descriptor (platform/host/beneath.h).

#include <string>
#include <vector>

namespace dos {

class MadeEntries;

class KeptFiles {
 public:
  // top: the destination folder's descriptor, which outlives this object.
  explicit KeptFiles(int top) : top_(top) {}
  // A file put back is no longer the run's: made (when there is one) is
  // told, at its place below dest_dir, the destination's host path.
  void TellPutBack(MadeEntries* made, const std::string& dest_dir) {
    made_ = made;
    dest_dir_ = dest_dir;
  }
  KeptFiles(const KeptFiles&) = delete;
  KeptFiles& operator=(const KeptFiles&) = delete;
  // Anything still kept is put back.
  ~KeptFiles();

  // Moves the file at path (below the destination) aside when one is there
  // (not a folder); shown names it in the log.
  void Keep(const std::string& path, const std::string& shown);

  // After the archiver: when it ended well the kept copies of the files it
  // wrote go; otherwise, and for a file it did not write after all (a
  // warning such as an entry skipped), each is put back over whatever the
  // archiver left. Returns the names of those put back.
  std::vector<std::string> Finish(bool ended_well);

 private:
  struct Kept {
    std::string path, aside, shown;
    int noted = -1;  // the slot that has the ending signals put it back
  };
  int top_;
  std::vector<Kept> kept_;
  MadeEntries* made_ = nullptr;
  std::string dest_dir_;
};

}  // namespace dos
