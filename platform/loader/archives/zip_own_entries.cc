// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/zip_own_entries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/console/console.h"
#include "platform/crc32.h"
#include "platform/dos_time.h"
#include "platform/full_io.h"
#include "platform/host/beneath.h"
#include "platform/loader/archives/archive_entries.h"
#include "platform/loader/archives/file_size_signal.h"
#include "platform/loader/archives/mapped_archive.h"
#include "platform/loader/archives/zip_reduce.h"

namespace dos {
namespace {

constexpr uint16_t kEncrypted = 0x0001;

bool IsDiskFull(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

using Kind = ArchiveLoss::Kind;

// Writes one entry's expansion at path below top; the loss when it fails.
void ExpandOne(std::span<const uint8_t> archive, const ZipEntry& entry, int top, const std::string& path,
               ArchiveLoss& loss) {
  std::optional<std::span<const uint8_t>> data = ZipEntryData(archive, entry);
  if (!data) {
    loss.Note(entry.name, "its data is missing from the archive (cut short or damaged)", Kind::kDamaged);
    return;
  }
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    if (int err = MakeFoldersBeneath(top, path.substr(0, slash)); err != 0) {
      loss.Note(entry.name, std::string("its folder cannot be made: ") + std::strerror(err),
                IsDiskFull(err) ? Kind::kDestinationFull : Kind::kWriteFailed);
      return;
    }
  }
  UniqueFd out = OpenBeneath(top, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (!out.Valid()) {
    int err = errno;
    loss.Note(entry.name, std::string("it cannot be written: ") + std::strerror(err),
              IsDiskFull(err) ? Kind::kDestinationFull : Kind::kWriteFailed);
    return;
  }
  Crc32 crc;
  int write_error = 0;
  Expanded expanded = ExpandReduced(*data, entry.method - 1, entry.size, [&](std::span<const uint8_t> piece) {
    crc.Add(piece);
    if (!WriteAll(out.Get(), piece.data(), piece.size())) {
      write_error = errno;
      return false;
    }
    return true;
  });
  struct tm fields = DosFields(entry.dos_date, entry.dos_time);
  time_t when = mktime(&fields);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  if (expanded == Expanded::kWhole) futimens(out.Get(), times);
  if (close(out.Release()) != 0 && write_error == 0 && expanded == Expanded::kWhole) {
    write_error = errno;
    expanded = Expanded::kSinkFailed;
  }
  if (expanded == Expanded::kWhole && crc.Value() == entry.crc) return;
  RemoveBeneath(top, path);
  if (expanded == Expanded::kSinkFailed) {
    loss.Note(entry.name, IsDiskFull(write_error) ? "the destination is full" : std::strerror(write_error),
              IsDiskFull(write_error) ? Kind::kDestinationFull : Kind::kWriteFailed);
  } else if (expanded == Expanded::kDamaged) {
    loss.Note(entry.name, "its reduced data is damaged or cut short", Kind::kDamaged);
  } else {
    loss.Note(entry.name, "its CRC is wrong (the archive is damaged)", Kind::kDamaged);
  }
}

}  // namespace

bool ExpandedHere(const ZipEntry& entry) {
  return entry.from_directory && !entry.is_link && (entry.flags & kEncrypted) == 0 &&
         entry.method >= kZipFirstReduced && entry.method <= kZipLastReduced && !entry.name.empty() &&
         entry.name.back() != '/' && entry.name.back() != '\\';
}

std::string UnzipPathOf(std::string_view name, bool keep_folders) {
  std::vector<std::string> parts = EntryParts(WithoutRoot(name));
  if (!keep_folders && parts.size() > 1) parts.erase(parts.begin(), parts.end() - 1);
  std::string path;
  for (std::string part : parts) {
    std::erase_if(part, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (!part.empty()) path = JoinBeneath(path, part);
  }
  return path;
}

std::string TestEntryHere(std::span<const uint8_t> archive, const ZipEntry& entry) {
  std::optional<std::span<const uint8_t>> data = ZipEntryData(archive, entry);
  if (!data) return entry.name + ": its data is missing from the archive";
  Crc32 crc;
  Expanded expanded = ExpandReduced(*data, entry.method - 1, entry.size, [&](std::span<const uint8_t> piece) {
    crc.Add(piece);
    return true;
  });
  if (expanded != Expanded::kWhole) return entry.name + ": its reduced data is damaged or cut short";
  if (crc.Value() != entry.crc) return entry.name + ": its CRC is wrong";
  return "";
}

void ExpandEntriesHere(Console& console, const std::string& archive_path, const std::vector<ZipEntry>& entries,
                       const std::string& folder_path, bool keep_folders, ArchiveLoss& loss) {
  if (entries.empty()) return;
  MappedArchive archive(archive_path);
  UniqueFd top = OpenTopFolder(folder_path);
  if (archive.Error() != 0 || !top.Valid()) {
    std::string why = std::strerror(archive.Error() != 0 ? archive.Error() : errno);
    for (const ZipEntry& entry : entries) loss.Note(entry.name, "it cannot be expanded: " + why, Kind::kWriteFailed);
    return;
  }
  FileSizeSignalIgnored xfsz;
  for (const ZipEntry& entry : entries) {
    std::string path = UnzipPathOf(entry.name, keep_folders);
    if (path.empty()) continue;
    console.WriteGlyphLine("  expanding: " + path);
    ArchiveLoss lost;
    ExpandOne(archive.Bytes(), entry, top.Get(), path, lost);
    if (lost.Lost()) {
      console.WriteGlyphLine("  error:  " + path + ": " + lost.cause);
      loss.Note(lost.entry, lost.cause, lost.kind);
    }
  }
  console.Flush();
}

}  // namespace dos
