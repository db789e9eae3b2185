// SPDX-License-Identifier: MIT
// The topic decoder, in one pass. The coded bits sit most significant first in a 64-bit
// buffer. While eight coded bytes and room for copies remain, each step is one lookup of
// a kHuffmanTableBits-bit prefix that gives up to four literals, or a text code with its
// operand; the code and operand name, in the pool's operand table, the bytes to copy (a
// keyword with or without its space, a run of spaces, an escaped byte). Either way the
// step copies kCopyBytes bytes and keeps as many as count, so that it has no branch of
// its own per symbol or per kind of code, and the bits it takes come from one lookup.
// Near the end of the coded bytes or of the room a step is still one lookup, checked.
// Codes longer than a prefix, copies longer than kCopyBytes, byte runs and the last
// symbols take the careful step: one symbol at a time, checked.
#include "format/topic_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "format/huffman_tree.h"
#include "format/le_reader.h"

namespace {

constexpr int kHuffmanTableBits = 14;
constexpr int kLookupShift = 64 - kHuffmanTableBits;
constexpr unsigned kPrefixes = 1u << kHuffmanTableBits;
constexpr int kMostLiteralsPerLookup = 4;
constexpr std::uint8_t kNoWholeSymbol = 0xFF;
// A fast step copies this many bytes whatever it adds; the pool is padded so that such
// a copy never leaves it.
constexpr std::size_t kCopyBytes = 16;
// A fast step takes a text code and its operand: two codes of at most a prefix each.
constexpr int kFastStepBits = 2 * kHuffmanTableBits;

// A copy: the pool offset of the bytes above the low byte, their length in it. A length
// above kCopyBytes sends a fast step to the careful one; byte runs, which take a second
// operand, are given kSlowLength.
constexpr std::uint32_t kSlowLength = 0xFF;
constexpr std::uint32_t Copy(std::size_t offset, std::size_t length) {
  return static_cast<std::uint32_t>(offset << 8 | length);
}
constexpr unsigned kOperandCodes = kEscapeCode - kKeywordCode + 1;

// The pool: every byte value once (for escapes), kCopyBytes spaces (for runs of spaces
// and empty keywords), every keyword followed by a space (for the codes that add one),
// four bytes of literals for each prefix that begins with one, then the padding of one
// copy.
constexpr std::size_t kPoolEscapes = 0;
constexpr std::size_t kPoolSpaces = 256;
constexpr std::size_t kPoolKeywords = kPoolSpaces + kCopyBytes;

struct FirstCode {
  std::uint8_t symbol;
  std::uint8_t bits;  // kNoWholeSymbol: the code is longer than a prefix
};

}  // namespace

// What a database's topics decode with, built from its tree and keyword table together.
// For every kHuffmanTableBits-bit prefix of the coded bits, `entries` gives the copy of
// its step and the bits the step takes: up to four literals it decodes whole from its
// start, or a text code and its operand whole in it (kEntryNotFast: neither, or a copy
// longer than a fast step's). `first` gives a prefix's first symbol and that symbol's
// bits (kNoWholeSymbol: a code longer than a prefix, walked on the codec's own copy of
// the tree). `operands` gives the copy of every text code with one operand (0x10..0x1A,
// less 0x10) and every operand byte.
struct TopicCodec {
  // The pool offset from bit 10, the length in bits 5..9, kEntryNotFast in bit 4, the
  // bits in bits 0..3: a small table stays in the cache, and one test finds every step
  // that is not a single fast lookup.
  using Entry = std::uint32_t;
  bool huffman = false;
  // A root that is a leaf: every code takes no bits, so the fast steps, which count on
  // each step using some, are never taken.
  bool consumesNothing = false;
  Entry entries[kPrefixes];
  FirstCode first[kPrefixes];
  std::uint32_t operands[kOperandCodes * 256];
  std::vector<std::uint8_t> tree;
  std::vector<std::uint8_t> pool;
};

namespace {

using Entry = TopicCodec::Entry;
constexpr unsigned kEntryBitsMask = 15;
constexpr Entry kEntryNotFast = 1u << 4;
constexpr int kEntryLengthShift = 5;
constexpr std::size_t kEntryLengthMask = 31;
constexpr int kEntryOffsetShift = 10;
static_assert(kHuffmanTableBits <= kEntryBitsMask && kCopyBytes <= kEntryLengthMask);

// A step taken whole from its prefix, unless its copy is longer than a fast step's.
Entry EntryOf(std::uint32_t copy, unsigned bits) {
  std::uint32_t length = copy & 0xFF;
  if (length > kCopyBytes) return kEntryNotFast;
  return (copy >> 8) << kEntryOffsetShift | length << kEntryLengthShift | bits;
}

// One walk of the tree down to kHuffmanTableBits levels: a leaf at depth d fills the
// prefixes that begin with its code.
void FillFirstCodes(const std::uint8_t* tree, std::size_t node, int depth, unsigned path,
                    FirstCode* first) {
  std::uint16_t word = Le16(tree + node);
  if (word & kHuffmanLeaf) {
    unsigned from = path << (kHuffmanTableBits - depth), count = 1u << (kHuffmanTableBits - depth);
    for (unsigned i = 0; i < count; ++i)
      first[from + i] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(depth)};
    return;
  }
  if (depth == kHuffmanTableBits) {
    first[path] = {0, kNoWholeSymbol};
    return;
  }
  FillFirstCodes(tree, word, depth + 1, path << 1, first);
  FillFirstCodes(tree, node + 2, depth + 1, (path << 1) | 1, first);
}

// The steps of the prefix table, found by walking the tree along the prefixes' bits: each
// walk ends at a range of prefixes that share one step, which is written to all of them.
// The tree must consume bits.
struct StepWalk {
  const std::uint8_t* tree;
  TopicCodec& codec;
  std::uint8_t literals[kMostLiteralsPerLookup];

  void Fill(unsigned path, int depth, Entry entry) {
    unsigned from = path << (kHuffmanTableBits - depth);
    std::fill_n(codec.entries + from, 1u << (kHuffmanTableBits - depth), entry);
  }

  // The prefixes that begin with `path` (`depth` bits), whose step has decoded `count`
  // literals in `used` bits and stands at `node` of the tree. The literals go to the pool.
  void Literals(std::size_t node, int depth, unsigned path, int count, int used) {
    for (;;) {
      std::uint16_t word = Le16(tree + node);
      if (!(word & kHuffmanLeaf)) {
        if (depth == kHuffmanTableBits) break;  // the code runs past the prefix
        Literals(word, depth + 1, path << 1, count, used);
        node += 2;
        path = path << 1 | 1;
        ++depth;
        continue;
      }
      std::uint8_t symbol = static_cast<std::uint8_t>(word);
      if (IsTextCode(symbol)) {
        if (count == 0) return Operand(0, depth, path, symbol);
        break;
      }
      literals[count++] = symbol;
      used = depth;
      if (count == kMostLiteralsPerLookup || depth == kHuffmanTableBits) break;
      node = 0;
    }
    if (count == 0) return Fill(path, depth, kEntryNotFast);
    std::vector<std::uint8_t>& pool = codec.pool;
    Fill(path, depth, EntryOf(Copy(pool.size(), count), used));
    pool.insert(pool.end(), literals, literals + count);
  }

  // The prefixes that begin with `path`, a text code `code` and as much of its operand's
  // code as leads to `node`.
  void Operand(std::size_t node, int depth, unsigned path, std::uint8_t code) {
    for (;;) {
      std::uint16_t word = Le16(tree + node);
      if (word & kHuffmanLeaf) {
        std::uint32_t copy = codec.operands[(code - kKeywordCode) << 8 | (word & 0xFF)];
        return Fill(path, depth, EntryOf(copy, depth));
      }
      if (depth == kHuffmanTableBits) return Fill(path, depth, kEntryNotFast);
      Operand(word, depth + 1, path << 1, code);
      node += 2;
      path = path << 1 | 1;
      ++depth;
    }
  }
};

std::uint64_t LoadBigEndian64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

using CodedBits = TopicDecoding::Coded;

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
bool NextSymbol(CodedBits& in, const TopicCodec* codec, std::uint8_t* symbol) {
  if (!codec || !codec->huffman) {
    if (in.next == in.end) return false;
    *symbol = *in.next++;
    return true;
  }
  if (in.count < kHuffmanTableBits) Refill(in);
  const FirstCode code = codec->first[in.bits >> kLookupShift];
  if (code.bits <= in.count) {
    *symbol = code.symbol;
    Take(in, code.bits);
    return true;
  }
  // A code longer than the table, or one among the last bits: walked bit by bit.
  std::size_t node = 0;
  const std::uint8_t* tree = codec->tree.data();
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

// A topic under way in the fast steps: the coded bits as CodedBits keeps them, and where
// the text stands. Kept in locals, never in memory that the copies' stores could alias.
struct Lane {
  const std::uint8_t* next;
  std::uint64_t bits;
  int count;
  std::uint8_t* at;
};

// Rounds of one refill and two steps that a lane can take with nothing checked: a refill
// reads at most seven coded bytes and needs eight, a step writes at most one copy.
std::size_t RoundsLeft(const Lane& lane, const std::uint8_t* end, const std::uint8_t* limit) {
  std::ptrdiff_t coded = end - lane.next;
  std::ptrdiff_t room = limit - lane.at;
  if (coded < 8 || room < static_cast<std::ptrdiff_t>(2 * kCopyBytes)) return 0;
  return std::min(static_cast<std::size_t>(coded - 8) / 7,
                  static_cast<std::size_t>(room) / (2 * kCopyBytes) - 1) +
         1;
}

// One fast step; false, having taken nothing, when it cannot be taken fast.
inline bool FastStep(Lane& lane, const Entry* entries, const std::uint8_t* pool,
                     const TopicCodec& codec) {
  const Entry entry = entries[lane.bits >> kLookupShift];
  std::size_t offset = entry >> kEntryOffsetShift;
  std::size_t length = (entry >> kEntryLengthShift) & kEntryLengthMask;
  unsigned used = entry & kEntryBitsMask;
  if (entry & kEntryNotFast) [[unlikely]] {
    // A text code and operand longer than one prefix together: one lookup each.
    const FirstCode code = codec.first[lane.bits >> kLookupShift];
    if (code.bits == kNoWholeSymbol) return false;
    const FirstCode value = codec.first[(lane.bits << code.bits) >> kLookupShift];
    if (value.bits == kNoWholeSymbol) return false;
    const std::uint32_t copy =
        codec.operands[static_cast<unsigned>(code.symbol - kKeywordCode) << 8 | value.symbol];
    offset = copy >> 8;
    length = copy & 0xFF;
    used = code.bits + value.bits;
    if (length > kCopyBytes) return false;
  }
  std::memcpy(lane.at, pool + offset, kCopyBytes);
  lane.at += length;
  lane.bits <<= used;
  lane.count -= static_cast<int>(used);
  return true;
}

// The fast steps, while eight coded bytes and a copy's room remain. Returns where the
// text stands at the first thing they cannot take, having taken nothing of it. The tree
// must consume bits.
std::uint8_t* FastSteps(CodedBits& in, std::uint8_t* at, std::uint8_t* const limit,
                        const TopicCodec& codec) {
  const Entry* const entries = codec.entries;
  const std::uint8_t* const pool = codec.pool.data();
  Lane lane{in.next, in.bits, in.count, at};
  // A refill leaves at least 56 bits, enough for two steps.
  static_assert(2 * kFastStepBits <= 56);
  for (std::size_t rounds; (rounds = RoundsLeft(lane, in.end, limit)) != 0;) {
    do {
      RefillWhole(lane.next, lane.bits, lane.count);
      if (!FastStep(lane, entries, pool, codec) || !FastStep(lane, entries, pool, codec)) goto done;
    } while (--rounds != 0);
  }
done:
  in.next = lane.next;
  in.bits = lane.bits;
  in.count = lane.count;
  return lane.at;
}

// Rounds that a topic under way can take unchecked.
std::size_t RoundsLeft(const TopicDecoding& topic) {
  return RoundsLeft(Lane{topic.in.next, topic.in.bits, topic.in.count, topic.at}, topic.in.end,
                    topic.limit);
}

// Why the paired steps stopped: a batch of rounds ended and one lane has no more, or a
// lane met a step that the fast steps cannot take.
enum class Stop { kRounds, kStepA, kStepB };

// Two topics' fast steps side by side, so that one's lookups run while the other's wait;
// returns when either cannot take one more, each left where it stands.
Stop PairedSteps(TopicDecoding& topicA, TopicDecoding& topicB, const TopicCodec& codec) {
  const Entry* const entries = codec.entries;
  const std::uint8_t* const pool = codec.pool.data();
  const std::uint8_t* const endA = topicA.in.end;
  const std::uint8_t* const endB = topicB.in.end;
  std::uint8_t* const limitA = topicA.limit;
  std::uint8_t* const limitB = topicB.limit;
  Lane a{topicA.in.next, topicA.in.bits, topicA.in.count, topicA.at};
  Lane b{topicB.in.next, topicB.in.bits, topicB.in.count, topicB.at};
  Stop stop = Stop::kRounds;
  // The limits are checked once per batch of rounds, not per round: the two lanes' state
  // then fits the registers.
  for (std::size_t rounds;
       (rounds = std::min(RoundsLeft(a, endA, limitA), RoundsLeft(b, endB, limitB))) != 0;) {
    do {
      RefillWhole(a.next, a.bits, a.count);
      RefillWhole(b.next, b.bits, b.count);
      if (!FastStep(a, entries, pool, codec)) {
        stop = Stop::kStepA;
        goto done;
      }
      if (!FastStep(b, entries, pool, codec)) {
        stop = Stop::kStepB;
        goto done;
      }
      if (!FastStep(a, entries, pool, codec)) {
        stop = Stop::kStepA;
        goto done;
      }
      if (!FastStep(b, entries, pool, codec)) {
        stop = Stop::kStepB;
        goto done;
      }
    } while (--rounds != 0);
  }
done:
  topicA.in = {a.next, endA, a.bits, a.count};
  topicB.in = {b.next, endB, b.bits, b.count};
  topicA.at = a.at;
  topicB.at = b.at;
  return stop;
}

// The careful step: one expansion code, every symbol and every byte of room checked;
// false when the topic ends there.
bool CarefulStep(CodedBits& in, std::uint8_t*& at, std::uint8_t* const limit,
                 const TopicCodec* codec) {
  const bool consumesNothing = codec && codec->huffman && codec->consumesNothing;
  std::uint8_t b, operand;
  if (!NextSymbol(in, codec, &b)) return false;
  if (!IsTextCode(b)) {
    *at++ = b;
    return true;
  }
  if (!NextSymbol(in, codec, &operand)) return false;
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
    if (!NextSymbol(in, codec, &length)) return false;
    byte = operand;
    n = length;
  } else {
    // A keyword: without a codec every keyword is empty, its space a space alone.
    const bool space = b >= kKeywordSpaceCode;
    const std::uint32_t copy =
        codec ? codec->operands[(b - kKeywordCode) << 8 | operand] : (space ? 1u : 0u);
    n = copy & 0xFF;
    // A tree that is one leaf consumes no input, so an empty keyword would repeat forever.
    if (n == 0 && consumesNothing) return false;
    n = std::min(n, room);
    std::memcpy(
        at, codec ? codec->pool.data() + (copy >> 8) : reinterpret_cast<const std::uint8_t*>(" "),
        n);
    at += n;
    return true;
  }
  n = std::min(n, room);
  std::memset(at, byte, n);
  at += n;
  return true;
}

// A fast step where a round of them no longer fits, near the end of the coded bytes or
// of the room: one lookup still takes a step whose bits are all there and whose copy
// fits. False, having taken nothing, for anything else.
bool CheckedStep(CodedBits& in, std::uint8_t*& at, std::uint8_t* const limit,
                 const TopicCodec& codec) {
  if (limit - at < static_cast<std::ptrdiff_t>(kCopyBytes)) return false;
  if (in.count < kHuffmanTableBits) Refill(in);
  const Entry entry = codec.entries[in.bits >> kLookupShift];
  const int used = static_cast<int>(entry & kEntryBitsMask);
  if ((entry & kEntryNotFast) || used > in.count) return false;
  std::memcpy(at, codec.pool.data() + (entry >> kEntryOffsetShift), kCopyBytes);
  at += (entry >> kEntryLengthShift) & kEntryLengthMask;
  Take(in, used);
  return true;
}

bool TakesFastSteps(const TopicCodec* codec) {
  return codec && codec->huffman && !codec->consumesNothing;
}

// Ends a topic where it stands. The fast steps copy past the text they add, never past
// the limit nor a copy's length past where the text ends: that much is put back to zero.
void End(TopicDecoding& topic, const TopicCodec* codec) {
  if (TakesFastSteps(codec))
    std::memset(
        topic.at, 0,
        std::min<std::size_t>(kCopyBytes, static_cast<std::size_t>(topic.limit - topic.at)));
  *topic.at = 0;
  topic.finished = true;
}

// Decodes the rest of a topic alone.
void DecodeAlone(TopicDecoding& topic, const TopicCodec* codec) {
  const bool huffman = codec && codec->huffman;
  const bool fast = TakesFastSteps(codec);
  CodedBits& in = topic.in;
  std::uint8_t*& at = topic.at;
  std::uint8_t* const limit = topic.limit;
  while (at < limit) {
    if (fast) {
      at = FastSteps(in, at, limit, *codec);
      while (at < limit && CheckedStep(in, at, limit, *codec)) {
      }
      if (at >= limit) break;
    } else if (!huffman) {
      while (in.next != in.end && at < limit && !IsTextCode(*in.next)) *at++ = *in.next++;
      if (at >= limit) break;
    }
    if (!CarefulStep(in, at, limit, codec)) break;
  }
  End(topic, codec);
}

// Decodes `a` and `b` side by side until `a` ends or cannot go on beside `b`. A careful
// step in either does not end the pair; when `b` runs out it is finished alone.
void DecodeBeside(TopicDecoding& a, TopicDecoding& b, const TopicCodec* codec) {
  for (;;) {
    switch (PairedSteps(a, b, *codec)) {
      case Stop::kStepA:
        if (!CarefulStep(a.in, a.at, a.limit, codec) || a.at >= a.limit) return End(a, codec);
        break;
      case Stop::kStepB:
        if (!CarefulStep(b.in, b.at, b.limit, codec) || b.at >= b.limit) return End(b, codec);
        break;
      case Stop::kRounds:
        // One of them is near its end, where only careful steps are left.
        if (RoundsLeft(a) != 0) DecodeAlone(b, codec);
        return;
    }
  }
}

// The pool's keywords and the operand table, from the keyword records.
void AddKeywords(TopicCodec& codec, std::span<const std::uint8_t> records) {
  std::size_t starts[kMostKeywords] = {};
  std::size_t lengths[kMostKeywords] = {};
  ForEachKeywordRecord(records, [&](std::size_t number, std::size_t at) {
    starts[number] = at + 1;
    lengths[number] = records[at] & kKeywordLengthMask;
  });
  std::vector<std::uint8_t>& pool = codec.pool;
  for (unsigned byte = 0; byte < 256; ++byte) pool.push_back(static_cast<std::uint8_t>(byte));
  pool.resize(kPoolKeywords, ' ');
  for (std::size_t number = 0; number < kMostKeywords; ++number) {
    // An empty keyword is the space of the runs.
    std::size_t offset = lengths[number] ? pool.size() : kPoolSpaces;
    pool.insert(pool.end(), records.begin() + starts[number],
                records.begin() + starts[number] + lengths[number]);
    if (lengths[number]) pool.push_back(' ');
    for (unsigned space = 0; space < 2; ++space)
      codec.operands[(4 * space + number / 256) << 8 | (number % 256)] =
          Copy(offset, lengths[number] + space);
  }
  for (unsigned value = 0; value < 256; ++value) {
    codec.operands[(kSpaceRunCode - kKeywordCode) << 8 | value] =
        Copy(kPoolSpaces, value <= kCopyBytes ? value : kSlowLength);
    codec.operands[(kByteRunCode - kKeywordCode) << 8 | value] = Copy(0, kSlowLength);
    codec.operands[(kEscapeCode - kKeywordCode) << 8 | value] = Copy(kPoolEscapes + value, 1);
  }
}

// The prefix table, its literals at the pool's end.
void AddHuffmanTable(TopicCodec& codec, std::span<const std::uint8_t> tree) {
  codec.huffman = true;
  codec.tree.assign(tree.begin(), tree.end());
  codec.consumesNothing = Le16(tree.data()) & kHuffmanLeaf;
  FillFirstCodes(tree.data(), 0, 0, 0, codec.first);
  if (codec.consumesNothing) return;
  StepWalk walk{tree.data(), codec, {}};
  walk.Literals(0, 0, 0, 0, 0);
}

}  // namespace

std::shared_ptr<const TopicCodec> BuildTopicCodec(std::span<const std::uint8_t> tree,
                                                  std::span<const std::uint8_t> keywords) {
  // The table is built by walking the tree unchecked.
  if (!tree.empty() && !HuffmanTreeIsSound(tree.data(), tree.size())) return nullptr;
  std::shared_ptr<TopicCodec> codec(new (std::nothrow) TopicCodec);
  if (!codec) return nullptr;
  try {
    AddKeywords(*codec, keywords);
    if (!tree.empty()) AddHuffmanTable(*codec, tree);
    codec->pool.resize(codec->pool.size() + kCopyBytes, 0);
    codec->pool.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return codec;
}

TopicDecoding StartTopicDecoding(std::span<std::uint8_t> destination,
                                 std::span<const std::uint8_t> stored) {
  TopicDecoding topic;
  if (destination.empty()) return topic;
  std::size_t decodedLength = LeReader(stored.data(), stored.size()).U16Or(0);
  std::size_t coded = std::min<std::size_t>(stored.size(), 2);
  topic.in = {stored.data() + coded, stored.data() + stored.size()};
  topic.begin = topic.at = destination.data();
  topic.limit = topic.begin + std::min(decodedLength, destination.size() - 1);
  topic.finished = false;
  return topic;
}

std::size_t FinishTopicDecoding(TopicDecoding& topic, TopicDecoding* beside,
                                const TopicCodec* codec) {
  if (!topic.finished && beside && !beside->finished && TakesFastSteps(codec))
    DecodeBeside(topic, *beside, codec);
  if (!topic.finished) DecodeAlone(topic, codec);
  return static_cast<std::size_t>(topic.at - topic.begin);
}

std::size_t ExpandTopicText(std::span<std::uint8_t> destination,
                            std::span<const std::uint8_t> stored, const TopicCodec* codec) {
  TopicDecoding topic = StartTopicDecoding(destination, stored);
  return FinishTopicDecoding(topic, nullptr, codec);
}
