#pragma once
// The tracks of a diskette as an archival image stores them (each with its
// cylinder, head and sectors in stored order, each sector with its number)
// laid out as a plain sector image: cylinder by cylinder, head by head,
// sectors by number. Only the regular layout of PC diskettes is taken:
// every track of the same count and size of sectors, numbered from one base
// without gaps or repeats, every cylinder and head once.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dos {

struct StoredSector {
  unsigned id = 0;
  std::vector<uint8_t> bytes;  // the track's sector size
};

struct StoredTrack {
  unsigned cylinder = 0;
  unsigned head = 0;
  size_t sector_bytes = 0;
  std::vector<StoredSector> sectors;
};

// The sector image of tracks; false (and *image empty) when their layout is
// not the regular one, or the image would exceed max_bytes.
bool LayOutTracks(const std::vector<StoredTrack>& tracks, uint64_t max_bytes, std::vector<uint8_t>* image);

}  // namespace dos
