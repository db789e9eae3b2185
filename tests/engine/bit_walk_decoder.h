// SPDX-License-Identifier: MIT
// The engine's first topic decoder, kept as the reference that the table-driven one in
// format/src/topic_codec.cpp must match byte for byte: the Huffman tree walked one bit at a
// time, then the keyword, run and escape codes. The tree must have passed
// HuffmanTreeIsSound; `keywords` is a keyword block as LoadTable keeps it (its 2,048-byte
// index, the records, one zero byte).
#pragma once

#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "format/huffman_tree.h"
#include "format/layout.h"

namespace bit_walk {

constexpr std::size_t kKeywordIndexBytes = 2 * kMostKeywords;

// The decoder's input: coded bytes, and the bit state of the Huffman stage.
struct CodedStream {
  const BYTE* next;
  const BYTE* end;
  const BYTE* tree;  // null without a Huffman stage
  BYTE mask = 0x01;
  BYTE current = 0;
  bool exhausted = false;
};

// The next byte of the expansion stage; sets `exhausted` when the coded bytes run out.
// The tree was checked when it was loaded: every reachable node lies inside it and no
// path loops, so the walk needs no checks of its own.
inline BYTE NextCodedByte(CodedStream& in) {
  if (!in.tree) {
    if (in.next == in.end) {
      in.exhausted = true;
      return 0;
    }
    return *in.next++;
  }
  std::size_t node = 0;
  WORD word = Le16(in.tree);
  while (!(word & kHuffmanLeaf)) {
    in.mask = static_cast<BYTE>((in.mask >> 1) | (in.mask << 7));
    if (in.mask == 0x80) {
      if (in.next == in.end) {
        in.exhausted = true;
        return 0;
      }
      in.current = *in.next++;
    }
    node = (in.current & in.mask) ? node + 2 : word;
    word = Le16(in.tree + node);
  }
  return static_cast<BYTE>(word);
}

struct Keywords {
  const BYTE* block = nullptr;  // index of 1,024 offsets, then the records
  std::size_t size = 0;
};

// Returns the bytes of keyword `number`, bounded by its block.
inline LeReader Keyword(const Keywords& keywords, unsigned number) {
  if (!keywords.block) return {};
  std::size_t at = Le16(keywords.block + 2 * number);
  if (at < kKeywordIndexBytes || at >= keywords.size) return {};
  std::size_t length = keywords.block[at] & kKeywordLengthMask;
  return LeReader(keywords.block + at + 1, std::min(length, keywords.size - at - 1));
}

// Writes at most `remaining` bytes; the text is never longer than its decoded length.
struct TextOut {
  BYTE* at;
  std::size_t remaining;
  void Bytes(const BYTE* from, std::size_t n) {
    n = std::min(n, remaining);
    if (n) std::memcpy(at, from, n);
    at += n;
    remaining -= n;
  }
  void Fill(BYTE c, std::size_t n) {
    n = std::min(n, remaining);
    std::memset(at, c, n);
    at += n;
    remaining -= n;
  }
  void Byte(BYTE c) {
    if (remaining == 0) return;
    *at++ = c;
    --remaining;
  }
};

inline void ExpandTopicText(BYTE* destination, std::size_t capacity, const BYTE* stored,
                            std::size_t storedSize, const Keywords& keywords, const BYTE* tree) {
  if (capacity == 0) return;
  WORD decodedLength = storedSize >= 2 ? Le16(stored) : 0;
  TextOut out{destination, std::min<std::size_t>(decodedLength, capacity - 1)};
  CodedStream in{stored + std::min<std::size_t>(storedSize, 2), stored + storedSize, tree};
  // A tree that is one leaf consumes no input, so an empty keyword would repeat forever.
  bool consumesNothing = tree && (Le16(tree) & kHuffmanLeaf);
  while (out.remaining > 0) {
    BYTE b = NextCodedByte(in);
    if (in.exhausted) break;
    if (!IsTextCode(b)) {
      out.Byte(b);
      continue;
    }
    BYTE operand = NextCodedByte(in);
    if (in.exhausted) break;
    if (b == kEscapeCode) {
      out.Byte(operand);
    } else if (b == kSpaceRunCode) {
      out.Fill(' ', operand);
    } else if (b == kByteRunCode) {
      BYTE count = NextCodedByte(in);
      if (in.exhausted) break;
      out.Fill(operand, count);
    } else {
      LeReader keyword = Keyword(keywords, ((b - kKeywordCode) % 4) * 256u + operand);
      if (keyword.empty() && b < kKeywordSpaceCode && consumesNothing) break;
      out.Bytes(keyword.data(), keyword.size());
      if (b >= kKeywordSpaceCode) out.Byte(' ');
    }
  }
  *out.at = 0;
}

}  // namespace bit_walk
