// SPDX-License-Identifier: MIT
// The word index: how it is gathered from decoded topics, laid out in its file, checked
// when read, and asked for the candidates of a search text.
//
// Index file, little-endian throughout:
//    0   8  magic "TVWIDX05"
//    8   8  device of the help file      16  8  its inode
//   24   8  its size in bytes            32  8  its modification time, ns since the epoch
//   40   4  topics T                     44  4  runs of topics R
//   48   4  words W                      52  4  dictionary bytes D
//   56   4  postings lengths bytes L     60  4  postings bytes P
//   64   8  checksum of the whole file, these eight bytes counted as zeros
//   72   4  the code page whose letters the words were folded in
//   76   4  path bytes N, at most 4096
//   80   N  the help file's path as the engine opened it, for the cache's upkeep
// 80+N 8R  the topics in runs of consecutive low words, in ascending (database offset,
//           low word) order: u32 database offset, u16 first low word, u16 topics (at
//           least 1); a topic's ordinal is its place in the runs, T in all
//       D   dictionary: the W folded words, each followed by one 0 byte
//       L   W varints, each word's postings bytes * 2 + form; they add up to P
//       P   postings, one word's after another's; form 0: varints to the end of the
//           word's bytes, the first ordinal and then each gap less one; form 1: a bitmap
//           of T bits, ceil(T / 8) bytes, bit i of byte i / 8 for ordinal i, no bit set
//           past T
// The file is exactly that long. Varints hold 7 bits a byte, low bits first.
#include "index/word_index.h"

#include "format/le_reader.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/packed_bytes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>

#include "text/searched_lines.h"
#include "text/topic_text.h"

namespace word_index {
namespace {

constexpr char kMagic[8] = {'T', 'V', 'W', 'I', 'D', 'X', '0', '5'};
constexpr std::size_t kHeaderBytes = 80;
constexpr std::size_t kChecksumAt = 64;
constexpr std::size_t kCodePageAt = 72;
constexpr std::size_t kPathBytesAt = 76;
constexpr std::size_t kMostPathBytes = 4096;
constexpr std::size_t kRunBytes = 8;
constexpr std::size_t kFewestWordBytes = 3;

constexpr bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}
// Per byte: 0 for a byte between words, else the byte folded as every search folds it,
// each letter to its capital in the file's page.
struct WordByteTable {
  unsigned char folded[256];
};
WordByteTable WordBytesOf(CodePage page) {
  WordByteTable table{};
  const BYTE* fold = LetterCaseFold(page);
  for (int c = 0; c < 256; ++c)
    table.folded[c] = IsWordByte(static_cast<unsigned char>(c)) ? fold[c] : 0;
  return table;
}
// Whether the page folds every word byte to a word byte and every other byte to another
// byte: then a text of word bytes matches a line only inside one of its words.
bool FoldKeepsWordBytes(CodePage page) {
  const BYTE* fold = LetterCaseFold(page);
  for (int c = 0; c < 256; ++c)
    if (IsWordByte(static_cast<unsigned char>(c)) != IsWordByte(fold[c])) return false;
  return true;
}

std::uint64_t KeyValue(TopicKey key) { return (std::uint64_t{key.databaseOffset} << 16) | key.low; }

// ---- Writing ----------------------------------------------------------------------

void PutLe(std::string* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}
void PutVarint(std::string* out, std::uint32_t value) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

// A fast 64-bit checksum over four interleaved lanes, so that a damaged byte anywhere is
// caught before a posting is believed. Lanes are read in host order: an index moved to
// a machine of the other byte order fails the check and is rebuilt.
std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
class Checksum {
 public:
  void Add(const char* bytes, std::size_t size) {
    total_ += size;
    if (pendingSize_ > 0) {
      std::size_t taken = std::min(size, sizeof pending_ - pendingSize_);
      std::memcpy(pending_ + pendingSize_, bytes, taken);
      pendingSize_ += taken;
      bytes += taken;
      size -= taken;
      if (pendingSize_ < sizeof pending_) return;
      AddBlock(pending_);
      pendingSize_ = 0;
    }
    for (; size >= sizeof pending_; bytes += sizeof pending_, size -= sizeof pending_)
      AddBlock(bytes);
    std::memcpy(pending_, bytes, size);
    pendingSize_ = size;
  }
  std::uint64_t Value() const {
    std::uint64_t hash = total_ * kPrime1;
    for (std::uint64_t lane : lanes_) hash = Rotl(hash ^ (lane * kPrime2), 27) * kPrime1;
    for (std::size_t at = 0; at < pendingSize_; ++at)
      hash = Rotl(hash ^ static_cast<unsigned char>(pending_[at]), 11) * kPrime2;
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    return hash;
  }

 private:
  static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full;
  void AddBlock(const char* block) {
    for (int lane = 0; lane < 4; ++lane) {
      std::uint64_t value;
      std::memcpy(&value, block + 8 * lane, 8);
      lanes_[lane] = Rotl(lanes_[lane] + value * kPrime2, 31) * kPrime1;
    }
  }
  std::uint64_t lanes_[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
  char pending_[32];
  std::size_t pendingSize_ = 0;
  std::uint64_t total_ = 0;
};
// The checksum of a whole index file, its own field counted as zeros: the identity and
// the counts are covered too, so that an index copied from another file and given this
// file's identity is caught.
std::uint64_t FileChecksumOf(std::string_view bytes) {
  constexpr char kZeros[8] = {};
  Checksum sum;
  sum.Add(bytes.data(), kChecksumAt);
  sum.Add(kZeros, sizeof kZeros);
  sum.Add(bytes.data() + kChecksumAt + 8, bytes.size() - kChecksumAt - 8);
  return sum.Value();
}

// ---- Reading ----------------------------------------------------------------------

LeReader ReaderOver(std::string_view bytes) {
  return LeReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A varint that ends before `end`; false for one that runs on or passes 32 bits.
bool ReadVarint(const LeReader& reader, std::size_t* at, std::size_t end, std::uint32_t* out) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    std::uint8_t byte = 0;
    if (*at >= end || !reader.U8(*at, &byte)) return false;
    ++*at;
    value |= std::uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) {
      if (value > 0xFFFFFFFFu) return false;
      *out = static_cast<std::uint32_t>(value);
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- Builder ----------------------------------------------------------------------

// Each word's postings are kept as the file has them, the varints of the first ordinal and
// the gaps less one, in a chain of slices carved from one pool, so that gathering a word
// never allocates; once a word's varints outgrow a bitmap of the topics so far it turns
// into that bitmap, so that a common word takes a bit a topic.
struct Builder::State {
  // A chain's slices are these sizes in turn, the last repeated; the last kLinkBytes of
  // a full slice hold the pool address of the next one. Small first slices suit the many
  // rare words; slices of one size are shared through their free list.
  static constexpr std::uint32_t kSliceBytes[] = {16, 32, 64, 128, 256};
  static constexpr auto kLastLevel = static_cast<std::uint8_t>(std::size(kSliceBytes) - 1);
  static constexpr std::uint32_t kLinkBytes = 4;
  static constexpr std::uint32_t kBlockShift = 16;  // the pool's blocks; no slice crosses one
  static constexpr std::uint32_t kBlockBytes = 1u << kBlockShift;
  static constexpr std::uint32_t kNoSlice = 0xFFFFFFFF;
  static constexpr std::uint8_t kBitmapLevel = 0xFF;  // the word's postings are a bitmap

  struct Word {
    std::uint32_t textAt;       // in `dictionary`
    std::uint32_t varintBytes;  // of the postings, while they are varints
    std::uint32_t first;        // the first slice, or for a bitmap its column of `bitmaps`
    std::uint32_t tail;         // where the next varint byte goes
    std::uint32_t lastOrdinal;  // of its last posting
    std::uint16_t length;
    std::uint8_t level;  // of the slice `tail` is in, or kBitmapLevel
    std::uint8_t left;   // bytes before the link of that slice
  };
  // Open addressing, a word's slot chosen by the top bits of its hash. The slot holds what
  // most lookups need, so that a word met again in a topic is passed over without a look
  // at the word itself, and without a branch: a topic's words are only noted while its
  // lines are read, and given their postings at its end.
  struct Slot {
    // The first 8 folded bytes as the host loads them, zeros past the end. No word byte is
    // 0, so this is the whole word, length and all, for a word shorter than 8 bytes.
    std::uint64_t prefix;
    std::uint32_t word;         // index + 1, 0 empty
    std::uint32_t lastOrdinal;  // of the topic that last met the word
  };

  std::vector<TopicKey> topics;
  std::vector<std::uint64_t> seenKeys;  // sorted, for passing over a key added before
  std::string dictionary;               // the words in order of their first topic, 0 after each
  std::vector<Word> words;
  int slotShift = 64 - 10;  // a hash's slot is its top 64 - slotShift bits
  std::vector<Slot> slots;
  std::vector<std::uint64_t> seconds;  // by slot: bytes 8 to 15 of its word, as SecondOf gives
  // The words met in the topic being added that have no posting for it yet (by index),
  // in the first `topicWordCount`; one more than the words, for a write past the count.
  std::vector<std::uint32_t> topicWords = std::vector<std::uint32_t>(1);
  std::size_t topicWordCount = 0;
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  std::uint32_t poolEnd = 0;  // the address past the last slice carved; blocks past it are spare
  std::uint32_t freeSlices[std::size(kSliceBytes)];
  // The bitmaps of the words that turned into one, as a table of 64-bit words: row r holds
  // ordinals 64 r to 64 r + 63 (bit i % 64 for ordinal i) of each bitmap in its column, so
  // that the bits a topic sets lie side by side. Columns from bitmapsUsed on are spare.
  std::vector<std::uint64_t> bitmaps;
  std::size_t bitmapColumns = 0, bitmapRows = 0, bitmapsUsed = 0;
  std::vector<unsigned char> scratch;  // a line's word, folded, and 8 bytes to load past it
  // The file's code page and the fold of its word bytes.
  CodePage page = CodePage::k437;
  WordByteTable wordBytes = WordBytesOf(CodePage::k437);

  // What Finish lays out, kept with the rest for the next file.
  std::string front, lengths, out, laidOutBitmap;

  State() : slots(std::size_t{1} << (64 - slotShift), Slot{0, 0, 0}), seconds(slots.size(), 0) {
    std::fill(std::begin(freeSlices), std::end(freeSlices), kNoSlice);
  }
  // Empties the state for another file, keeping what it allocated: a process that indexes
  // file after file then touches fresh memory only for a larger one.
  void Clear() {
    topics.clear();
    seenKeys.clear();
    dictionary.clear();
    words.clear();
    std::fill(slots.begin(), slots.end(), Slot{0, 0, 0});
    poolEnd = 0;
    std::fill(std::begin(freeSlices), std::end(freeSlices), kNoSlice);
    bitmaps.clear();
    bitmapColumns = bitmapRows = bitmapsUsed = 0;
    topicWordCount = 0;
  }
  // The state of the builder that ended last, for the next one; an atomic slot rather than
  // a lock, so that a process forked meanwhile finds it whole.
  static std::atomic<State*>& Spare() {
    static std::atomic<State*> spare{nullptr};
    return spare;
  }
  static State* Take(CodePage page) {
    State* state = Spare().exchange(nullptr);
    if (!state) state = new State;
    if (state->page != page) {
      state->page = page;
      state->wordBytes = WordBytesOf(page);
    }
    return state;
  }
  static void Give(State* state) {
    state->Clear();
    delete Spare().exchange(state);
  }

  // ---- The pool of slices

  unsigned char* At(std::uint32_t address) {
    return blocks[address >> kBlockShift].get() + (address & (kBlockBytes - 1));
  }
  std::uint32_t NewSlice(std::uint8_t level) {
    std::uint32_t address = freeSlices[level];
    if (address != kNoSlice) {
      std::memcpy(&freeSlices[level], At(address), sizeof address);
      return address;
    }
    std::uint32_t size = kSliceBytes[level];
    std::size_t block = poolEnd >> kBlockShift;
    if ((poolEnd & (kBlockBytes - 1)) + size > kBlockBytes)
      poolEnd = static_cast<std::uint32_t>(++block) << kBlockShift;
    if (block == blocks.size())
      blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlockBytes));
    address = poolEnd;
    poolEnd += size;
    return address;
  }
  void StartChain(Word* word) {
    word->level = 0;
    word->first = word->tail = NewSlice(0);
    word->left = kSliceBytes[0] - kLinkBytes;
    word->varintBytes = 0;
  }
  [[gnu::noinline]] void PutPostingByte(Word* word, unsigned char byte) {
    if (word->left == 0) {
      std::uint8_t level = std::min<std::uint8_t>(word->level + 1, kLastLevel);
      std::uint32_t next = NewSlice(level);
      std::memcpy(At(word->tail), &next, sizeof next);
      word->tail = next;
      word->level = level;
      word->left = static_cast<std::uint8_t>(kSliceBytes[level] - kLinkBytes);
    }
    *At(word->tail++) = byte;
    --word->left;
    ++word->varintBytes;
  }
  void PutPostingVarint(Word* word, std::uint32_t value) {
    // Most gaps take one byte, and most bytes have room in the slice.
    if (value < 0x80 && word->left > 0) [[likely]] {
      *At(word->tail++) = static_cast<unsigned char>(value);
      --word->left;
      ++word->varintBytes;
      return;
    }
    for (; value >= 0x80; value >>= 7)
      PutPostingByte(word, static_cast<unsigned char>((value & 0x7F) | 0x80));
    PutPostingByte(word, static_cast<unsigned char>(value));
  }
  // Calls visit(address, level, bytes) for each slice of a varint word's chain, with the
  // bytes of postings the slice holds.
  template <typename Visit>
  void ForEachSlice(const Word& word, Visit visit) {
    std::uint32_t address = word.first, left = word.varintBytes;
    for (std::uint8_t level = 0; left > 0; level = std::min<std::uint8_t>(level + 1, kLastLevel)) {
      std::uint32_t room = kSliceBytes[level] - kLinkBytes, bytes = std::min(room, left);
      std::uint32_t link = address + room;
      visit(address, level, bytes);
      left -= bytes;
      if (left > 0) std::memcpy(&address, At(link), sizeof address);
    }
  }
  void FreeChain(const Word& word) {
    // A freed slice's first bytes link it into its free list; the link to the next slice,
    // which the walk reads after the visit, lies at its end and is left alone.
    ForEachSlice(word, [&](std::uint32_t address, std::uint8_t level, std::uint32_t) {
      std::memcpy(At(address), &freeSlices[level], sizeof address);
      freeSlices[level] = address;
    });
  }

  // ---- Postings

  std::uint64_t& BitmapWord(std::size_t row, std::size_t column) {
    return bitmaps[row * bitmapColumns + column];
  }
  // Rows of zeros up to the ordinal's.
  void AddBitmapRows(std::uint32_t ordinal) {
    bitmapRows = ordinal / 64 + 1;
    bitmaps.resize(bitmapRows * bitmapColumns, 0);
  }
  void SetBit(std::size_t column, std::uint32_t ordinal) {
    if (ordinal / 64 >= bitmapRows) AddBitmapRows(ordinal);
    BitmapWord(ordinal / 64, column) |= std::uint64_t{1} << (ordinal % 64);
  }
  // An empty column; the table is laid out again with twice the columns when they run out.
  std::size_t NewBitmap() {
    if (bitmapsUsed == bitmapColumns) {
      std::size_t columns = std::max<std::size_t>(2 * bitmapColumns, 16);
      std::vector<std::uint64_t> wider(bitmapRows * columns, 0);
      for (std::size_t row = 0; row < bitmapRows; ++row)
        std::copy_n(bitmaps.data() + row * bitmapColumns, bitmapColumns,
                    wider.data() + row * columns);
      bitmaps.swap(wider);
      bitmapColumns = columns;
    }
    std::size_t column = bitmapsUsed++;
    for (std::size_t row = 0; row < bitmapRows; ++row) BitmapWord(row, column) = 0;
    return column;
  }
  template <typename Visit>
  void ForEachOrdinal(const Word& word, Visit visit) {
    if (word.level == kBitmapLevel) {
      for (std::size_t row = 0; row < bitmapRows; ++row)
        for (std::uint64_t bits = BitmapWord(row, word.first); bits != 0; bits &= bits - 1)
          visit(static_cast<std::uint32_t>(64 * row + std::countr_zero(bits)));
      return;
    }
    std::uint32_t value = 0, ordinal = 0;
    int shift = 0;
    bool first = true;
    ForEachSlice(word, [&](std::uint32_t address, std::uint8_t, std::uint32_t bytes) {
      for (const unsigned char* p = At(address); bytes > 0; ++p, --bytes) {
        value |= std::uint32_t{*p & 0x7Fu} << shift;
        shift += 7;
        if (*p & 0x80) continue;
        ordinal = first ? value : ordinal + value + 1;
        first = false;
        visit(ordinal);
        value = 0;
        shift = 0;
      }
    });
  }
  [[gnu::noinline]] void MakeBitmap(Word* word) {
    std::size_t column = NewBitmap();
    ForEachOrdinal(*word, [&](std::uint32_t ordinal) { SetBit(column, ordinal); });
    FreeChain(*word);
    word->first = static_cast<std::uint32_t>(column);
    word->level = kBitmapLevel;
  }
  // A posting of a topic after the word's last one.
  void AddPosting(Word* word, std::uint32_t ordinal) {
    if (word->level == kBitmapLevel) {
      SetBit(word->first, ordinal);
    } else {
      PutPostingVarint(word, ordinal - word->lastOrdinal - 1);
      if (word->varintBytes > 64 && word->varintBytes > ordinal / 8 + 16) MakeBitmap(word);
    }
    word->lastOrdinal = ordinal;
  }
  // A known word met in the topic: noted once for the topic.
  void Meet(Slot* slot, std::uint32_t ordinal) {
    topicWords[topicWordCount] = slot->word - 1;
    topicWordCount += slot->lastOrdinal != ordinal;
    slot->lastOrdinal = ordinal;
  }
  void AddTopicPostings(std::uint32_t ordinal) {
    for (std::size_t i = 0; i < topicWordCount; ++i) AddPosting(&words[topicWords[i]], ordinal);
    topicWordCount = 0;
  }

  // ---- The dictionary

  // The first `count` (1 to 8) bytes in memory of eight loaded, the others zeros.
  static std::uint64_t Masked(std::uint64_t bytes, std::size_t count) {
    int dropped = 64 - 8 * static_cast<int>(count);
    return bytes & (std::endian::native == std::endian::little ? ~std::uint64_t{0} >> dropped
                                                               : ~std::uint64_t{0} << dropped);
  }
  // The next `count` (up to 8) bytes in memory, the others zeros, as Masked gives them.
  static std::uint64_t Chunk(const unsigned char* bytes, std::size_t count) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, bytes, count);
    return chunk;
  }
  // A word's bytes 8 to 15 as Slot::prefix holds its first 8; `word` has 8 bytes past its
  // end that may be loaded.
  static std::uint64_t SecondOf(const unsigned char* word, std::size_t length) {
    return length == 8 ? 0
                       : Masked(packed_bytes::Load(word + 8), std::min<std::size_t>(length - 8, 8));
  }
  // Any mix will do that spreads the words over the slots, as it is never written; its top
  // bits, which every byte reaches, choose the slot. A word shorter than 8 bytes is its
  // prefix; a longer one adds its second 8 bytes, and one of 16 or more its length and the
  // rest.
  static std::uint64_t HashOf(std::uint64_t prefix) { return prefix * 0x9E3779B97F4A7C15ull; }
  static std::uint64_t HashOf(const unsigned char* word, std::size_t length, std::uint64_t prefix,
                              std::uint64_t second) {
    std::uint64_t hash = HashOf(prefix);
    if (length < 8) return hash;
    hash = HashOf(hash ^ (hash >> 29) ^ second);
    if (length < 16) return hash;
    hash = HashOf(hash ^ (hash >> 29) ^ length);
    for (std::size_t at = 16; at < length; at += 8)
      hash = HashOf(hash ^ (hash >> 29) ^ Chunk(word + at, std::min<std::size_t>(length - at, 8)));
    return hash;
  }

  void Grow() {
    std::vector<Slot> larger(slots.size() * 2, Slot{0, 0, 0});
    std::vector<std::uint64_t> largerSeconds(larger.size(), 0);
    std::size_t mask = larger.size() - 1;
    --slotShift;
    for (std::size_t from = 0; from < slots.size(); ++from) {
      const Slot& slot = slots[from];
      if (!slot.word) continue;
      const Word& word = words[slot.word - 1];
      std::uint64_t hash =
          HashOf(reinterpret_cast<const unsigned char*>(dictionary.data()) + word.textAt,
                 word.length, slot.prefix, seconds[from]);
      std::size_t at = hash >> slotShift;
      while (larger[at].word) at = (at + 1) & mask;
      larger[at] = slot;
      largerSeconds[at] = seconds[from];
    }
    slots.swap(larger);
    seconds.swap(largerSeconds);
  }

  // A word shorter than 8 bytes, its prefix given.
  void AddShortWord(const unsigned char* word, std::size_t length, std::uint64_t prefix,
                    std::uint32_t ordinal) {
    std::size_t mask = slots.size() - 1;
    for (std::size_t at = HashOf(prefix) >> slotShift;; at = (at + 1) & mask) {
      Slot& slot = slots[at];
      // An empty slot's prefix is 0, which no word's is.
      if (slot.prefix == prefix) return Meet(&slot, ordinal);
      if (!slot.word) return AddNewWord(word, length, prefix, 0, at, ordinal);
    }
  }
  // A word of 8 bytes or more; `word` has 8 bytes past its end that may be loaded. The
  // slot's prefix and second 8 bytes are the whole word when it is shorter than 16 bytes:
  // only a longer one is looked at in the dictionary.
  void AddLongWord(const unsigned char* word, std::size_t length, std::uint32_t ordinal) {
    std::uint64_t prefix = packed_bytes::Load(word);
    std::uint64_t second = SecondOf(word, length);
    std::size_t mask = slots.size() - 1;
    for (std::size_t at = HashOf(word, length, prefix, second) >> slotShift;;
         at = (at + 1) & mask) {
      Slot& slot = slots[at];
      if (!slot.word) return AddNewWord(word, length, prefix, second, at, ordinal);
      if (slot.prefix != prefix || seconds[at] != second) continue;
      if (length < 16) return Meet(&slot, ordinal);
      const Word& known = words[slot.word - 1];
      if (known.length == length &&
          std::memcmp(dictionary.data() + known.textAt + 16, word + 16, length - 16) == 0)
        return Meet(&slot, ordinal);
    }
  }
  // Out of line, as are the other steps that most words never take, so that the loop over a
  // line's words stays small.
  [[gnu::noinline]] void AddNewWord(const unsigned char* word, std::size_t length,
                                    std::uint64_t prefix, std::uint64_t second, std::size_t at,
                                    std::uint32_t ordinal) {
    Word added{};
    added.textAt = static_cast<std::uint32_t>(dictionary.size());
    added.length = static_cast<std::uint16_t>(length);
    StartChain(&added);
    PutPostingVarint(&added, ordinal);
    added.lastOrdinal = ordinal;
    dictionary.append(reinterpret_cast<const char*>(word), length);
    dictionary.push_back('\0');
    words.push_back(added);
    slots[at] = Slot{prefix, static_cast<std::uint32_t>(words.size()), ordinal};
    seconds[at] = second;
    if (topicWords.size() <= words.size()) topicWords.resize(2 * words.size() + 1);
    if (words.size() * 2 > slots.size()) Grow();
  }

  // Bit i set for each of the 64 bytes from `bytes` that is not 0, found eight at a time.
  static std::uint64_t NonZeroBits(const unsigned char* bytes) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) {
      std::uint64_t eight = packed_bytes::Load(bytes + 8 * k);
      if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
      // The marks' high bits, gathered into the top byte by the multiply.
      std::uint64_t marks = ~packed_bytes::ZeroBytes(eight) & packed_bytes::kHigh;
      bits |= (((marks >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return bits;
  }
  // `word` has 8 bytes past its end that may be loaded.
  void AddWord(const unsigned char* word, std::size_t length, std::uint32_t ordinal) {
    if (length < 8)
      AddShortWord(word, length, Masked(packed_bytes::Load(word), length), ordinal);
    else
      AddLongWord(word, length, ordinal);
  }

  // Folds a line into `scratch`, 0 for each byte between words, and hands on each run of
  // word bytes: a bit for each byte of 64, where a word begins or has ended is a bit that
  // differs from the one before, and the words are found without a branch for each byte.
  void AddLine(const BYTE* text, std::size_t length, std::uint32_t ordinal) {
    // Whole blocks of 64 and at least one 0 after the last word, then 8 bytes to load.
    std::size_t padded = (length / 64 + 1) * 64;
    if (scratch.size() < padded + 8) scratch.resize(padded + 8);
    unsigned char* folded = scratch.data();
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
      folded[i] = wordBytes.folded[text[i]];
      folded[i + 1] = wordBytes.folded[text[i + 1]];
      folded[i + 2] = wordBytes.folded[text[i + 2]];
      folded[i + 3] = wordBytes.folded[text[i + 3]];
    }
    for (; i < length; ++i) folded[i] = wordBytes.folded[text[i]];
    std::memset(folded + length, 0, padded + 8 - length);
    std::size_t start = 0;
    std::uint64_t inWord = 0;  // 1 while a word runs on from the block before
    for (std::size_t block = 0; block < padded; block += 64) {
      std::uint64_t bits = NonZeroBits(folded + block);
      for (std::uint64_t edges = bits ^ ((bits << 1) | inWord); edges != 0; edges &= edges - 1) {
        std::size_t at = block + static_cast<std::size_t>(std::countr_zero(edges));
        if (!inWord) {
          start = at;
        } else {
          AddWord(folded + start, at - start, ordinal);
        }
        inWord ^= 1;
      }
    }
  }

  // Gives the topics ordinals in key order, as the file has them, when they came in
  // another order (a walk that came round to an earlier topic).
  void PutTopicsInKeyOrder() {
    auto byKey = [&](std::uint32_t a, std::uint32_t b) {
      return KeyValue(topics[a]) < KeyValue(topics[b]);
    };
    std::vector<std::uint32_t> order(topics.size());
    std::iota(order.begin(), order.end(), 0u);
    if (std::is_sorted(order.begin(), order.end(), byKey)) return;
    std::sort(order.begin(), order.end(), byKey);
    std::vector<std::uint32_t> rank(topics.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
    std::vector<TopicKey> sorted;
    for (std::uint32_t old : order) sorted.push_back(topics[old]);
    topics.swap(sorted);
    std::vector<std::uint32_t> ordinals;
    for (Word& word : words) {
      ordinals.clear();
      ForEachOrdinal(word, [&](std::uint32_t ordinal) { ordinals.push_back(rank[ordinal]); });
      std::sort(ordinals.begin(), ordinals.end());
      if (word.level == kBitmapLevel) {
        for (std::size_t row = 0; row < bitmapRows; ++row) BitmapWord(row, word.first) = 0;
        for (std::uint32_t ordinal : ordinals) SetBit(word.first, ordinal);
        continue;
      }
      FreeChain(word);
      StartChain(&word);
      for (std::size_t n = 0; n < ordinals.size(); ++n)
        PutPostingVarint(&word, n == 0 ? ordinals[0] : ordinals[n] - ordinals[n - 1] - 1);
    }
  }

  // The word's postings as the file has them: as gathered, or as a bitmap of `bitmapBytes`
  // (in `laidOutBitmap`) when the varints would be the larger; visit(string_view) for each piece.
  template <typename Visit>
  bool ForEachPostingsPiece(const Word& word, std::size_t bitmapBytes, Visit visit) {
    if (word.level != kBitmapLevel && word.varintBytes <= bitmapBytes) {
      bool taken = true;
      ForEachSlice(word, [&](std::uint32_t address, std::uint8_t, std::uint32_t bytes) {
        taken = taken && visit(std::string_view(reinterpret_cast<const char*>(At(address)), bytes));
      });
      return taken;
    }
    if (word.level == kBitmapLevel) {
      // No bit is set past the topics, and the rows reach their last.
      laidOutBitmap.assign(bitmapBytes, '\0');
      for (std::size_t i = 0; i < bitmapBytes && i / 8 < bitmapRows; ++i)
        laidOutBitmap[i] = static_cast<char>(BitmapWord(i / 8, word.first) >> (8 * (i % 8)));
      return visit(std::string_view(laidOutBitmap));
    }
    laidOutBitmap.assign(bitmapBytes, '\0');
    ForEachOrdinal(word, [&](std::uint32_t ordinal) {
      laidOutBitmap[ordinal / 8] =
          static_cast<char>(laidOutBitmap[ordinal / 8] | (1 << (ordinal % 8)));
    });
    return visit(std::string_view(laidOutBitmap));
  }
};

Builder::Builder(CodePage page) : state_(State::Take(page)) {}
Builder::~Builder() { State::Give(state_); }

void Builder::AddTopic(TopicKey key, TopicBuffer* topic) {
  auto& seen = state_->seenKeys;
  auto place = std::lower_bound(seen.begin(), seen.end(), KeyValue(key));
  if (place != seen.end() && *place == KeyValue(key)) return;
  seen.insert(place, KeyValue(key));
  auto ordinal = static_cast<std::uint32_t>(state_->topics.size());
  state_->topics.push_back(key);
  if (!topic || !topic->bytes) return;
  // Exactly the lines and columns a search reads, up to the NUL where TextContains stops,
  // so the index holds every word it can find and no other.
  ForEachSearchedLine(topic, [&](const SearchedLine& line) {
    state_->AddLine(reinterpret_cast<const BYTE*>(line.text), ::strnlen(line.text, line.length),
                    ordinal);
    return true;
  });
  state_->AddTopicPostings(ordinal);
}

bool Builder::Finish(const FileIdentity& identity, std::string_view helpFile,
                     const std::function<bool(std::string_view)>& write) {
  State& s = *state_;
  if (helpFile.size() > kMostPathBytes) helpFile = {};
  s.PutTopicsInKeyOrder();
  std::size_t topicCount = s.topics.size();
  std::size_t bitmapBytes = (topicCount + 7) / 8;
  // Everything before the postings is small beside them and made once.
  std::string& front = s.front;
  front.clear();
  for (std::size_t first = 0, next = 1; first < topicCount; first = next++) {
    const TopicKey& key = s.topics[first];
    while (next < topicCount && next - first < 0xFFFF &&
           s.topics[next].databaseOffset == key.databaseOffset &&
           std::uint32_t{key.low} + (next - first) == s.topics[next].low)
      ++next;
    PutLe(&front, key.databaseOffset, 4);
    PutLe(&front, key.low, 2);
    PutLe(&front, next - first, 2);
  }
  std::size_t runs = front.size() / kRunBytes;
  front += s.dictionary;
  std::string& lengths = s.lengths;
  lengths.clear();
  std::size_t postingsBytes = 0;
  for (const State::Word& word : s.words) {
    bool bitmap = word.level == State::kBitmapLevel || bitmapBytes < word.varintBytes;
    std::size_t bytes = bitmap ? bitmapBytes : word.varintBytes;
    PutVarint(&lengths, static_cast<std::uint32_t>(bytes * 2 + (bitmap ? 1 : 0)));
    postingsBytes += bytes;
  }
  front += lengths;

  // The postings are laid out twice, once for the checksum the header holds and once to
  // be written, rather than kept whole: the builder's memory is then about the index's
  // size, not twice it.
  auto forEachPostings = [&](auto visit) {
    for (const State::Word& word : s.words)
      if (!s.ForEachPostingsPiece(word, bitmapBytes, visit)) return false;
    return true;
  };
  std::string& out = s.out;
  out.assign(kMagic, sizeof kMagic);
  PutLe(&out, identity.device, 8);
  PutLe(&out, identity.inode, 8);
  PutLe(&out, identity.size, 8);
  PutLe(&out, static_cast<std::uint64_t>(identity.modifiedNanoseconds), 8);
  PutLe(&out, topicCount, 4);
  PutLe(&out, runs, 4);
  PutLe(&out, s.words.size(), 4);
  PutLe(&out, s.dictionary.size(), 4);
  PutLe(&out, lengths.size(), 4);
  PutLe(&out, postingsBytes, 4);
  PutLe(&out, 0, 8);
  PutLe(&out, static_cast<std::uint32_t>(s.page), 4);
  PutLe(&out, helpFile.size(), 4);
  out += helpFile;
  Checksum sum;
  sum.Add(out.data(), out.size());
  sum.Add(front.data(), front.size());
  forEachPostings([&](std::string_view bytes) {
    sum.Add(bytes.data(), bytes.size());
    return true;
  });
  std::uint64_t value = sum.Value();
  for (int i = 0; i < 8; ++i) out[kChecksumAt + i] = static_cast<char>(value >> (8 * i));
  out += front;
  // Written in pieces of about this size, so that each write is worth its call.
  constexpr std::size_t kPieceBytes = 1u << 20;
  bool written = forEachPostings([&](std::string_view bytes) {
    out += bytes;
    if (out.size() < kPieceBytes) return true;
    bool done = write(out);
    out.clear();
    return done;
  });
  written = written && (out.empty() || write(out));
  s.Clear();
  return written;
}

std::string Builder::Finish(const FileIdentity& identity, std::string_view helpFile) {
  std::string bytes;
  Finish(identity, helpFile, [&](std::string_view piece) {
    bytes += piece;
    return true;
  });
  return bytes;
}

void Seal(std::string* bytes) {
  if (bytes->size() < kHeaderBytes) return;
  std::uint64_t sum = FileChecksumOf(*bytes);
  for (int i = 0; i < 8; ++i) (*bytes)[kChecksumAt + i] = static_cast<char>(sum >> (8 * i));
}

bool HasSoundChecksum(std::string_view bytes) {
  std::uint64_t sum = 0;
  return bytes.size() >= kHeaderBytes && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0 &&
         ReaderOver(bytes).U64(kChecksumAt, &sum) && FileChecksumOf(bytes) == sum;
}

bool ReadHeader(std::string_view bytes, IndexHeader* header) {
  LeReader reader = ReaderOver(bytes);
  std::uint64_t device, inode, size, modified;
  std::uint32_t pathBytes;
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
      !reader.U64(8, &device) || !reader.U64(16, &inode) || !reader.U64(24, &size) ||
      !reader.U64(32, &modified) || !reader.U32(kPathBytesAt, &pathBytes) ||
      !reader.U32(kCodePageAt, &header->codePage) || pathBytes > kMostPathBytes ||
      kHeaderBytes + pathBytes > bytes.size())
    return false;
  header->identity = {device, inode, size, static_cast<std::int64_t>(modified)};
  header->helpFile.assign(bytes.data() + kHeaderBytes, pathBytes);
  return true;
}

std::size_t LargestHeaderBytes() { return kHeaderBytes + kMostPathBytes; }

// ---- Index ------------------------------------------------------------------------

namespace {

// A dictionary's bytes: how many 0s end its words, and whether every other byte is a
// folded word byte (a digit, A to Z, or from 0x80) and no word is empty (a 0 first or
// after a 0). Eight bytes at a time: in each byte of a word, the high bit tells the
// answer; the low seven bits plus a constant reach it exactly when they reach a bound,
// and never the next byte.
struct DictionaryCheck {
  std::size_t ends;
  bool sound;
};
DictionaryCheck CheckDictionary(const unsigned char* bytes, std::size_t size,
                                const WordByteTable& wordBytes) {
  using namespace packed_bytes;
  auto atLeast = [](std::uint64_t low7, unsigned bound) {
    return (low7 + kOnes * (0x80 - bound)) & kHigh;
  };
  std::size_t ends = 0, i = 0;
  std::uint64_t bad = 0;
  // The 0s of the eight bytes before, as if a 0 came before the first: the first word
  // may not be empty either. Two 0s side by side are found within eight bytes by a shift
  // of eight bits, whichever the host's byte order, and across the boundary by carrying
  // the last byte's mark to the first byte's place.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  std::uint64_t before = kHigh;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x = Load(bytes + i);
    std::uint64_t low = x & kLow7;
    std::uint64_t zero = ZeroBytes(x);
    std::uint64_t digit = atLeast(low, '0') & ~atLeast(low, '9' + 1);
    std::uint64_t upper = atLeast(low, 'A') & ~atLeast(low, 'Z' + 1);
    ends += CountMarked(zero);
    bad |= ~((x & kHigh) | zero | digit | upper) & kHigh;
    bad |= zero & ((zero << 8) | (kLittle ? before >> 56 : before << 56));
    before = zero;
  }
  bool afterZero = i == 0 || bytes[i - 1] == 0;
  for (; i < size; ++i) {
    unsigned char c = bytes[i];
    ends += c == 0;
    bad |= c != 0 && wordBytes.folded[c] != c;
    bad |= afterZero && c == 0;
    afterZero = c == 0;
  }
  return {ends, bad == 0};
}

// How common a folded word byte is in words, roughly: a scan looks first for the rarest
// bytes of what it seeks. The letters by their frequency in English, then digits and
// the bytes from 0x80; 0 ends every word.
int Commonness(unsigned char c) {
  constexpr std::string_view kLetters = "ZQJXKVBYWGPFMUCDLHRSNIOATE";
  if (c == 0) return 100;
  std::size_t letter = kLetters.find(static_cast<char>(c));
  if (letter != std::string_view::npos) return 10 + static_cast<int>(letter);
  return c >= '0' && c <= '9' ? 5 : 0;
}

// Sixteen bytes side by side, compared at once (SSE2 on x86-64, NEON on ARM); a lane that
// compares equal is all ones.
using Lanes = unsigned char __attribute__((vector_size(16)));
Lanes LoadLanes(const unsigned char* at) {
  Lanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}
std::uint64_t ByteSum(std::uint64_t bytes) {
  constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFull;
  std::uint64_t pairs = (bytes & kEven) + ((bytes >> 8) & kEven);
  return (pairs * 0x0001000100010001ull) >> 48;
}
std::uint64_t LaneSum(Lanes lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return ByteSum(halves[0]) + ByteSum(halves[1]);
}

// The numbers of the dictionary's words that hold `run` (where the text has it: at the
// start of the word, at its end, both, or anywhere), in ascending order; false when the
// dictionary does not hold `wordCount` words, counted by their ending zeros on the way.
// One pass over the dictionary, sixteen places at a time on a little-endian machine: the
// places whose two rarest bytes are the sought ones are compared whole.
bool FindWords(std::string_view dictionary, std::size_t wordCount, std::string_view run,
               bool atWordStart, bool atWordEnd, std::vector<std::uint32_t>* words) {
  words->clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(dictionary.data());
  const std::size_t size = dictionary.size();
  // What is sought: a word that must begin with the run follows a 0, and one that must end
  // with it has one next. The first word follows none, and is looked at on its own.
  std::string needle = (atWordStart ? std::string(1, '\0') : std::string()) + std::string(run) +
                       (atWordEnd ? std::string(1, '\0') : std::string());
  const std::size_t length = needle.size(), lead = atWordStart ? 1 : 0;
  const auto* sought = reinterpret_cast<const unsigned char*>(needle.data());
  if (atWordStart && size >= length - 1 && std::memcmp(bytes, sought + 1, length - 1) == 0)
    words->push_back(0);
  // Neighbours go together more often than bytes apart ("BL" of every "ABLE"), so the
  // second byte is the rarest of the others with a neighbour of the first counted common.
  std::size_t rare = 0, second = 0;
  for (std::size_t i = 1; i < length; ++i)
    if (Commonness(sought[i]) < Commonness(sought[rare])) rare = i;
  auto pairing = [&](std::size_t i) {
    return i == rare ? 1000 : Commonness(sought[i]) + (i + 1 == rare || i == rare + 1 ? 200 : 0);
  };
  for (std::size_t i = 1; i < length; ++i)
    if (pairing(i) < pairing(second)) second = i;

  std::size_t zeros = 0;  // in the bytes before those counted lane by lane
  // A place found: the word it is in, unless already taken; before() counts the zeros
  // ahead of `at`.
  auto take = [&](std::size_t place, std::size_t at, auto before) {
    if (std::memcmp(bytes + place, sought, length) != 0) return;
    std::size_t word =
        before() + static_cast<std::size_t>(std::count(bytes + at, bytes + place + lead, '\0'));
    if (words->empty() || words->back() != word) words->push_back(static_cast<std::uint32_t>(word));
  };
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const Lanes rareByte = Lanes{} + sought[rare], secondByte = Lanes{} + sought[second];
    Lanes counted{};  // the zeros of the blocks since `zeros` was last brought up to date
    auto before = [&] { return zeros + LaneSum(counted); };
    for (int blocks = 1; at + 15 + length <= size; at += 16, ++blocks) {
      Lanes found = static_cast<Lanes>(LoadLanes(bytes + at + rare) == rareByte) &
                    static_cast<Lanes>(LoadLanes(bytes + at + second) == secondByte);
      std::uint64_t marks[2];
      std::memcpy(marks, &found, sizeof marks);
      if (marks[0] | marks[1]) [[unlikely]] {
        for (int half = 0; half < 2; ++half)
          for (std::uint64_t m = marks[half] & packed_bytes::kHigh; m; m &= m - 1)
            take(at + 8 * half + static_cast<std::size_t>(std::countr_zero(m) >> 3), at, before);
      }
      counted -= static_cast<Lanes>(LoadLanes(bytes + at) == Lanes{});
      if (blocks == 255) {
        zeros += LaneSum(counted);
        counted = Lanes{};
        blocks = 0;
      }
    }
    zeros += LaneSum(counted);
  }
  for (; at < size; ++at) {
    if (at + length <= size && bytes[at + rare] == sought[rare])
      take(at, at, [&] { return zeros; });
    zeros += bytes[at] == 0;
  }
  return zeros == wordCount;
}

}  // namespace

bool Index::Open(std::string_view bytes, const FileIdentity& expected, CodePage page) {
  *this = Index();
  LeReader reader = ReaderOver(bytes);
  // The counts are read 64 bits wide, so that no sum or product of them overflows.
  auto readCount = [&reader](std::size_t at, std::uint64_t* out) {
    std::uint32_t value = 0;
    bool read = reader.U32(at, &value);
    *out = value;
    return read;
  };
  std::uint64_t device, inode, size, modified, topics, runs, words, dictionaryBytes, lengthsBytes,
      postingsBytes, pathBytes;
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
      !reader.U64(8, &device) || !reader.U64(16, &inode) || !reader.U64(24, &size) ||
      !reader.U64(32, &modified) || !readCount(40, &topics) || !readCount(44, &runs) ||
      !readCount(48, &words) || !readCount(52, &dictionaryBytes) || !readCount(56, &lengthsBytes) ||
      !readCount(60, &postingsBytes) || !readCount(kPathBytesAt, &pathBytes) ||
      pathBytes > kMostPathBytes)
    return false;
  // Words folded in another page's letters would leave out what this page's search finds.
  std::uint32_t recordedPage = 0;
  if (!reader.U32(kCodePageAt, &recordedPage) || recordedPage != static_cast<std::uint32_t>(page))
    return false;
  if (device != expected.device || inode != expected.inode || size != expected.size ||
      static_cast<std::int64_t>(modified) != expected.modifiedNanoseconds)
    return false;
  // Every count is below 2^32, so the sums cannot overflow 64 bits.
  std::uint64_t runsAt = kHeaderBytes + pathBytes;
  std::uint64_t dictionaryAt = runsAt + kRunBytes * runs;
  std::uint64_t lengthsAt = dictionaryAt + dictionaryBytes;
  std::uint64_t postingsAt = lengthsAt + lengthsBytes;
  if (postingsAt + postingsBytes != bytes.size()) return false;
  // A help file holds fewer topics than bytes: a larger count is not believed.
  if (topics > expected.size) return false;
  // Each word takes a varint of its lengths, so there are no more words than bytes there.
  if (words > lengthsBytes) return false;

  std::vector<TopicRun> topicRuns;
  topicRuns.reserve(runs);
  std::uint64_t ordinal = 0;
  for (std::uint64_t r = 0; r < runs; ++r) {
    std::uint32_t offset;
    std::uint16_t low, count;
    std::size_t at = runsAt + kRunBytes * r;
    if (!reader.U32(at, &offset) || !reader.U16(at + 4, &low) || !reader.U16(at + 6, &count) ||
        count == 0 || low + count > 0x10000)
      return false;
    std::uint64_t first = (std::uint64_t{offset} << 16) | low;
    if (!topicRuns.empty() && first < topicRuns.back().firstKey + topicRuns.back().count)
      return false;
    if (ordinal + count > topics) return false;
    topicRuns.push_back(
        {first, static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(ordinal)});
    ordinal += count;
  }
  if (ordinal != topics) return false;
  // A lookup counts the dictionary's zeros as it scans it (FindWords); here only that its
  // last word is ended, so that every word a scan finds ends within it.
  std::string_view dictionary(bytes.data() + dictionaryAt, dictionaryBytes);
  if (dictionary.empty() ? words != 0 : dictionary.back() != 0) return false;
  bytes_ = bytes;
  runs_ = std::make_shared<const std::vector<TopicRun>>(std::move(topicRuns));
  topicCount_ = topics;
  wordCount_ = words;
  dictionary_ = dictionary;
  lengthsAt_ = lengthsAt;
  postingsAt_ = postingsAt;
  postingsBytes_ = postingsBytes;
  page_ = page;
  return true;
}

bool Index::AddWordPostings(std::size_t at, std::size_t stop, bool bitmap,
                            std::vector<std::uint64_t>* bits) const {
  LeReader reader = ReaderOver(bytes_);
  std::size_t topics = topicCount_;
  if (bitmap) {
    std::size_t bitmapBytes = (topics + 7) / 8;
    if (stop - at != bitmapBytes) return false;
    for (std::size_t i = 0; i < bitmapBytes; ++i) {
      auto byte = static_cast<unsigned char>(bytes_[at + i]);
      if (i == bitmapBytes - 1 && topics % 8 && (byte >> (topics % 8))) return false;
      (*bits)[i / 8] |= std::uint64_t{byte} << (8 * (i % 8));
    }
    return true;
  }
  if (at == stop) return false;
  std::uint64_t ordinal = 0;
  for (bool first = true; at < stop; first = false) {
    std::uint32_t gap = 0;
    if (!ReadVarint(reader, &at, stop, &gap)) return false;
    ordinal = first ? gap : ordinal + gap + 1;
    if (ordinal >= topics) return false;
    (*bits)[ordinal / 64] |= std::uint64_t{1} << (ordinal % 64);
  }
  return true;
}

// The lengths are walked from the first word to the last one asked for, each checked to
// keep its postings within theirs; past that nothing is read.
bool Index::AddPostings(const std::vector<std::uint32_t>& words,
                        std::vector<std::uint64_t>* bits) const {
  LeReader reader = ReaderOver(bytes_);
  std::size_t at = lengthsAt_, next = 0;
  std::uint64_t start = 0;
  for (std::size_t word = 0; next < words.size() && word < wordCount_; ++word) {
    // Eight one-byte lengths of words not asked for at a time: most words are in a few
    // topics. Their sum only grows, so checking it after them is checking each.
    while (word + 8 <= words[next] && at + 8 <= postingsAt_) {
      std::uint64_t eight = packed_bytes::Load(bytes_.data() + at);
      if (eight & packed_bytes::kHigh) break;
      start += ByteSum((eight >> 1) & packed_bytes::kLow7);
      if (start > postingsBytes_) return false;
      word += 8;
      at += 8;
    }
    std::uint32_t length = 0;
    if (!ReadVarint(reader, &at, postingsAt_, &length)) return false;
    std::uint64_t end = start + (length >> 1);
    if (end > postingsBytes_) return false;
    if (word == words[next]) {
      if (!AddWordPostings(postingsAt_ + start, postingsAt_ + end, length & 1, bits)) return false;
      ++next;
    }
    start = end;
  }
  return next == words.size();
}

bool Index::Verify() const {
  if (bytes_.empty() || !HasSoundChecksum(bytes_)) return false;
  auto [ends, sound] = CheckDictionary(reinterpret_cast<const unsigned char*>(dictionary_.data()),
                                       dictionary_.size(), WordBytesOf(page_));
  if (!sound || ends != wordCount_) return false;
  LeReader reader = ReaderOver(bytes_);
  std::vector<std::uint64_t> bits((topicCount_ + 63) / 64);
  std::size_t at = lengthsAt_;
  std::uint64_t start = 0;
  for (std::size_t word = 0; word < wordCount_; ++word) {
    std::uint32_t length = 0;
    if (!ReadVarint(reader, &at, postingsAt_, &length)) return false;
    std::uint64_t end = start + (length >> 1);
    if (end > postingsBytes_ ||
        !AddWordPostings(postingsAt_ + start, postingsAt_ + end, length & 1, &bits))
      return false;
    start = end;
  }
  return at == postingsAt_ && start == postingsBytes_;
}

Narrowing Index::Narrow(const char* text, Candidates* candidates) const {
  std::string folded;
  const BYTE* fold = LetterCaseFold(page_);
  for (const char* p = text; *p; ++p)
    folded.push_back(static_cast<char>(fold[static_cast<unsigned char>(*p)]));
  std::size_t wordBytes = std::count_if(folded.begin(), folded.end(), [](char c) {
    return IsWordByte(static_cast<unsigned char>(c));
  });
  if (wordBytes < kFewestWordBytes) return Narrowing::kCannot;
  std::size_t words64 = (topicCount_ + 63) / 64;
  std::vector<std::uint64_t> result(words64, ~std::uint64_t{0}), run(words64);
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < folded.size();) {
    if (!IsWordByte(static_cast<unsigned char>(folded[i]))) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < folded.size() && IsWordByte(static_cast<unsigned char>(folded[i]))) ++i;
    if (!FindWords(dictionary_, wordCount_, std::string_view(folded).substr(start, i - start),
                   start > 0, i < folded.size(), &words))
      return Narrowing::kDamaged;
    // No word holds this run, so no topic holds the text: the other runs need not be read.
    if (words.empty()) {
      std::fill(result.begin(), result.end(), 0);
      break;
    }
    std::fill(run.begin(), run.end(), 0);
    if (!AddPostings(words, &run)) return Narrowing::kDamaged;
    for (std::size_t k = 0; k < words64; ++k) result[k] &= run[k];
  }
  candidates->runs_ = runs_;
  candidates->topicCount_ = topicCount_;
  candidates->bits_ = std::move(result);
  candidates->exact_ = wordBytes == folded.size() && FoldKeepsWordBytes(page_);
  return Narrowing::kNarrowed;
}

// The ordinals [first, last) of the database at this offset.
std::pair<std::size_t, std::size_t> OrdinalsOf(const std::vector<TopicRun>& runs,
                                               DWORD databaseOffset) {
  auto byKey = [](const TopicRun& run, std::uint64_t key) { return run.firstKey < key; };
  auto from =
      std::lower_bound(runs.begin(), runs.end(), std::uint64_t{databaseOffset} << 16, byKey);
  auto to = std::lower_bound(from, runs.end(), (std::uint64_t{databaseOffset} + 1) << 16, byKey);
  if (from == to) return {0, 0};
  return {from->firstOrdinal, (to - 1)->firstOrdinal + (to - 1)->count};
}

// ---- Candidates -------------------------------------------------------------------

Verdict Candidates::VerdictOn(TopicKey key) const {
  if (!runs_) return Verdict::kMayHold;
  std::uint64_t value = KeyValue(key);
  auto after =
      std::upper_bound(runs_->begin(), runs_->end(), value,
                       [](std::uint64_t k, const TopicRun& run) { return k < run.firstKey; });
  if (after == runs_->begin()) return Verdict::kMayHold;
  const TopicRun& run = *(after - 1);
  if (value >= run.firstKey + run.count) return Verdict::kMayHold;
  std::size_t ordinal = run.firstOrdinal + (value - run.firstKey);
  if (!((bits_[ordinal / 64] >> (ordinal % 64)) & 1)) return Verdict::kHoldsNot;
  return exact_ ? Verdict::kHolds : Verdict::kMayHold;
}

bool Candidates::KnowsTopics(DWORD databaseOffset, WORD count) const {
  if (!runs_) return false;
  auto byKey = [](const TopicRun& run, std::uint64_t key) { return run.firstKey < key; };
  std::uint64_t first = (std::uint64_t{databaseOffset} << 16) | kTopicNumberForm;
  auto from =
      std::lower_bound(runs_->begin(), runs_->end(), std::uint64_t{databaseOffset} << 16, byKey);
  auto to = std::lower_bound(from, runs_->end(), (std::uint64_t{databaseOffset} + 1) << 16, byKey);
  if (count == 0) return from == to;
  // One run of exactly the topic numbers 0 to count - 1 (runs of a database that long
  // are cut only at 65,535 topics, more than a database holds).
  return to - from == 1 && from->firstKey == first && from->count == count;
}

std::size_t Candidates::Count() const { return runs_ ? CountBetween(0, topicCount_) : 0; }

std::size_t Candidates::CountIn(DWORD databaseOffset) const {
  if (!runs_) return 0;
  auto [first, last] = OrdinalsOf(*runs_, databaseOffset);
  return CountBetween(first, last);
}

std::size_t Candidates::CountBetween(std::size_t first, std::size_t last) const {
  std::size_t count = 0;
  for (std::size_t i = first; i < last; ++i) count += (bits_[i / 64] >> (i % 64)) & 1;
  return count;
}

}  // namespace word_index
