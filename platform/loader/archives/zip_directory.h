#pragma once
// The central directory of a ZIP archive, read by our own code so that the
// entries can be checked before unzip is started, without a listing run of
// unzip. A self-extracting archive (a program in front) is read too: the
// directory is found from the end record, wherever the archive begins.
// Archives this reader does not take (ZIP64, split, damaged) give nothing,
// and unzip's own listing is used instead.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dos {

// One entry of a ZIP archive, as its directory or unzip's listing names it.
struct ZipEntry {
  std::string name;
  bool is_link = false;
};

// The entries of an archive from the bytes at its end that hold the
// directory and the end record (the whole archive will do), or nothing.
std::optional<std::vector<ZipEntry>> ParseZipDirectory(std::span<const uint8_t> tail);

// The entries of the archive file at path, or nothing.
std::optional<std::vector<ZipEntry>> ReadZipDirectory(const std::string& path);

}  // namespace dos
