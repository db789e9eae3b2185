// The topic decoder. The Huffman stage looks up kHuffmanTableBits bits at a time and
// takes up to three symbols from one lookup; only codes longer than that, and the last
// bits of a topic, are walked bit by bit. Symbols then pass through the expansion stage
// (keywords, runs, escapes) one at a time, so the output is that of a walk of the tree
// bit by bit, the end of the coded bytes included: a symbol whose code runs past them
// ends the topic, and its bits are never guessed.
#include "decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "format/huffman_tree.h"
#include "format/layout.h"

namespace {

constexpr int kLookupShift = 64 - kHuffmanTableBits;
constexpr int kMostSymbolsPerLookup = 3;

HuffmanTable::Entry EntryFor(const BYTE* tree, unsigned prefix) {
  HuffmanTable::Entry entry{0, 0, 0, 0};
  std::size_t node = 0;
  int used = 0;
  int usedBySymbols = 0;
  for (;;) {
    WORD word = Le16(tree + node);
    if (word & kHuffmanLeaf) {
      entry.symbols |= static_cast<std::uint32_t>(word & 0xFF) << (8 * entry.count);
      usedBySymbols = used;
      node = 0;
      if (++entry.count == kMostSymbolsPerLookup) break;
      continue;
    }
    if (used == kHuffmanTableBits) break;
    bool one = (prefix >> (kHuffmanTableBits - 1 - used)) & 1;
    ++used;
    node = one ? node + 2 : word;
  }
  if (entry.count > 0) {
    entry.bits = static_cast<BYTE>(usedBySymbols);
  } else {
    entry.bits = kHuffmanTableBits;
    entry.node = static_cast<WORD>(node);
  }
  return entry;
}

// The Huffman stage: the coded bits, most significant first, in a 64-bit buffer.
class HuffmanSource {
 public:
  HuffmanSource(const HuffmanTable& table, const BYTE* next, const BYTE* end)
      : table_(table), tree_(table.tree.data()), next_(next), end_(end) {}

  bool exhausted() const { return exhausted_; }

  BYTE Next() {
    if (pendingCount_ == 0 && !Lookup()) return 0;
    BYTE symbol = static_cast<BYTE>(pending_);
    pending_ >>= 8;
    --pendingCount_;
    return symbol;
  }

 private:
  // Tops the buffer up to at least 57 bits while coded bytes remain. Bits below `count_`
  // may already hold the next bytes' bits: the whole-word load puts the same bits there.
  void Refill() {
    if (end_ - next_ >= 8) {
      std::uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word = (word << 8) | next_[i];
      bits_ |= word >> count_;
      int taken = (63 - count_) >> 3;
      next_ += taken;
      count_ += 8 * taken;
      return;
    }
    while (count_ <= 56 && next_ != end_) {
      bits_ |= static_cast<std::uint64_t>(*next_++) << (56 - count_);
      count_ += 8;
    }
  }

  bool Lookup() {
    if (count_ < kHuffmanTableBits) Refill();
    const HuffmanTable::Entry& entry = table_.entries[bits_ >> kLookupShift];
    if (entry.count != 0 && entry.bits <= count_) {
      pending_ = entry.symbols;
      pendingCount_ = entry.count;
      Consume(entry.bits);
      return true;
    }
    std::size_t node = 0;
    if (entry.count == 0 && count_ >= kHuffmanTableBits) {
      node = entry.node;
      Consume(kHuffmanTableBits);
    }
    return Walk(node);
  }

  void Consume(int n) {
    bits_ <<= n;
    count_ -= n;
  }

  // One symbol walked bit by bit from `node`; false when the coded bytes end first.
  bool Walk(std::size_t node) {
    WORD word = Le16(tree_ + node);
    while (!(word & kHuffmanLeaf)) {
      if (count_ == 0) {
        Refill();
        if (count_ == 0) {
          exhausted_ = true;
          return false;
        }
      }
      node = (bits_ >> 63) ? node + 2 : word;
      Consume(1);
      word = Le16(tree_ + node);
    }
    pending_ = word & 0xFF;
    pendingCount_ = 1;
    return true;
  }

  const HuffmanTable& table_;
  const BYTE* tree_;
  const BYTE* next_;
  const BYTE* end_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  std::uint32_t pending_ = 0;
  int pendingCount_ = 0;
  bool exhausted_ = false;
};

// The expansion codes stored as they are, without a Huffman stage.
class ByteSource {
 public:
  ByteSource(const BYTE* next, const BYTE* end) : next_(next), end_(end) {}
  bool exhausted() const { return exhausted_; }
  BYTE Next() {
    if (next_ == end_) {
      exhausted_ = true;
      return 0;
    }
    return *next_++;
  }

 private:
  const BYTE* next_;
  const BYTE* end_;
  bool exhausted_ = false;
};

// Writes below `limit` only. A keyword may be copied in whole pieces past its end (still
// below the limit); `dirty` marks how far, so that the bytes past the text's end can be
// put back to zero.
struct TextOut {
  BYTE* at;
  BYTE* limit;
  BYTE* dirty;

  void Byte(BYTE c) {
    if (at < limit) *at++ = c;
  }
  void Fill(BYTE c, std::size_t n) {
    n = std::min<std::size_t>(n, static_cast<std::size_t>(limit - at));
    std::memset(at, c, n);
    at += n;
  }
  void Copy(const BYTE* from, std::size_t n) {
    std::size_t room = static_cast<std::size_t>(limit - at);
    std::size_t whole = (n + kKeywordCopyBytes - 1) & ~(kKeywordCopyBytes - 1);
    if (whole <= room) {
      for (std::size_t i = 0; i < whole; i += kKeywordCopyBytes) std::memcpy(at + i, from + i, kKeywordCopyBytes);
      dirty = std::max(dirty, at + whole);
      at += n;
      return;
    }
    n = std::min(n, room);
    if (n) std::memcpy(at, from, n);
    at += n;
  }
};

template <typename Source>
void Expand(Source& in, TextOut& out, const KeywordPool* keywords, bool consumesNothing) {
  static const KeywordPool::Keyword kNoKeyword{0, 0};
  while (out.at < out.limit) {
    BYTE b = in.Next();
    if (in.exhausted()) break;
    if (!IsTextCode(b)) {
      *out.at++ = b;
      continue;
    }
    BYTE operand = in.Next();
    if (in.exhausted()) break;
    if (b == kEscapeCode) {
      out.Byte(operand);
    } else if (b == kSpaceRunCode) {
      out.Fill(' ', operand);
    } else if (b == kByteRunCode) {
      BYTE count = in.Next();
      if (in.exhausted()) break;
      out.Fill(operand, count);
    } else {
      unsigned number = ((b - kKeywordCode) % 4) * 256u + operand;
      const KeywordPool::Keyword& keyword = keywords ? keywords->keywords[number] : kNoKeyword;
      bool space = b >= kKeywordSpaceCode;
      // A tree that is one leaf consumes no input, so an empty keyword would repeat forever.
      if (keyword.length == 0 && !space && consumesNothing) break;
      if (keyword.length == 0) {
        if (space) out.Byte(' ');
        continue;
      }
      out.Copy(keywords->bytes.data() + keyword.offset, keyword.length + (space ? 1u : 0u));
    }
  }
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
  for (unsigned prefix = 0; prefix < (1u << kHuffmanTableBits); ++prefix)
    table->entries[prefix] = EntryFor(tree, prefix);
  return table;
}

std::shared_ptr<const KeywordPool> BuildKeywordPool(const BYTE* block, std::size_t size) {
  std::shared_ptr<KeywordPool> pool(new (std::nothrow) KeywordPool);
  if (!pool) return nullptr;
  try {
    for (std::size_t number = 0; number < kMostKeywords; ++number) {
      std::size_t at = size >= 2 * kMostKeywords ? Le16(block + 2 * number) : 0;
      std::size_t length = 0;
      if (at >= 2 * kMostKeywords && at < size) length = std::min<std::size_t>(block[at] & kKeywordLengthMask, size - at - 1);
      pool->keywords[number] = {static_cast<std::uint32_t>(pool->bytes.size()), static_cast<BYTE>(length)};
      if (length) pool->bytes.insert(pool->bytes.end(), block + at + 1, block + at + 1 + length);
      pool->bytes.push_back(' ');
    }
    pool->bytes.resize(pool->bytes.size() + kKeywordCopyBytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return pool;
}

void ExpandTopicText(BYTE* destination, std::size_t capacity, const BYTE* stored, std::size_t storedSize,
                     const KeywordPool* keywords, const HuffmanTable* huffman) {
  if (capacity == 0) return;
  WORD decodedLength = storedSize >= 2 ? Le16(stored) : 0;
  BYTE* limit = destination + std::min<std::size_t>(decodedLength, capacity - 1);
  TextOut out{destination, limit, destination};
  const BYTE* coded = stored + std::min<std::size_t>(storedSize, 2);
  const BYTE* end = stored + storedSize;
  if (huffman) {
    HuffmanSource in(*huffman, coded, end);
    Expand(in, out, keywords, Le16(huffman->tree.data()) & kHuffmanLeaf);
  } else {
    ByteSource in(coded, end);
    Expand(in, out, keywords, false);
  }
  if (out.dirty > out.at) std::memset(out.at, 0, static_cast<std::size_t>(out.dirty - out.at));
  *out.at = 0;
}
