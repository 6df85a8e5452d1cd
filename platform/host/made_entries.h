// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the programs of a run make below their destination, told as they
// make it, so that the installation record names exactly what the run made
// or replaced and costs what was made, never what the destination holds.
//
// The archive stand-ins tell each file and link before it takes its place
// (a run ended between the two leaves a record naming an entry that never
// came, which an uninstall counts as gone; never an entry the record does
// not name), and take it back when it did not get there or an earlier file
// was put back over it. The drive table tells what DOS programs create,
// rename and delete through it; their files are hashed when the command
// ends. A program that writes on its own (a host program, an emulator)
// runs between UntoldWritesBegin and UntoldWritesEnd, and the record looks
// at the destination's tree before and after it. The private names the
// stand-ins write under, and the earlier files they move aside, are told
// too, so that the next run finds what a killed run left anywhere below
// the destination.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace dos {

struct MadeEntry {
  char type = 'f';      // 'f' a file, 'l' a link, 'd' a folder
  uint64_t size = 0;    // a file's size; 0 otherwise
  std::string sha256;   // of a file's contents or a link's target; "-" for
                        // a folder; empty: not known yet (a file a DOS
                        // program is still writing)
};

class MadeEntries {
 public:
  virtual ~MadeEntries() = default;
  // The entry at host_path is made or replaced by the run.
  virtual void Made(const std::string& host_path, const MadeEntry& entry) = 0;
  // The entry at host_path is no longer the run's: removed, never made, or
  // an earlier file put back over it.
  virtual void Gone(const std::string& host_path) = 0;
  // An entry moved within the destination: when it was the run's, it stays
  // the run's at its new place (a folder with everything below it).
  virtual void Renamed(const std::string& from, const std::string& to) = 0;
  // A file opened for writing: when it is the run's, it is hashed again.
  virtual void Touched(const std::string& host_path) = 0;
  // A program whose writes nobody tells runs between these two.
  virtual void UntoldWritesBegin() = 0;
  virtual void UntoldWritesEnd() = 0;
  // A file is about to be written at host_path under a private name of the
  // run's, to take an entry's name once whole: a run killed before that
  // leaves it, and the next run removes it.
  virtual void WritingPrivately(const std::string& /*host_path*/) {}
  // The earlier file at host_path is about to be moved aside to aside_path
  // while an archiver replaces it: a run killed before it is back or gone
  // leaves it there, and the next run puts it back.
  virtual void MovedAside(const std::string& /*host_path*/, const std::string& /*aside_path*/) {}
};

// The entry name of the open folder fd as it stands (a file hashed, a
// link's target hashed); nothing when it cannot be read or is neither a
// file, a link nor a folder.
std::optional<MadeEntry> DescribeEntry(int folder, const std::string& name);
// The same when the entry's lstat is known already (st).
std::optional<MadeEntry> DescribeEntry(int folder, const std::string& name, const struct stat& st);

// Tells made, when there is one, every entry below the folder fd (the
// folder itself excluded), at host paths below host_path.
void TellTree(MadeEntries* made, int folder, const std::string& host_path, int depth = 0);

// Brackets a program whose writes nobody tells.
class UntoldWrites {
 public:
  explicit UntoldWrites(MadeEntries* made) : made_(made) {
    if (made_ != nullptr) made_->UntoldWritesBegin();
  }
  ~UntoldWrites() {
    if (made_ != nullptr) made_->UntoldWritesEnd();
  }
  UntoldWrites(const UntoldWrites&) = delete;
  UntoldWrites& operator=(const UntoldWrites&) = delete;

 private:
  MadeEntries* made_;
};

}  // namespace dos
