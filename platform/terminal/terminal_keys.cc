#include "platform/terminal/terminal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t r = write(fd, bytes.data(), bytes.size());
    if (r > 0) {
      bytes.remove_prefix(static_cast<size_t>(r));
    } else if (!(r < 0 && errno == EINTR)) {
      return;
    }
  }
}

}  // namespace

TerminalKeys::TerminalKeys(int fd, bool is_terminal, KeyDecoder decoder, KeyWaitHooks hooks)
    : fd_(fd), is_terminal_(is_terminal), decoder_(std::move(decoder)), hooks_(std::move(hooks)) {}

TerminalKeys::~TerminalKeys() {
  if (record_fd_ >= 0) close(record_fd_);
}

bool TerminalKeys::StartRecording(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot open the record file " + path + ": " + std::strerror(errno);
    return false;
  }
  if (record_fd_ >= 0) close(record_fd_);
  record_fd_ = fd;
  return true;
}

void TerminalKeys::Record(const KeyEvent& event) {
  if (record_fd_ < 0) return;
  WriteAll(record_fd_, EncodeKeyForReplay(event));
}

void TerminalKeys::PushInput(std::string_view bytes) {
  std::vector<KeyEvent> events;
  decoder_.Feed(bytes, &events);
  ready_.insert(ready_.end(), events.begin(), events.end());
}

bool TerminalKeys::TakeAsyncBreak() {
  if (hooks_.take_break && hooks_.take_break()) {
    Record(KeyEvent{KeyEventKind::kBreak, {}});
    return true;
  }
  return false;
}

KeyEvent TerminalKeys::Next() {
  for (;;) {
    if (!ready_.empty()) {
      const KeyEvent e = ready_.front();
      ready_.pop_front();
      Record(e);
      return e;
    }
    if (ended_) return KeyEvent{KeyEventKind::kEndOfInput, {}};
    if (hooks_.take_break && hooks_.take_break()) {
      const KeyEvent e{KeyEventKind::kBreak, {}};
      Record(e);
      return e;
    }
    // A terminal gets a short wait for the rest of a sequence; a file has
    // the rest or its end.
    const bool settle_soon = is_terminal_ && decoder_.HasPending();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {hooks_.wake_fd, POLLIN, 0}};
    const int count = hooks_.wake_fd >= 0 ? 2 : 1;
    const int r = poll(fds, static_cast<nfds_t>(count), settle_soon ? kEscWaitMs : -1);
    std::vector<KeyEvent> events;
    if (r < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
    } else if (r == 0) {
      decoder_.Timeout(&events);
    } else {
      if (count == 2 && (fds[1].revents & POLLIN)) {
        char buffer[64];
        while (read(hooks_.wake_fd, buffer, sizeof buffer) > 0) {
        }
        if (hooks_.on_wake) hooks_.on_wake();
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        char buffer[4096];
        const ssize_t n = (fds[0].revents & POLLNVAL) ? -1 : read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), &events);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
          // nothing yet
        } else {
          ended_ = true;  // the end of the input, or a terminal gone away
        }
      }
    }
    if (ended_) decoder_.Timeout(&events);
    ready_.insert(ready_.end(), events.begin(), events.end());
  }
}

}  // namespace dos
