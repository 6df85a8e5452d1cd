// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/unpack_items.h"

#include <unistd.h>

#include "install/destination_dialog.h"
#include "install/host_diagnosis.h"
#include "install/install_record.h"
#include "install/operator_prompts.h"
#include "install/run_exit.h"
#include "platform/loader/program_loader.h"

namespace installer {

namespace {

constexpr size_t kMaxCommandLine = 130;
constexpr size_t kMaxCommandText = 255;
constexpr size_t kMaxPrefix = 79;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The self-extracting form whose name carries a fourth extension letter:
// "DISK2.EXEL" names the archive DISK2.EXE and asks for the /e /m /c form.
bool IsExelForm(std::string_view name) { return Contains(name, ".EXEL"); }

// The name with the L of its first ".EXEL" taken out.
std::string WithoutExelLetter(std::string_view name) {
  std::string out(name);
  size_t at = out.find(".EXEL");
  if (at != std::string::npos) out.erase(at + 4, 1);
  return out;
}

// Which items the pass unpacks, by their kind and the dialog's answers.
bool IsSelected(const InstallRun& run, char kind) {
  switch (kind) {
    case ' ':
    case '.':
      return true;
    case 'Y':
      return run.ManualAnswer == "Y";
    case 'L':
      return run.OptionalAnswer == "Y";
    default:
      return false;
  }
}

char DestinationLetter(const InstallRun& run) {
  return run.DestinationDrive.empty() ? '\0' : run.DestinationDrive[0];
}

}  // namespace

std::string MakeDestinationPrefix(std::string_view destination_path) {
  std::string prefix(destination_path);
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != ':') prefix += '\\';
  if (prefix.size() > kMaxPrefix) prefix.resize(kMaxPrefix);
  return prefix;
}

std::string BuildArchiveCommand(std::string_view archive_name, std::string_view destination_path,
                                std::string_view destination_prefix) {
  std::string line;
  const std::string name(archive_name);
  const std::string path(destination_path);
  const std::string prefix(destination_prefix);
  if (Contains(name, ".EXE")) {
    if (IsExelForm(name)) {
      line = WithoutExelLetter(name) + " /e" + path + "\\ /m /c *.*";
    } else {
      line = name + " -o -d " + prefix + " *.*";
    }
  } else if (Contains(name, ".LZH")) {
    line = "LHARC.EXE x /e" + path + "\\ /c /m " + name + " *.*";
  } else {
    line = "PKUNZIP.EXE -^ -x -o -d " + name + " " + prefix + " *.* ";
  }
  if (line.size() > kMaxCommandLine) line.resize(kMaxCommandLine);
  return line;
}

// Opened for reading only: an archive on read-only media (a diskette image,
// a copied CD, a write-protected folder) must count as present.
bool FileExists(InstallRun& run, std::string_view name) {
  dos::OpenedFile file = run.drives.Files().OpenForRead(name);
  if (file.fd < 0) return false;
  ::close(file.fd);
  return true;
}

int16_t RunCommand(InstallRun& run, std::string_view command_text, bool pass_item) {
  if (run.loader == nullptr) return dos::runner_status::kNoChildProcess;
  run.loader->SetPassItem(pass_item);
  if (command_text.size() > kMaxCommandText) command_text = command_text.substr(0, kMaxCommandText);
  run.console.Flush();
  int16_t status = 0;
  // The record takes the destination before it exists too (a diskette's
  // folder the first archive makes): it is told that folder is made.
  std::string destination, to_record;
  if (!run.DestinationPath.empty()) {
    dos::ResolvedPath folder = run.drives.Paths().Resolve(run.DestinationPath);
    if (folder.status == 0 && folder.is_directory) destination = folder.host_path;
    if (folder.status == 0 && (folder.is_directory || !folder.exists)) to_record = folder.host_path;
  }
  run.loader->SetDestination(destination);
  if (run.Record == nullptr) {
    status = run.loader->Run(command_text);
  } else {
    run.Record->SetTitle(run.Script.Title);
    run.Record->BeforeCommand(to_record, command_text, [&run] {
      run.console.WriteLine("Waiting for another installation into " + run.DestinationPath + " to end");
      run.console.Flush();
    });
    status = run.loader->Run(command_text);
    run.Record->AfterCommand(command_text);
  }
  if (status != 0) NoteProgramFailure(run, command_text, status);
  return status;
}

void UnpackItems(InstallRun& run) {
  run.CurrentDisk = 1;
  auto entry = run.Items.begin();
  if (entry == run.Items.end()) ExitWithIoError(run);
  run.CurrentItem = *entry;

  if (!run.DestinationIsFixed && run.InstallMode != "n") PromptDestinationDisk(run);

  dos::Console& out = run.console;
  for (;;) {
    InstallItem& item = run.CurrentItem;
    if (!IsSelected(run, item.Kind)) {
      out.Write("Skipping ");
      out.Write(item.ArchiveName);
      out.Write(" ");
      out.WriteLine(item.Description);
    } else {
      if (!run.DestinationIsFixed) {
        while (FreeSpaceKB(run, DestinationLetter(run)) < item.SizeKB) PromptDestinationDisk(run);
      }
      run.CurrentDisk = item.SourceDisk;
      item.ArchiveName = UpperCase(item.ArchiveName);
      while (!FileExists(run, item.ArchiveName)) PromptSourceDisk(run, item.SourceDisk);

      std::string command =
          BuildArchiveCommand(item.ArchiveName, run.DestinationPath, run.DestinationPrefix);
      if (IsExelForm(item.ArchiveName)) item.ArchiveName = WithoutExelLetter(item.ArchiveName);

      if (!item.Description.empty()) {
        out.Write("Unpacking ");
        out.WriteLine(item.Description);
      }
      run.IoStatus = RunCommand(run, command, true);
      if (run.IoStatus != 0) {
        out.Write("Error #");
        out.WriteNumber(run.IoStatus);
        out.Write(" occurred >");
        out.Write(command);
        out.Write("<");
        out.ReadLine();
        ExitWithCode(run, 3);
      }
    }

    ++entry;
    if (entry == run.Items.end()) break;
    run.CurrentItem = *entry;
    // An item unpacked from a disk beyond the script's disk count ends the
    // pass: the entries after it are neither unpacked nor listed.
    if (run.CurrentDisk > run.Script.DiskCount) break;
  }

  if (run.loader != nullptr) run.loader->PassEnded();
  out.WriteLine("Finished unpacking files");
  PromptContinue(run);
}

}  // namespace installer
