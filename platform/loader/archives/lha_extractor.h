// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The stand-in for LHARC.EXE and for self-extracting LHA archives. Headers
// are read by our own code (lha_header.h), the data decoded by the lhasa
// library or, for -lh2- and -lh3-, by our own decoders
// (lha_entry_decoder.h). Names stay exactly as stored; every write is
// checked, and a full destination is reported and ends the archive; a CRC error is reported and
// never replaces an existing file; entries that could land outside the
// destination are refused, each with a line in the log, and names stored
// from the root ("\X.TXT", "C:\X.TXT") are made relative to it, also with a
// line. Entries are made in archive order, so of two entries of one name
// (a link, then a file) the later one stays. Files are written
// under a temporary name and renamed into place when complete, so a failed
// extraction never destroys the file it would have replaced.
//
// The command line as LHARC reads it: a command ("e" extracts every file
// into the output folder itself, "x" keeps the archive's folders; a
// self-extracting archive takes none and keeps folders), options (/eDIR the
// output folder; /m no query: existing files are replaced; /c no time check:
// replaced even when not older; a "-" after a letter turns it off), then the
// archive (LHARC.EXE only; ".LZH" is added to a name without extension), an
// output folder (a word ending in "\" or ":") and the file specs.

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loader/archives/archive_loss.h"

namespace dos {

class Console;
class DriveTable;
class MadeEntries;

struct LharcOptions {
  char command = 'x';             // 'e' or 'x'; anything else is not stood in for
  bool replace_existing = false;  // /m
  bool skip_time_check = false;   // /c
  std::string archive;            // the DOS name of the archive (LHARC.EXE)
  std::string destination;        // the DOS output folder; empty: the current one
  std::vector<std::string> specs;
  bool self_extracting = false;   // the archive is behind a program
};

LharcOptions ParseLharcTail(std::string_view tail, bool self_extracting);

class LhaExtractor {
 public:
  explicit LhaExtractor(Console& console) : console_(console) {}
  // Told each entry the extraction puts in the destination; Run takes the
  // drive table's when none is set.
  void SetMadeEntries(MadeEntries* made) { made_ = made; }

  // A self-extracting archive run as a program asks, as its DOS program
  // does, whether to overwrite each file that exists (without /m):
  // "NAME Overwrite [Y/N] ", and takes the key typed (Y replaces; N, Esc
  // or the end of the input keep the file).
  void SetAsking(bool asking) { asking_ = asking; }

  // Runs LHARC's command tail: finds the archive it names (or, for a
  // self-extracting program, self_archive, its host path) and its output
  // folder on the drives, then extracts, as Extract.
  int16_t Run(DriveTable& drives, std::string_view tail, std::string self_archive);

  // Extracts the archive's chosen entries into dest_dir (a host folder). The
  // archive's faults are lines in the log; the result is 0, or
  // kArchiveIncomplete when data was lost (Loss() says what): an entry not
  // written whole, one with a CRC error, a full destination, a damaged or
  // cut archive.
  int16_t Extract(const std::string& archive, const std::string& dest_dir,
                  const LharcOptions& options);
  // The same over archive bytes already in memory (a self-extracting
  // program's archive is found behind the program).
  int16_t ExtractData(std::span<const uint8_t> data, std::string_view archive_name,
                      const std::string& dest_dir, const LharcOptions& options);
  // What the last extraction lost.
  const ArchiveLoss& Loss() const { return loss_; }

 private:
  // Makes the link at path (below the folder top, shown in the log as
  // shown) to target; an existing entry there is replaced only when replace
  // is set, and never a folder.
  // The entries of ExtractData from the first one's header at offset on;
  // what is lost goes into loss_.
  void ExtractEntries(std::span<const uint8_t> data, size_t offset, const std::string& archive,
                      const std::string& dest_dir, const LharcOptions& options);
  void MakeLink(int top, const std::string& target, const std::string& path, const std::string& shown,
                bool replace);
  // Whether an entry leaves the file that exists in its place as it is
  // (the line for it written), asking where this extractor asks.
  bool KeepsExisting(const struct stat& existing, const std::string& shown, bool made_here, time_t entry_time,
                     const LharcOptions& options);
  // Asks the question for an existing file; true for Y.
  bool AskOverwrite(const std::string& shown);
  // Makes the folder path below top and those above it; each it makes is
  // told first (known: the folders already seen there).
  int MakeFolders(int top, const std::string& path);

  Console& console_;
  bool asking_ = false;
  ArchiveLoss loss_;
  MadeEntries* made_ = nullptr;
  // While an extraction runs: its output folder, and the folders seen there.
  struct Place {
    std::string dest_dir;
    std::set<std::string> known_folders;
  } place_;
};

}  // namespace dos
