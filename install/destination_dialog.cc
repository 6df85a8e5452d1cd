// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/destination_dialog.h"

#include <algorithm>
#include <array>

#include "install/form/colour_sets.h"
#include "install/form/field_editor.h"
#include "install/form/screen_drawing.h"
#include "install/host_diagnosis.h"
#include "install/install_record.h"
#include "install/install_script.h"
#include "install/run_exit.h"

namespace installer {

namespace {

// Where the form's texts and answers stand.
constexpr int kLabelColumn = 5;
constexpr int kAnswerColumn = 29;
constexpr int kTitleRow = 2, kTitleColumn = 15;
constexpr int kSpaceRow = 3, kSpaceColumn = 15;
constexpr int kDriveRow = 4, kDirectoryRow = 5, kModeRow = 6, kManualRow = 7, kOptionalRow = 8;
constexpr int kDirectoryWidth = 12;
constexpr size_t kDestinationPathMax = 79;
constexpr uint8_t kShade = 0xB0;

// The code page 437 letters 81h to A7h and what upper-casing makes of them.
constexpr std::array<uint8_t, 0xA8 - 0x81> kUpperCaseOf80s = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,  // 81h-8Dh
    0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59,  // 8Eh-98h
    0x99, 0x9A, 0x9D, 0x9C, 0x9D, 0x9E, 0x46,                                      // 99h-9Fh
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,                                // A0h-A7h
};

uint8_t UpperCaseChar(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 0x81 && c <= 0xA7) return kUpperCaseOf80s[c - 0x81];
  return c;
}

bool IsSeparator(char c) { return c == '\0' || c == ':' || c == '\\'; }

// A path component cut to a DOS short name: 8 characters in front of its
// last ".", and the "." with three more behind it.
std::string ShortComponent(std::string_view component) {
  size_t dot = component.rfind('.');
  if (dot == std::string_view::npos) return std::string(component.substr(0, 8));
  std::string name(component.substr(0, std::min<size_t>(dot, 8)));
  name += component.substr(dot, 4);
  return name;
}

char FirstChar(const std::string& text) { return text.empty() ? '\0' : text[0]; }

void DrawForm(InstallRun& run) {
  const ColourSet& colours = ActiveColourSet(run);
  dos::TextScreen& screen = run.console.Screen();
  PaintFrame(run, 1, 1, screen.Columns(), screen.Rows(), colours.FrameAttr, colours.TitleAttr,
             " INSTALLATION ");
  FillArea(run, 2, 2, screen.Columns() - 1, screen.Rows() - 1, kShade, colours.BodyAttr);
}

void WriteFormTexts(InstallRun& run) {
  const ColourSet& colours = ActiveColourSet(run);
  WriteAt(run, run.Script.Title, kTitleRow, kTitleColumn, colours.TitleAttr);
  std::string space = "Space Required on Destination = " + SizeText(run.TotalSizeKB) + " Ks";
  WriteAt(run, space, kSpaceRow, kSpaceColumn, colours.HighlightAttr);
  WriteAt(run, "Destination Drive      :C", kDriveRow, kLabelColumn, colours.BodyAttr);
  WriteAt(run, "      Directory        :", kDirectoryRow, kLabelColumn, colours.BodyAttr);
  WriteAt(run, run.Script.DefaultDirectory, kDirectoryRow, kAnswerColumn, colours.BodyAttr);
  WriteAt(run, "Install or Update (I/U):I  ", kModeRow, kLabelColumn, colours.BodyAttr);
  if (run.HaveManualItems) {
    WriteAt(run, "Unpack Manual?    (Y/N):Y  ", kManualRow, kLabelColumn, colours.BodyAttr);
  }
  if (run.HaveOptionalItems) {
    // Every item line is kept, so the optional item is always there; an
    // empty description stands in should it ever not be.
    std::string description = run.OptionalItem ? run.OptionalItem->Description : std::string();
    WriteAt(run, "Unpack " + description + "? (Y/N):Y  ", kOptionalRow, kLabelColumn,
            colours.BodyAttr);
  }
}

// The form's text on a row from column 2 up to column last, without the
// shading and blanks around it.
std::string FormText(InstallRun& run, int row, int last) {
  const std::string text = run.console.Screen().RowText(row);
  std::string part = text.substr(1, static_cast<size_t>(std::max(0, last - 1)));
  auto is_fill = [](char c) { return c == ' ' || static_cast<uint8_t>(c) == kShade; };
  size_t first = 0, end = part.size();
  while (first < end && is_fill(part[first])) ++first;
  while (end > first && is_fill(part[end - 1])) --end;
  return part.substr(first, end - first);
}

// A field of the form, edited; for the host's plain log, the question (its
// label and proposed value) is noted before and the answer after.
void AskField(InstallRun& run, int column, int row, int width, int max_length, std::string& text) {
  if (run.Host.note) {
    std::string label;
    for (char c : FormText(run, row, column)) {
      if (c != ' ' || (!label.empty() && label.back() != ' ')) label += c;
    }
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    run.Host.note(label + " [" + text + "]");
    EditField(run, column, row, width, max_length, text);
    run.Host.note(label + ": " + (run.AbortRequested ? std::string("(Esc)") : text));
    return;
  }
  EditField(run, column, row, width, max_length, text);
}

// The form's head for the host's plain log: the title and the space needed.
void NoteFormHead(InstallRun& run) {
  if (!run.Host.note) return;
  run.Host.note(FormText(run, kTitleRow, run.console.Screen().Columns() - 1));
  run.Host.note(FormText(run, kSpaceRow, run.console.Screen().Columns() - 1));
}

void EndIfAborted(InstallRun& run) {
  if (run.AbortRequested) ExitWithCode(run, 1);
}

void AskDrive(InstallRun& run) {
  for (;;) {
    run.DestinationDrive = "C";
    AskField(run, kAnswerColumn - 1, kDriveRow, 1, 1, run.DestinationDrive);
    run.DestinationDrive = UpperCase(run.DestinationDrive);
    if (run.AbortRequested) break;
    if (DriveExists(run, FirstChar(run.DestinationDrive))) break;
    run.console.Write("\a");
  }
  EndIfAborted(run);
  WriteAt(run, run.DestinationDrive, kDriveRow, kAnswerColumn, ActiveColourSet(run).BodyAttr);
}

void AskDirectory(InstallRun& run) {
  std::string& directory = run.Script.DefaultDirectory;
  AskField(run, kAnswerColumn - 1, kDirectoryRow, kDirectoryWidth, kDirectoryWidth, directory);
  EndIfAborted(run);
  directory = NormaliseDirectory(directory);
  std::string shown = directory;
  if (shown.size() < static_cast<size_t>(kDirectoryWidth)) shown.resize(kDirectoryWidth, ' ');
  WriteAt(run, shown, kDirectoryRow, kAnswerColumn, ActiveColourSet(run).BodyAttr);
}

// A one-letter question asked until its answer starts with one of two
// letters; a refused answer stays in the field for the next attempt.
void AskLetter(InstallRun& run, std::string& answer, const char* proposed, int row, int column,
               char first, char second) {
  answer = proposed;
  for (;;) {
    WriteAt(run, answer, row, column, ActiveColourSet(run).BodyAttr);
    AskField(run, column - 1, row, 1, 1, answer);
    answer = UpperCase(answer);
    char c = FirstChar(answer);
    if (c == first || c == second || run.AbortRequested) break;
  }
  WriteAt(run, answer, row, column, ActiveColourSet(run).BodyAttr);
  EndIfAborted(run);
}

void DecideFixed(InstallRun& run) {
  char letter = FirstChar(run.DestinationDrive);
  run.DestinationIsFixed = false;
  if (letter == 'A' || letter == 'B') return;
  char letter_out = letter;
  dos::DriveClass kind = DiskClass(run, letter, letter_out);
  run.DestinationDrive = std::string(1, letter_out);
  run.DestinationIsFixed = kind == dos::DriveClass::kHardDisk || kind == dos::DriveClass::kRamDisk;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(c)));
  return upper;
}

bool DriveExists(InstallRun& run, char letter) {
  // DOS numbers drives from 0 for A; only A to Z can be made current.
  if (letter < 'A' || letter > 'Z') return false;
  char noted = run.drives.Paths().CurrentDrive();
  run.drives.Paths().SelectDrive(letter);
  bool exists = run.drives.Paths().CurrentDrive() == letter;
  run.drives.Paths().SelectDrive(noted);
  return exists;
}

dos::DriveClass DiskClass(InstallRun& run, char letter, char& letter_out) {
  letter_out = letter;
  char upper = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(letter)));
  if (upper < 'A' || upper > 'Z') return dos::DriveClass::kInvalid;
  char stands_for = upper;
  dos::DriveClass kind = run.drives.Volumes().Classify(upper, &stands_for);
  if (kind == dos::DriveClass::kSubstituted) letter_out = stands_for;
  return kind;
}

std::string NormaliseDirectory(std::string_view text) {
  std::string upper = UpperCase(text);

  std::string shortened;
  size_t start = 0;
  for (size_t i = 0; i <= upper.size(); ++i) {
    if (i == upper.size() || IsSeparator(upper[i])) {
      shortened += ShortComponent(std::string_view(upper).substr(start, i - start));
      if (i < upper.size()) shortened.push_back(upper[i]);
      start = i + 1;
    }
  }

  auto is_blank = [](char c) { return static_cast<uint8_t>(c) <= 0x20; };
  size_t first = 0, last = shortened.size();
  while (first < last && is_blank(shortened[first])) ++first;
  while (last > first && is_blank(shortened[last - 1])) --last;
  std::string trimmed = shortened.substr(first, last - first);

  size_t backslash = trimmed.find('\\');
  if (backslash != std::string::npos) trimmed.resize(backslash + 1);
  return trimmed;
}

std::string SizeText(int32_t total_kb) {
  std::string text;
  if (total_kb < 999) {
    text = std::to_string(total_kb);
  } else if (total_kb > 99999) {
    text = "**,***";
  } else {
    std::string digits = std::to_string(total_kb);
    std::string places = std::string(5 - digits.size(), ' ') + digits;
    char comma = places[1] == ' ' ? ' ' : ',';
    text = places.substr(0, 2) + comma + places.substr(2);
  }
  if (text.size() > 10) text.resize(10);
  return text;
}

int32_t FreeSpaceKB(InstallRun& run, char letter) {
  // The figure is capped as DOS reports it, so a large host disk never
  // turns negative or too small before the division.
  constexpr int64_t kDosFreeMax = 2147483647;
  int64_t bytes = run.drives.Volumes().FreeBytes(letter);
  int32_t capped = static_cast<int32_t>(std::clamp<int64_t>(bytes, -1, kDosFreeMax));
  return capped / 1024;
}

void DestinationDialog(InstallRun& run) {
  DrawForm(run);
  ReadInstallScript(run);
  WriteFormTexts(run);
  NoteFormHead(run);
  run.AbortRequested = false;

  AskDrive(run);
  AskDirectory(run);
  AskLetter(run, run.InstallMode, "I", kModeRow, kAnswerColumn, 'I', 'U');
  run.ManualAnswer = "N";
  if (run.HaveManualItems) {
    AskLetter(run, run.ManualAnswer, "Y", kManualRow, kAnswerColumn, 'N', 'Y');
  }
  run.OptionalAnswer = "N";
  if (run.HaveOptionalItems) {
    AskLetter(run, run.OptionalAnswer, "Y", kOptionalRow, run.OptionalAnswerColumn, 'N', 'Y');
  }

  DecideFixed(run);
  run.DestinationPath = run.DestinationDrive + ":\\" + run.Script.DefaultDirectory;
  if (run.DestinationPath.size() > kDestinationPathMax) run.DestinationPath.resize(kDestinationPathMax);
  if (!run.DestinationIsFixed) return;

  if (const int32_t free_kb = FreeSpaceKB(run, FirstChar(run.DestinationDrive)); free_kb < run.TotalSizeKB) {
    NoteTooLittleSpace(run, free_kb);
    MoveCursor(run, 2, 7);
    run.console.Write("Insufficient disk space on hard disk - installation aborted");
    ExitWithCode(run, 4);
  }
  // Made or not (it exists already when a product is updated in place), the
  // dialog goes on; the outcome is not reported.
  const bool made = run.drives.Files().MakeDirectory(run.DestinationPath) == 0;
  if (made && run.Record != nullptr) {
    dos::ResolvedPath folder = run.drives.Paths().Resolve(run.DestinationPath);
    if (folder.status == 0) run.Record->NoteDestinationMade(folder.host_path);
  }
  run.IoStatus = 0;
}

}  // namespace installer
