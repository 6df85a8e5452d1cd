// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_adaptive_huffman.h"

namespace dos {

void LhaAdaptiveHuffman::ResetBlocks() {
  for (size_t i = 0; i < spare_blocks_.size(); ++i) spare_blocks_[i] = static_cast<int16_t>(i);
  next_spare_ = 1;
  block_.fill(0);
}

void LhaAdaptiveHuffman::StartWithAll(int symbols) {
  if (symbols < 2 || symbols > kMaxSymbols) symbols = kMaxSymbols;
  ResetBlocks();
  nodes_ = 2 * symbols - 1;
  // The leaves at the end, symbol 0 at the highest node, all in one block.
  const int first_leaf = symbols - 1;
  const int leaves_block = NewBlock();
  for (int symbol = 0; symbol < symbols; ++symbol) {
    const int node = nodes_ - 1 - symbol;
    count_[node] = 1;
    child_[node] = static_cast<int16_t>(~symbol);
    leaf_[symbol] = static_cast<int16_t>(node);
    block_[node] = static_cast<int16_t>(leaves_block);
  }
  leader_[leaves_block] = static_cast<int16_t>(first_leaf);
  // Each inner node joins the two highest-numbered nodes still without a
  // parent.
  int pair = nodes_ - 1;
  for (int node = first_leaf - 1; node >= 0; --node, pair -= 2) {
    count_[node] = static_cast<uint16_t>(count_[pair] + count_[pair - 1]);
    child_[node] = static_cast<int16_t>(pair);
    parent_[pair] = parent_[pair - 1] = static_cast<int16_t>(node);
    if (count_[node] == count_[node + 1]) {
      block_[node] = block_[node + 1];
    } else {
      block_[node] = static_cast<int16_t>(NewBlock());
    }
    leader_[block_[node]] = static_cast<int16_t>(node);
  }
}

void LhaAdaptiveHuffman::StartWithOne() {
  ResetBlocks();
  nodes_ = 1;
  last_ = 0;
  total_ = 0;
  count_[0] = 1;
  child_[0] = ~0;
  leaf_[0] = 0;
  block_[0] = static_cast<int16_t>(NewBlock());
  leader_[block_[0]] = 0;
}

int LhaAdaptiveHuffman::Decode(LhaBitReader& bits) const {
  int node = 0;
  for (int steps = 0; child_[node] > 0; ++steps) {
    if (steps == nodes_) return -1;
    node = child_[node] - static_cast<int>(bits.Bit());
  }
  return ~child_[node];
}

int LhaAdaptiveHuffman::Raise(int node) {
  if (node <= 0) return 0;
  const int block = block_[node];
  const int leader = leader_[block];
  if (leader <= 0) return 0;  // only in a broken tree
  // A node that shares its block gives its place as leader to the next
  // node of the block.
  const bool shared = leader != node || block == block_[node + 1];
  if (leader != node) {
    // The subtrees at node and at the leader change places.
    const int moved = child_[node];
    const int other = child_[leader];
    child_[node] = static_cast<int16_t>(other);
    child_[leader] = static_cast<int16_t>(moved);
    if (moved > 0) {
      parent_[moved] = parent_[moved - 1] = static_cast<int16_t>(leader);
    } else {
      leaf_[~moved] = static_cast<int16_t>(leader);
    }
    if (other > 0) {
      parent_[other] = parent_[other - 1] = static_cast<int16_t>(node);
    } else {
      leaf_[~other] = static_cast<int16_t>(node);
    }
    node = leader;
  }
  const bool joins = ++count_[node] == count_[node - 1];
  if (shared) {
    ++leader_[block];
    if (joins) {
      block_[node] = block_[node - 1];
    } else {
      block_[node] = static_cast<int16_t>(NewBlock());
      leader_[block_[node]] = static_cast<int16_t>(node);
    }
  } else if (joins) {
    FreeBlock(block);
    block_[node] = block_[node - 1];
  }
  return parent_[node];
}

void LhaAdaptiveHuffman::Count(int symbol) {
  if (symbol < 0 || symbol >= kMaxSymbols) return;
  if (count_[0] == kHalveAt) Rebuild();
  ++count_[0];
  int node = leaf_[symbol];
  for (int steps = 0; node != 0 && steps < nodes_; ++steps) node = Raise(node);
}

void LhaAdaptiveHuffman::CountGrown(int symbol) {
  if (symbol < 0 || symbol >= kMaxSymbols) return;
  if (total_ == kHalveAt) {
    Rebuild();
    total_ = count_[0];
    count_[0] = 0xFFFF;
  }
  int node = leaf_[symbol];
  // While the root is the only leaf, it counts its symbol itself.
  if (node == 0) ++count_[0];
  for (int steps = 0; node != 0 && steps < nodes_; ++steps) node = Raise(node);
  ++total_;
}

void LhaAdaptiveHuffman::Add(int symbol) {
  if (symbol < 0 || symbol >= kMaxSymbols || nodes_ + 2 > kMaxNodes || child_[last_] > 0) return;
  // The leaf added last becomes the parent of itself (moved one node on)
  // and of the new leaf, counted 0.
  const int moved = last_ + 1;
  const int added = last_ + 2;
  child_[moved] = child_[last_];
  leaf_[~child_[moved]] = static_cast<int16_t>(moved);
  child_[added] = static_cast<int16_t>(~symbol);
  child_[last_] = static_cast<int16_t>(added);
  count_[moved] = count_[last_];
  count_[added] = 0;
  block_[moved] = block_[last_];
  if (last_ == 0) {
    // The root leaves the counting: it leads no block from now on.
    count_[0] = 0xFFFF;
    ++leader_[block_[0]];
  }
  parent_[moved] = parent_[added] = static_cast<int16_t>(last_);
  block_[added] = static_cast<int16_t>(NewBlock());
  leader_[block_[added]] = static_cast<int16_t>(added);
  leaf_[symbol] = static_cast<int16_t>(added);
  last_ = added;
  nodes_ = added + 1;
  CountGrown(symbol);
}

void LhaAdaptiveHuffman::Rebuild() {
  const int end = nodes_;
  // The leaves, halved, to the front in their order (highest count first);
  // every block is given back.
  int leaves = 0;
  for (int node = 0; node < end; ++node) {
    if (child_[node] < 0) {
      count_[leaves] = static_cast<uint16_t>((count_[node] + 1) / 2);
      child_[leaves] = child_[node];
      ++leaves;
    }
    if (leader_[block_[node]] == node) FreeBlock(block_[node]);
  }
  // Filled from the end: before each inner node, the leaves whose counts
  // are no higher than its own; an inner node comes before leaves of its
  // count.
  int leaf = leaves - 1;
  int place = end - 1;
  int pair = end - 2;
  auto move_leaf = [&] {
    count_[place] = count_[leaf];
    child_[place] = child_[leaf];
    --place;
    --leaf;
  };
  while (place >= 0 && pair >= 0) {
    while (place >= pair && leaf >= 0) move_leaf();
    const uint32_t joined = uint32_t{count_[pair]} + count_[pair + 1];
    int first_light = 0;
    while (first_light <= leaf && joined < count_[first_light]) ++first_light;
    while (leaf >= first_light && leaf >= 0) move_leaf();
    if (place < 0) break;
    count_[place] = static_cast<uint16_t>(joined);
    child_[place] = static_cast<int16_t>(pair + 1);
    --place;
    pair -= 2;
  }
  // Parents, leaves and blocks from the new order.
  uint32_t run = 0;
  int block = 0;
  for (int node = 0; node < end; ++node) {
    const int child = child_[node];
    if (child < 0) {
      leaf_[~child] = static_cast<int16_t>(node);
    } else if (child > 0) {
      parent_[child] = parent_[child - 1] = static_cast<int16_t>(node);
    }
    if (count_[node] != run || block == 0) {
      block = NewBlock();
      leader_[block] = static_cast<int16_t>(node);
      run = count_[node];
    }
    block_[node] = static_cast<int16_t>(block);
  }
}

bool LhaAdaptiveHuffman::Consistent() const {
  if (nodes_ < 1 || nodes_ > kMaxNodes) return false;
  // A grown tree's root counts apart once it has children.
  const bool apart = child_[0] > 0 && count_[0] == 0xFFFF;
  int leaves = 0;
  for (int node = 0; node < nodes_; ++node) {
    const int child = child_[node];
    if (child < 0) {
      if (~child >= kMaxSymbols || leaf_[~child] != node) return false;
      ++leaves;
    } else {
      if (child - 1 <= node || child >= nodes_ || parent_[child] != node || parent_[child - 1] != node) return false;
      if (!(node == 0 && apart) && count_[node] != count_[child] + count_[child - 1]) return false;
    }
    if (node > 0 && count_[node] > count_[node - 1]) return false;
    // Blocks, the root of a grown tree aside (it keeps a number it no
    // longer leads).
    if (node == 0 && apart) continue;
    const bool starts_run = node == 0 || (node == 1 && apart) || count_[node] != count_[node - 1];
    if (starts_run ? block_[node] == 0 || leader_[block_[node]] != node : block_[node] != block_[node - 1]) {
      return false;
    }
  }
  return leaves * 2 - 1 == nodes_;
}

}  // namespace dos
