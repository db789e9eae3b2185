// SPDX-License-Identifier: MIT
// The Huffman tree of topic text: words, the root at offset 0. A word with bit 15 set is
// a leaf whose low byte is the symbol; any other word is an inner node whose bit-1 child
// is the word after it and whose bit-0 child is the word at the byte offset it holds.
// Codes are read most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint16_t kHuffmanLeaf = 0x8000;

// True when every node a walk from the root can reach lies inside the `size` bytes and
// no walk comes back to a node it passed: a decoder may then walk the tree unchecked.
bool HuffmanTreeIsSound(const std::uint8_t* tree, std::size_t size);
