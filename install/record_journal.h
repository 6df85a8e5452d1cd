// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The journal of a run's installation record: kept beside the records
// while the run installs, one line appended at once for each entry the run
// is told it made or lost, so that a run ended by a signal, or killed
// outright, leaves a journal naming everything it had made. The run holds
// an exclusive lock (flock) on its journal for its whole life and removes
// the journal once its record is saved; a journal whose lock is free
// belongs to a run that ended without saving, and the next look at the
// records (--installed, --uninstall, an installation) saves what it names
// as the record of an incomplete installation, merged like any record.
// Each line carries an HMAC under the records' key (record_seal.h) of the
// line and the tag of the line before it, so that a journal is taken only
// up to the first line that was not written by this program.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "install/tree_snapshot.h"

namespace installer {

class RecordJournal {
 public:
  RecordJournal() = default;
  ~RecordJournal();
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  // Starts a new journal in directory for the product's title and its
  // destination's host folder: false with *error set when it cannot.
  bool Open(const std::string& directory, std::string_view title, const std::string& destination,
            std::string* error);
  bool IsOpen() const { return fd_ >= 0; }
  // An entry made or replaced (sha256 empty: not known yet) ...
  void Add(char type, uint64_t size, std::string_view sha256, std::string_view source, std::string_view path,
           std::string_view place = {});
  // ... and one, with everything below it, that is no longer the run's;
  // place: the folder an entry outside the destination is below.
  void Remove(std::string_view path, std::string_view place = {});
  // Files are written under private names with prefix in folder (written
  // once for each folder), and an earlier file at path is moved aside to
  // aside: a journal that stays has them cleared when it is taken
  // (killed_run_leftovers.h).
  void WritingPrivately(std::string_view folder, std::string_view prefix);
  void MovedAside(std::string_view path, std::string_view aside);
  // A program whose writes nobody tells starts, the destination's tree as
  // it stands before (written whole), and has ended: a journal that ends
  // between the two has what the program made found by comparing the tree
  // with that when it is taken.
  void UntoldBegin(const TreeSnapshot& before);
  void UntoldEnd();
  // The record is saved: the journal goes.
  void Discard();

 private:
  void Append(const std::string& line);

  int fd_ = -1;
  std::string path_;
  std::vector<uint8_t> key_;
  std::string chain_;  // the last line's tag
  std::set<std::string> private_folders_;  // written: each folder and prefix once
};

// Saves every journal in directory that no running installation holds as
// an incomplete record and removes it; a line for each, for the host.
std::vector<std::string> RecoverJournals(const std::string& directory);

}  // namespace installer
