// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/zip_unpack_here.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/crc32.h"
#include "platform/dos_time.h"
#include "platform/full_io.h"
#include "platform/host/beneath.h"
#include "platform/loader/archives/file_size_signal.h"
#include "platform/loader/archives/unzip_manner.h"
#include "platform/loader/archives/zip_inflate.h"
#include "platform/loader/archives/zip_local_header.h"

namespace dos {
namespace {

using Kind = ArchiveLoss::Kind;

// The flags unzip reads no differently here: the deflate options, a data
// descriptor behind the data, UTF-8 names (ours are ASCII). Bit 0,
// encryption, is not among them.
constexpr uint16_t kKnownFlags = 0x0002 | 0x0004 | 0x0008 | 0x0800;
// Every entry of the DOS era needs version 2.0 at most.
constexpr unsigned kMaxNeeded = 20;
constexpr uint32_t kVolumeLabel = 0x08;
constexpr unsigned kUnix = 3;

bool IsDiskFull(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }
Kind KindOf(int err) { return IsDiskFull(err) ? Kind::kDestinationFull : Kind::kWriteFailed; }

bool PlainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
}

// The access and modification times unzip sets: the extended time stamp's,
// else the directory's MS-DOS time as local time.
struct EntryTimes {
  struct timespec times[2];
};

EntryTimes TimesOf(const ZipEntry& entry, const ZipLocal& local) {
  time_t modified = 0;
  if (local.mtime) {
    modified = static_cast<time_t>(*local.mtime);
  } else {
    struct tm fields = DosFields(entry.dos_date, entry.dos_time);
    modified = mktime(&fields);
  }
  const time_t accessed = local.atime ? static_cast<time_t>(*local.atime) : modified;
  return {{{accessed, 0}, {modified, 0}}};
}

Expanded ExpandData(const ZipEntry& entry, std::span<const uint8_t> data, const ExpandSink& sink) {
  return entry.method == kZipStored ? CopyStored(data, sink) : InflateRaw(data, sink);
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// One run of UnpackHere.
class Unpacker {
 public:
  Unpacker(std::span<const uint8_t> archive, const std::string& archive_path, const UnpackTarget& target,
           const std::function<void(std::string_view)>& say, ArchiveLoss& loss)
      : archive_(archive), archive_path_(archive_path), target_(target), say_(say), loss_(loss) {}

  void Run(const std::vector<ZipEntry>& entries);

 private:
  // The entry's folders below the top; false (the log's lines written and
  // the loss noted) when they cannot be made.
  bool MakeParents(const ZipEntry& entry, const std::string& path);
  void Folder(const ZipEntry& entry, const UnzipPlace& place, const EntryTimes& times);
  // False when a write failed, which ends the extraction.
  bool File(const ZipEntry& entry, const UnzipPlace& place, const ZipLocal& local);
  // The folders' permissions and times, set last (deepest first) as unzip
  // sets them, since what is made inside them changes their times.
  void FinishFolders();

  std::span<const uint8_t> archive_;
  const std::string& archive_path_;
  const UnpackTarget& target_;
  const std::function<void(std::string_view)>& say_;
  ArchiveLoss& loss_;
  bool warned_backslashes_ = false;
  Kind stop_kind_ = Kind::kWriteFailed;  // of the write that stopped the run
  struct MadeFolder {
    std::string path;
    mode_t mode;
    EntryTimes times;
  };
  std::vector<MadeFolder> folders_;
};

void Unpacker::Run(const std::vector<ZipEntry>& entries) {
  FileSizeSignalIgnored xfsz;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    std::optional<ZipLocal> local = ReadZipLocal(archive_, entry);
    if (!local) {
      loss_.Note(entry.name, "its data is missing from the archive (cut short or damaged)", Kind::kDamaged);
      continue;
    }
    UnzipPlace place = UnzipPlaceOf(entry, target_.keep_folders);
    if (place.backslashes && !warned_backslashes_) {
      say_("warning:  " + archive_path_ + " appears to use backslashes as path separators\n");
      warned_backslashes_ = true;
    }
    if (!place.stripped.empty()) say_("warning:  stripped absolute path spec from " + place.stripped + "\n");
    if (!place.dotdot.empty()) say_("warning:  skipped \"../\" path component(s) in " + place.dotdot + "\n");
    if (place.path.empty() && !place.folder) {
      // A file's name of control bytes alone: unzip cannot map it and fails.
      say_("mapname:  conversion of " + UnzipShown(entry.name) + " failed\n");
      loss_.Note(entry.name, "its name holds no character a file name can have", Kind::kDamaged);
      continue;
    }
    if (place.path.empty()) continue;
    if (place.folder) {
      Folder(entry, place, TimesOf(entry, *local));
      continue;
    }
    if (File(entry, place, *local)) continue;
    // unzip stops at a failed write: what comes after it is not extracted.
    const std::string why = stop_kind_ == Kind::kDestinationFull ? "the destination is full"
                                                                  : "not extracted: a write failed before it";
    for (size_t j = i + 1; j < entries.size(); ++j) {
      if (!UnzipPlaceOf(entries[j], true).folder) loss_.Note(entries[j].name, why, stop_kind_);
    }
    break;
  }
  FinishFolders();
}

bool Unpacker::MakeParents(const ZipEntry& entry, const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  const int err = MakeFoldersBeneath(target_.top, path.substr(0, slash));
  if (err == 0) return true;
  say_("checkdir error:  cannot create " + path.substr(0, slash) + "\n                 " + std::strerror(err) +
       "\n                 unable to process " + path + ".\n");
  loss_.Note(entry.name, std::string("its folder cannot be made: ") + std::strerror(err), KindOf(err));
  return false;
}

void Unpacker::Folder(const ZipEntry& entry, const UnzipPlace& place, const EntryTimes& times) {
  if (!MakeParents(entry, place.path)) return;
  const int err = MakeFolderBeneath(target_.top, place.path, 0777);
  if (err == EEXIST) return;  // made already, by an entry before: unzip says nothing
  if (err != 0) {
    say_("checkdir error:  cannot create " + place.path + "\n                 " + std::strerror(err) +
         "\n                 unable to process " + place.path + "/.\n");
    loss_.Note(entry.name, std::string("its folder cannot be made: ") + std::strerror(err), KindOf(err));
    return;
  }
  say_("   creating: " + place.path + "/\n");
  folders_.push_back({place.path, UnzipModeOf(entry, true, target_.umask), times});
}

bool Unpacker::File(const ZipEntry& entry, const UnzipPlace& place, const ZipLocal& local) {
  const std::string& path = place.path;
  if (!MakeParents(entry, path)) return true;
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd out = OpenBeneath(target_.top, path, kCreate, 0600);
  if (!out.Valid() && errno == EEXIST) {
    // A second entry of the same name: -o replaces the first, else it is
    // passed over without a word, as unzip -n does.
    if (!target_.overwrite) return true;
    RemoveBeneath(target_.top, path);
    out = OpenBeneath(target_.top, path, kCreate, 0600);
  }
  if (!out.Valid()) {
    const int err = errno;
    say_("error:  cannot create " + path + "\n        " + std::strerror(err) + "\n");
    loss_.Note(entry.name, std::string("it cannot be written: ") + std::strerror(err), KindOf(err));
    return true;
  }
  Crc32 crc;
  int write_error = 0;
  Expanded expanded = ExpandData(entry, local.data, [&](std::span<const uint8_t> piece) {
    crc.Add(piece);
    if (!WriteAll(out.Get(), piece.data(), piece.size())) {
      write_error = errno;
      return false;
    }
    return true;
  });
  // unzip sets the times and permissions of what it wrote whatever became
  // of the data.
  const EntryTimes times = TimesOf(entry, local);
  futimens(out.Get(), times.times);
  fchmod(out.Get(), UnzipModeOf(entry, false, target_.umask));
  if (close(out.Release()) != 0 && expanded != Expanded::kSinkFailed) {
    write_error = errno;
    expanded = Expanded::kSinkFailed;
  }
  const std::string line = UnzipFileLine(entry, path);
  if (expanded == Expanded::kSinkFailed) {
    say_(line + "\n" + path + ":  write error (disk full?).  Continue? (y/n/^C) \nwarning:  " + path +
         " is probably truncated\n");
    loss_.Note(entry.name,
               IsDiskFull(write_error) ? "cut short: the destination is full"
                                       : std::string("cut short: ") + std::strerror(write_error),
               KindOf(write_error));
    stop_kind_ = KindOf(write_error);
    return false;
  }
  if (expanded == Expanded::kDamaged) {
    say_(line + "\n  error:  invalid compressed data to inflate\n");
    loss_.Note(entry.name, "its deflated data is damaged or cut short", Kind::kDamaged);
  } else if (crc.Value() != entry.crc) {
    say_(line + " bad CRC " + Hex8(crc.Value()) + "  (should be " + Hex8(entry.crc) + ")\n");
    loss_.Note(entry.name, "its CRC is wrong (the archive is damaged)", Kind::kDamaged);
  } else {
    say_(line + "\n");
  }
  return true;
}

void Unpacker::FinishFolders() {
  std::sort(folders_.begin(), folders_.end(),
            [](const MadeFolder& a, const MadeFolder& b) { return a.path > b.path; });
  for (const MadeFolder& folder : folders_) {
    UniqueFd fd = OpenBeneathNoLinks(target_.top, folder.path, O_RDONLY | O_DIRECTORY);
    if (!fd.Valid()) continue;
    futimens(fd.Get(), folder.times.times);
    fchmod(fd.Get(), folder.mode);
  }
}

}  // namespace

bool UnpackedHere(std::span<const uint8_t> archive, const ZipEntry& entry) {
  if (!entry.from_directory || entry.is_link || !entry.extra_known) return false;
  if ((entry.flags & ~kKnownFlags) != 0) return false;
  if (entry.method != kZipStored && entry.method != kZipDeflated) return false;
  if ((entry.needed & 0xFF) > kMaxNeeded || (entry.needed >> 8) != 0) return false;
  if ((entry.made_by >> 8) != kUnix && (entry.external & kVolumeLabel) != 0) return false;
  if (!UnzipModeKnown(entry) || !PlainName(entry.name)) return false;
  // unzip warns of a stored entry whose two sizes differ.
  if (entry.method == kZipStored && entry.size != entry.compressed_size) return false;
  return ReadZipLocal(archive, entry).has_value();
}

std::string TestUnpackedHere(std::span<const uint8_t> archive, const ZipEntry& entry) {
  std::optional<ZipLocal> local = ReadZipLocal(archive, entry);
  if (!local) return entry.name + ": its data is missing from the archive";
  if (UnzipPlaceOf(entry, true).folder) return "";
  Crc32 crc;
  Expanded expanded = ExpandData(entry, local->data, [&](std::span<const uint8_t> piece) {
    crc.Add(piece);
    return true;
  });
  if (expanded != Expanded::kWhole) return entry.name + ": its deflated data is damaged or cut short";
  if (crc.Value() != entry.crc) return entry.name + ": its CRC is wrong";
  return "";
}

void UnpackHere(std::span<const uint8_t> archive, const std::string& archive_path,
                const std::vector<ZipEntry>& entries, const UnpackTarget& target,
                const std::function<void(std::string_view)>& say, ArchiveLoss& loss) {
  Unpacker(archive, archive_path, target, say, loss).Run(entries);
}

}  // namespace dos
