// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/script_listing.h"

#include <cstdio>

#include "install/install_script.h"
#include "install/json_lines.h"
#include "platform/cp437.h"
#include "platform/keys/keyboard.h"

namespace installer {

namespace {

// A text of the script as the table shows it: each byte as its code page
// 437 glyph, control bytes as <0D>, so that line ends and code 26 are seen.
struct Shown {
  std::string utf8;
  size_t width = 0;
};

Shown Show(std::string_view text) {
  Shown shown;
  for (char c : text) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", byte);
      shown.utf8 += hex;
      shown.width += 4;
    } else {
      shown.utf8 += dos::Cp437ToUtf8(byte);
      shown.width += 1;
    }
  }
  return shown;
}

Shown Quoted(std::string_view text) {
  Shown shown = Show(text);
  shown.utf8 = "\"" + shown.utf8 + "\"";
  shown.width += 2;
  return shown;
}

std::string Padded(const Shown& shown, size_t width) {
  std::string text = shown.utf8;
  if (shown.width < width) text.append(width - shown.width, ' ');
  return text;
}

std::string Right(long long value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string_view KindMeaning(char kind) {
  switch (kind) {
    case ' ':
    case '.': return "always";
    case 'Y': return "manual: when its question is answered Y";
    case 'L': return "optional: when its question is answered Y";
    default: return "never: skipped";
  }
}

std::string Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string HeaderLine(std::string_view label, std::string_view value) {
  std::string line = "  " + Padded(Show(label), 18);
  line += value.empty() ? std::string("(none)") : Quoted(value).utf8;
  return line + "\n";
}

}  // namespace

std::string FormatScriptListing(const InstallRun& run) {
  const InstallScript& s = run.Script;
  std::string out = "install.dta\n";
  out += "  " + Padded(Show("Source disks"), 18) + std::to_string(s.DiskCount) + "\n";
  out += HeaderLine("Title", Trimmed(s.Title));
  out += HeaderLine("Directory", s.DefaultDirectory);
  out += HeaderLine("Readme argument", s.ReadmeArgument);
  out += HeaderLine("Upgrade command", s.UpgradeCommand);
  out += HeaderLine("Name install", s.NameInstallProgram);
  out += HeaderLine("Setup program", s.SetupProgram);
  out += "\n";

  out += "Disk     Size KB  Name column        Kind  Installed                                  Description\n";
  for (const InstallItem& item : run.Items) {
    out += Right(item.SourceDisk, 4) + "  " + Right(item.SizeKB, 10) + "  ";
    out += Padded(Quoted(item.ArchiveName), 17) + "  ";
    out += Padded(Quoted(std::string_view(&item.Kind, 1)), 4) + "  ";
    out += Padded(Show(KindMeaning(item.Kind)), 41) + "  ";
    out += Quoted(item.Description).utf8 + "\n";
  }
  out += "\n";

  out += "Total " + std::to_string(run.TotalSizeKB) + " KB in " + std::to_string(run.Items.size()) +
         (run.Items.size() == 1 ? " item" : " items") + "\n";
  out += std::string("Manual items: ") + (run.HaveManualItems ? "yes" : "no") + "\n";
  out += std::string("Optional items: ") + (run.HaveOptionalItems ? "yes" : "no");
  if (run.HaveOptionalItems && run.OptionalItem) {
    out += ", asked as " + Quoted("Unpack " + run.OptionalItem->Description + "? (Y/N)").utf8 +
           ", answer in column " + std::to_string(run.OptionalAnswerColumn);
  }
  out += "\n";
  return out;
}

bool UnshownRun::ReadScript(std::FILE* out) {
  ScriptSource source = LoadScriptSource(run.drives);
  const char drive = run.drives.Paths().CurrentDrive();
  const std::string medium = run.drives.Changer().LoadedMedium(drive);
  const std::string note = LoneLineFeedNote(source, medium.empty() ? run.drives.Paths().HostDirectory(drive) : medium);
  if (notes != nullptr && !note.empty()) std::fprintf(notes, "diskinst: %s\n", note.c_str());
  if (ParseInstallScript(run, source) == 0) return true;
  if (out != nullptr) std::fprintf(out, "IO Error #%d\n", run.IoStatus);
  return false;
}

std::string ScriptListingJson(const InstallRun& run) {
  const InstallScript& s = run.Script;
  std::string out = JsonLine()
                        .Text("type", "script")
                        .Number("disks", s.DiskCount)
                        .Cp437("title", Trimmed(s.Title))
                        .Cp437("directory", s.DefaultDirectory)
                        .Cp437("readme", s.ReadmeArgument)
                        .Cp437("upgrade", s.UpgradeCommand)
                        .Cp437("name_install", s.NameInstallProgram)
                        .Cp437("setup", s.SetupProgram)
                        .Str() +
                    "\n";
  for (const InstallItem& item : run.Items) {
    out += JsonLine()
               .Text("type", "item")
               .Number("disk", item.SourceDisk)
               .Number("size_kb", item.SizeKB)
               .Cp437("name_column", item.ArchiveName)
               .Cp437("kind", std::string_view(&item.Kind, 1))
               .Text("installed", KindMeaning(item.Kind))
               .Cp437("description", item.Description)
               .Str() +
           "\n";
  }
  out += JsonLine()
             .Text("type", "totals")
             .Number("size_kb", run.TotalSizeKB)
             .Number("items", int64_t(run.Items.size()))
             .Flag("manual", run.HaveManualItems)
             .Flag("optional", run.HaveOptionalItems)
             .Str() +
         "\n";
  return out;
}

int ListInstallScript(dos::DriveTable& drives, std::FILE* out, std::FILE* notes, bool json) {
  UnshownRun unshown(drives);
  unshown.notes = notes;
  if (!unshown.ReadScript(json ? nullptr : out)) {
    if (json) JsonLine().Text("type", "error").Number("io_error", unshown.run.IoStatus).WriteTo(out);
    return 2;
  }
  const InstallRun& run = unshown.run;
  if (json) {
    std::fputs(ScriptListingJson(run).c_str(), out);
    if (run.Items.empty()) JsonLine().Text("type", "error").Number("io_error", 0).WriteTo(out);
    return run.Items.empty() ? 2 : 0;
  }
  std::fputs(FormatScriptListing(run).c_str(), out);
  if (run.Items.empty()) {
    // A run of this script ends when its unpacking pass finds no item.
    std::fputs("IO Error #0\n", out);
    return 2;
  }
  return 0;
}

}  // namespace installer
