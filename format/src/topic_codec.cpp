// The topic decoder, in one pass. The coded bits sit most significant first in a 64-bit
// buffer. While eight coded bytes and room for copies remain, each step is one lookup of
// a kHuffmanTableBits-bit prefix that gives up to four literals, or a text code with its
// operand; the code and operand name, in the pool's operand table, the bytes to copy (a
// keyword with or without its space, a run of spaces, an escaped byte). Either way the
// step copies kCopyBytes bytes and keeps as many as count, so that it has no branch of
// its own per symbol or per kind of code, and the bits it takes come from one lookup.
// Codes longer than a prefix, copies longer than kCopyBytes, byte runs, the last coded
// bytes and the last bytes of room take the careful step: one symbol at a time, checked.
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
// A fast step copies this many bytes whatever it adds; the pool is padded so that such
// a copy never leaves it.
constexpr std::size_t kCopyBytes = 16;
// A fast step takes a text code and its operand: two codes of at most a prefix each.
constexpr int kFastStepBits = 2 * kHuffmanTableBits;

// The operand table: for every text code with one operand (0x10..0x1A, less 0x10) and
// every operand byte, the pool offset (above the low byte) and the length (the low byte)
// of what the code writes. A length above kCopyBytes sends the step to the careful path;
// byte runs, which take a second operand, are given kSlowLength.
constexpr unsigned kOperandCodes = kEscapeCode - kKeywordCode + 1;
constexpr std::uint32_t kSlowLength = 0xFF;

struct FirstCode {
  std::uint8_t symbol;
  std::uint8_t bits;  // kNoWholeSymbol: the code is longer than a prefix
  std::uint16_t node;
};

}  // namespace

// For every kHuffmanTableBits-bit prefix of the coded bits, `entries` gives: the number
// of literals it decodes whole from its start, at most four (the literals themselves in
// `literalBytes`), and their bits; or, with no literals, a text code and its operand
// whole in it, as the operand table's index and the bits of both (bits kNoWholeSymbol:
// not whole). `first` gives its first
// symbol and that symbol's bits, or (bits kNoWholeSymbol) the node a walk of the prefix
// reaches; the rest of such a code is walked on the table's own copy of the tree.
struct HuffmanTable {
  struct Entry {
    std::uint16_t operand;
    std::uint8_t literals;
    std::uint8_t bits;
  };
  Entry entries[kPrefixes];
  // The literals of each prefix, four bytes a prefix, then the padding of one copy.
  std::uint8_t literalBytes[4 * kPrefixes + kCopyBytes];
  FirstCode first[kPrefixes];
  std::vector<std::uint8_t> tree;
  // A root that is a leaf: every code takes no bits, so the fast steps, which count on
  // each step using some, are never taken.
  bool consumesNothing = false;
};

// The pool's bytes: every byte value once (for escapes), kCopyBytes spaces (for runs of
// spaces and empty keywords), then every keyword followed by a space (for the codes that
// add one), then the padding of one copy.
struct KeywordPool {
  std::uint32_t operands[kOperandCodes * 256];
  std::vector<std::uint8_t> bytes;
};

namespace {

using Entry = HuffmanTable::Entry;

constexpr std::size_t kPoolEscapes = 0;
constexpr std::size_t kPoolSpaces = 256;
constexpr std::size_t kPoolKeywords = kPoolSpaces + kCopyBytes;

// One walk of the tree down to kHuffmanTableBits levels: a leaf at depth d fills the
// prefixes that begin with its code.
void FillFirstCodes(const std::uint8_t* tree, std::size_t node, int depth, unsigned path,
                    FirstCode* first) {
  std::uint16_t word = Le16(tree + node);
  if (word & kHuffmanLeaf) {
    unsigned from = path << (kHuffmanTableBits - depth), count = 1u << (kHuffmanTableBits - depth);
    for (unsigned i = 0; i < count; ++i)
      first[from + i] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(depth), 0};
    return;
  }
  if (depth == kHuffmanTableBits) {
    first[path] = {0, kNoWholeSymbol, static_cast<std::uint16_t>(node)};
    return;
  }
  FillFirstCodes(tree, word, depth + 1, path << 1, first);
  FillFirstCodes(tree, node + 2, depth + 1, (path << 1) | 1, first);
}

Entry EntryFor(const FirstCode* first, unsigned prefix, std::uint8_t* literals) {
  constexpr unsigned kMask = kPrefixes - 1;
  Entry entry{0, 0, kNoWholeSymbol};
  const FirstCode& code = first[prefix];
  if (code.bits == kNoWholeSymbol) return entry;
  if (IsTextCode(code.symbol)) {
    const FirstCode& operand = first[(prefix << code.bits) & kMask];
    if (operand.bits != kNoWholeSymbol && code.bits + operand.bits <= kHuffmanTableBits) {
      entry.operand =
          static_cast<std::uint16_t>((code.symbol - kKeywordCode) << 8 | operand.symbol);
      entry.bits = static_cast<std::uint8_t>(code.bits + operand.bits);
    }
    return entry;
  }
  unsigned rest = prefix, used = 0;
  while (entry.literals < kMostLiteralsPerLookup) {
    const FirstCode& next = first[rest];
    if (next.bits == kNoWholeSymbol || used + next.bits > kHuffmanTableBits ||
        IsTextCode(next.symbol))
      break;
    literals[entry.literals++] = next.symbol;
    used += next.bits;
    rest = (rest << next.bits) & kMask;
  }
  entry.bits = static_cast<std::uint8_t>(used);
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
  const FirstCode code = huffman->first[in.bits >> kLookupShift];
  if (code.bits <= in.count) {
    *symbol = code.symbol;
    Take(in, code.bits);
    return true;
  }
  // A code longer than the table, or one among the last bits: walked bit by bit.
  std::size_t node = 0;
  if (code.bits == kNoWholeSymbol && in.count >= kHuffmanTableBits) {
    node = code.node;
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

// The fast steps, while eight coded bytes and a copy's room remain. Returns where the
// text stands at the first thing they cannot take, having taken nothing of it. The tree
// must consume bits. The state lives in locals: stores through `at` could otherwise
// alias it.
std::uint8_t* FastSteps(CodedBits& in, std::uint8_t* at, std::uint8_t* const limit,
                        const HuffmanTable& huffman, const KeywordPool& pool) {
  const Entry* const entries = huffman.entries;
  const FirstCode* const first = huffman.first;
  const std::uint32_t* const operands = pool.operands;
  const std::uint8_t* const bytes = pool.bytes.data();
  const std::uint8_t* next = in.next;
  const std::uint8_t* const end = in.end;
  std::uint64_t bits = in.bits;
  int count = in.count;
  const std::uint8_t* const literalBytes = huffman.literalBytes;
  // One step; false, having taken nothing, when it cannot be taken fast. Literals and
  // coded copies differ only in where the bytes come from and how many count, chosen
  // without a branch; the bits a step takes come from its entry alone.
  auto step = [&]() -> bool {
    const unsigned prefix = static_cast<unsigned>(bits >> kLookupShift);
    const Entry entry = entries[prefix];
    unsigned operand = entry.operand;
    int used = entry.bits;
    if (entry.bits == kNoWholeSymbol) {
      // A text code and operand longer than one prefix together: one lookup each.
      const FirstCode code = first[prefix];
      if (code.bits == kNoWholeSymbol) return false;
      const FirstCode value = first[(bits << code.bits) >> kLookupShift];
      if (value.bits == kNoWholeSymbol) return false;
      operand = static_cast<unsigned>(code.symbol - kKeywordCode) << 8 | value.symbol;
      used = code.bits + value.bits;
    }
    const std::uint32_t copy = operands[operand];
    // All ones for literals, zero for a coded copy: a choice a compiler keeps branch-free.
    const std::size_t literal = 0 - static_cast<std::size_t>(entry.literals != 0);
    const auto fromLiterals = reinterpret_cast<std::uintptr_t>(literalBytes + 4 * prefix);
    const auto fromPool = reinterpret_cast<std::uintptr_t>(bytes + (copy >> 8));
    const auto* from =
        reinterpret_cast<const std::uint8_t*>((fromLiterals & literal) | (fromPool & ~literal));
    const std::size_t length = (entry.literals & literal) | (copy & 0xFF & ~literal);
    if (length > kCopyBytes) return false;
    std::memcpy(at, from, kCopyBytes);
    at += length;
    bits <<= used;
    count -= used;
    return true;
  };
  // A refill leaves at least 56 bits, enough for two steps, and each step adds at most a
  // copy: so neither is checked within the pair, and the loop's own test is the only one.
  static_assert(2 * kFastStepBits <= 56);
  while (end - next >= 8 && limit - at >= static_cast<std::ptrdiff_t>(2 * kCopyBytes)) {
    RefillWhole(next, bits, count);
    if (!step() || !step()) break;
  }
  in.next = next;
  in.bits = bits;
  in.count = count;
  return at;
}

// The decoder proper, between `at` and `limit`, over the coded bytes from `next` to `end`.
std::uint8_t* Decode(std::uint8_t* at, std::uint8_t* const limit, const std::uint8_t* next,
                     const std::uint8_t* const end, const KeywordPool* pool,
                     const HuffmanTable* huffman) {
  CodedBits in{next, end};
  const bool consumesNothing = huffman && huffman->consumesNothing;
  const bool fast = huffman && pool && !consumesNothing;
  while (at < limit) {
    if (fast) {
      at = FastSteps(in, at, limit, *huffman, *pool);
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
      // A keyword: without a pool every keyword is empty, its space a space alone.
      const bool space = b >= kKeywordSpaceCode;
      const std::uint32_t copy =
          pool ? pool->operands[(b - kKeywordCode) << 8 | operand] : (space ? 1u : 0u);
      n = copy & 0xFF;
      // A tree that is one leaf consumes no input, so an empty keyword would repeat forever.
      if (n == 0 && consumesNothing) break;
      n = std::min(n, room);
      std::memcpy(
          at, pool ? pool->bytes.data() + (copy >> 8) : reinterpret_cast<const std::uint8_t*>(" "),
          n);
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
    std::memset(at, 0, std::min<std::size_t>(kCopyBytes, static_cast<std::size_t>(limit - at)));
  return at;
}

std::uint32_t Copy(std::size_t offset, std::size_t length) {
  return static_cast<std::uint32_t>(offset << 8 | length);
}

}  // namespace

std::shared_ptr<const HuffmanTable> BuildHuffmanTable(std::span<const std::uint8_t> tree) {
  if (tree.size() < 2) return nullptr;
  std::shared_ptr<HuffmanTable> table(new (std::nothrow) HuffmanTable);
  if (!table) return nullptr;
  try {
    table->tree.assign(tree.begin(), tree.end());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  table->consumesNothing = Le16(tree.data()) & kHuffmanLeaf;
  FillFirstCodes(tree.data(), 0, 0, 0, table->first);
  std::memset(table->literalBytes, 0, sizeof table->literalBytes);
  for (unsigned prefix = 0; prefix < kPrefixes; ++prefix)
    table->entries[prefix] = EntryFor(table->first, prefix, table->literalBytes + 4 * prefix);
  return table;
}

std::shared_ptr<const KeywordPool> BuildKeywordPool(std::span<const std::uint8_t> records) {
  std::shared_ptr<KeywordPool> pool(new (std::nothrow) KeywordPool);
  if (!pool) return nullptr;
  std::size_t starts[kMostKeywords] = {};
  std::size_t lengths[kMostKeywords] = {};
  ForEachKeywordRecord(records, [&](std::size_t number, std::size_t at) {
    starts[number] = at + 1;
    lengths[number] = records[at] & kKeywordLengthMask;
  });
  std::vector<std::uint8_t>& bytes = pool->bytes;
  try {
    for (unsigned byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<std::uint8_t>(byte));
    bytes.resize(kPoolKeywords, ' ');
    for (std::size_t number = 0; number < kMostKeywords; ++number) {
      // An empty keyword is the space of the runs.
      std::size_t offset = lengths[number] ? bytes.size() : kPoolSpaces;
      bytes.insert(bytes.end(), records.begin() + starts[number],
                   records.begin() + starts[number] + lengths[number]);
      if (lengths[number]) bytes.push_back(' ');
      for (unsigned space = 0; space < 2; ++space)
        pool->operands[(4 * space + number / 256) << 8 | (number % 256)] =
            Copy(offset, lengths[number] + space);
    }
    bytes.resize(bytes.size() + kCopyBytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (unsigned value = 0; value < 256; ++value) {
    pool->operands[(kSpaceRunCode - kKeywordCode) << 8 | value] =
        Copy(kPoolSpaces, value <= kCopyBytes ? value : kSlowLength);
    pool->operands[(kByteRunCode - kKeywordCode) << 8 | value] = Copy(0, kSlowLength);
    pool->operands[(kEscapeCode - kKeywordCode) << 8 | value] = Copy(kPoolEscapes + value, 1);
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
  std::uint8_t* at =
      Decode(begin, limit, stored.data() + coded, stored.data() + stored.size(), keywords, huffman);
  *at = 0;
  return static_cast<std::size_t>(at - begin);
}
