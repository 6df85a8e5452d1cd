// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/archive_destination.h"

#include "platform/console/console.h"
#include "platform/dos_name.h"
#include "platform/drives/drive_table.h"

namespace dos {
namespace {

// "C:\PROD\" and "C:\PROD" name the same folder; "C:\" and "\" stay.
std::string WithoutTrailingSeparator(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && (out.back() == '\\' || out.back() == '/') &&
         out[out.size() - 2] != ':') {
    out.pop_back();
  }
  return out;
}

// Finds the archive a DOS archiver's command line names; LHARC adds ".LZH"
// to a name without an extension.
ResolvedPath FindArchive(const DriveTable& drives, const std::string& name, bool lharc) {
  ResolvedPath archive = drives.Paths().Resolve(name);
  if (lharc && (archive.status != 0 || !archive.exists) && DosBaseName(name).find('.') == std::string::npos) {
    ResolvedPath with_extension = drives.Paths().Resolve(name + ".LZH");
    if (with_extension.status == 0 && with_extension.exists) return with_extension;
  }
  return archive;
}

}  // namespace

DestinationFolder PrepareDestination(DriveTable& drives, std::string_view dos_folder) {
  DestinationFolder out;
  std::string folder = WithoutTrailingSeparator(dos_folder);
  if (folder.empty()) folder = ".";

  ResolvedPath resolved = drives.Paths().Resolve(folder);
  if (!(resolved.status == 0 && resolved.exists)) {
    // Make the missing folders from the top down.
    for (size_t i = 1; i <= folder.size(); ++i) {
      if (i < folder.size() && folder[i] != '\\' && folder[i] != '/') continue;
      if (folder[i - 1] == ':' || folder[i - 1] == '\\' || folder[i - 1] == '/') continue;
      std::string prefix = folder.substr(0, i);
      ResolvedPath step = drives.Paths().Resolve(prefix);
      if (step.status == 0 && step.exists) continue;
      drives.Files().MakeDirectory(prefix);
    }
    resolved = drives.Paths().Resolve(folder);
  }
  std::string shown = resolved.dos_path.empty() ? std::string(dos_folder) : resolved.dos_path;
  if (resolved.status != 0 || !resolved.exists || !resolved.is_directory) {
    out.error = "Cannot make the output folder " + shown;
    if (resolved.status != 0) out.error += " (DOS error " + std::to_string(resolved.status) + ")";
    return out;
  }
  if (resolved.read_only) {
    out.error = "The output folder " + shown + " is on read-only media";
    return out;
  }
  out.host_path = resolved.host_path;
  return out;
}

std::optional<ExtractionPlace> LocateExtraction(DriveTable& drives, Console& console, const std::string& tool,
                                                const std::string& archive_name,
                                                const std::string& destination_name, bool lharc,
                                                std::string self_archive, ExtractionPlace* failure) {
  ExtractionPlace place{std::move(self_archive), std::string()};
  auto fail = [&](const std::string& line, bool destination) -> std::optional<ExtractionPlace> {
    console.WriteLine(line);
    if (failure != nullptr) {
      failure->failure = line;
      failure->destination_failed = destination;
    }
    return std::nullopt;
  };
  if (place.archive.empty()) {
    if (archive_name.empty()) return fail(tool + ": no archive named", false);
    ResolvedPath archive = FindArchive(drives, archive_name, lharc);
    if (archive.status != 0 || !archive.exists || archive.is_directory) {
      return fail(tool + ": archive " + archive_name + " not found", false);
    }
    place.archive = archive.host_path;
  }
  DestinationFolder destination = PrepareDestination(drives, destination_name);
  if (destination.host_path.empty()) return fail(destination.error, true);
  place.destination = destination.host_path;
  return place;
}

ArchiveLoss LocationLoss(const ExtractionPlace& failure, const std::string& archive_name,
                         const std::string& self_archive) {
  ArchiveLoss loss;
  loss.archive = self_archive.empty() ? archive_name : self_archive.substr(self_archive.rfind('/') + 1);
  loss.Note("", failure.failure,
            failure.destination_failed ? ArchiveLoss::Kind::kWriteFailed : ArchiveLoss::Kind::kDamaged);
  return loss;
}

}  // namespace dos
