// SPDX-License-Identifier: MIT
// Decodes arbitrary stored topics with arbitrary trees and keyword tables both ways, the
// table-driven decoder (one topic, and topics side by side) and the bit walk it replaced, and
// requires the same bytes.
//
// Input: a flags byte (bit 0: a Huffman stage, bit 1: a keyword table), the tree's size
// and the keyword table's size (a byte each, in words and bytes), the output capacity
// (a word), the tree, the keyword records, then the stored topic. Tree links are taken
// modulo the tree's size, so that most inputs give a tree the load-time check accepts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bit_walk_decoder.h"
#include "format/huffman_tree.h"
#include "format/topic_codec.h"
#include "internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  bool huffman = data[0] & 1;
  bool keywords = data[0] & 2;
  std::size_t treeBytes = 2u * data[1];
  std::size_t keywordBytes = data[2] * 4u;
  std::size_t capacity = Le16(data + 3);
  data += 5;
  size -= 5;
  if (treeBytes > size) treeBytes = size & ~std::size_t{1};
  std::vector<BYTE> tree(data, data + treeBytes);
  for (std::size_t at = 0; at + 1 < tree.size(); at += 2) {
    WORD word = Le16(tree.data() + at);
    if (!(word & kHuffmanLeaf)) PutLe16(tree.data() + at, static_cast<WORD>(word % tree.size()));
  }
  data += treeBytes;
  size -= treeBytes;
  if (keywordBytes > size) keywordBytes = size;
  // A keyword block as LoadTable keeps it: the index, the records, one zero byte.
  std::vector<BYTE> block(kKeywordIndexBytes + keywordBytes + 1, 0);
  std::memcpy(block.data() + kKeywordIndexBytes, data, keywordBytes);
  BuildKeywordIndex(block.data(), static_cast<WORD>(keywordBytes));
  data += keywordBytes;
  size -= keywordBytes;
  if (huffman && !HuffmanTreeIsSound(tree.data(), tree.size())) return 0;

  std::shared_ptr<const TopicCodec> codec = BuildTopicCodec(
      huffman ? std::span<const BYTE>(tree) : std::span<const BYTE>(),
      keywords ? std::span<const BYTE>(block.data() + kKeywordIndexBytes, keywordBytes)
               : std::span<const BYTE>());
  auto walk = [&](const std::uint8_t* stored, std::size_t storedSize) {
    std::vector<BYTE> text(capacity + 1, 0);
    bit_walk::ExpandTopicText(
        text.data(), capacity, stored, storedSize,
        keywords ? bit_walk::Keywords{block.data(), block.size()} : bit_walk::Keywords{},
        huffman ? tree.data() : nullptr);
    return text;
  };
  std::vector<BYTE> got(capacity + 1, 0);
  ExpandTopicText({got.data(), capacity}, {data, size}, codec.get());
  if (walk(data, size) != got) std::abort();
  // The thirds of the stored bytes as three topics decoded as a walk decodes them: each
  // finished beside the next, which it may leave partway.
  std::size_t third = size / 3;
  const std::uint8_t* parts[4] = {data, data + third, data + 2 * third, data + size};
  std::vector<BYTE> texts[3];
  TopicDecoding decodings[3];
  for (int i = 0; i < 3; ++i) {
    texts[i].assign(capacity + 1, 0);
    decodings[i] = StartTopicDecoding(
        {texts[i].data(), capacity}, {parts[i], static_cast<std::size_t>(parts[i + 1] - parts[i])});
  }
  for (int i = 0; i < 3; ++i) {
    std::size_t length =
        FinishTopicDecoding(decodings[i], i < 2 ? &decodings[i + 1] : nullptr, codec.get());
    std::vector<BYTE> expected = walk(parts[i], static_cast<std::size_t>(parts[i + 1] - parts[i]));
    if (expected != texts[i] || length > capacity || expected[length] != 0) std::abort();
  }
  return 0;
}
