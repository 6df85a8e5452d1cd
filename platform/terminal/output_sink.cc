// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/output_sink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

void FdSink::Write(std::string_view bytes) {
  while (!failed_ && !bytes.empty()) {
    ssize_t r = write(fd_, bytes.data(), bytes.size());
    if (r > 0) {
      bytes.remove_prefix(static_cast<size_t>(r));
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0 && errno != EINTR) failed_ = true;
    } else {
      failed_ = true;
    }
  }
}

}  // namespace dos
