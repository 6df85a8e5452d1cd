// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The adaptive Huffman trees of -lh2-: the code of each symbol changes as
// the symbols are counted, so the decoder must count exactly as the
// encoder did. Nodes are numbered from the root (0) down in the order of
// their counts, highest first; the nodes of one count form a block whose
// first node leads it. Counting a symbol raises the count of its leaf and
// of every node above it, each first swapped with the leader of its block
// (a node never passes one of its own count). When the root's count
// reaches 8000h every count is halved and the tree built again.
//
// Two kinds of tree: one that starts with every symbol counted once (the
// bytes and copy lengths), and one that starts as a single leaf, symbol 0,
// and is given its other symbols one by one (the positions, whose range
// grows with the output). While that root is its only leaf it counts its
// symbol like any leaf, so that symbol 0 takes its count along when the
// next symbol comes: jLHA's archives need it (a decoder that starts it
// from 1 again, as the published source of LHa for UNIX does, loses their
// track at the first new symbol). From then on the root's count stays
// FFFFh and the total is kept beside it.
//
// The nodes are a tree for any sequence of calls, so decoding ends within
// as many bits as the tree has nodes.

#include <array>
#include <cstdint>

#include "platform/loader/archives/lha_bit_reader.h"

namespace dos {

class LhaAdaptiveHuffman {
 public:
  static constexpr int kMaxSymbols = 286;

  // Every symbol 0 to symbols - 1 (at most kMaxSymbols) counted once.
  void StartWithAll(int symbols);
  // Only symbol 0, as the root.
  void StartWithOne();
  // The symbol the next bits lead to (0 leads to the higher-numbered of
  // two children); -1 only should the tree be broken.
  int Decode(LhaBitReader& bits) const;
  // Counts a symbol of a tree started with StartWithAll.
  void Count(int symbol);
  // Counts a symbol of a tree started with StartWithOne.
  void CountGrown(int symbol);
  // Gives a tree started with StartWithOne a new symbol (not yet in it),
  // then counts it; nothing when the tree is full.
  void Add(int symbol);
  // Whether the tree holds together: every inner node's children come
  // after it and its count is theirs added (the root of a grown tree
  // aside), counts never rise from one node to the next, each symbol's
  // leaf is where leaf_ says, and the blocks are the runs of one count,
  // each led by its first node. For the tests and the fuzzer.
  bool Consistent() const;

 private:
  static constexpr int kMaxNodes = 2 * kMaxSymbols - 1;
  static constexpr uint16_t kHalveAt = 0x8000;

  // Raises the count of node, swapped first to the lead of its block; its
  // parent.
  int Raise(int node);
  // Halves every count and builds the tree again from its leaves.
  void Rebuild();
  // A block number not in use, and one given back. The blocks in use are
  // never more than the nodes, so the spares never run out.
  int NewBlock() { return next_spare_ < kMaxNodes + 2 ? spare_blocks_[next_spare_++] : 0; }
  void FreeBlock(int block) {
    if (next_spare_ > 1) spare_blocks_[--next_spare_] = static_cast<int16_t>(block);
  }
  void ResetBlocks();

  int nodes_ = 0;       // nodes 0 to nodes_ - 1 are in use
  int last_ = 0;        // of a grown tree: the leaf added last
  uint32_t total_ = 0;  // of a grown tree: the symbols counted
  // Per node (one more, never used, ends every block): its count; its
  // children (c and c - 1) when child_ > 0, else its symbol as ~child_;
  // its parent; its block (0: none).
  std::array<uint16_t, kMaxNodes + 1> count_{};
  std::array<int16_t, kMaxNodes + 1> child_{};
  std::array<int16_t, kMaxNodes + 1> parent_{};
  std::array<int16_t, kMaxNodes + 1> block_{};
  std::array<int16_t, kMaxNodes + 2> leader_{};        // per block: its first node
  std::array<int16_t, kMaxNodes + 2> spare_blocks_{};  // from next_spare_ on, free
  int next_spare_ = 1;
  std::array<int16_t, kMaxSymbols> leaf_{};  // per symbol: its node
};

}  // namespace dos
