// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading and writing a range of a file whole: read(), pread() and write()
// may do less than asked and be interrupted by a signal, and their callers
// (image heads, archive directories, sectors handed between processes, the
// terminal's restore sequence) want all of it or to know where it stopped.

#include <sys/types.h>

#include <cstddef>

namespace dos {

// Reads up to `length` bytes at `offset` of `fd` into `buffer`, going on after
// short reads and EINTR; the count read, less than `length` at the end of the
// file or on an error.
size_t ReadAt(int fd, void* buffer, size_t length, off_t offset);

// Writes all `length` bytes of `data` to `fd`, going on after short writes
// and EINTR; false on an error, with errno set (ENOSPC when a write took
// nothing). Async-signal-safe.
bool WriteAll(int fd, const void* data, size_t length);

}  // namespace dos
