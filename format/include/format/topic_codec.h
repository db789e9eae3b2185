// SPDX-License-Identifier: MIT
// The topic codec: stored topic text back into its decoded bytes. A stored topic is a
// decoded-length word and the coded bytes; they pass a Huffman code (when the database
// has a tree) and then the expansion codes of layout.h (keywords, runs, escapes).
//
// What it expects: a Huffman tree of any bytes (one that HuffmanTreeIsSound refuses gives
// no codec), the keyword table's stored records, a stored topic of any bytes. What it leaves: at most capacity - 1 decoded
// bytes and a NUL, the rest of the destination as it was; never a byte read past the
// stored bytes or written past the destination. The output is that of a walk of the
// tree bit by bit: a symbol whose code runs past the coded bytes ends the topic, its bits
// never guessed; a step that writes more than the decoded length leaves is cut there.
//
// A codec is built once per database and shared by every decoding; it holds no pointer
// into the bytes it was built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "format/layout.h"

struct TopicCodec;

// An empty tree: the coded bytes are the expansion codes themselves. Empty records: every
// keyword is empty. Null when memory cannot be had, or for a tree that is not sound.
std::shared_ptr<const TopicCodec> BuildTopicCodec(std::span<const std::uint8_t> tree,
                                                  std::span<const std::uint8_t> keywords);

// Decodes into the zero-filled destination and gives the number of text bytes written
// (the NUL after them not counted). A null codec is one built from no tree and no keywords.
std::size_t ExpandTopicText(std::span<std::uint8_t> destination,
                            std::span<const std::uint8_t> stored, const TopicCodec* codec);

// Two topics decoded as ExpandTopicText decodes each, side by side: faster when a walk
// has both at hand.
void ExpandTopicTexts(std::span<std::uint8_t> destinationA, std::span<const std::uint8_t> storedA,
                      std::span<std::uint8_t> destinationB, std::span<const std::uint8_t> storedB,
                      const TopicCodec* codec, std::size_t* lengthA, std::size_t* lengthB);

// The keyword records of a keyword table in stored order: visit(number, offset of its
// length byte). A record is a length byte n and n bytes (of which the keyword takes the
// first n & kKeywordLengthMask); the walk ends at the 1,024th record or at one that runs
// past the table, which is not visited.
template <typename Visit>
void ForEachKeywordRecord(std::span<const std::uint8_t> records, Visit visit) {
  std::size_t position = 0;
  for (std::size_t number = 0; number < kMostKeywords && position < records.size(); ++number) {
    std::size_t next = position + 1 + records[position];
    if (next > records.size()) return;
    visit(number, position);
    position = next;
  }
}
