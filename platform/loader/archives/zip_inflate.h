// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The deflated entries of ZIP archives (method 8), inflated by zlib in the
// installer's own process as a stream: the output goes to the sink in
// pieces of at most 64 KiB, so an entry of any size needs no more memory
// than zlib's window and one piece. As unzip does, the stream decides where
// the entry ends: bytes after its last block are passed over, and the size
// the directory states is not what is checked (the CRC-32 is).

#include <span>

#include "platform/loader/archives/zip_reduce.h"

namespace dos {

// Inflates compressed, a raw deflate stream. kWhole when its last block
// ended, kDamaged when it is not a deflate stream or ends before its last
// block, kSinkFailed when the sink refused a piece.
Expanded InflateRaw(std::span<const uint8_t> compressed, const ExpandSink& sink);

// Hands stored bytes (method 0) to the sink in pieces; kWhole or kSinkFailed.
Expanded CopyStored(std::span<const uint8_t> stored, const ExpandSink& sink);

}  // namespace dos
