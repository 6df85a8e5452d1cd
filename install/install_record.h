// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The record of what one installation put under its destination: every file
// and link the run's programs created or replaced there, and every folder
// they made, with the size, the SHA-256 and the command whose run made it.
// It is kept as a manifest in the host's state folder
// (${XDG_STATE_HOME:-~/.local/state}/diskinst), never inside the product's
// folder, which stays exactly as the installation leaves it; `install
// --uninstall NAME` later removes exactly the recorded things that are still
// as they were.
//
// The programs tell what they make (platform/made_entries.h): the archive
// stand-ins each entry they put in place, the drive table what DOS programs
// create through it; only around a program whose writes nobody tells (a
// host program, an emulator) is the destination's tree looked at before and
// after. So the record names what the run made, never a file an archiver
// kept or put back, nor another run's private folder, and costs what the
// run makes. While the run installs, every entry is also in its journal
// (record_journal.h), which a run ended early leaves behind; a record saved
// from a run that did not get to its end is marked incomplete. The run
// holds its destination locked (destination_lock.h) from its first command
// there to its end.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "install/destination_lock.h"
#include "install/manifest_entry.h"
#include "install/record_elsewhere.h"
#include "install/tree_snapshot.h"
#include "platform/host/beneath.h"
#include "platform/host/made_entries.h"
#include "platform/host_settings.h"

namespace installer {

struct Manifest {
  std::string name;         // the file's name without ".manifest"
  std::string title;        // the product's title as the script gives it
  std::string destination;  // the host folder of the destination, without links
  // The destination folder's device and inode when the record was saved:
  // an uninstall removes nothing from a folder that is not this one.
  uint64_t device = 0, inode = 0;
  std::string written;      // UTC time, ISO 8601
  bool complete = true;     // false: the run ended before its end
  // The folders of the entries outside the destination, each with its
  // device and inode when the record was saved, as the destination's.
  struct Place {
    std::string folder;
    uint64_t device = 0, inode = 0;
  };
  std::vector<Place> places;
  std::vector<ManifestEntry> entries;
};

// The manifests' folder: ${XDG_STATE_HOME:-$HOME/.local/state}/diskinst.
std::string ManifestDirectory(const dos::HostSettings& settings);
// The manifest's text, closed by a checksum line over everything before it
// (the seal that makes it trusted is added over it: install/record_seal.h).
std::string FormatManifest(const Manifest& manifest);
// A manifest read back; a message when it is damaged or was edited.
std::variant<Manifest, std::string> ParseManifest(std::string_view text);
// The whole text of a manifest file; false when it cannot be read.
bool ReadManifestFile(const std::string& path, std::string* text);
// The name a product's manifest is saved under: its title in lower case,
// letters and digits, words joined by "-" ("product" when none is left).
std::string ManifestName(std::string_view title);
// A field of a manifest's line as written (%XX for blanks, "%", control
// bytes and DEL) and read back; false when it is not readable.
std::string EscapeField(std::string_view text);
bool UnescapeField(std::string_view text, std::string* out);
// Saves entries as the record of title in destination into directory,
// merged with an earlier record of the same product and destination (the
// entries given win); gives the manifest's name, or a message.
bool SaveRecord(const std::string& directory, std::string_view title, const std::string& destination,
                const std::vector<ManifestEntry>& entries, bool complete, std::string* name, std::string* error);

class RecordJournal;

class InstallRecord : public dos::MadeEntries {
 public:
  // place_of: the host folder of the root of the writable drive that holds
  // a host path outside the destination, for what the run makes out there
  // (none: only the destination's entries are recorded).
  explicit InstallRecord(RecordedElsewhere::PlaceOf place_of = {});
  ~InstallRecord() override;
  InstallRecord(const InstallRecord&) = delete;
  InstallRecord& operator=(const InstallRecord&) = delete;

  // Where the run's journal is kept; without it the record keeps no
  // journal (tests). The product's title goes into it.
  void KeepJournal(const std::string& directory) { journal_directory_ = directory; }
  void SetTitle(std::string_view title) { journal_title_ = std::string(title); }
  // A command is about to run with its destination at destination_host.
  // The first one fixes the record's destination (one record is for one
  // destination) and takes its lock: when another run holds it, waiting()
  // is called once before the wait.
  void BeforeCommand(const std::string& destination_host, std::string_view command = {},
                     const std::function<void()>& waiting = {});
  // The command has ended: what it made and whose contents were not known
  // yet (files DOS programs wrote) is hashed now.
  void AfterCommand(std::string_view command);
  // The run made the destination folder itself: an uninstall removes it
  // too when nothing else is left in it. Recorded as the folder ".".
  void NoteDestinationMade(const std::string& destination_host);

  // dos::MadeEntries: what the programs tell.
  void Made(const std::string& host_path, const dos::MadeEntry& entry) override;
  void Gone(const std::string& host_path) override;
  void Renamed(const std::string& from, const std::string& to) override;
  void Touched(const std::string& host_path) override;
  void UntoldWritesBegin() override;
  void UntoldWritesEnd() override;
  void WritingPrivately(const std::string& host_path) override;
  void MovedAside(const std::string& host_path, const std::string& aside_path) override;

  bool Empty() const { return entries_.empty() && !destination_made_ && elsewhere_.Empty(); }
  std::vector<ManifestEntry> Entries() const;
  // Lines for the host about the destination: what runs that were killed
  // left in it.
  const std::vector<std::string>& Notices() const { return notices_; }

  // Saves the record (merged with an earlier one of the same product and
  // destination) into directory, sealed with the user's key there, marked
  // incomplete unless complete; gives the manifest's name, or a message.
  // The journal goes once it is saved.
  bool Save(const std::string& directory, std::string_view title, std::string* name, std::string* error,
            bool complete = true);

 private:
  // The path below the destination of a host path; nothing when it is not
  // below it.
  std::optional<std::string> Below(const std::string& host_path) const;
  void Put(ManifestEntry entry);
  void Drop(const std::string& path);
  // Hashes a file whose contents were not known.
  void Settle(const std::string& path);

  std::string destination_;
  std::string current_command_;
  dos::UniqueFd top_;  // the destination folder
  DestinationLock lock_;
  std::map<std::string, ManifestEntry> entries_;
  RecordedElsewhere elsewhere_;  // what the run makes outside the destination
  std::vector<std::string> unsettled_;  // paths made or touched by the command running
  TreeSnapshot before_;                  // while a program whose writes nobody tells runs
  int untold_depth_ = 0;
  bool destination_made_ = false;
  std::string journal_directory_, journal_title_;  // the directory only until the journal is opened
  std::unique_ptr<RecordJournal> journal_;
  std::vector<std::string> notices_;
};

}  // namespace installer
