// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/run_needs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "install/destination_dialog.h"
#include "install/destination_state.h"
#include "platform/dos_name.h"
#include "platform/dos_status.h"
#include "platform/loader/archives/lha_header.h"
#include "platform/loader/archives/zip_directory.h"

namespace installer {

namespace {

using Role = NeededFile::Role;

constexpr size_t kMaxArchiveBytes = size_t(1) << 30;

bool Unpacked(char kind) { return kind == ' ' || kind == '.' || kind == 'Y' || kind == 'L'; }

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// The program file of a command text: the part before its first blank.
std::string ProgramOf(const std::string& command) { return command.substr(0, command.find(' ')); }

bool NamesAPlace(const std::string& program) {
  return program.find(':') != std::string::npos || program.find('\\') != std::string::npos;
}

// The names of the files an archive unpacks at its top (folders and files
// in folders left out), ZIP or LHA, self-extracting forms included.
std::vector<std::string> TopEntries(const std::string& host_path) {
  std::vector<std::string> names;
  if (std::optional<std::vector<dos::ZipEntry>> zip = dos::ReadZipDirectory(host_path)) {
    for (const dos::ZipEntry& entry : *zip) {
      if (entry.name.find_first_of("/\\") == std::string::npos) names.push_back(entry.name);
    }
    return names;
  }
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return names;
  struct stat st;
  std::vector<uint8_t> data;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxArchiveBytes) {
    data.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
      ssize_t n = read(fd, data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    data.resize(got);
  }
  close(fd);
  std::optional<size_t> first = dos::FindFirstLhaHeader(data);
  if (!first) return names;
  dos::LhaHeader header;
  std::string error;
  for (size_t offset = *first;
       dos::ParseLhaHeader(data, offset, &header, &error) == dos::LhaParse::kHeader && header.NextOffset() > offset;
       offset = header.NextOffset()) {
    if (!header.IsFolder() && header.name.find_first_of("/\\") == std::string::npos) names.push_back(header.name);
  }
  return names;
}

// Tries each medium of the drive, the loaded one first, as an operator
// tries each diskette of the set: the index of the one holding the file.
std::optional<size_t> MediumHolding(dos::DriveTable& drives, char letter, const std::string& name,
                                    std::string* host_path) {
  const size_t count = std::max<size_t>(drives.Changer().MediaCount(letter), 1);
  const size_t start = drives.Changer().LoadedIndex(letter);
  for (size_t tried = 0; tried < count; ++tried) {
    const size_t index = (start + tried) % count;
    if (drives.Changer().MediaCount(letter) > 1) drives.Changer().LoadMedium(letter, index);
    dos::ResolvedPath found = drives.Paths().Resolve(name);
    if (found.status == 0 && found.exists && !found.is_directory) {
      *host_path = found.host_path;
      return index;
    }
  }
  return std::nullopt;
}

// Why a folder cannot be written, in host words.
std::string WhyNotWritable(const std::string& host_folder, int status, bool read_only_medium) {
  if (status == dos::status::kWriteProtected) return "is on a diskette image, which is never written";
  if (read_only_medium) return "is on read-only media (a CD or a diskette image)";
  std::string problem = FolderWriteProblem(host_folder);
  if (problem.empty()) problem = FolderFullProblem(host_folder);
  return problem.empty() ? "cannot be written (DOS status " + std::to_string(status) + ")" : problem;
}

// A file made in the folder and deleted again: whether the run can write
// there, through the same drive table the run writes through.
DestinationProbe ProbeDestination(dos::DriveTable& drives, const std::string& proposed) {
  DestinationProbe probe;
  dos::ResolvedPath folder = drives.Paths().Resolve(proposed);
  if (folder.status != 0 || !folder.exists || !folder.is_directory) folder = drives.Paths().Resolve(proposed.substr(0, 3));
  probe.dos_path = folder.dos_path.empty() ? proposed.substr(0, 3) : folder.dos_path;
  probe.host_path = folder.host_path;
  if (folder.status != 0 || !folder.exists) {
    probe.problem = folder.status == dos::status::kInvalidDrive ? "is on a drive that is not mounted"
                                                                : "cannot be reached (DOS status " +
                                                                      std::to_string(folder.status) + ")";
    return probe;
  }
  std::string base = probe.dos_path;
  if (base.back() != '\\') base += '\\';
  for (int n = 0; n < 100; ++n) {
    const std::string name = base + "DSKPRB" + (n < 10 ? "0" : "") + std::to_string(n) + ".TMP";
    if (drives.Paths().Resolve(name).exists) continue;
    dos::OpenedFile made = drives.Files().CreateFile(name);
    if (made.fd < 0) {
      probe.problem = WhyNotWritable(folder.host_path, made.status, folder.read_only);
      return probe;
    }
    close(made.fd);
    drives.Files().DeleteFile(name);
    probe.writable = true;
    return probe;
  }
  probe.problem = "holds a hundred probe files DSKPRB00.TMP ... DSKPRB99.TMP: delete them";
  return probe;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The programs the run starts beside the script (the readme viewer, the
// upgrade command's program) and in the destination (the name-install and
// setup programs, there already or among what a needed archive unpacks).
void AddPrograms(InstallRun& run, const std::string& destination, const std::vector<std::string>& unpacked,
                 RunNeeds* out) {
  RunNeeds& needs = *out;
  dos::DriveTable& drives = run.drives;
  const char source = drives.Paths().CurrentDrive();
  // Beside the script: the readme viewer and the upgrade command's program.
  auto beside_script = [&](Role role, const std::string& program, const std::string& what, bool always) {
    NeededFile file;
    file.role = role;
    file.name = UpperCase(program);
    file.needed_for = what;
    file.always = always;
    dos::ResolvedPath found = drives.Paths().Resolve(program);
    file.found = found.status == 0 && found.exists && !found.is_directory;
    (file.found ? file.medium : file.looked_in) = drives.Changer().LoadedMedium(source).empty()
                                                      ? drives.Paths().HostDirectory(source)
                                                      : drives.Changer().LoadedMedium(source);
    needs.files.push_back(std::move(file));
  };
  if (!run.Script.ReadmeArgument.empty()) beside_script(Role::kReadme, "readme.com", "the readme viewer", true);
  if (!run.Script.UpgradeCommand.empty()) {
    beside_script(Role::kUpgrade, ProgramOf(run.Script.UpgradeCommand), "the upgrade command (Update)", false);
  }

  // In the destination: the name-install and setup programs, there already
  // or unpacked there by a needed archive.
  auto in_destination = [&](Role role, const std::string& text, const std::string& what) {
    NeededFile file;
    file.role = role;
    const std::string program = ProgramOf(text);
    file.name = UpperCase(program);
    file.needed_for = what;
    const std::string path = NamesAPlace(program) ? program
                             : destination.back() == '\\' ? destination + program
                                                          : destination + "\\" + program;
    dos::ResolvedPath found = drives.Paths().Resolve(path);
    if (found.status == 0 && found.exists && !found.is_directory) {
      file.found = true;
      file.medium = found.dos_path;
    } else if (!NamesAPlace(program)) {
      for (size_t i = 0; i < unpacked.size() && !file.found; ++i) {
        for (const std::string& entry : TopEntries(unpacked[i])) {
          if (!dos::DosNamesMatch(entry, program)) continue;
          file.found = true;
          file.medium = "in " + unpacked[i].substr(unpacked[i].rfind('/') + 1);
          break;
        }
      }
    }
    if (!file.found) file.looked_in = NamesAPlace(program) ? path : "the archives and " + destination;
    needs.files.push_back(std::move(file));
  };
  if (!run.Script.NameInstallProgram.empty()) {
    in_destination(Role::kNameInstall, run.Script.NameInstallProgram, "the name-install program");
  }
  if (!run.Script.SetupProgram.empty()) in_destination(Role::kSetup, run.Script.SetupProgram, "the setup program");

}

}  // namespace

std::string ArchiveFileName(const InstallItem& item) {
  std::string name = Trimmed(UpperCase(item.ArchiveName));
  size_t exel = name.find(".EXEL");
  if (exel != std::string::npos) name.erase(exel + 4, 1);
  return name;
}

bool RunNeeds::AllThere(bool only_always) const {
  for (const NeededFile& file : files) {
    if (!file.found && (file.always || !only_always)) return false;
  }
  return destination.writable && (only_always || (space_known && free_kb >= needed_kb));
}

RunNeeds FindRunNeeds(InstallRun& run) {
  RunNeeds needs;
  dos::DriveTable& drives = run.drives;
  const char source = drives.Paths().CurrentDrive();
  const size_t loaded_at_start = drives.Changer().LoadedIndex(source);
  needs.media = std::max<size_t>(drives.Changer().MediaCount(source), 1);
  needs.needed_kb = run.TotalSizeKB;

  // The archives, walked as the pass walks them with every question
  // answered Y; the archivers their command lines name, each on the medium
  // of its archive.
  struct Archiver {
    std::string name;
    size_t medium;
    std::vector<std::string> archives;
    bool always;
  };
  std::vector<Archiver> archivers;
  std::vector<std::string> unpacked;  // host paths of the archives found
  int16_t current_disk = 1;
  bool first = true;
  for (const InstallItem& item : run.Items) {
    if (!first && current_disk > run.Script.DiskCount) break;
    first = false;
    if (!Unpacked(item.Kind)) {
      needs.never.push_back(item);
      continue;
    }
    current_disk = item.SourceDisk;
    NeededFile archive;
    archive.role = Role::kArchive;
    archive.name = ArchiveFileName(item);
    archive.needed_for = Trimmed(item.Description);
    archive.disk = item.SourceDisk;
    archive.always = item.Kind == ' ' || item.Kind == '.';
    std::optional<size_t> medium = MediumHolding(drives, source, UpperCase(item.ArchiveName), &archive.host_path);
    if (medium) {
      archive.found = true;
      archive.medium = drives.Changer().MediumAt(source, *medium);
      if (archive.medium.empty()) archive.medium = drives.Paths().HostRoot(source);
      unpacked.push_back(archive.host_path);
      const std::string upper = UpperCase(item.ArchiveName);
      if (upper.find(".EXE") == std::string::npos) {
        const std::string tool = upper.find(".LZH") != std::string::npos ? "LHARC.EXE" : "PKUNZIP.EXE";
        auto same = std::find_if(archivers.begin(), archivers.end(),
                                 [&](const Archiver& a) { return a.name == tool && a.medium == *medium; });
        if (same == archivers.end()) {
          archivers.push_back({tool, *medium, {archive.name}, archive.always});
        } else {
          same->archives.push_back(archive.name);
          same->always = same->always || archive.always;
        }
      }
    } else {
      archive.looked_in = needs.media == 1 ? "the medium of " + std::string(1, source) + ":"
                                           : "any of the " + std::to_string(needs.media) + " media of " +
                                                 std::string(1, source) + ":";
      if (item.SourceDisk > int16_t(needs.media) &&
          std::find(needs.missing_disks.begin(), needs.missing_disks.end(), item.SourceDisk) ==
              needs.missing_disks.end()) {
        needs.missing_disks.push_back(item.SourceDisk);
      }
    }
    needs.files.push_back(std::move(archive));
  }
  for (const Archiver& archiver : archivers) {
    NeededFile tool;
    tool.role = Role::kArchiver;
    tool.name = archiver.name;
    tool.needed_for = Joined(archiver.archives);
    tool.always = archiver.always;
    drives.Changer().LoadMedium(source, archiver.medium);
    dos::ResolvedPath found = drives.Paths().Resolve(archiver.name);
    tool.medium = drives.Changer().MediumAt(source, archiver.medium);
    if (tool.medium.empty()) tool.medium = drives.Paths().HostRoot(source);
    tool.found = found.status == 0 && found.exists && !found.is_directory;
    if (!tool.found) {
      tool.looked_in = tool.medium;
      tool.medium.clear();
    }
    needs.files.push_back(std::move(tool));
  }
  if (drives.Changer().MediaCount(source) > 1) drives.Changer().LoadMedium(source, loaded_at_start);

  const std::string destination = "C:\\" + UpperCase(run.Script.DefaultDirectory);
  AddPrograms(run, destination, unpacked, &needs);
  needs.destination = ProbeDestination(drives, destination);
  needs.space_known = drives.Volumes().FreeBytes('C') >= 0;
  needs.free_kb = FreeSpaceKB(run, 'C');
  return needs;
}

std::vector<std::string> MissingNeeds(const RunNeeds& needs, bool media_too) {
  std::vector<std::string> lines;
  std::vector<std::string> beyond;  // archives of disks no medium stands for
  for (const NeededFile& file : needs.files) {
    if (file.found || !file.always || !media_too) continue;
    if (file.role == Role::kArchive &&
        std::find(needs.missing_disks.begin(), needs.missing_disks.end(), file.disk) != needs.missing_disks.end()) {
      beyond.push_back(file.name + " (disk " + std::to_string(file.disk) + ")");
      continue;
    }
    switch (file.role) {
      case Role::kArchive:
        lines.push_back(file.name + " of disk " + std::to_string(file.disk) + " is on none of the media (" +
                        file.looked_in + "): name the diskette that holds it");
        break;
      case Role::kArchiver:
        lines.push_back(file.name + ", which unpacks " + file.needed_for + ", is not beside it in " + file.looked_in +
                        ": copy it there from the set's first diskette");
        break;
      case Role::kReadme:
        lines.push_back("readme.com, the readme viewer the script names, is not in " + file.looked_in +
                        ": copy it there, or name the first diskette of the set");
        break;
      default:
        lines.push_back(file.name + ", " + file.needed_for + " the script names, is in none of " + file.looked_in +
                        ": name the media that hold it, or correct the script line");
        break;
    }
  }
  if (!beyond.empty()) {
    lines.insert(lines.begin(), "the script names disks up to " +
                                    std::to_string(*std::max_element(needs.missing_disks.begin(),
                                                                     needs.missing_disks.end())) +
                                    " but " + std::to_string(needs.media) + (needs.media == 1 ? " medium is" : " media are") +
                                    " named, and " + Joined(beyond) + " is on none of them: name every diskette of the set");
  }
  const std::string where = needs.destination.dos_path +
                            (needs.destination.host_path.empty() ? "" : " (" + needs.destination.host_path + ")");
  if (!needs.destination.writable) {
    lines.push_back("the destination " + where + " " + needs.destination.problem +
                    ": name a folder you can write with --target DIR");
  } else if (needs.space_known && needs.free_kb < needs.needed_kb) {
    lines.push_back("the destination " + where + " is full for this set: " + std::to_string(needs.free_kb) +
                    " KB free, " + std::to_string(needs.needed_kb) +
                    " KB needed: make room there, or name a folder on another disk with --target DIR");
  }
  return lines;
}

}  // namespace installer
