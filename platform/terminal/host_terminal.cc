// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/host/host_locale.h"
#include "platform/keys/key_decoder.h"
#include "platform/terminal/output_sink.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_answers.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_profile.h"
#include "platform/terminal/terminal_session.h"

// terminfo last: its capability macros (columns, lines) would clash.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace dos {
namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
// How long a terminal that answers neither question is waited for. Every
// terminal answers the device-attributes request, and at once, so this
// wait is only ever reached on one that answers nothing.
constexpr int kReplyMs = 300;

struct Size {
  int rows = 25;
  int columns = 80;
};

std::optional<Size> TerminalSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
  return Size{ws.ws_row, ws.ws_col};
}

Size StartSize() {
  for (int fd : {kStdout, kStdin, 2}) {
    if (isatty(fd)) {
      if (auto s = TerminalSize(fd)) return *s;
    }
  }
  return Size{};
}

bool SettingSet(const std::optional<std::string>& setting) {
  const char* v = SettingText(setting);
  return v != nullptr && *v != '\0';
}

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Asks the terminal where its cursor is (ESC [ 6 n) and, behind that, for
// its device attributes (ESC [ c), which every terminal answers; a terminal
// answers in order, so once the attributes are in, a cursor report that has
// not come will not come, and nothing of it is left to be read as a key
// (ESC [ 1 ; 1 R is also the form of a modified F3). Reads from reply_fd
// until the attributes, at most kReplyMs. Other bytes that arrive meanwhile
// are keys typed ahead; they are kept in *typed.
constexpr char kAsk[] = "\x1b[6n\x1b[c";

std::optional<std::pair<int, int>> QueryCursor(int reply_fd, std::string* typed) {
  if (write(kStdout, kAsk, sizeof kAsk - 1) != static_cast<ssize_t>(sizeof kAsk - 1)) return std::nullopt;
  std::string got;
  std::optional<TerminalAnswer> cursor;
  const long long deadline = NowMs() + kReplyMs;
  for (;;) {
    if (!cursor) cursor = FindTerminalAnswer(got, 0, false);
    if (auto attributes = FindTerminalAnswer(got, cursor ? cursor->end : 0, true)) {
      // Everything but the two answers was typed.
      std::string rest = got.substr(0, attributes->begin) + got.substr(attributes->end);
      if (cursor) rest.erase(cursor->begin, cursor->end - cursor->begin);
      typed->append(rest);
      if (!cursor) return std::nullopt;
      return std::make_pair(cursor->row, cursor->column);
    }
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{reply_fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buffer[256];
    const ssize_t n = read(reply_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  // No attributes in time: a cursor report that came is still good.
  if (cursor) {
    typed->append(got, 0, cursor->begin);
    typed->append(got, cursor->end, std::string::npos);
    return std::make_pair(cursor->row, cursor->column);
  }
  typed->append(got);
  return std::nullopt;
}

class RealHostTerminal;
RealHostTerminal* g_active = nullptr;

class RealHostTerminal : public HostTerminal {
 public:
  RealHostTerminal(Size size, int video_mode) : screen_(size.rows, size.columns), video_mode_(video_mode) {}
  ~RealHostTerminal() override {
    Shutdown();
    if (g_active == this) g_active = nullptr;
  }

  bool Start(bool addressable, bool utf8, bool terminfo_loaded, Size size, bool wait_for_cursor,
             const HostSettings& settings, std::string* error) {
    const bool in_tty = isatty(kStdin);
    const bool out_tty = isatty(kStdout);
    session_ = TerminalSession::Begin(in_tty ? kStdin : (out_tty ? kStdout : -1), error);
    if (!session_) return false;

    KeyDecoder decoder(in_tty ? KeyDecoder::Input::kTerminal : KeyDecoder::Input::kFile);
    if (in_tty && terminfo_loaded) decoder.AddTerminfoKeys();
    KeyWaitHooks hooks;
    hooks.wake_fd = TerminalSession::WakeFd();
    hooks.take_break = [] { return TerminalSession::TakeBreak(); };
    hooks.on_wake = [this] { Flush(); };
    keys_ = std::make_unique<TerminalKeys>(kStdin, in_tty, std::move(decoder), std::move(hooks));
    if (const char* record = SettingText(settings.install_record); record && *record) {
      if (!keys_->StartRecording(record, error)) {
        *error += " (INSTALL_RECORD names the file keys are recorded in)";
        return false;
      }
    }

    TerminalProfile profile =
        addressable ? TerminalProfile::FromTerminfo(utf8, video_mode_ == 3, size.rows, size.columns)
                    : TerminalProfile::PlainLines();
    // Plain lines on a terminal still ring its bell.
    if (!profile.addressable && isatty(kStdout)) profile.bel = "\a";
    addressable_ = profile.addressable;
    attended_ = addressable_ && in_tty;
    if (addressable_) {
      const char* rmcup = terminfo_loaded ? tigetstr(const_cast<char*>("rmcup")) : nullptr;
      leave_alternate_ = rmcup != nullptr && rmcup != reinterpret_cast<char*>(-1) ? rmcup : "\x1b[?1049l";
    }
    renderer_ = std::make_unique<ScreenRenderer>(screen_, sink_, std::move(profile));
    if (addressable_) {
      session_->SetRestoreBytes(kStdout, renderer_->LeaveBytes());
      reply_fd_ = ReplyFd(in_tty);
      if (!wait_for_cursor && reply_fd_ == kStdin) {
        // The keys take the answers out when they come; the screen starts
        // clear, as when a terminal does not answer.
        asked_late_ = write(kStdout, kAsk, sizeof kAsk - 1) == static_cast<ssize_t>(sizeof kAsk - 1);
        if (asked_late_) keys_->ExpectAnswers();
        renderer_->RedrawAll(renderer_->Profile().rows, renderer_->Profile().columns);
        renderer_->Flush();
      } else {
        PlaceCursorFromTerminal(/*clear_if_unknown=*/true);
      }
    }
    return true;
  }

  TextScreen& Screen() override { return screen_; }
  KeySource& Keys() override { return *keys_; }
  int VideoMode() const override { return video_mode_; }
  uint8_t StartAttribute() const override { return 0x07; }

  void Flush() override { Update(false); }
  void Refresh() override { Update(true); }

  void Update(bool refresh) {
    if (shut_) return;
    if (TerminalSession::TakeRedraw()) {
      const Size size = TerminalSize(kStdout).value_or(Size{renderer_->Profile().rows, renderer_->Profile().columns});
      renderer_->RedrawAll(size.rows, size.columns);
      renderer_->Flush();
      // The redraw cleared the row below the screen: the status goes where
      // the new size has room for it.
      std::string status = std::move(status_);
      status_.clear();
      status_on_row_ = false;
      ShowStatus(status);
    }
    refresh ? renderer_->Refresh() : renderer_->Flush();
  }

  void HandOver() override {
    if (shut_) return;
    Flush();
    renderer_->Leave();
    session_->HandOver();
  }

  void HandOverWholeScreen() override {
    if (shut_) return;
    Flush();
    renderer_->Leave();
    session_->HandOver(leave_alternate_);
  }

  void TakeBack() override {
    if (shut_) return;
    session_->TakeBack();
    // A terminal that never answered the first questions answers none: it
    // is not waited for again.
    if (asked_late_) keys_->AwaitingAnswers();
    if (addressable_ && (!asked_late_ || keys_->TerminalAnswered())) {
      PlaceCursorFromTerminal(/*clear_if_unknown=*/false);
    }
  }

  void Shutdown() override {
    if (shut_) return;
    if (renderer_) renderer_->Flush();
    ShowStatus("");
    shut_ = true;
    if (renderer_) {
      renderer_->Leave();
      renderer_->EndLog();
      renderer_->SetLog(nullptr);
    }
    if (log_fd_ >= 0) close(log_fd_);
    log_fd_ = -1;
    if (session_) session_->End();
  }

  bool Addressable() const override { return addressable_; }
  bool Attended() const override { return attended_; }

  bool StartLog(const std::string& path, std::string* error) override {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
      *error = "the log file " + path + " cannot be written (" + std::strerror(errno) + "): name another with --log";
      return false;
    }
    log_fd_ = fd;
    log_sink_ = std::make_unique<FdSink>(fd);
    renderer_->SetLog(log_sink_.get());
    return true;
  }

  void WriteNote(std::string_view text) override {
    if (shut_) return;
    renderer_->WriteNote(text);
  }

  void WriteLogNote(std::string_view text) override {
    if (shut_) return;
    renderer_->WriteLogNote(text);
  }

  bool StatusInTitle() const override { return status_in_title_; }

  void ShowStatus(std::string_view text) override {
    if (shut_ || !addressable_) return;
    if (text == status_) return;
    renderer_->Flush();
    std::string bytes;
    const int below = screen_.Rows() + 1;
    const Size now = TerminalSize(kStdout).value_or(Size{0, 0});
    const bool row_below = now.rows >= below;
    if (status_on_row_ && (text.empty() || !row_below)) {
      bytes += "\x1b" "7\x1b[" + std::to_string(below) + ";1H\x1b[0m\x1b[2K\x1b" "8";
      status_on_row_ = false;
    }
    if (status_in_title_ && (text.empty() || row_below)) {
      // The title the terminal had comes back where it keeps one (xterm's
      // title stack); elsewhere the window is left without ours.
      bytes += "\x1b]2;\x07\x1b[23;0t";
      status_in_title_ = false;
    }
    if (!text.empty()) {
      if (row_below) {
        // Cut short of the last column, so that writing it never wraps or
        // scrolls the terminal.
        std::string shown(text.substr(0, static_cast<size_t>(std::max(0, now.columns - 1))));
        bytes += "\x1b" "7\x1b[" + std::to_string(below) + ";1H\x1b[0m\x1b[2K" + shown + "\x1b" "8";
        status_on_row_ = true;
      } else {
        if (!status_in_title_) bytes += "\x1b[22;0t";
        bytes += "\x1b]2;" + std::string(text) + "\x07";
        status_in_title_ = true;
      }
    }
    status_ = std::string(text);
    // A signal that ends the run takes the status away with the rest: the
    // restore bytes change with the status, under one hold of the signals.
    std::string restore = renderer_->LeaveBytes();
    if (status_on_row_) restore += "\x1b" "7\x1b[" + std::to_string(below) + ";1H\x1b[0m\x1b[2K\x1b" "8";
    if (status_in_title_) restore += "\x1b]2;\x07\x1b[23;0t";
    TerminalSession::SignalHold hold;
    sink_.Write(bytes);
    session_->SetRestoreBytes(kStdout, restore);
  }

 private:
  // Where the terminal's answers to questions arrive: the key input when it
  // is the terminal, else the terminal on standard output when it was opened
  // for reading too.
  int ReplyFd(bool in_tty) {
    if (in_tty) return kStdin;
    const int flags = fcntl(kStdout, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return kStdout;
    return -1;
  }

  // The grid's cursor goes where the terminal's is, so that output goes on
  // where the shell (or a child program) left off.
  void PlaceCursorFromTerminal(bool clear_if_unknown) {
    std::optional<std::pair<int, int>> at;
    std::string typed;
    if (reply_fd_ >= 0) at = QueryCursor(reply_fd_, &typed);
    if (!typed.empty() && reply_fd_ == kStdin) keys_->PushInput(typed);
    if (at) {
      screen_.MoveCursor(std::min(at->first, screen_.Rows()), std::min(at->second, screen_.Columns()));
    } else if (clear_if_unknown) {
      // Nothing is known of what the terminal shows: start from a clear one.
      renderer_->RedrawAll(renderer_->Profile().rows, renderer_->Profile().columns);
      renderer_->Flush();
    }
  }

  TextScreen screen_;
  int video_mode_;
  FdSink sink_{kStdout};
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<TerminalKeys> keys_;
  std::unique_ptr<ScreenRenderer> renderer_;
  bool addressable_ = false;
  bool attended_ = false;
  std::string leave_alternate_;
  int reply_fd_ = -1;
  bool asked_late_ = false;  // the first questions were not waited for
  bool shut_ = false;
  int log_fd_ = -1;
  std::unique_ptr<FdSink> log_sink_;
  // The status beside the screen, and where it is shown.
  std::string status_;
  bool status_on_row_ = false;
  bool status_in_title_ = false;
};

void ShutdownAtExit() {
  if (g_active) g_active->Shutdown();
}

}  // namespace

namespace {

std::unique_ptr<HostTerminal> OpenTerminal(const HostSettings& settings, std::string* error, bool wait_for_cursor) {
  std::string ignored;
  if (!error) error = &ignored;
  const char* term = SettingText(settings.term);
  const bool dumb = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
  const bool out_tty = isatty(kStdout);
  bool addressable = out_tty && !dumb;

  bool terminfo_loaded = false;
  int colours = dumb ? 0 : 8;
  if (!dumb) {
    int status = 0;
    terminfo_loaded = setupterm(term, out_tty ? kStdout : kStdin, &status) == OK;
    if (terminfo_loaded) {
      colours = tigetnum(const_cast<char*>("colors"));
    } else if (addressable) {
      *error = std::string("the terminal type \"") + term +
               "\" is not known to terminfo: set TERM to the terminal's type (e.g. xterm-256color), "
               "or TERM=dumb for plain text";
      return nullptr;
    }
  }
  const int video_mode = (SettingSet(settings.no_color) || dumb || colours < 8) ? 7 : 3;
  const Size size = StartSize();

  auto terminal = std::make_unique<RealHostTerminal>(size, video_mode);
  // Plain lines need no character set of the terminal's: the locale (its
  // files) is read only for a screen that is drawn.
  const bool utf8 = addressable && LocaleIsUtf8(settings);
  if (!terminal->Start(addressable, utf8, terminfo_loaded, size, wait_for_cursor, settings, error)) return nullptr;
  static bool registered = false;
  if (!registered) {
    std::atexit(ShutdownAtExit);
    registered = true;
  }
  g_active = terminal.get();
  return terminal;
}

}  // namespace

std::unique_ptr<HostTerminal> HostTerminal::Open(const HostSettings& settings, std::string* error) {
  return OpenTerminal(settings, error, true);
}

std::unique_ptr<HostTerminal> HostTerminal::OpenClearing(const HostSettings& settings, std::string* error) {
  return OpenTerminal(settings, error, false);
}

}  // namespace dos
