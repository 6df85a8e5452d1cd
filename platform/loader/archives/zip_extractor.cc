// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/zip_extractor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "platform/console/console.h"
#include "platform/console/host_text.h"
#include "platform/drives/drive_table.h"
#include "platform/host/beneath.h"
#include "platform/host/child_process.h"
#include "platform/host/child_time_limit.h"
#include "platform/host/write_confinement.h"
#include "platform/loader/archives/archive_destination.h"
#include "platform/loader/archives/archive_entries.h"
#include "platform/loader/archives/command_tail.h"
#include "platform/loader/archives/extraction_folder.h"
#include "platform/loader/archives/kept_files.h"
#include "platform/loader/archives/mapped_archive.h"
#include "platform/loader/archives/unzip_outcome.h"
#include "platform/loader/archives/zip_directory.h"
#include "platform/loader/archives/zip_own_entries.h"
#include "platform/loader/archives/zip_unpack_here.h"

namespace dos {
namespace {

// The longest link target read back from an archive; a real one is short.
constexpr size_t kMaxLinkTarget = 4096;

bool IsOutputFolder(std::string_view word) {
  return !word.empty() && (word.back() == '\\' || word.back() == ':');
}

// unzip reads default options from these; a run must not depend on them.
const std::vector<std::string> kUnzipVariables = {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"};

// False for the warning unzip gives for the program in front of a
// self-extracting archive, which it then reads anyway.
bool NotStubWarning(std::string_view line) {
  return line.find("extra bytes at beginning or within zipfile") == std::string_view::npos &&
         line.find("(attempting to process anyway)") == std::string_view::npos;
}

// The process's umask, read without changing it where /proc tells it;
// elsewhere set and put back at once.
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

PkunzipOptions ParsePkunzipTail(std::string_view tail, bool self_extracting) {
  PkunzipOptions options;
  bool have_archive = self_extracting;
  for (const std::string& word : SplitArguments(tail)) {
    if (word[0] == '-' || word[0] == '/') {
      for (size_t i = 1; i < word.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        if (c == 'o') options.overwrite = true;
        if (c == 'd') options.keep_folders = true;
        if (c == 'x') {
          if (i + 1 < word.size()) options.excluded.push_back(word.substr(i + 1));
          break;
        }
      }
      continue;
    }
    if (!have_archive) {
      options.archive = word;
      have_archive = true;
    } else if (options.destination.empty() && IsOutputFolder(word)) {
      options.destination = word;
    } else if (word[0] != '@') {
      options.specs.push_back(word);
    }
  }
  return options;
}

std::vector<ZipEntry> ParseZipListing(std::string_view listing) {
  std::vector<ZipEntry> entries;
  while (!listing.empty()) {
    size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // permissions, version, system, size, type, method, date, time, name
    std::string_view fields[8];
    std::string_view rest = line;
    bool ok = true;
    for (auto& field : fields) {
      size_t start = rest.find_first_not_of(' ');
      if (start == std::string_view::npos) {
        ok = false;
        break;
      }
      rest.remove_prefix(start);
      size_t blank = rest.find(' ');
      if (blank == std::string_view::npos) {
        ok = false;
        break;
      }
      field = rest.substr(0, blank);
      rest.remove_prefix(blank + 1);
    }
    if (!ok || rest.empty()) continue;
    if (fields[0].size() < 7 || fields[1].find('.') == std::string_view::npos) continue;
    bool size_is_number = true;
    for (char c : fields[3]) size_is_number = size_is_number && std::isdigit(static_cast<unsigned char>(c));
    if (!size_is_number || fields[7].find(':') == std::string_view::npos) continue;
    entries.push_back({std::string(rest), fields[0][0] == 'l'});
  }
  return entries;
}

std::string UnzipLiteralPattern(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\' || (i == 0 && c == '-')) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

ZipExtractor::ZipExtractor(Console& console, std::string unzip_path)
    : console_(console), unzip_(std::move(unzip_path)) {}

int16_t ZipExtractor::Run(DriveTable& drives, std::string_view tail, std::string self_archive) {
  if (made_ == nullptr) made_ = drives.Files().Made();
  PkunzipOptions options = ParsePkunzipTail(tail, !self_archive.empty());
  ExtractionPlace failure;
  std::optional<ExtractionPlace> place =
      LocateExtraction(drives, console_, "PKUNZIP", options.archive, options.destination, false, self_archive, &failure);
  if (!place) {
    loss_ = LocationLoss(failure, options.archive, self_archive);
    return runner_status::kArchiveIncomplete;
  }
  // unzip runs in the output folder, so the archive needs its full path.
  if (place->archive[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) place->archive = std::string(cwd) + "/" + place->archive;
  }
  return Extract(place->archive, place->destination, options, drives.List().Settings());
}

namespace {

// One extraction: the archive, its output folder and options, and the
// unzip runs made for it. unzip takes an archive name as it is when such a
// file exists, which it does here; only the entry names are patterns. What
// it loses is noted in loss.
class ZipRun {
 public:
  ZipRun(Console& console, const std::string& unzip, const std::string& archive, const std::string& dest_dir,
         const PkunzipOptions& options, ArchiveLoss& loss, MadeEntries* made, ExtractionFolders* folders,
         const HostSettings& settings)
      : console_(console),
        settings_(settings),
        loss_(loss),
        made_(made),
        folders_(folders),
        unzip_(unzip),
        archive_(archive),
        dest_dir_(dest_dir),
        options_(options),
        env_(ChildEnvironment(settings, kUnzipVariables, {})),
        archive_line_("Archive:  " + archive),
        archive_name_(archive.substr(archive.find_last_of('/') + 1)) {}

  int16_t Extract();

 private:
  // unzip names the archive by its host path, which for a diskette image is
  // the private copy of its files: the log shows the archive's own name.
  bool LogLine(std::string_view line) {
    if (line == archive_line_) {
      console_.WriteGlyphLine(Utf8ToCp437("Archive:  " + archive_name_));
      return false;
    }
    return NotStubWarning(line);
  }
  // Every unzip is confined by the kernel where it can be: the listings
  // write nowhere, the extraction only in its private folder.
  ChildResult Unzip(std::vector<std::string> argv, std::string* captured, size_t limit, bool to_log,
                    const std::string& folder = std::string());
  // The entries from unzip's listing, which also shows unzip's words for a
  // damaged archive (then no entries).
  int16_t ListWithUnzip();
  // The entries chosen (for unzip and to be expanded here), those left
  // out, and the log's lines for refusals.
  int16_t Choose();
  // After a second listing by unzip: the directory's fields of each entry,
  // when both list the same number of entries.
  void TakeDirectoryFields(const std::vector<ZipEntry>& directory);
  // Whether every entry chosen for unzip can be unpacked in this process
  // instead (zip_unpack_here.h); then they all are, and unzip is not
  // started. One that cannot leaves them all to unzip, so that the log's
  // lines keep unzip's order.
  void ChooseUnpackedHere();
  // unzip started on the chosen entries in a private folder (or those
  // entries unpacked here), what was made moved in, the files it replaced
  // kept when it fails half way.
  int16_t Unpack();
  // The entries unpacked here written into the private folder.
  void UnpackEntriesHere(const ExtractionFolder& folder);

  Console& console_;
  const HostSettings& settings_;
  ArchiveLoss& loss_;
  MadeEntries* made_;
  ExtractionFolders* folders_;
  const std::string& unzip_;
  const std::string& archive_;
  const std::string& dest_dir_;
  const PkunzipOptions& options_;
  const std::vector<std::string> env_;
  const std::string archive_line_;
  const std::string archive_name_;
  std::function<bool(std::string_view)> log_line_ = [this](std::string_view line) { return LogLine(line); };
  std::optional<std::vector<ZipEntry>> entries_;
  std::vector<std::string> chosen_, left_out_, refusals_;
  std::vector<ZipEntry> asked_;  // the entries chosen for unzip
  std::vector<ZipEntry> own_;    // the entries chosen to be expanded here
  std::vector<ZipEntry> here_;   // the entries chosen to be unpacked here
  std::unique_ptr<MappedArchive> mapped_;
};

// unzip matches a pattern against the name as stored, control bytes and
// all (its listing shows them as "^J", which matches nothing); only a byte
// above 7Fh may be spelt otherwise by unzip's code page conversion.
bool SpeltAsStored(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
  }
  return true;
}

ChildResult ZipRun::Unzip(std::vector<std::string> argv, std::string* captured, size_t limit, bool to_log,
                          const std::string& folder) {
  ChildSpec spec;
  spec.path = unzip_;
  spec.argv = std::move(argv);
  spec.env = env_;
  spec.working_dir = folder.empty() ? dest_dir_ : folder;
  spec.write_beneath = folder;
  spec.landlock = LandlockWanted(settings_);
  spec.capture_output = true;
  spec.detach_input = true;
  spec.time_limit = ChildTimeLimit(settings_);
  HostTextWriter writer(console_, log_line_);
  ChildResult result = RunChild(spec, [&](std::string_view piece) {
    if (captured != nullptr && captured->size() < limit) {
      captured->append(piece.substr(0, limit - captured->size()));
    }
    if (to_log) writer.Write(piece);
  });
  if (to_log) writer.Finish();
  if (result.timed_out) console_.WriteLine(ChildTimeLimitLine("unzip " + archive_name_, *spec.time_limit));
  return result;
}

int16_t ZipRun::ListWithUnzip() {
  std::string listing;
  ChildResult listed = Unzip({"unzip", "-Z", "-s", archive_}, &listing, SIZE_MAX, false);
  if (!listed.Started()) return LoaderStatusOf(listed);
  if (listed.ExitCode() != 0 && listed.ExitCode() != 1) {
    HostTextWriter writer(console_, log_line_);
    writer.Write(listing);
    writer.Finish();
    entries_.reset();
    loss_.Note("", "its directory cannot be read (the archive is damaged, cut short or not a ZIP archive)",
               ArchiveLoss::Kind::kDamaged);
    return 0;
  }
  entries_ = ParseZipListing(listing);
  return 0;
}

void ZipRun::TakeDirectoryFields(const std::vector<ZipEntry>& directory) {
  if (directory.size() != entries_->size()) return;
  for (size_t i = 0; i < directory.size(); ++i) {
    std::string name = std::move((*entries_)[i].name);
    bool is_link = (*entries_)[i].is_link;
    (*entries_)[i] = directory[i];
    (*entries_)[i].name = std::move(name);
    (*entries_)[i].is_link = is_link;
  }
}

int16_t ZipRun::Choose() {
  chosen_.clear();
  left_out_.clear();
  refusals_.clear();
  asked_.clear();
  own_.clear();
  for (const ZipEntry& entry : *entries_) {
    std::string refusal;
#ifndef DISKINST_TRUST_ARCHIVER_PARSER
    // Our own reading of the names, for a clear line in the log; what
    // holds the line is the private folder and the moves below. unzip
    // strips a leading separator itself, with a warning in the log; the
    // move drops a drive letter.
    refusal = EntryRefusal(WithoutRoot(entry.name));
    if (refusal.empty() && entry.is_link) {
      std::string target;
      ChildResult read =
          Unzip({"unzip", "-p", archive_, UnzipLiteralPattern(entry.name)}, &target, kMaxLinkTarget + 1, false);
      if (!read.Started()) return LoaderStatusOf(read);
      refusal = target.size() > kMaxLinkTarget ? "its link target is too long" : LinkRefusal(target);
    }
    if (refusal.empty() && options_.keep_folders) {
      std::vector<std::string> parts = EntryParts(entry.name);
      if (!parts.empty()) refusal = FolderLinkRefusal(dest_dir_, parts, parts.size() - 1);
    }
#endif
    if (!refusal.empty()) {
      refusals_.push_back("Not extracted: " + entry.name + ": " + refusal);
      left_out_.push_back(entry.name);
      continue;
    }
    bool wanted = ChosenBySpecs(options_.specs, entry.name) &&
                  (options_.excluded.empty() || !ChosenBySpecs(options_.excluded, entry.name));
    if (wanted && ExpandedHere(entry)) {
      own_.push_back(entry);
    } else if (wanted) {
      asked_.push_back(entry);
    }
    (wanted ? chosen_ : left_out_).push_back(entry.name);
    if (wanted && WithoutRoot(entry.name, false).size() != WithoutRoot(entry.name).size()) {
      refusals_.push_back(entry.name + ": a name with a drive letter, made relative to the output folder");
    }
  }
  return 0;
}

int16_t ZipRun::Extract() {
  // The entries: from our own reading of the directory, or where that fails
  // (or a name must be given to unzip that unzip may spell otherwise) from
  // unzip's listing.
  entries_ = ReadZipDirectory(archive_);
  if (!entries_) {
    if (int16_t status = ListWithUnzip(); status != 0 || !entries_) return status;
  }
  if (int16_t status = Choose(); status != 0) return status;
  if ((!left_out_.empty() || !own_.empty()) && !(SpeltAsStored(chosen_) && SpeltAsStored(left_out_))) {
    std::vector<ZipEntry> directory = *entries_;
    if (int16_t status = ListWithUnzip(); status != 0 || !entries_) return status;
    TakeDirectoryFields(directory);
    if (int16_t status = Choose(); status != 0) return status;
  }
  for (const std::string& line : refusals_) console_.WriteGlyphLine(Utf8ToCp437(line));
  if (chosen_.empty() && !entries_->empty()) {
    console_.WriteLine("No files to extract");
    return 0;
  }
  ChooseUnpackedHere();
  return Unpack();
}

void ZipRun::ChooseUnpackedHere() {
  here_.clear();
  if (asked_.empty()) return;
  mapped_ = std::make_unique<MappedArchive>(archive_);
  if (mapped_->Error() != 0) return;
  // unzip shows the archive's comment after its "Archive:" line, in its
  // own way with control bytes and line ends: an archive with one is left
  // to unzip, so that the log shows it as before.
  if (ZipCommentLength(mapped_->Bytes()).value_or(1) != 0) return;
  for (const ZipEntry& entry : asked_) {
    if (!UnpackedHere(mapped_->Bytes(), entry)) return;
  }
  here_ = std::move(asked_);
  asked_.clear();
}

void ZipRun::UnpackEntriesHere(const ExtractionFolder& folder) {
  HostTextWriter writer(console_, log_line_);
  writer.Write(archive_line_ + "\n");
  UnpackTarget target;
  target.top = folder.Descriptor();
  target.keep_folders = options_.keep_folders;
  target.overwrite = options_.overwrite;
  target.umask = CurrentUmask();
  UnpackHere(mapped_->Bytes(), archive_, here_, target, [&writer](std::string_view text) { writer.Write(text); },
             loss_);
  writer.Finish();
}

int16_t ZipRun::Unpack() {
  std::vector<std::string> argv = {"unzip", options_.overwrite ? "-o" : "-n"};
  if (!options_.keep_folders) argv.push_back("-j");
  argv.push_back(archive_);
  // Name the smaller set: the entries wanted, or after -x those left out
  // (with those expanded here).
  std::vector<std::string> for_unzip, not_for_unzip = left_out_;
  for (const ZipEntry& entry : asked_) for_unzip.push_back(entry.name);
  for (const ZipEntry& entry : own_) not_for_unzip.push_back(entry.name);
  if (!not_for_unzip.empty()) {
    bool name_chosen = for_unzip.size() <= not_for_unzip.size();
    if (!name_chosen) argv.push_back("-x");
    for (const std::string& name : name_chosen ? for_unzip : not_for_unzip) {
      argv.push_back(UnzipLiteralPattern(name));
    }
  }
  UniqueFd top = OpenTopFolder(dest_dir_);
  if (!top.Valid()) {
    std::string why = std::strerror(errno);
    console_.WriteLine("Cannot open the output folder: " + why);
    loss_.Note("", "the output folder cannot be opened: " + why, ArchiveLoss::Kind::kWriteFailed);
    return 0;
  }
  // A file replaced is moved aside as the new one takes its place, and put
  // back should the archive turn out to have lost data.
  KeptFiles kept(top.Get());
  kept.TellPutBack(made_, dest_dir_);
  std::unique_ptr<ExtractionFolder> own;
  if (folders_ == nullptr) own = std::make_unique<ExtractionFolder>(top.Get(), dest_dir_);
  ExtractionFolder& folder = folders_ != nullptr ? folders_->For(top.Get(), dest_dir_) : *own;
  if (!folder.Ready()) {
    console_.WriteLine(folder.Error());
    loss_.Note("", folder.Error(), ArchiveLoss::Kind::kWriteFailed);
    return 0;
  }
  // unzip's 0 is success, 1 a warning only (all files extracted); what it
  // lost otherwise is read from the private folder before the move.
  ChildResult extracted;
  if (!asked_.empty()) {
    extracted = Unzip(argv, nullptr, 0, true, folder.HostPath());
    if (!extracted.Started() || extracted.timed_out) {
      folder.Clear();  // for the next archive of the pass
      return LoaderStatusOf(extracted);
    }
    NoteUnzipLosses(extracted.ExitCode(), asked_, folder.HostPath(),
                    options_.keep_folders, loss_);
  }
  if (!here_.empty()) UnpackEntriesHere(folder);
  ExpandEntriesHere(console_, archive_, own_, folder.HostPath(), options_.keep_folders, loss_);
  folder.MoveInto(console_, options_.overwrite, made_, options_.overwrite ? &kept : nullptr);
  for (const std::string& shown : kept.Finish(!loss_.Lost())) {
    console_.WriteGlyphLine(Utf8ToCp437("Kept the earlier " + shown));
  }
  return 0;
}

}  // namespace

int16_t ZipExtractor::Extract(const std::string& archive, const std::string& dest_dir,
                              const PkunzipOptions& options, const HostSettings& settings) {
  loss_ = ArchiveLoss();
  loss_.archive = archive.substr(archive.find_last_of('/') + 1);
  int16_t status = ZipRun(console_, unzip_, archive, dest_dir, options, loss_, made_, folders_, settings).Extract();
  if (status == 0 && loss_.Lost()) return runner_status::kArchiveIncomplete;
  return status;
}

}  // namespace dos
