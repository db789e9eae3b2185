// The topic decoder, in one pass. The coded bits sit most significant first in a 64-bit
// buffer; a table of kHuffmanTableBits-bit prefixes gives, per lookup, up to four literals
// to store as one word, or a text code whose operands are looked up from the bits after
// it, so that while eight coded bytes and a keyword's copy of room remain, a keyword, a
// run or a string of literals is one step without a branch of its own per symbol. Codes
// longer than a prefix, a keyword longer than its copy, the last coded bytes and the last
// bytes of room take the careful step instead: one symbol at a time, each checked.
#include "format/topic_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "format/huffman_tree.h"
#include "format/le_reader.h"

namespace {

constexpr int kHuffmanTableBits = 12;
constexpr int kLookupShift = 64 - kHuffmanTableBits;
constexpr unsigned kPrefixes = 1u << kHuffmanTableBits;
constexpr int kMostLiteralsPerLookup = 4;
constexpr std::uint8_t kNoWholeSymbol = 0xFF;
// A keyword and its space, when no longer than this, are copied as this many bytes; the
// pool is padded so that such a copy never leaves it.
constexpr std::size_t kKeywordCopyBytes = 32;
// A fast step takes a text code and two operands: three codes of at most a prefix each.
constexpr int kFastStepBits = 3 * kHuffmanTableBits;

}  // namespace

// For every kHuffmanTableBits-bit prefix of the coded bits: its first symbol and the bits
// it takes, and the literals (not text codes) that it decodes whole from its start, at
// most four, the first in the low byte. With firstBits kNoWholeSymbol the first code is
// longer than the prefix and `symbols` holds the node a walk of the prefix reaches; the
// rest of such a code is walked on the table's own copy of the tree.
struct HuffmanTable {
  struct Entry {
    std::uint32_t symbols;
    std::uint8_t literals;
    std::uint8_t literalBits;
    std::uint8_t firstBits;
    std::uint8_t unused;
  };
  Entry entries[kPrefixes];
  std::vector<std::uint8_t> tree;
  // A root that is a leaf: every code takes no bits, so the fast steps, which count on
  // each step using some, are never taken.
  bool consumesNothing = false;
};

// Every keyword, each followed by a space for the codes that add one (an empty keyword is
// its space alone), then the padding of one copy.
struct KeywordPool {
  struct Keyword {
    std::uint32_t offset;
    std::uint32_t length;
  };
  Keyword keywords[kMostKeywords];
  std::vector<std::uint8_t> bytes;
};

namespace {

using Entry = HuffmanTable::Entry;
using Keyword = KeywordPool::Keyword;

// Without a keyword table every keyword is empty: its space is the first byte here.
const Keyword kNoKeywords[kMostKeywords] = {};
const std::uint8_t kSpaceAndPadding[kKeywordCopyBytes] = {' '};

struct FirstCode {
  std::uint8_t symbol;
  std::uint8_t bits;  // kNoWholeSymbol: the code is longer than a prefix
  std::uint16_t node;
};
struct FirstCodes {
  FirstCode codes[kPrefixes];
};

// One walk of the tree down to kHuffmanTableBits levels: a leaf at depth d fills the
// prefixes that begin with its code.
void FillFirstCodes(const std::uint8_t* tree, std::size_t node, int depth, unsigned path,
                    FirstCodes& first) {
  std::uint16_t word = Le16(tree + node);
  if (word & kHuffmanLeaf) {
    unsigned from = path << (kHuffmanTableBits - depth), count = 1u << (kHuffmanTableBits - depth);
    for (unsigned i = 0; i < count; ++i)
      first.codes[from + i] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(depth),
                               0};
    return;
  }
  if (depth == kHuffmanTableBits) {
    first.codes[path] = {0, kNoWholeSymbol, static_cast<std::uint16_t>(node)};
    return;
  }
  FillFirstCodes(tree, word, depth + 1, path << 1, first);
  FillFirstCodes(tree, node + 2, depth + 1, (path << 1) | 1, first);
}

Entry EntryFor(const FirstCodes& first, unsigned prefix) {
  constexpr unsigned kMask = kPrefixes - 1;
  const FirstCode& code = first.codes[prefix];
  if (code.bits == kNoWholeSymbol) return {code.node, 0, 0, kNoWholeSymbol, 0};
  Entry entry{code.symbol, 0, 0, code.bits, 0};
  unsigned rest = prefix, used = 0;
  while (entry.literals < kMostLiteralsPerLookup) {
    const FirstCode& next = first.codes[rest];
    if (next.bits == kNoWholeSymbol || used + next.bits > kHuffmanTableBits ||
        IsTextCode(next.symbol))
      break;
    entry.symbols |= static_cast<std::uint32_t>(next.symbol) << (8 * entry.literals);
    ++entry.literals;
    used += next.bits;
    rest = (rest << next.bits) & kMask;
  }
  entry.literalBits = static_cast<std::uint8_t>(used);
  return entry;
}

std::uint64_t LoadBigEndian64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// The coded bytes still to read, and the bits taken from them and not yet used: the
// next bit is the top one of `bits`, and `count` of them are real.
struct CodedBits {
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::uint64_t bits = 0;
  int count = 0;
};

// Tops the buffer up to 56..63 bits from the next eight coded bytes, which must be there.
// Bits below `count` may already hold the next bytes' bits: the load puts the same there.
inline void RefillWhole(const std::uint8_t*& next, std::uint64_t& bits, int& count) {
  bits |= LoadBigEndian64(next) >> count;
  int taken = (63 - count) >> 3;
  next += taken;
  count += 8 * taken;
}

// Tops the buffer up to at least 56 bits while coded bytes remain.
void Refill(CodedBits& in) {
  if (in.end - in.next >= 8) return RefillWhole(in.next, in.bits, in.count);
  while (in.count <= 56 && in.next != in.end) {
    in.bits |= static_cast<std::uint64_t>(*in.next++) << (56 - in.count);
    in.count += 8;
  }
}

void Take(CodedBits& in, int n) {
  in.bits <<= n;
  in.count -= n;
}

// One symbol, checked; false when its code runs past the coded bytes.
bool NextSymbol(CodedBits& in, const HuffmanTable* huffman, std::uint8_t* symbol) {
  if (!huffman) {
    if (in.next == in.end) return false;
    *symbol = *in.next++;
    return true;
  }
  if (in.count < kHuffmanTableBits) Refill(in);
  const Entry entry = huffman->entries[in.bits >> kLookupShift];
  if (entry.firstBits <= in.count) {
    *symbol = static_cast<std::uint8_t>(entry.symbols);
    Take(in, entry.firstBits);
    return true;
  }
  // A code longer than the table, or one among the last bits: walked bit by bit.
  std::size_t node = 0;
  if (entry.firstBits == kNoWholeSymbol && in.count >= kHuffmanTableBits) {
    node = entry.symbols;
    Take(in, kHuffmanTableBits);
  }
  const std::uint8_t* tree = huffman->tree.data();
  std::uint16_t word = Le16(tree + node);
  while (!(word & kHuffmanLeaf)) {
    if (in.count == 0) Refill(in);
    if (in.count == 0) return false;
    node = (in.bits >> 63) ? node + 2 : word;
    Take(in, 1);
    word = Le16(tree + node);
  }
  *symbol = static_cast<std::uint8_t>(word);
  return true;
}

// The fast steps, while eight coded bytes and a keyword's copy of room remain: literals
// four to a lookup, and text codes whose operands the bits after them give whole. Returns
// where the text stands at the first thing they cannot take, having taken nothing of it.
// The tree must consume bits. The state lives in locals: stores through `at` could
// otherwise alias it.
std::uint8_t* FastSteps(CodedBits& in, std::uint8_t* at, std::uint8_t* const limit,
                        const Entry* entries, const Keyword* keywords, const std::uint8_t* pool) {
  const std::uint8_t* next = in.next;
  const std::uint8_t* const end = in.end;
  std::uint64_t bits = in.bits;
  int count = in.count;
  while (end - next >= 8) {
    RefillWhole(next, bits, count);
    while (count >= kFastStepBits) {
      if (limit - at < static_cast<std::ptrdiff_t>(kKeywordCopyBytes)) goto done;
      const Entry entry = entries[bits >> kLookupShift];
      if (entry.literals) {
        PutLe32(at, entry.symbols);
        at += entry.literals;
        bits <<= entry.literalBits;
        count -= entry.literalBits;
        continue;
      }
      if (entry.firstBits == kNoWholeSymbol) goto done;
      const std::uint8_t code = static_cast<std::uint8_t>(entry.symbols);
      int used = entry.firstBits;
      const Entry operand = entries[(bits << used) >> kLookupShift];
      if (operand.firstBits == kNoWholeSymbol) goto done;
      const std::uint8_t value = static_cast<std::uint8_t>(operand.symbols);
      used += operand.firstBits;
      const std::size_t room = static_cast<std::size_t>(limit - at);
      if (code < kSpaceRunCode) {
        const Keyword& keyword = keywords[(code & 3u) << 8 | value];
        std::size_t n = keyword.length + ((code >> 2) & 1u);  // 0x14..0x17 add the space
        if (n > kKeywordCopyBytes) goto done;
        std::memcpy(at, pool + keyword.offset, kKeywordCopyBytes);
        at += n;
      } else if (code == kEscapeCode) {
        *at++ = value;
      } else if (code == kSpaceRunCode) {
        if (value > room) goto done;
        std::memset(at, ' ', value);
        at += value;
      } else {
        const Entry length = entries[(bits << used) >> kLookupShift];
        if (length.firstBits == kNoWholeSymbol) goto done;
        const std::uint8_t n = static_cast<std::uint8_t>(length.symbols);
        if (n > room) goto done;
        used += length.firstBits;
        std::memset(at, value, n);
        at += n;
      }
      bits <<= used;
      count -= used;
    }
  }
done:
  in.next = next;
  in.bits = bits;
  in.count = count;
  return at;
}

// The decoder proper, between `at` and `limit`, over the coded bytes from `next` to `end`.
std::uint8_t* Decode(std::uint8_t* at, std::uint8_t* const limit, const std::uint8_t* next,
                     const std::uint8_t* const end, const Keyword* keywords,
                     const std::uint8_t* pool, const HuffmanTable* huffman) {
  CodedBits in{next, end};
  const bool consumesNothing = huffman && huffman->consumesNothing;
  const bool fast = huffman && !consumesNothing;
  while (at < limit) {
    if (fast) {
      at = FastSteps(in, at, limit, huffman->entries, keywords, pool);
      if (at >= limit) break;
    } else if (!huffman) {
      while (in.next != in.end && at < limit && !IsTextCode(*in.next)) *at++ = *in.next++;
      if (at >= limit) break;
    }
    // The careful step: one expansion code, every symbol and every byte of room checked.
    std::uint8_t b, operand;
    if (!NextSymbol(in, huffman, &b)) break;
    if (!IsTextCode(b)) {
      *at++ = b;
      continue;
    }
    if (!NextSymbol(in, huffman, &operand)) break;
    const std::size_t room = static_cast<std::size_t>(limit - at);
    std::size_t n = 0;
    std::uint8_t byte = ' ';
    if (b == kEscapeCode) {
      byte = operand;
      n = 1;
    } else if (b == kSpaceRunCode) {
      n = operand;
    } else if (b == kByteRunCode) {
      std::uint8_t length;
      if (!NextSymbol(in, huffman, &length)) break;
      byte = operand;
      n = length;
    } else {
      const Keyword& keyword = keywords[(b & 3u) << 8 | operand];
      n = keyword.length + ((b >> 2) & 1u);
      // A tree that is one leaf consumes no input, so an empty keyword would repeat forever.
      if (n == 0 && consumesNothing) break;
      n = std::min(n, room);
      std::memcpy(at, pool + keyword.offset, n);
      at += n;
      continue;
    }
    n = std::min(n, room);
    std::memset(at, byte, n);
    at += n;
  }
  // The fast steps store whole words and copies past the text they add, never past the
  // limit nor a copy's length past where the text ends: that much is put back to zero.
  if (fast)
    std::memset(at, 0,
                std::min<std::size_t>(kKeywordCopyBytes, static_cast<std::size_t>(limit - at)));
  return at;
}

}  // namespace

std::shared_ptr<const HuffmanTable> BuildHuffmanTable(std::span<const std::uint8_t> tree) {
  if (tree.size() < 2) return nullptr;
  std::shared_ptr<HuffmanTable> table(new (std::nothrow) HuffmanTable);
  std::unique_ptr<FirstCodes> first(new (std::nothrow) FirstCodes);
  if (!table || !first) return nullptr;
  try {
    table->tree.assign(tree.begin(), tree.end());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  table->consumesNothing = Le16(tree.data()) & kHuffmanLeaf;
  FillFirstCodes(tree.data(), 0, 0, 0, *first);
  for (unsigned prefix = 0; prefix < kPrefixes; ++prefix)
    table->entries[prefix] = EntryFor(*first, prefix);
  return table;
}

std::shared_ptr<const KeywordPool> BuildKeywordPool(std::span<const std::uint8_t> records) {
  std::shared_ptr<KeywordPool> pool(new (std::nothrow) KeywordPool);
  if (!pool) return nullptr;
  std::size_t starts[kMostKeywords];
  std::size_t lengths[kMostKeywords] = {};
  ForEachKeywordRecord(records, [&](std::size_t number, std::size_t at) {
    starts[number] = at + 1;
    lengths[number] = records[at] & kKeywordLengthMask;
  });
  try {
    for (std::size_t number = 0; number < kMostKeywords; ++number) {
      pool->keywords[number] = {static_cast<std::uint32_t>(pool->bytes.size()),
                                static_cast<std::uint32_t>(lengths[number])};
      if (lengths[number])
        pool->bytes.insert(pool->bytes.end(), records.begin() + starts[number],
                           records.begin() + starts[number] + lengths[number]);
      pool->bytes.push_back(' ');
    }
    pool->bytes.resize(pool->bytes.size() + kKeywordCopyBytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return pool;
}

std::size_t ExpandTopicText(std::span<std::uint8_t> destination,
                            std::span<const std::uint8_t> stored, const KeywordPool* keywords,
                            const HuffmanTable* huffman) {
  if (destination.empty()) return 0;
  LeReader reader(stored.data(), stored.size());
  std::size_t decodedLength = reader.U16Or(0);
  std::uint8_t* begin = destination.data();
  std::uint8_t* limit = begin + std::min(decodedLength, destination.size() - 1);
  std::size_t coded = std::min<std::size_t>(stored.size(), 2);
  std::uint8_t* at = Decode(begin, limit, stored.data() + coded, stored.data() + stored.size(),
                            keywords ? keywords->keywords : kNoKeywords,
                            keywords ? keywords->bytes.data() : kSpaceAndPadding, huffman);
  *at = 0;
  return static_cast<std::size_t>(at - begin);
}
