#include "cfgsave/marker_index.h"

#include <algorithm>
#include <cstring>

namespace cfgsave {

MarkerIndex::MarkerIndex(std::vector<std::string> markers, size_t window_size)
    : window_size_(static_cast<int64_t>(window_size)) {
  for (std::string& text : markers) {
    Entry entry;
    entry.stride = window_size_ - static_cast<int64_t>(text.size()) - 1;
    longest_ = std::max(longest_, text.size());
    entry.text = std::move(text);
    entries_.push_back(std::move(entry));
  }
}

// Copies come in file order. One at the start of the chain's next window
// extends the chain; one before it is hidden; the first one past it is the
// scan's answer.
void MarkerIndex::Take(Entry& entry, int64_t start) {
  if (start < entry.chain_next) return;
  if (start == entry.chain_next) {
    entry.chain_next += entry.stride;
    return;
  }
  entry.found = start;
}

void MarkerIndex::Feed(const uint8_t* data, int64_t base, int64_t fresh, int64_t end) {
  // Markers still open, grouped by their last byte, so that one pass over
  // the new bytes serves every marker of a group (the four markers of QZ.EXE
  // all end in "AREA").
  std::vector<Entry*> open;
  for (Entry& entry : entries_) {
    if (entry.found < 0) open.push_back(&entry);
  }
  while (!open.empty()) {
    const auto last = static_cast<unsigned char>(open.front()->text.back());
    std::vector<Entry*> group;
    auto split = std::stable_partition(open.begin(), open.end(), [last](Entry* e) {
      return static_cast<unsigned char>(e->text.back()) != last;
    });
    group.assign(split, open.end());
    open.erase(split, open.end());

    const uint8_t* const limit = data + (end - base);
    const uint8_t* p = data + (fresh - base);
    while (p < limit) {
      const void* hit = std::memchr(p, last, static_cast<size_t>(limit - p));
      if (hit == nullptr) break;
      p = static_cast<const uint8_t*>(hit);
      const int64_t stop = base + (p - data) + 1;  // file offset just past the last byte
      bool any_open = false;
      for (Entry* entry : group) {
        if (entry->found >= 0) continue;
        any_open = true;
        const auto length = static_cast<int64_t>(entry->text.size());
        const int64_t start = stop - length;
        if (start < base) continue;
        if (std::memcmp(data + (start - base), entry->text.data(), entry->text.size() - 1) == 0) {
          Take(*entry, start);
        }
      }
      if (!any_open) break;
      ++p;
    }
  }
}

std::optional<int64_t> MarkerIndex::Found(size_t i) const {
  if (entries_[i].found < 0) return std::nullopt;
  return entries_[i].found;
}

int64_t MarkerIndex::FoundWindowStart(size_t i) const {
  const Entry& entry = entries_[i];
  const auto length = static_cast<int64_t>(entry.text.size());
  // The first window holding the whole copy, but not one of the chain.
  const int64_t over = entry.found + length - window_size_;
  int64_t k = over > 0 ? (over + entry.stride - 1) / entry.stride : 0;
  k = std::max(k, entry.chain_next / entry.stride);
  return k * entry.stride;
}

}  // namespace cfgsave
