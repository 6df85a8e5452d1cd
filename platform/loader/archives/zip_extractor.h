// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The stand-in for PKUNZIP.EXE and for self-extracting ZIP archives: reads
// their command-line options and extracts. The entries are listed first;
// those that could land outside the destination are refused, each with a
// line in the log, and the rest are extracted: stored and deflated ones in
// this process, as unzip would make them (zip_unpack_here.h), reduced ones
// by our own expansion (zip_own_entries.h), and an archive holding any other
// kind with Info-ZIP unzip, started directly (never through a shell), whose
// own messages go through the console into the log.
//
// Options as PKUNZIP reads them: -o overwrites existing files (without it
// they are kept), -d keeps the archive's folders (without it every file goes
// into the output folder itself), -x<spec> leaves files out; other options
// are accepted and have no effect here. Then the archive (PKUNZIP.EXE only:
// a self-extracting archive is the program itself), an output folder (a word
// ending in "\" or ":") and the file specs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_settings.h"
#include "platform/loader/archives/archive_loss.h"
#include "platform/loader/archives/zip_directory.h"

namespace dos {

class Console;
class DriveTable;
class MadeEntries;
class ExtractionFolders;

struct PkunzipOptions {
  bool overwrite = false;     // -o
  bool keep_folders = false;  // -d
  std::string archive;        // the DOS name of the archive (PKUNZIP.EXE)
  std::string destination;    // the DOS output folder; empty: the current one
  std::vector<std::string> specs;     // the files chosen; none: all
  std::vector<std::string> excluded;  // -x<spec>
};

// self_extracting: the tail of a self-extracting archive, naming no archive.
PkunzipOptions ParsePkunzipTail(std::string_view tail, bool self_extracting);

// The entries of unzip's short listing ("unzip -Z -s"); other lines are
// passed over.
std::vector<ZipEntry> ParseZipListing(std::string_view listing);

// A name as an unzip pattern that matches only itself.
std::string UnzipLiteralPattern(std::string_view name);

class ZipExtractor {
 public:
  ZipExtractor(Console& console, std::string unzip_path);
  // Told each entry the extraction puts in the destination; Run takes the
  // drive table's when none is set.
  void SetMadeEntries(MadeEntries* made) { made_ = made; }
  // The private folder of the pass, used again for every archive; without
  // it each extraction makes and removes its own.
  void SetExtractionFolders(ExtractionFolders* folders) { folders_ = folders; }

  // Runs PKUNZIP's command tail: finds the archive it names (or, for a
  // self-extracting program, self_archive, its host path) and its output
  // folder on the drives, then extracts. A line that names no usable archive
  // or folder is a line in the log and ends with 0.
  int16_t Run(DriveTable& drives, std::string_view tail, std::string self_archive);

  // Extracts from archive into dest_dir (both host paths). Reduced entries,
  // which unzip cannot expand, are expanded here (zip_own_entries.h), and
  // so are the stored and deflated ones when unzip is needed for none. The
  // archive's own faults (damaged, not a ZIP) are unzip's messages in the
  // log. The result is 0 when nothing was lost, kArchiveIncomplete when
  // something was (Loss() says what), another negative runner status when
  // unzip could not be started. unzip runs in the environment, time limit
  // and confinement the settings give.
  int16_t Extract(const std::string& archive, const std::string& dest_dir,
                  const PkunzipOptions& options, const HostSettings& settings);
  // What the last extraction lost.
  const ArchiveLoss& Loss() const { return loss_; }

 private:
  Console& console_;
  std::string unzip_;
  ArchiveLoss loss_;
  MadeEntries* made_ = nullptr;
  ExtractionFolders* folders_ = nullptr;
};

}  // namespace dos
