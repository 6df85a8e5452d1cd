// SPDX-License-Identifier: GPL-2.0-or-later
#include "install/install_script.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "install/run_exit.h"
#include "platform/dos_status.h"

namespace installer {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kEndOfText = 26;
constexpr size_t kNumberWordLimit = 32;  // characters of a number that are evaluated

// Field limits of the script.
constexpr size_t kTitleMax = 60;
constexpr size_t kDirectoryReadMax = 79;
constexpr size_t kDirectoryKeptMax = 12;
constexpr size_t kDirectoryNoDotMax = 8;
constexpr size_t kReadmeMax = 20;
constexpr size_t kUpgradeMax = 180;
constexpr size_t kProgramMax = 40;
constexpr size_t kNameColumn = 15;
constexpr size_t kDescriptionMax = 40;
constexpr int16_t kOptionalColumnOffset = 20;

// The DOS run time's text file reader over the bytes of the script. After
// the first failing operation it holds that operation's code and every read
// does nothing until the status is fetched.
class ScriptStream {
 public:
  explicit ScriptStream(const ScriptSource& source)
      : bytes_(source.bytes), pending_read_error_(source.read_status), error_(source.open_status) {}

  int32_t ReadNumber() {
    if (Failed()) return 0;
    for (;;) {
      std::optional<uint8_t> c = Peek();
      if (Failed() || !c || *c == kEndOfText) return 0;
      if (*c > ' ') break;
      ++pos_;
    }
    std::string word;
    for (;;) {
      std::optional<uint8_t> c = Peek();
      if (Failed()) return 0;
      if (!c || *c <= ' ') break;
      if (word.size() < kNumberWordLimit) word.push_back(static_cast<char>(*c));
      ++pos_;
    }
    std::optional<int32_t> value = ParseScriptNumber(word);
    if (!value) {
      error_ = dos::status::kInvalidNumber;
      return 0;
    }
    return *value;
  }

  uint8_t ReadChar() {
    if (Failed()) return kEndOfText;
    std::optional<uint8_t> c = Peek();
    if (Failed() || !c) return kEndOfText;
    ++pos_;
    return *c;
  }

  std::string ReadString(size_t max_length) {
    std::string text;
    if (Failed()) return text;
    while (text.size() < max_length) {
      std::optional<uint8_t> c = Peek();
      if (Failed()) return {};
      if (!c || *c == kCr || *c == kEndOfText) break;
      text.push_back(static_cast<char>(*c));
      ++pos_;
    }
    return text;
  }

  void SkipLine() {
    if (Failed()) return;
    for (;;) {
      std::optional<uint8_t> c = Peek();
      if (Failed() || !c || *c == kEndOfText) return;
      ++pos_;
      if (*c == kCr) {
        std::optional<uint8_t> next = Peek();
        if (!Failed() && next && *next == kLf) ++pos_;
        return;
      }
    }
  }

  bool AtEnd() {
    if (Failed()) return false;
    std::optional<uint8_t> c = Peek();
    if (Failed()) return false;
    return !c || *c == kEndOfText;
  }

  int FetchStatus() {
    int status = error_;
    error_ = 0;
    return status;
  }

 private:
  bool Failed() const { return error_ != 0; }

  // The next byte; none at the physical end of the file, where a failed read
  // of the file starts the error state.
  std::optional<uint8_t> Peek() {
    if (pos_ < bytes_.size()) return static_cast<uint8_t>(bytes_[pos_]);
    if (pending_read_error_ != 0) {
      error_ = pending_read_error_;
      pending_read_error_ = 0;
    }
    return std::nullopt;
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  int pending_read_error_;
  int error_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A proposed directory longer than 12 characters keeps its first 12; one
// still longer than 8 without a "." keeps its first 8.
std::string ShortenDefaultDirectory(std::string directory) {
  if (directory.size() > kDirectoryKeptMax) directory.resize(kDirectoryKeptMax);
  if (directory.size() > kDirectoryNoDotMax && directory.find('.') == std::string::npos) {
    directory.resize(kDirectoryNoDotMax);
  }
  return directory;
}

void ReadHeader(ScriptStream& in, InstallScript& script) {
  script.DiskCount = static_cast<int16_t>(in.ReadNumber());
  in.ReadChar();  // the separator between the number and the title
  script.Title = CentreTitle(in.ReadString(kTitleMax));
  in.SkipLine();
  script.DefaultDirectory = ShortenDefaultDirectory(in.ReadString(kDirectoryReadMax));
  in.SkipLine();
  script.ReadmeArgument = in.ReadString(kReadmeMax);
  in.SkipLine();
  script.UpgradeCommand = in.ReadString(kUpgradeMax);
  in.SkipLine();
  script.NameInstallProgram = in.ReadString(kProgramMax);
  in.SkipLine();
  script.SetupProgram = in.ReadString(kProgramMax);
  in.SkipLine();
}

void ReadItemLine(ScriptStream& in, InstallItem& item) {
  item.SourceDisk = static_cast<int16_t>(in.ReadNumber());  // its low 16 bits
  item.SizeKB = in.ReadNumber();
  in.ReadChar();  // the separator in front of the name column
  item.ArchiveName = in.ReadString(kNameColumn);
  item.Kind = static_cast<char>(in.ReadChar());
  item.Description = in.ReadString(kDescriptionMax);
  in.SkipLine();
}

}  // namespace

std::optional<int32_t> ParseScriptNumber(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  uint32_t value = 0;
  if (!word.empty() && word[0] == '$') {
    word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
    for (char c : word) {
      int digit = HexDigit(c);
      if (digit < 0 || value > 0x0FFFFFFFu) return std::nullopt;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
  } else {
    if (word.empty()) return std::nullopt;
    for (char c : word) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (value > 2147483647u) return std::nullopt;
    }
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

std::string CentreTitle(std::string_view title) {
  constexpr size_t kWidth = 50;
  if (title.size() >= kWidth) return std::string(title);
  size_t left = (kWidth - title.size()) / 2;
  std::string centred(left, ' ');
  centred += title;
  centred.resize(kWidth, ' ');
  return centred;
}

size_t EndLinesAtLoneLineFeeds(std::string* bytes) {
  size_t changed = 0;
  std::string out;
  out.reserve(bytes->size());
  for (size_t i = 0; i < bytes->size(); ++i) {
    const uint8_t c = static_cast<uint8_t>((*bytes)[i]);
    if (c == kEndOfText) {
      out.append(*bytes, i);
      break;
    }
    if (c == kLf && (i == 0 || static_cast<uint8_t>((*bytes)[i - 1]) != kCr)) {
      out.push_back(static_cast<char>(kCr));
      ++changed;
    }
    out.push_back(static_cast<char>(c));
  }
  if (changed > 0) *bytes = std::move(out);
  return changed;
}

std::string LoneLineFeedNote(const ScriptSource& source, const std::string& where) {
  if (source.lone_line_feeds == 0) return "";
  return "install.dta in " + where + " ends " + std::to_string(source.lone_line_feeds) +
         (source.lone_line_feeds == 1 ? " line" : " lines") +
         " with LF alone (as a file written on Linux does): read as if each ended with CR LF";
}

ScriptSource LoadScriptSource(const dos::DriveTable& drives) {
  ScriptSource source;
  dos::OpenedFile file = drives.Files().OpenForRead("install.dta");
  if (file.status != 0) {
    source.open_status = file.status;
    return source;
  }
  char buffer[16384];
  for (;;) {
    ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n > 0) {
      source.bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      source.read_status = dos::StatusFromErrno(errno);
      break;
    }
  }
  close(file.fd);
  source.lone_line_feeds = EndLinesAtLoneLineFeeds(&source.bytes);
  return source;
}

int16_t ParseInstallScript(InstallRun& run, const ScriptSource& source) {
  run.Items.clear();
  run.TotalSizeKB = 0;
  ScriptStream in(source);
  ReadHeader(in, run.Script);
  run.IoStatus = static_cast<int16_t>(in.FetchStatus());

  while (!in.AtEnd() && run.IoStatus == 0) {
    InstallItem& item = run.CurrentItem;
    ReadItemLine(in, item);
    run.IoStatus = static_cast<int16_t>(in.FetchStatus());
    // Every item line is kept: the list is not bounded by a fixed heap, and
    // running out of memory ends the read with DOS's "not enough memory".
    try {
      run.Items.push_back(item);
    } catch (const std::bad_alloc&) {
      run.IoStatus = dos::status::kNotEnoughMemory;
      break;
    }
    const InstallItem& entry = run.Items.back();
    if (entry.Kind == 'Y') run.HaveManualItems = true;
    if (entry.Kind == 'L') {
      run.HaveOptionalItems = true;
      run.OptionalItem = &entry;
      run.OptionalAnswerColumn =
          static_cast<int16_t>(entry.Description.size() + kOptionalColumnOffset);
    }
    run.TotalSizeKB = static_cast<int32_t>(static_cast<uint32_t>(run.TotalSizeKB) +
                                           static_cast<uint32_t>(entry.SizeKB));
  }
  return run.IoStatus;
}

void ReadInstallScript(InstallRun& run) {
  ParseInstallScript(run, LoadScriptSource(run.drives));
  if (run.IoStatus != 0) ExitWithIoError(run);
}

}  // namespace installer
