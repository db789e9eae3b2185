// The topic decoder. The Huffman stage looks up kHuffmanTableBits bits at a time and
// takes up to three symbols from one lookup; only codes longer than that, and the last
// bits of a topic, are walked bit by bit. Symbols then pass through the expansion stage
// (keywords, runs, escapes) one at a time, so the output is that of a walk of the tree
// bit by bit, the end of the coded bytes included: a symbol whose code runs past them
// ends the topic, and its bits are never guessed.
#include "decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "format/huffman_tree.h"
#include "format/layout.h"

namespace {

constexpr int kLookupShift = 64 - kHuffmanTableBits;
constexpr int kMostSymbolsPerLookup = 3;

// What the first code of each kHuffmanTableBits-bit prefix decodes to: a symbol and the
// bits it takes, or (bits kNoWholeSymbol) the node a walk of all the prefix's bits reaches.
struct FirstCode {
  BYTE symbol;
  BYTE bits;
  WORD node;
};
struct FirstCodes {
  FirstCode codes[1u << kHuffmanTableBits];
};

// One walk of the tree down to kHuffmanTableBits levels: a leaf at depth d fills the
// prefixes that begin with its code.
void FillFirstCodes(const BYTE* tree, std::size_t node, int depth, unsigned path,
                    FirstCodes& first) {
  WORD word = Le16(tree + node);
  if (word & kHuffmanLeaf) {
    unsigned from = path << (kHuffmanTableBits - depth), count = 1u << (kHuffmanTableBits - depth);
    for (unsigned i = 0; i < count; ++i)
      first.codes[from + i] = {static_cast<BYTE>(word & 0xFF), static_cast<BYTE>(depth), 0};
    return;
  }
  if (depth == kHuffmanTableBits) {
    first.codes[path] = {0, kNoWholeSymbol, static_cast<WORD>(node)};
    return;
  }
  FillFirstCodes(tree, word, depth + 1, path << 1, first);
  FillFirstCodes(tree, node + 2, depth + 1, (path << 1) | 1, first);
}

// The symbols a prefix decodes whole: its first code, then those of the bits after it,
// as long as each fits in the bits that are left. A one-leaf tree's code takes no bits,
// so its entries hold the most symbols and take nothing.
HuffmanTable::Entry EntryFor(const FirstCodes& first, unsigned prefix) {
  constexpr unsigned kMask = (1u << kHuffmanTableBits) - 1;
  HuffmanTable::Entry entry{0, 0, 0, 0};
  const FirstCode& code = first.codes[prefix];
  if (code.bits == kNoWholeSymbol) {
    entry.bits = kNoWholeSymbol;
    entry.node = code.node;
    return entry;
  }
  unsigned rest = prefix, used = 0;
  while (entry.count < kMostSymbolsPerLookup) {
    const FirstCode& next = first.codes[rest];
    if (next.bits == kNoWholeSymbol || used + next.bits > kHuffmanTableBits) break;
    entry.symbols |= static_cast<std::uint32_t>(next.symbol) << (8 * entry.count);
    ++entry.count;
    used += next.bits;
    rest = (rest << next.bits) & kMask;
  }
  entry.bits = static_cast<BYTE>(used);
  return entry;
}

// The Huffman stage: the coded bits, most significant first, in a 64-bit buffer, decoded
// a batch of symbols at a time for the expansion stage.
class HuffmanSource {
 public:
  HuffmanSource(const HuffmanTable& table, const BYTE* next, const BYTE* end)
      : table_(table), next_(next), end_(end) {}

  // The next batch of symbols; false when not one more can be had, its code running past
  // the coded bytes.
  bool Batch(const BYTE** begin, const BYTE** end) {
    BYTE* out = batch_;
    if (!ended_) out = Decode(batch_, batch_ + kBatchSymbols);
    *begin = batch_;
    *end = out;
    return out != batch_;
  }

 private:
  static constexpr int kBatchSymbols = 512;

  // The bit state lives in locals here: stores through `out` could otherwise alias it.
  BYTE* Decode(BYTE* out, BYTE* stop) {
    const HuffmanTable::Entry* entries = table_.entries;
    const BYTE* tree = table_.tree.data();
    const BYTE* next = next_;
    const BYTE* const end = end_;
    std::uint64_t bits = bits_;
    int count = count_;
    // Tops the buffer up to at least 57 bits while coded bytes remain. Bits below `count`
    // may already hold the next bytes' bits: the whole-word load puts the same bits there.
    auto refill = [&] {
      if (end - next >= 8) {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word = (word << 8) | next[i];
        bits |= word >> count;
        int taken = (63 - count) >> 3;
        next += taken;
        count += 8 * taken;
        return;
      }
      while (count <= 56 && next != end) {
        bits |= static_cast<std::uint64_t>(*next++) << (56 - count);
        count += 8;
      }
    };
    while (out < stop) {
      if (count < kHuffmanTableBits) refill();
      const HuffmanTable::Entry entry = entries[bits >> kLookupShift];
      if (entry.bits <= count) {
        PutLe32(out, entry.symbols);
        out += entry.count;
        bits <<= entry.bits;
        count -= entry.bits;
        continue;
      }
      // A code longer than the table, or one among the last bits: walked bit by bit.
      std::size_t node = 0;
      if (entry.count == 0 && count >= kHuffmanTableBits) {
        node = entry.node;
        bits <<= kHuffmanTableBits;
        count -= kHuffmanTableBits;
      }
      WORD word = Le16(tree + node);
      while (!(word & kHuffmanLeaf)) {
        if (count == 0) refill();
        if (count == 0) {
          ended_ = true;
          break;
        }
        node = (bits >> 63) ? node + 2 : word;
        bits <<= 1;
        --count;
        word = Le16(tree + node);
      }
      if (ended_) break;
      *out++ = static_cast<BYTE>(word);
    }
    next_ = next;
    bits_ = bits;
    count_ = count;
    return out;
  }

  const HuffmanTable& table_;
  const BYTE* next_;
  const BYTE* end_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  bool ended_ = false;
  // Room for the three symbols a lookup may store past the batch's last.
  BYTE batch_[kBatchSymbols + kMostSymbolsPerLookup + 1];
};

// The expansion codes stored as they are, without a Huffman stage: one batch.
class ByteSource {
 public:
  ByteSource(const BYTE* next, const BYTE* end) : next_(next), end_(end) {}
  bool Batch(const BYTE** begin, const BYTE** end) {
    *begin = next_;
    *end = end_;
    bool any = next_ != end_;
    next_ = end_;
    return any;
  }

 private:
  const BYTE* next_;
  const BYTE* end_;
};

// Takes symbols from the source and writes the text between `at` and `limit`. A keyword
// may be copied in whole pieces past its end (still below the limit); the bytes that
// the text's end leaves behind such a copy are put back to zero.
template <typename Source>
BYTE* Expand(Source& in, BYTE* at, BYTE* const limit, const KeywordPool* keywords,
             bool consumesNothing) {
  static const KeywordPool::Keyword kNoKeyword{0, 0};
  BYTE* dirty = at;
  const BYTE* p = nullptr;
  const BYTE* end = nullptr;
  auto next = [&](BYTE* symbol) {
    if (p == end && !in.Batch(&p, &end)) return false;
    *symbol = *p++;
    return true;
  };
  auto fill = [&](BYTE c, std::size_t n) {
    n = std::min<std::size_t>(n, static_cast<std::size_t>(limit - at));
    std::memset(at, c, n);
    at += n;
  };
  while (at < limit) {
    // Literals, as many as the batch and the room allow.
    while (p != end && at < limit && !IsTextCode(*p)) *at++ = *p++;
    if (at == limit) break;
    BYTE b, operand;
    if (!next(&b)) break;
    if (!IsTextCode(b)) {
      *at++ = b;
      continue;
    }
    if (!next(&operand)) break;
    if (b == kEscapeCode) {
      *at++ = operand;
    } else if (b == kSpaceRunCode) {
      fill(' ', operand);
    } else if (b == kByteRunCode) {
      BYTE count;
      if (!next(&count)) break;
      fill(operand, count);
    } else {
      unsigned number = ((b - kKeywordCode) % 4) * 256u + operand;
      const KeywordPool::Keyword& keyword = keywords ? keywords->keywords[number] : kNoKeyword;
      bool space = b >= kKeywordSpaceCode;
      // A tree that is one leaf consumes no input, so an empty keyword would repeat forever.
      if (keyword.length == 0 && !space && consumesNothing) break;
      std::size_t n = keyword.length + (space ? 1u : 0u);
      if (n == 0) continue;
      const BYTE* from = keyword.length ? keywords->bytes.data() + keyword.offset
                                        : reinterpret_cast<const BYTE*>(" ");
      std::size_t room = static_cast<std::size_t>(limit - at);
      if (keyword.length && n <= kKeywordCopyBytes && room >= kKeywordCopyBytes) {
        std::memcpy(at, from, kKeywordCopyBytes);
        dirty = std::max(dirty, at + kKeywordCopyBytes);
        at += n;
      } else {
        n = std::min(n, room);
        std::memcpy(at, from, n);
        at += n;
      }
    }
  }
  if (dirty > at) std::memset(at, 0, static_cast<std::size_t>(dirty - at));
  return at;
}

}  // namespace

std::shared_ptr<const HuffmanTable> BuildHuffmanTable(const BYTE* tree, std::size_t size) {
  std::shared_ptr<HuffmanTable> table(new (std::nothrow) HuffmanTable);
  if (!table) return nullptr;
  try {
    table->tree.assign(tree, tree + size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::unique_ptr<FirstCodes> first(new (std::nothrow) FirstCodes);
  if (!first) return nullptr;
  FillFirstCodes(tree, 0, 0, 0, *first);
  for (unsigned prefix = 0; prefix < (1u << kHuffmanTableBits); ++prefix)
    table->entries[prefix] = EntryFor(*first, prefix);
  return table;
}

std::shared_ptr<const KeywordPool> BuildKeywordPool(const BYTE* block, std::size_t size) {
  std::shared_ptr<KeywordPool> pool(new (std::nothrow) KeywordPool);
  if (!pool) return nullptr;
  try {
    for (std::size_t number = 0; number < kMostKeywords; ++number) {
      std::size_t at = size >= 2 * kMostKeywords ? Le16(block + 2 * number) : 0;
      std::size_t length = 0;
      if (at >= 2 * kMostKeywords && at < size)
        length = std::min<std::size_t>(block[at] & kKeywordLengthMask, size - at - 1);
      pool->keywords[number] = {static_cast<std::uint32_t>(pool->bytes.size()),
                                static_cast<BYTE>(length)};
      if (length) pool->bytes.insert(pool->bytes.end(), block + at + 1, block + at + 1 + length);
      pool->bytes.push_back(' ');
    }
    pool->bytes.resize(pool->bytes.size() + kKeywordCopyBytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return pool;
}

void ExpandTopicText(BYTE* destination, std::size_t capacity, const BYTE* stored,
                     std::size_t storedSize, const KeywordPool* keywords,
                     const HuffmanTable* huffman) {
  if (capacity == 0) return;
  WORD decodedLength = storedSize >= 2 ? Le16(stored) : 0;
  BYTE* limit = destination + std::min<std::size_t>(decodedLength, capacity - 1);
  const BYTE* coded = stored + std::min<std::size_t>(storedSize, 2);
  const BYTE* end = stored + storedSize;
  BYTE* at;
  if (huffman) {
    HuffmanSource in(*huffman, coded, end);
    at = Expand(in, destination, limit, keywords, Le16(huffman->tree.data()) & kHuffmanLeaf);
  } else {
    ByteSource in(coded, end);
    at = Expand(in, destination, limit, keywords, false);
  }
  *at = 0;
}
