#include "platform/drives/track_layout.h"

#include <algorithm>
#include <cstring>

namespace dos {

bool LayOutTracks(const std::vector<StoredTrack>& tracks, uint64_t max_bytes, std::vector<uint8_t>* image) {
  image->clear();
  if (tracks.empty() || tracks[0].sectors.empty()) return false;
  const size_t per_track = tracks[0].sectors.size();
  const size_t sector_bytes = tracks[0].sector_bytes;
  unsigned base = ~0u, cylinders = 0, heads = 0;
  for (const StoredTrack& track : tracks) {
    if (track.sectors.size() != per_track || track.sector_bytes != sector_bytes || track.head > 1) return false;
    for (const StoredSector& sector : track.sectors) {
      if (sector.bytes.size() != sector_bytes) return false;
      base = std::min(base, sector.id);
    }
    cylinders = std::max(cylinders, track.cylinder + 1);
    heads = std::max(heads, track.head + 1);
  }
  const uint64_t total = uint64_t{cylinders} * heads * per_track * sector_bytes;
  if (tracks.size() != size_t{cylinders} * heads || total > max_bytes) return false;

  std::vector<bool> seen(size_t{cylinders} * heads * per_track, false);
  image->assign(static_cast<size_t>(total), 0);
  for (const StoredTrack& track : tracks) {
    const size_t first = (size_t{track.cylinder} * heads + track.head) * per_track;
    for (const StoredSector& sector : track.sectors) {
      const size_t index = sector.id - base;
      if (index >= per_track || seen[first + index]) {
        image->clear();
        return false;
      }
      seen[first + index] = true;
      std::memcpy(image->data() + (first + index) * sector_bytes, sector.bytes.data(), sector_bytes);
    }
  }
  return true;
}

}  // namespace dos
