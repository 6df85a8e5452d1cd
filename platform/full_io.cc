// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/full_io.h"

#include <unistd.h>

#include <cerrno>

namespace dos {

size_t ReadAt(int fd, void* buffer, size_t length, off_t offset) {
  char* to = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < length) {
    ssize_t n = pread(fd, to + got, length - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool WriteAll(int fd, const void* data, size_t length) {
  const char* from = static_cast<const char*>(data);
  size_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, from + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // nothing taken: the medium is full
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace dos
