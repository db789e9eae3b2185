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

// A topic decoded in pieces, so that a walk can decode the next topic beside the one it
// gives and go on with it at the next call: where its coded bits and its text stand. It
// points into the destination and the stored bytes, which must stay where they are
// until it is finished.
struct TopicDecoding {
  // The coded bytes still to read, and the bits taken from them and not yet used: the
  // next bit is the top one of `bits`, and `count` of them are real.
  struct Coded {
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t bits = 0;
    int count = 0;
  } in;
  std::uint8_t* begin = nullptr;
  std::uint8_t* at = nullptr;
  std::uint8_t* limit = nullptr;
  bool finished = true;
};

// A topic's decoding, not begun (finished at once for an empty destination).
TopicDecoding StartTopicDecoding(std::span<std::uint8_t> destination,
                                 std::span<const std::uint8_t> stored);

// Decodes the rest of `topic` as ExpandTopicText decodes it and gives the same length;
// `beside`, another topic of the same codec, is decoded side by side with it as far as
// that goes (faster than one topic at a time), and may be left unfinished for a later
// call. A finished topic gives its length again.
std::size_t FinishTopicDecoding(TopicDecoding& topic, TopicDecoding* beside,
                                const TopicCodec* codec);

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
