// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/distribution_check.h"

#include <fcntl.h>
#include <lhasa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "install/installer_state.h"
#include "install/json_lines.h"
#include "install/run_needs.h"
#include "install/script_listing.h"
#include "platform/host/child_process.h"
#include "platform/loader/archives/lha_entry_decoder.h"
#include "platform/loader/archives/lha_header.h"
#include "platform/loader/archives/zip_directory.h"
#include "platform/loader/archives/zip_extractor.h"
#include "platform/loader/archives/zip_own_entries.h"
#include "platform/loader/archives/zip_unpack_here.h"

namespace installer {

namespace {

constexpr size_t kMaxArchiveBytes = size_t(1) << 30;

// A host path as the tables show it: relative to the current folder when it
// lies below it, as it was most likely named there (a set named as
// sets/ledger/*.img is shown so, not under the whole path of the folder).
std::string ShownPath(const std::string& path, const std::string& here) {
  if (here.empty() || here == "/" || path.size() <= here.size() + 1) return path;
  if (path.compare(0, here.size(), here) != 0 || path[here.size()] != '/') return path;
  return path.substr(here.size() + 1);
}

std::string CurrentFolder() {
  char folder[4096];
  return ::getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxArchiveBytes) {
    close(fd);
    return false;
  }
  out->resize(size_t(st.st_size));
  size_t got = 0;
  while (got < out->size()) {
    ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  return got == out->size();
}

// liblhasa reads the archive from memory, from its first header on.
struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int ReadMemory(void* handle, void* buf, size_t buf_len) {
  auto* stream = static_cast<MemoryStream*>(handle);
  size_t take = std::min(buf_len, stream->size - stream->at);
  std::memcpy(buf, stream->data + stream->at, take);
  stream->at += take;
  return int(take);
}

// An entry of a method our own decoders decode, decoded whole: nothing when
// it gives its length and CRC-16, else what is wrong.
std::string TestEntryHere(std::span<const uint8_t> data, const dos::LhaHeader& header) {
  std::unique_ptr<dos::LhaEntryDecoder> decoder = dos::NewLhaEntryDecoder(
      header.method, data.subspan(header.data_offset, size_t(header.compressed_length)), header.original_length);
  if (!decoder) return "out of memory";
  std::vector<uint8_t> buffer(64 * 1024);
  uint64_t total = 0;
  while (size_t n = decoder->Read(buffer)) total += n;
  if (total == header.original_length && decoder->Crc() == header.crc) return "";
  if (decoder->Fault() == dos::LhaDecodeFault::kNone) return "CRC error in " + header.name;
  return header.name + ": " + dos::LhaDamageCause(decoder->Fault());
}

ArchiveTest TestLha(const std::vector<uint8_t>& data, size_t first) {
  MemoryStream memory{data.data(), data.size(), first};
  LHAInputStreamType type{};
  type.read = ReadMemory;
  LHAInputStream* stream = lha_input_stream_new(&type, &memory);
  if (stream == nullptr) return {false, "out of memory"};
  LHAReader* reader = lha_reader_new(stream);
  ArchiveTest result{true, ""};
  int files = 0;
  while (LHAFileHeader* header = lha_reader_next_file(reader)) {
    if (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) continue;
    ++files;
    // The methods liblhasa cannot decode are tested below, by our decoders.
    if (dos::LhaMethodDecodedHere(header->compress_method)) continue;
    if (!lha_reader_check(reader, nullptr, nullptr)) {
      result = {false, std::string("CRC error in ") + (header->filename ? header->filename : "an entry")};
      break;
    }
  }
  // A damaged header ends liblhasa's reading early: every stored entry must
  // have been reached, which the headers our own reader walks tell. A cut
  // or damaged header found so is the better reason than the CRC error its
  // missing data gives.
  if (result.intact && files == 0) result = {false, "no entry could be read"};
  {
    size_t offset = first;
    int walked = 0;
    dos::LhaHeader header;
    std::string error;
    dos::LhaParse parsed;
    while ((parsed = dos::ParseLhaHeader(data, offset, &header, &error)) == dos::LhaParse::kHeader &&
           header.NextOffset() > offset && header.NextOffset() <= data.size()) {
      if (!header.IsFolder()) ++walked;
      if (result.intact && dos::LhaMethodDecodedHere(header.method)) {
        if (std::string problem = TestEntryHere(data, header); !problem.empty()) result = {false, problem};
      }
      offset = header.NextOffset();
    }
    if (parsed == dos::LhaParse::kHeader && header.NextOffset() > data.size()) {
      result = {false, "cut short: the entry at offset " + std::to_string(offset) + " ends past the file's end"};
    } else if (parsed == dos::LhaParse::kBad) {
      result = {false, "damaged or cut short at offset " + std::to_string(offset) + ": " + error};
    } else if (result.intact && walked > files) {
      result = {false, "an entry's header is damaged"};
    }
  }
  lha_reader_free(reader);
  lha_input_stream_free(stream);
  return result;
}

// The entries the ZIP stand-in decodes itself (reduced ones, which unzip
// cannot expand, and the stored and deflated ones it unpacks in its own
// process) are tested by the same decoders, the rest by unzip -t.
// unzip -t numbers the entries it was given ("file #1: ..."); with those
// tested here left out (-x), its number is put back to the entry's place
// in the archive. positions: the place (from 1) of each entry unzip tests.
std::string NumberedAsInArchive(const std::string& said, const std::vector<size_t>& positions) {
  constexpr std::string_view kFile = "file #";
  if (!said.starts_with(kFile)) return said;
  size_t digits = kFile.size();
  size_t n = 0;
  while (digits < said.size() && said[digits] >= '0' && said[digits] <= '9' && n <= positions.size()) {
    n = n * 10 + size_t(said[digits++] - '0');
  }
  if (digits == kFile.size() || digits >= said.size() || said[digits] != ':' || n == 0 || n > positions.size()) {
    return said;
  }
  return std::string(kFile) + std::to_string(positions[n - 1]) + said.substr(digits);
}

ArchiveTest TestZip(const std::string& host_path, std::span<const uint8_t> data,
                    const std::vector<dos::ZipEntry>& entries, const dos::HostSettings& settings) {
  std::vector<std::string> here;
  // A stored or deflated entry found damaged here is tested by unzip too,
  // whose words for the damage are the ones the check has always shown.
  std::string damaged_here;
  std::vector<size_t> for_unzip;  // their places in the archive, from 1
  for (const dos::ZipEntry& entry : entries) {
    for_unzip.push_back(for_unzip.size() + here.size() + 1);  // its place; taken back when tested here
    if (dos::ExpandedHere(entry)) {
      if (std::string problem = dos::TestEntryHere(data, entry); !problem.empty()) return {false, problem};
    } else if (!dos::UnpackedHere(data, entry)) {
      continue;
    } else if (std::string problem = dos::TestUnpackedHere(data, entry); !problem.empty()) {
      if (damaged_here.empty()) damaged_here = problem;
      continue;
    }
    here.push_back(dos::UnzipLiteralPattern(entry.name));
    for_unzip.pop_back();
  }
  if (here.size() == entries.size()) return {true, ""};
  std::optional<std::string> unzip = dos::FindExecutable("unzip", settings);
  if (!unzip) return {false, "Info-ZIP unzip is not installed"};
  dos::ChildSpec spec;
  spec.path = *unzip;
  spec.argv = {"unzip", "-tqq", host_path};
  if (!here.empty()) {
    spec.argv.push_back("-x");
    spec.argv.insert(spec.argv.end(), here.begin(), here.end());
  }
  spec.env = dos::ChildEnvironment(settings, {}, {});
  spec.capture_output = true;
  spec.detach_input = true;
  std::string said;
  dos::ChildResult result = dos::RunChild(spec, [&said](std::string_view text) { said += text; });
  int code = result.Started() ? result.ExitCode() : -1;
  // 1 is unzip's warning for the program in front of a self-extracting
  // archive; every damaged entry gives 2 or more.
  if (code == 0 || code == 1) return damaged_here.empty() ? ArchiveTest{true, ""} : ArchiveTest{false, damaged_here};
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  size_t line = said.rfind('\n');
  std::string last = line == std::string::npos ? said : said.substr(line + 1);
  last = NumberedAsInArchive(last, for_unzip);
  return {false, "unzip -t exit " + std::to_string(code) + (last.empty() ? "" : ": " + last)};
}

}  // namespace

ArchiveTest TestArchive(const std::string& host_path, const dos::HostSettings& settings) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(host_path, &data)) return {false, "cannot be read"};
  // ZIP first: a ZIP's directory is found from its end; an LHA archive is
  // found from its first valid header (behind a program, for a
  // self-extracting one).
  if (std::optional<std::vector<dos::ZipEntry>> entries = dos::ParseZipDirectory(data)) {
    return TestZip(host_path, data, *entries, settings);
  }
  // A plain LHA archive starts with its first header; one cut short is not
  // found by the search, which wants what follows that header's data.
  dos::LhaHeader header;
  std::string error;
  if (dos::ParseLhaHeader(data, 0, &header, &error) == dos::LhaParse::kHeader) return TestLha(data, 0);
  if (data.size() >= 7 && dos::IsLhaMethodId(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, 5)) &&
      data.size() < size_t(data[0]) + 2) {
    return {false, "an LHA archive cut short inside its first header"};
  }
  if (std::optional<size_t> first = dos::FindFirstLhaHeader(data)) return TestLha(data, *first);
  return {false, "no ZIP or LHA archive found in it (a plain program cannot be tested)"};
}

namespace {

// The check as JSON lines: each archive, each item never unpacked, each
// program, the diskettes, the destination, the space, and last the result
// with the set's title and the medium holding its script.
int CheckAsJson(InstallRun& run, const std::string& set, std::FILE* out) {
  RunNeeds needs = FindRunNeeds(run);
  bool all_hold = needs.AllThere() && !run.Items.empty();
  for (const NeededFile& file : needs.files) {
    if (file.role != NeededFile::Role::kArchive) continue;
    JsonLine line;
    line.Text("type", "archive").Text("name", file.name).Number("disk", file.disk).Flag("found", file.found);
    if (file.found) {
      ArchiveTest test = TestArchive(file.host_path, run.drives.List().Settings());
      line.Text("medium", file.medium).Flag("intact", test.intact);
      if (!test.intact) line.Text("problem", test.problem);
      all_hold = all_hold && test.intact;
    }
    line.WriteTo(out);
  }
  for (const InstallItem& item : needs.never) {
    JsonLine().Text("type", "never").Text("name", ArchiveFileName(item)).Number("disk", item.SourceDisk).WriteTo(out);
  }
  for (const NeededFile& file : needs.files) {
    if (file.role == NeededFile::Role::kArchive) continue;
    JsonLine line;
    line.Text("type", "program").Text("name", file.name).Text("for", file.needed_for).Flag("found", file.found);
    line.Text(file.found ? "where" : "looked_in", file.found ? file.medium : file.looked_in).WriteTo(out);
  }
  std::string disks;
  for (int16_t disk : needs.missing_disks) disks += (disks.empty() ? "" : ",") + std::to_string(disk);
  JsonLine().Text("type", "diskettes").Number("media", int64_t(needs.media)).Text("missing", disks).WriteTo(out);
  const DestinationProbe& probe = needs.destination;
  JsonLine line;
  line.Text("type", "destination").Text("path", probe.dos_path).Text("host", probe.host_path);
  line.Flag("writable", probe.writable);
  if (!probe.writable) line.Text("problem", probe.problem);
  line.WriteTo(out);
  JsonLine space;
  space.Text("type", "space").Number("needed_kb", needs.needed_kb).Flag("known", needs.space_known);
  if (needs.space_known) space.Number("free_kb", needs.free_kb);
  space.Flag("enough", needs.space_known && needs.free_kb >= needs.needed_kb).WriteTo(out);
  std::string title = run.Script.Title;
  while (!title.empty() && title.front() == ' ') title.erase(0, 1);
  while (!title.empty() && title.back() == ' ') title.pop_back();
  JsonLine().Text("type", "result").Cp437("title", title).Text("set", set).Flag("ok", all_hold).WriteTo(out);
  return all_hold ? 0 : 1;
}

}  // namespace

int CheckDistribution(dos::DriveTable& drives, std::FILE* out, std::FILE* notes, bool json) {
  UnshownRun unshown(drives);
  unshown.notes = notes;
  const char source = drives.Paths().CurrentDrive();
  const std::string set = drives.Changer().LoadedMedium(source).empty() ? drives.Paths().HostDirectory(source)
                                                               : drives.Changer().LoadedMedium(source);
  if (!unshown.ReadScript(json ? nullptr : out)) {
    if (json) JsonLine().Text("type", "error").Number("io_error", unshown.run.IoStatus).Text("set", set).WriteTo(out);
    return 2;
  }
  InstallRun& run = unshown.run;
  if (json) return CheckAsJson(run, set, out);
  RunNeeds needs = FindRunNeeds(run);
  bool all_hold = needs.AllThere();
  const std::string here = CurrentFolder();

  std::fprintf(out, "%-15s %4s  %-8s  %-40s  %s\n", "Item", "Disk", "Found", "Medium", "Intact");
  for (const NeededFile& file : needs.files) {
    if (file.role != NeededFile::Role::kArchive) continue;
    std::string intact = "-";
    if (file.found) {
      ArchiveTest test = TestArchive(file.host_path, drives.List().Settings());
      intact = test.intact ? "yes" : "no: " + test.problem;
      all_hold = all_hold && test.intact;
    }
    std::fprintf(out, "%-15s %4d  %-8s  %-40s  %s\n", file.name.c_str(), int(file.disk), file.found ? "yes" : "no",
                 file.found ? ShownPath(file.medium, here).c_str() : "-", intact.c_str());
  }
  for (const InstallItem& item : needs.never) {
    std::fprintf(out, "%-15s %4d  %-8s  %-40s  %s\n", ArchiveFileName(item).c_str(), int(item.SourceDisk), "-",
                 "never unpacked (its kind)", "-");
  }

  // The programs the run starts, and where each was found.
  bool programs = false;
  for (const NeededFile& file : needs.files) {
    if (file.role == NeededFile::Role::kArchive) continue;
    if (!programs) std::fprintf(out, "\n%-15s %-30s  %-8s  %s\n", "Program", "Started for", "Found", "Where");
    programs = true;
    const std::string where = file.found ? ShownPath(file.medium, here) : "not in " + ShownPath(file.looked_in, here);
    std::fprintf(out, "%-15s %-30s  %-8s  %s\n", file.name.c_str(), file.needed_for.c_str(),
                 file.found ? "yes" : "no", where.c_str());
  }
  std::fputs("\n", out);
  if (!needs.missing_disks.empty()) {
    std::string disks;
    for (int16_t disk : needs.missing_disks) disks += (disks.empty() ? "" : ", ") + std::to_string(disk);
    std::fprintf(out, "Diskettes: %zu %s named; the archives of disk %s are on none of them\n", needs.media,
                 needs.media == 1 ? "medium is" : "media are", disks.c_str());
  }
  const DestinationProbe& probe = needs.destination;
  std::fprintf(out, "Destination: %s%s %s\n", probe.dos_path.c_str(),
               probe.host_path.empty() ? "" : (" (" + ShownPath(probe.host_path, here) + ")").c_str(),
               probe.writable ? "can be written" : probe.problem.c_str());

  // The space the script asks for on the default destination, a hard disk C:.
  const char destination = 'C';
  if (!needs.space_known) {
    std::fprintf(out, "Space: drive %c: is missing or not ready; %d KB needed\n", destination,
                 int(run.TotalSizeKB));
  } else {
    std::fprintf(out, "Space: %d KB free on %c:, %d KB needed: %s\n", int(needs.free_kb), destination,
                 int(run.TotalSizeKB), needs.free_kb >= needs.needed_kb ? "enough" : "not enough");
  }
  all_hold = all_hold && !run.Items.empty();
  if (run.Items.empty()) std::fputs("The script lists no items: an installation of it ends with IO Error #0.\n", out);
  std::fprintf(out, "%s\n", all_hold ? "Check: every item found and intact." : "Check: NOT every item holds.");
  return all_hold ? 0 : 1;
}

}  // namespace installer
