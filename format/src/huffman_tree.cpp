// SPDX-License-Identifier: MIT
#include "format/huffman_tree.h"

#include <vector>

#include "format/le_reader.h"

bool HuffmanTreeIsSound(const std::uint8_t* tree, std::size_t size) {
  if (!tree || size < 2) return false;
  enum : std::uint8_t { kUnseen, kOnPath, kDone };
  std::vector<std::uint8_t> state(size, kUnseen);
  struct Frame {
    std::size_t node;
    int child;
  };
  std::vector<Frame> stack{{0, 0}};
  state[0] = kOnPath;
  while (!stack.empty()) {
    // This reference dies when push_back reallocates, so child is advanced before the push.
    Frame& frame = stack.back();
    std::uint16_t word = Le16(tree + frame.node);
    if ((word & kHuffmanLeaf) || frame.child == 2) {
      state[frame.node] = kDone;
      stack.pop_back();
      continue;
    }
    std::size_t child = frame.child == 0 ? frame.node + 2 : word;
    ++frame.child;
    // Only a node still on the path closes a loop; a done one is merely shared.
    if (child + 2 > size || state[child] == kOnPath) return false;
    if (state[child] == kUnseen) {
      state[child] = kOnPath;
      stack.push_back({child, 0});
    }
  }
  return true;
}
