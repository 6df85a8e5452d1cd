// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An archive file mapped for reading, for the ZIP entries the stand-in
// decodes in its own process: the decoders read the compressed bytes where
// they stand, so an entry of any size costs no more memory than its pages
// in the cache, and a file shorter than its directory says is a missing
// span, never a read past the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dos {

class MappedArchive {
 public:
  explicit MappedArchive(const std::string& path);
  ~MappedArchive();
  MappedArchive(const MappedArchive&) = delete;
  MappedArchive& operator=(const MappedArchive&) = delete;
  // The errno of a failed open or mapping; 0 when mapped (or empty).
  int Error() const { return error_; }
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int error_ = 0;
};

}  // namespace dos
