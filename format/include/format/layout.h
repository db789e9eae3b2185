// SPDX-License-Identifier: MIT
// The layout of a compressed help database. Every offset counts from the database's
// start; words and dwords are little-endian. Databases may follow one another in one
// file, each one's size leading to the next.
//
// The 70-byte header:
//   offset size  field
//    0     2     magic: kMagicCompressed, or kMagicCompressedOld (any version)
//    2     2     version: above kNewestVersion is refused with kMagicCompressed
//    4     1     attributes: bit 0 set = context strings compare case-sensitively
//    6     1     control character: lines that begin with it are control lines
//    8     2     topic count
//   10     2     context count
//   14     2     context base
//   16     14    database name, NUL-terminated within the 14 bytes (13 characters)
//   34     32    table offsets, one dword per table kind 0..7; 0 = no such table
//   66     4     database size: the offset of the next database
//
// A table runs from its offset to the next present table (or the database's end), its
// size taken on 16 bits. Kind 0 holds topic count + 1 dword offsets of stored topics;
// kind 1 NUL-ended context strings; kind 2 one topic-number word per context; kind 3
// keyword records (a length byte, of which bits 0..6 count, then the bytes); kind 4
// Huffman tree words; kind 5 the stored topics, each a decoded-length word and the
// coded bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/le_reader.h"

constexpr int kHeaderSize = 70;
constexpr int kHeaderMagic = 0;
constexpr int kHeaderVersion = 2;
constexpr int kHeaderAttributes = 4;
constexpr int kHeaderControlChar = 6;
constexpr int kHeaderTopicCount = 8;
constexpr int kHeaderContextCount = 10;
constexpr int kHeaderContextBase = 14;
constexpr int kHeaderName = 16;
constexpr int kHeaderNameBytes = 14;
constexpr int kHeaderTableOffsets = 34;
constexpr int kHeaderDatabaseSize = 66;

constexpr std::uint16_t kMagicCompressed = 0x4E4C;
constexpr std::uint16_t kMagicCompressedOld = 0x928B;
// An ASCII topic file begins with the ">>" of its first topic line.
constexpr std::uint16_t kMagicAscii = 0x3E3E;
constexpr std::uint16_t kNewestVersion = 2;
constexpr std::uint8_t kAttributeCaseSensitive = 0x01;

constexpr int kTableKinds = 8;
constexpr int kTableTopicIndex = 0;
constexpr int kTableContextStrings = 1;
constexpr int kTableContextMap = 2;
constexpr int kTableKeywords = 3;
constexpr int kTableHuffmanTree = 4;
constexpr int kTableTopicText = 5;

constexpr std::size_t kMostKeywords = 1024;
// The engine holds at most this many databases at once, so it reads no more of a help
// file's chain than these.
constexpr std::size_t kMostDatabasesInFile = 100;
constexpr std::uint8_t kKeywordLengthMask = 0x7F;

// The expansion codes of topic text. Any other byte is a literal.
enum TextCode : std::uint8_t {
  kKeywordCode = 0x10,       // 0x10..0x13, operand n: keyword (code - 0x10) * 256 + n
  kKeywordSpaceCode = 0x14,  // 0x14..0x17: the same keyword, then a space
  kSpaceRunCode = 0x18,      // operand n: n spaces
  kByteRunCode = 0x19,       // operands c, n: n copies of c
  kEscapeCode = 0x1A,        // operand c: c itself
};
inline bool IsTextCode(std::uint8_t byte) { return byte >= kKeywordCode && byte <= kEscapeCode; }

inline bool IsCompressedMagic(std::uint16_t magic) {
  return magic == kMagicCompressed || magic == kMagicCompressedOld;
}
// The magic and version of a header that every reader refuses.
inline bool IsNewerVersion(std::uint16_t magic, std::uint16_t version) {
  return magic == kMagicCompressed && version > kNewestVersion;
}

// Where a table lies in its database. `present` is false when its offset is 0.
struct TableSpan {
  bool present = false;
  std::uint32_t offset = 0;
  std::uint16_t size = 0;
};
// The span of table `kind` 0..7 from a header's bytes (short headers read as zeros).
TableSpan TableSpanOf(const LeReader& header, int kind);

// Where stored topic `topic` lies, from the topic index: its offset and its size, taken
// on 16 bits. False when the index does not hold both of its entries.
struct TopicSpan {
  std::uint32_t offset = 0;
  std::uint16_t size = 0;
};
bool TopicSpanOf(const LeReader& topicIndex, std::size_t topic, TopicSpan* span);
