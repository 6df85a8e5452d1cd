// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a run makes outside its destination, on a drive it writes: a DOS
// program of the script that makes C:\MADEDIR beside the product's C:\PROD,
// or a file in C:\. Each entry is kept below the root of the drive that
// holds it (its place), so that the record names it and an uninstall
// removes it as it removes the destination's own entries. Only what the
// run created is the run's out there: a file the user had, which a program
// rewrote (an AUTOEXEC.BAT), or removed and put a new one in its place
// (AUTOEXEC.NEW written, the old one deleted, the new one renamed), stays
// out of the record, so that an uninstall never removes it.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "install/manifest_entry.h"
#include "platform/host/made_entries.h"

namespace installer {

class RecordJournal;

class RecordedElsewhere {
 public:
  // The host folder of the root of the writable drive that holds a host
  // path; empty when none does.
  using PlaceOf = std::function<std::string(const std::string& host_path)>;
  void SetPlaceOf(PlaceOf place_of) { place_of_ = std::move(place_of); }

  // What the programs tell of a host path outside the destination, each
  // also in journal when there is one. made: recorded when a place holds
  // it and it is new (a folder is told once made; a file before, so that
  // one standing there already is the user's) or the run's already.
  void Made(const std::string& host_path, const dos::MadeEntry& made, const std::string& source,
            RecordJournal* journal);
  // The entry and everything below it, taken out of the record; by the
  // rest of their host paths after host_path ("" the entry itself).
  std::vector<std::pair<std::string, ManifestEntry>> Take(const std::string& host_path, RecordJournal* journal);
  // Entries moved in from elsewhere (a rename): recorded at their new host
  // paths when a place holds them.
  void PutMoved(const std::string& host_path, std::vector<std::pair<std::string, ManifestEntry>> moved,
                RecordJournal* journal);
  void Touched(const std::string& host_path);
  // A command has ended: the files it made or rewrote are hashed (source
  // names it where no command was known).
  void AfterCommand(const std::string& source, RecordJournal* journal);

  bool Empty() const { return entries_.empty(); }
  void AppendTo(std::vector<ManifestEntry>* out) const;

 private:
  // The entry's place and path below it for a host path; false when no
  // place holds it.
  bool Locate(const std::string& host_path, ManifestEntry* entry) const;
  void Put(const std::string& host_path, ManifestEntry entry, RecordJournal* journal);

  PlaceOf place_of_;
  std::map<std::string, ManifestEntry> entries_;  // by host path
  // Host paths where something of the user's stood before the run: what
  // the run puts there later (a file rewritten, or written anew and
  // renamed over it) is still not the run's.
  std::set<std::string> theirs_;
  std::vector<std::string> unsettled_;            // host paths whose contents are not known yet
};

}  // namespace installer
