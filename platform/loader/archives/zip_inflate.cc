// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/zip_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace dos {
namespace {

// Both decoders walk a span of archive bytes and hand their output to the sink in order, stopping
// at the first piece it refuses. InflateRaw works through one reused buffer, while CopyStored
// passes views of the input itself.
constexpr size_t kPiece = 64 * 1024;

// zlib's stream state, ended with the object.
class Inflater {
 public:
  // Negative window bits select raw deflate, with no zlib header or trailing checksum, so inflate
  // compares no checksum.
  Inflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  // zlib's inner state points back to its z_stream, and a copy would also end it twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool Ready() const { return ready_; }
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_ = {};
  bool ready_ = false;
};

}  // namespace

Expanded InflateRaw(std::span<const uint8_t> compressed, const ExpandSink& sink) {
  Inflater inflater;
  if (!inflater.Ready()) return Expanded::kDamaged;
  z_stream& z = inflater.Stream();
  std::vector<uint8_t> out(kPiece);
  const uint8_t* next = compressed.data();
  size_t left = compressed.size();
  for (;;) {
    // zlib counts its input in unsigned ints: a larger span goes in parts.
    if (z.avail_in == 0 && left > 0) {
      const size_t take = std::min<size_t>(left, UINT_MAX);
      z.next_in = const_cast<Bytef*>(next);
      z.avail_in = static_cast<uInt>(take);
      next += take;
      left -= take;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    const size_t made = out.size() - z.avail_out;
    // Output goes out before the status is judged, so the last piece arrives, as do bytes decoded
    // ahead of an error.
    if (made > 0 && !sink(std::span<const uint8_t>(out.data(), made))) return Expanded::kSinkFailed;
    if (status == Z_STREAM_END) return Expanded::kWhole;
    // No progress with all input used means the stream was cut short; without this exit the loop
    // would never end.
    if (status == Z_BUF_ERROR && made == 0 && z.avail_in == 0 && left == 0) return Expanded::kDamaged;
    if (status != Z_OK && status != Z_BUF_ERROR) return Expanded::kDamaged;
  }
}

Expanded CopyStored(std::span<const uint8_t> stored, const ExpandSink& sink) {
  while (!stored.empty()) {
    // Pieces can be 1 MiB since no buffer is filled: 2.5 MiB goes as 1, 1 and 0.5.
    const size_t take = std::min(stored.size(), kPiece * 16);
    if (!sink(stored.first(take))) return Expanded::kSinkFailed;
    stored = stored.subspan(take);
  }
  return Expanded::kWhole;
}

}  // namespace dos
