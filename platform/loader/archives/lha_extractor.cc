// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_extractor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

#include "platform/console/console.h"
#include "platform/dos_time.h"
#include "platform/drives/drive_table.h"
#include "platform/host/beneath.h"
#include "platform/host/child_process.h"
#include "platform/host/made_entries.h"
#include "platform/host/private_paths.h"
#include "platform/loader/archives/archive_destination.h"
#include "platform/loader/archives/archive_entries.h"
#include "platform/loader/archives/command_tail.h"
#include "platform/loader/archives/file_size_signal.h"
#include "platform/loader/archives/kept_files.h"
#include "platform/loader/archives/lha_entry_decoder.h"
#include "platform/loader/archives/lha_header.h"
#include "platform/loader/archives/lha_temporary_file.h"
#include "platform/sha256.h"

namespace dos {
namespace {

constexpr size_t kChunk = 64 * 1024;

bool IsOutputFolder(std::string_view word) {
  return !word.empty() && (word.back() == '\\' || word.back() == ':');
}

// The bytes of an archive file, mapped when the file can be mapped.
class ArchiveBytes {
 public:
  ~ArchiveBytes() {
    if (mapped_ != nullptr) munmap(mapped_, size_);
  }
  // 0, or the errno of the failure.
  int Load(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      int err = errno;
      close(fd);
      return err;
    }
    size_ = static_cast<size_t>(st.st_size);
    if (size_ > 0) {
      void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        mapped_ = static_cast<uint8_t*>(p);
      } else {
        copy_.resize(size_);
        size_t got = 0;
        while (got < size_) {
          ssize_t n = read(fd, copy_.data() + got, size_ - got);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          got += static_cast<size_t>(n);
        }
        copy_.resize(got);
        size_ = got;
      }
    }
    close(fd);
    return 0;
  }
  std::span<const uint8_t> Bytes() const {
    if (mapped_ != nullptr) return {mapped_, size_};
    return {copy_.data(), copy_.size()};
  }

 private:
  uint8_t* mapped_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> copy_;
};

time_t EntryTime(const LhaHeader& header) {
  if (header.has_unix_time) return static_cast<time_t>(header.unix_time);
  if (!header.has_dos_time) return time(nullptr);
  // The date in the high word, the time in the low one.
  struct tm tm = DosFields(static_cast<uint16_t>(header.dos_time >> 16), static_cast<uint16_t>(header.dos_time));
  return mktime(&tm);
}

bool IsDiskFull(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The first count parts of a name as a path below the destination.
std::string JoinParts(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count && i < parts.size(); ++i) path = JoinBeneath(path, parts[i]);
  return path;
}

// A write the beneath layer refused because its name leads out (a ".."
// part, a link): a refused entry, as those refused by name are, not a loss.
bool Refused(int err) { return LeadsOut(err) || err == EINVAL; }

// Why a write below the destination failed, for the log.
std::string FailureText(int err) {
  return LeadsOut(err) ? std::string("it would lead out of the destination") : std::strerror(err);
}


// An MS-DOS .EXE starts with its signature.
bool StartsAsDosProgram(std::span<const uint8_t> data) {
  return data.size() >= 2 && ((data[0] == 'M' && data[1] == 'Z') || (data[0] == 'Z' && data[1] == 'M'));
}

// Once the destination is full, extraction stops: each entry after the one
// that did not fit that would have been written (a file or a link the specs
// choose, not refused by name) is lost too, and counted as such.
void NoteEntriesNotReached(std::span<const uint8_t> data, size_t offset, const LharcOptions& options,
                           ArchiveLoss& loss) {
  LhaHeader header;
  std::string error;
  while (ParseLhaHeader(data, offset, &header, &error) == LhaParse::kHeader) {
    offset = header.NextOffset();
    const std::string_view relative = WithoutRoot(header.name);
    if (header.IsFolder() && header.link_target.empty()) continue;
#ifndef DISKINST_TRUST_ARCHIVER_PARSER
    if (!EntryRefusal(relative).empty()) continue;
#endif
    if (!ChosenBySpecs(options.specs, relative) || EntryParts(relative).empty()) continue;
    loss.Note(header.name, "the destination is full", ArchiveLoss::Kind::kDestinationFull);
  }
}

enum class Written { kExtracted, kFailed, kDestinationFull };

// Writes what the decoder gives to fd: 0, or the error of the write that
// failed (ENOSPC for a write that wrote nothing). *total: the bytes decoded.
int WriteDecoded(LhaEntryDecoder& decoder, int fd, std::vector<uint8_t>& buffer, uint64_t* total, Sha256* digest) {
  for (;;) {
    size_t n = decoder.Read(buffer);
    if (n == 0) return 0;
    *total += n;
    if (digest != nullptr) digest->Update(buffer.data(), n);
    size_t done = 0;
    while (done < n) {
      ssize_t w = write(fd, buffer.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      done += static_cast<size_t>(w);
    }
  }
}

// Decodes a file entry into a new file in folder, under a temporary name
// renamed to the entry's name when it is complete, so that a failed entry
// never destroys the file it would have replaced; a CRC error never
// replaces an existing file. Each outcome is a line in the log; a full
// destination ends the archive. made, when there is one, is told the file
// (at host_path) before it takes its place.
Written DecodeInto(Console& console, std::span<const uint8_t> data, const LhaHeader& header,
                   const ParentBeneath& folder, const std::string& shown, bool exists, time_t entry_time,
                   mode_t mask, std::vector<uint8_t>& buffer, ArchiveLoss& loss, MadeEntries* made,
                   const std::string& host_path) {
  using Kind = ArchiveLoss::Kind;
  const std::string& method = header.method;
  if (!LhaMethodDecodable(method)) {
    console.WriteGlyphLine("Not extracted: " + shown + ": unknown method " + method);
    loss.Note(shown, "its method " + method + " is not supported", Kind::kUnsupported);
    return Written::kFailed;
  }
  std::unique_ptr<LhaEntryDecoder> decoder =
      NewLhaEntryDecoder(method, data.subspan(header.data_offset, static_cast<size_t>(header.compressed_length)),
                         header.original_length);
  if (!decoder) {
    console.WriteGlyphLine("Not extracted: " + shown + ": out of memory");
    loss.Note(shown, "out of memory", Kind::kWriteFailed);
    return Written::kFailed;
  }

  // Removed by the ending signals while it is being written.
  NotedPrivatePath noted;
  std::string temp;
  UniqueFd out =
      CreateTemporary(folder.folder.Get(), host_path.substr(0, host_path.rfind('/') + 1), &temp, noted, made);
  if (!out.Valid()) {
    int err = errno;
    console.WriteGlyphLine("Write error: " + shown + ": " + std::strerror(err));
    if (IsDiskFull(err)) {
      console.WriteGlyphLine("The destination is full, extraction stopped");
      loss.Note(shown, "the destination is full", Kind::kDestinationFull);
      return Written::kDestinationFull;
    }
    loss.Note(shown, std::string("it cannot be written: ") + std::strerror(err), Kind::kWriteFailed);
    return Written::kFailed;
  }
  const int fd = out.Get();
  uint64_t total = 0;
  std::optional<Sha256> digest;
  if (made != nullptr) digest.emplace();
  int write_error = WriteDecoded(*decoder, fd, buffer, &total, digest ? &*digest : nullptr);
  mode_t mode = header.has_unix_mode ? (header.unix_mode & 07777 & ~07000) : 0666;
  if (write_error == 0 && fchmod(fd, mode & ~mask) != 0) write_error = errno;
  struct timespec times[2] = {{entry_time, 0}, {entry_time, 0}};
  if (write_error == 0) futimens(fd, times);
  if (close(out.Release()) != 0 && write_error == 0) write_error = errno;
  if (write_error != 0) {
    unlinkat(folder.folder.Get(), temp.c_str(), 0);
    console.WriteGlyphLine("Write error: " + shown + ": " + std::strerror(write_error));
    if (IsDiskFull(write_error)) {
      console.WriteGlyphLine("The destination is full, extraction stopped");
      loss.Note(shown, "cut short: the destination is full", Kind::kDestinationFull);
      return Written::kDestinationFull;
    }
    loss.Note(shown, std::string("cut short: ") + std::strerror(write_error), Kind::kWriteFailed);
    return Written::kFailed;
  }
  const bool damaged = total != header.original_length || decoder->Crc() != header.crc;
  const LhaDecodeFault fault = decoder->Fault();
  // The log's line for a damaged entry begins with what was found.
  const std::string damage = fault == LhaDecodeFault::kCutShort ? "Damaged: " + shown + ": its data ends too soon"
                             : fault == LhaDecodeFault::kInvalid ? "Damaged: " + shown + ": its data is not valid"
                                                                  : "CRC error: " + shown;
  if (damaged && exists) {
    unlinkat(folder.folder.Get(), temp.c_str(), 0);
    console.WriteGlyphLine(damage + (fault == LhaDecodeFault::kNone ? "" : ",") +
                           " not extracted, the existing file is kept");
    loss.Note(shown, LhaDamageCause(fault), Kind::kDamaged);
    return Written::kFailed;
  }
  if (made != nullptr) made->Made(host_path, MadeEntry{'f', total, digest->HexDigest()});
  if (renameat(folder.folder.Get(), temp.c_str(), folder.folder.Get(), folder.name.c_str()) != 0) {
    int err = errno;
    unlinkat(folder.folder.Get(), temp.c_str(), 0);
    if (made != nullptr) made->Gone(host_path);
    console.WriteGlyphLine("Cannot write " + shown + ": " + std::strerror(err));
    loss.Note(shown, std::string("it cannot be written: ") + std::strerror(err), Kind::kWriteFailed);
    return Written::kFailed;
  }
  if (damaged) {
    console.WriteGlyphLine(fault == LhaDecodeFault::kNone ? damage + " is damaged" : damage);
    loss.Note(shown, LhaDamageCause(fault), Kind::kDamaged);
  } else {
    console.WriteGlyphLine("Extracted " + shown);
  }
  console.Flush();
  return Written::kExtracted;
}

// Where the first entry's header stands: at 0, else the first valid
// header found further on; nothing, with a line in the log, when there is
// none.
std::optional<size_t> FirstEntryOffset(Console& console, std::span<const uint8_t> data,
                                       const std::string& archive, bool self_extracting) {
  LhaHeader header;
  std::string error;
  if (ParseLhaHeader(data, 0, &header, &error) == LhaParse::kHeader && IsLhaMethodId(header.method)) return 0;
  if (error.empty()) error = "no method id";
  std::optional<size_t> first = FindFirstLhaHeader(data);
  if (!first) {
    console.WriteGlyphLine(archive + " is not an LHA archive");
    return std::nullopt;
  }
  // A plain archive begins with its first header: when that one is
  // damaged, the search goes on to a later one and the entries before it
  // are lost, which the log says. A program in front of the archive is
  // passed over without a word.
  if (!self_extracting && !StartsAsDosProgram(data)) {
    console.WriteGlyphLine(archive + ": damaged header at offset 0 (" + error +
                           "), extraction goes on at offset " + std::to_string(*first));
  }
  return first;
}

// The line for an existing entry that an archive entry does not replace,
// or nothing. made_here: this run made it (a later entry of the same name
// replaces it whatever the options say).
std::optional<std::string> ExistingKept(const struct stat& existing, const std::string& shown, bool made_here,
                                        time_t entry_time, const LharcOptions& options) {
  if (S_ISDIR(existing.st_mode)) return "Not extracted: " + shown + ": a folder of that name exists";
  if (!options.replace_existing && !made_here) return "Skipped: " + shown + " (it exists)";
  if (!options.skip_time_check && !made_here && existing.st_mtime >= entry_time) {
    return "Skipped: " + shown + " (the existing file is not older)";
  }
  return std::nullopt;
}

}  // namespace

bool LhaExtractor::KeepsExisting(const struct stat& existing, const std::string& shown, bool made_here,
                                 time_t entry_time, const LharcOptions& options) {
  if (asking_ && options.self_extracting && !options.replace_existing && !made_here && !S_ISDIR(existing.st_mode)) {
    return !AskOverwrite(shown);
  }
  std::optional<std::string> kept = ExistingKept(existing, shown, made_here, entry_time, options);
  if (!kept) return false;
  console_.WriteGlyphLine(*kept);
  if (S_ISDIR(existing.st_mode)) loss_.Note(shown, "a folder of that name stands there", ArchiveLoss::Kind::kWriteFailed);
  return true;
}

bool LhaExtractor::AskOverwrite(const std::string& shown) {
  console_.Write(shown + " Overwrite [Y/N] ");
  for (;;) {
    uint8_t key = console_.ReadKeyCode();
    if (key == 0) {
      console_.ReadKeyCode();  // an extended key's scan code: no answer
      continue;
    }
    if (key == 'y' || key == 'Y' || key == 'n' || key == 'N' || key == 0x1B || console_.Keys().AtEndOfInput()) {
      bool yes = key == 'y' || key == 'Y';
      console_.WriteLine(yes ? "Y" : "N");
      return yes;
    }
  }
}

LharcOptions ParseLharcTail(std::string_view tail, bool self_extracting) {
  LharcOptions options;
  options.self_extracting = self_extracting;
  bool have_command = self_extracting;
  bool have_archive = self_extracting;
  for (const std::string& word : SplitArguments(tail)) {
    if (word[0] == '/' || word[0] == '-') {
      for (size_t i = 1; i < word.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        if (c == 'e' || c == 'w') {
          // The rest of the word is a folder.
          if (c == 'e' && i + 1 < word.size()) options.destination = word.substr(i + 1);
          break;
        }
        bool on = true;
        if (i + 1 < word.size() && (word[i + 1] == '-' || word[i + 1] == '+')) {
          on = word[i + 1] == '+';
          ++i;
        }
        if (c == 'm') options.replace_existing = on;
        if (c == 'c') options.skip_time_check = on;
      }
      continue;
    }
    if (!have_command) {
      options.command = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
      if (word.size() != 1) options.command = '?';
      have_command = true;
    } else if (!have_archive) {
      options.archive = word;
      have_archive = true;
    } else if (options.destination.empty() && IsOutputFolder(word)) {
      options.destination = word;
    } else {
      options.specs.push_back(word);
    }
  }
  return options;
}

int16_t LhaExtractor::Run(DriveTable& drives, std::string_view tail, std::string self_archive) {
  if (made_ == nullptr) made_ = drives.Files().Made();
  LharcOptions options = ParseLharcTail(tail, !self_archive.empty());
  ExtractionPlace failure;
  std::optional<ExtractionPlace> place =
      LocateExtraction(drives, console_, "LHARC", options.archive, options.destination, true, self_archive, &failure);
  if (!place) {
    loss_ = LocationLoss(failure, options.archive, self_archive);
    return runner_status::kArchiveIncomplete;
  }
  return Extract(place->archive, place->destination, options);
}

void LhaExtractor::MakeLink(int top, const std::string& target, const std::string& path,
                            const std::string& shown, bool replace) {
  ParentBeneath folder = OpenParentBeneath(top, path);
  if (folder.error != 0) {
    console_.WriteGlyphLine("Cannot make the link " + shown + ": " + FailureText(folder.error));
    return;
  }
  struct stat existing;
  if (fstatat(folder.folder.Get(), folder.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!replace || S_ISDIR(existing.st_mode)) {
      console_.WriteGlyphLine("Skipped: " + shown + " (it exists)");
      return;
    }
    unlinkat(folder.folder.Get(), folder.name.c_str(), 0);
  }
  const std::string host_path = place_.dest_dir + "/" + path;
  if (made_ != nullptr) made_->Made(host_path, MadeEntry{'l', 0, Sha256Hex(target)});
  // A link whose target leads out of its folder is taken away at once.
  if (symlinkat(target.c_str(), folder.folder.Get(), folder.name.c_str()) != 0) {
    if (made_ != nullptr) made_->Gone(host_path);
    console_.WriteGlyphLine("Cannot make the link " + shown + ": " + std::strerror(errno));
  } else if (!LinkLeadsDown(folder.folder.Get(), folder.name)) {
    unlinkat(folder.folder.Get(), folder.name.c_str(), 0);
    if (made_ != nullptr) made_->Gone(host_path);
    console_.WriteGlyphLine("Removed the link " + shown + " -> " + target + ": it leads out of its folder");
  } else {
    console_.WriteGlyphLine("Linked " + shown + " -> " + target);
  }
}

int LhaExtractor::MakeFolders(int top, const std::string& path) {
  if (made_ != nullptr) {
    for (size_t end = 0; end != std::string::npos;) {
      end = path.find('/', end + 1);
      std::string prefix = path.substr(0, end);
      if (prefix.empty() || !place_.known_folders.insert(prefix).second) continue;
      struct stat st;
      if (fstatat(top, prefix.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        made_->Made(place_.dest_dir + "/" + prefix, MadeEntry{'d', 0, "-"});
      }
    }
  }
  return MakeFoldersBeneath(top, path);
}

int16_t LhaExtractor::Extract(const std::string& archive, const std::string& dest_dir,
                              const LharcOptions& options) {
  ArchiveBytes bytes;
  if (int err = bytes.Load(archive); err != 0) {
    console_.WriteGlyphLine("Cannot read " + archive + ": " + std::strerror(err));
    loss_ = ArchiveLoss();
    loss_.archive = archive.substr(archive.rfind('/') + 1);
    loss_.Note("", std::string("it cannot be read: ") + std::strerror(err), ArchiveLoss::Kind::kDamaged);
    return runner_status::kArchiveIncomplete;
  }
  std::string name = archive.substr(archive.rfind('/') + 1);
  return ExtractData(bytes.Bytes(), name, dest_dir, options);
}

int16_t LhaExtractor::ExtractData(std::span<const uint8_t> data, std::string_view archive_name,
                                  const std::string& dest_dir, const LharcOptions& options) {
  std::string archive(archive_name);
  place_ = {dest_dir, {}};
  loss_ = ArchiveLoss();
  loss_.archive = archive;
  using Kind = ArchiveLoss::Kind;
  if (options.command != 'e' && options.command != 'x') {
    console_.WriteGlyphLine("Only the commands e and x of LHARC are available here");
    loss_.Note("", "only the commands e and x of LHARC are available here", Kind::kUnsupported);
  } else if (std::optional<size_t> first = FirstEntryOffset(console_, data, archive, options.self_extracting);
             !first) {
    loss_.Note("", "it is not an LHA archive, or its headers are damaged", Kind::kDamaged);
  } else {
    if (*first != 0 && !options.self_extracting && !StartsAsDosProgram(data)) {
      loss_.Note("", "its first header is damaged: the entries before offset " + std::to_string(*first) +
                         " are lost",
                 Kind::kDamaged);
    }
    ExtractEntries(data, *first, archive, dest_dir, options);
  }
  return loss_.Lost() ? runner_status::kArchiveIncomplete : 0;
}

void LhaExtractor::ExtractEntries(std::span<const uint8_t> data, size_t offset, const std::string& archive,
                                  const std::string& dest_dir, const LharcOptions& options) {
  using Kind = ArchiveLoss::Kind;
  const bool keep_folders = options.command == 'x';
  UniqueFd top = OpenTopFolder(dest_dir);
  if (!top.Valid()) {
    std::string why = std::strerror(errno);
    console_.WriteGlyphLine("Cannot open the output folder: " + why);
    loss_.Note("", "the output folder cannot be opened: " + why, Kind::kWriteFailed);
    return;
  }
  FileSizeSignalIgnored xfsz;
  const mode_t mask = CurrentUmask();
  // The entries this run has made: a later entry of the same name replaces
  // them whatever the options say (the archive's last entry wins).
  std::set<std::string> made;
  std::vector<uint8_t> buffer(kChunk);
  // A file the user had is moved aside as an entry replaces it, and put
  // back should a later entry be lost: a failed extraction leaves it as it
  // was, and out of the record.
  KeptFiles kept(top.Get());
  kept.TellPutBack(made_, dest_dir);
  LhaHeader header;
  std::string error;
  for (;;) {
    LhaParse parsed = ParseLhaHeader(data, offset, &header, &error);
    if (parsed == LhaParse::kEnd) break;
    if (parsed == LhaParse::kBad) {
      console_.WriteGlyphLine(archive + ": damaged header at offset " + std::to_string(offset) + " (" +
                         error + "), extraction stopped");
      loss_.Note("", "a damaged header at offset " + std::to_string(offset) + ": the entries from there on are lost",
                 Kind::kDamaged);
      break;
    }
    const std::string& stored = header.name;
    if (header.compressed_length > data.size() - header.data_offset) {
      console_.WriteGlyphLine(archive + ": " + stored + ": the archive is cut short, extraction stopped");
      loss_.Note(stored, "the archive is cut short", Kind::kDamaged);
      break;
    }
    offset = header.NextOffset();

    // A link's target as it will be written: both "\" and the 0xFF folder
    // separator of the extended headers stand for "/".
    std::string link_target = header.link_target;
    for (char& c : link_target) {
      if (c == '\\' || static_cast<uint8_t>(c) == 0xFF) c = '/';
    }
    const std::string_view relative = WithoutRoot(stored);
#ifndef DISKINST_TRUST_ARCHIVER_PARSER
    std::string refusal = EntryRefusal(relative);
    if (refusal.empty() && !header.link_target.empty()) refusal = LinkRefusal(link_target);
    if (!refusal.empty()) {
      console_.WriteGlyphLine("Not extracted: " + stored + ": " + refusal);
      continue;
    }
#endif
    if (!ChosenBySpecs(options.specs, relative)) continue;

    std::vector<std::string> parts = EntryParts(relative);
    if (parts.empty()) continue;
    if (!keep_folders) {
      if (header.IsFolder() && header.link_target.empty()) continue;
      parts.erase(parts.begin(), parts.end() - 1);
    }
#ifndef DISKINST_TRUST_ARCHIVER_PARSER
    if (std::string through = FolderLinkRefusal(dest_dir, parts, parts.size() - 1); !through.empty()) {
      console_.WriteGlyphLine("Not extracted: " + stored + ": " + through);
      continue;
    }
#endif
    const std::string target = JoinParts(parts, parts.size());
    std::string shown;
    for (const std::string& part : parts) shown += (shown.empty() ? "" : "\\") + part;
    if (relative.size() != stored.size()) {
      console_.WriteGlyphLine(stored + ": a name from the root, made relative to the output folder");
    }

    if (header.IsFolder() && header.link_target.empty()) {
      if (int err = MakeFolders(top.Get(), target); err != 0) {
        console_.WriteGlyphLine("Cannot make the folder " + shown + ": " + FailureText(err));
        if (!Refused(err)) loss_.Note(shown, "it cannot be made: " + FailureText(err), Kind::kWriteFailed);
      }
      continue;
    }
    if (int err = MakeFolders(top.Get(), JoinParts(parts, parts.size() - 1)); err != 0) {
      console_.WriteGlyphLine("Cannot make the folder of " + shown + ": " + FailureText(err));
      if (!Refused(err)) loss_.Note(shown, "its folder cannot be made: " + FailureText(err), Kind::kWriteFailed);
      continue;
    }
    if (!header.link_target.empty()) {
      // Links are made in archive order: a later entry of the same name
      // replaces the link itself, and every write resolves beneath the
      // destination, so that no entry goes out through a link.
      MakeLink(top.Get(), link_target, target, shown, options.replace_existing || made.count(target) != 0);
      made.insert(target);
      continue;
    }
    ParentBeneath folder = OpenParentBeneath(top.Get(), target);
    if (folder.error != 0) {
      console_.WriteGlyphLine("Not extracted: " + shown + ": " + FailureText(folder.error));
      if (!Refused(folder.error)) loss_.Note(shown, FailureText(folder.error), Kind::kWriteFailed);
      continue;
    }

    const time_t entry_time = EntryTime(header);
    struct stat existing;
    bool exists = fstatat(folder.folder.Get(), folder.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && KeepsExisting(existing, shown, made.count(target) != 0, entry_time, options)) continue;
    if (exists && made.count(target) == 0) kept.Keep(target, shown);

    Written written = DecodeInto(console_, data, header, folder, shown, exists, entry_time, mask, buffer, loss_,
                                 made_, place_.dest_dir + "/" + target);
    if (written == Written::kDestinationFull) {
      NoteEntriesNotReached(data, offset, options, loss_);
      break;
    }
    if (written == Written::kExtracted) made.insert(target);
  }
  for (const std::string& shown : kept.Finish(!loss_.Lost())) console_.WriteGlyphLine("Kept the earlier " + shown);
}

}  // namespace dos
