// Finding, reading and decoding one topic into a TopicBuffer.
//
// Compressed topics pass through two stages: a Huffman tree walked bit by bit (when the
// database has one), then keyword, run and escape codes. The decoder makes one pass,
// allocates nothing and never writes past the TopicBuffer or reads past the stored bytes.
#include <algorithm>

#include "format/huffman_tree.h"
#include "internal.h"

namespace {

// Sizes stay small enough that stored length + 4 and text length + 8 fit 16 bits.
constexpr WORD kMaxStoredLength = 0xFFFB;
constexpr WORD kMaxTextLength = 0xFFF7;
constexpr WORD kMaxPlainTextLength = 0xFFF4;

struct TopicLocation {
  bool located = false;
  DWORD offset = 0;
  WORD length = 0;
  std::int64_t textEnd = -1;  // ASCII: bytes of text before the next topic line; -1 = all
};

WORD ClampLength(std::int64_t length, WORD limit) {
  return static_cast<WORD>(std::clamp<std::int64_t>(length, 0, limit));
}

TopicLocation LocateCompressed(const DatabaseRecord& record, ContextNumber cn) {
  TopicLocation location;
  WORD topic = TopicNumberOf(record, cn);
  if (topic == 0xFFFF || topic >= HeaderWord(record, kHeaderTopicCount)) return location;
  LoadedTable index(HandleOf(record), kTableTopicIndex);
  TopicSpan span;
  if (!index.ok() || !TopicSpanOf(index.stored(), topic, &span)) return location;
  location.located = true;
  location.offset = span.offset;
  location.length = std::min<WORD>(span.size, kMaxStoredLength);
  return location;
}

TopicLocation LocateAscii(const DatabaseRecord& record, ContextNumber cn) {
  TopicLocation location;
  LONG derived = PositionOfContext(cn);
  LONG next = ScanAsciiTopics(record, "", derived + 4, CompareContextName);
  LONG own = ScanAsciiTopics(record, "", derived - 1, CompareContextName);
  if (next == kNoPosition) {
    DWORD fileLength = ReadHelpFile(record.fileSlot, 0, nullptr, 0);
    location.length = fileLength == kReadFailed ? 0 : ClampLength(fileLength, kMaxTextLength);
  } else {
    location.length = ClampLength(static_cast<std::int64_t>(next) - derived, kMaxTextLength);
  }
  location.located = true;
  if (own == kNoPosition) {
    location.length = 0;  // no topic line from here on: nothing is read
    return location;
  }
  location.offset = static_cast<DWORD>(own);
  // The text ends exactly where the next topic line begins.
  if (next != kNoPosition) location.textEnd = std::max<std::int64_t>(0, static_cast<std::int64_t>(next) - own);
  return location;
}

TopicLocation LocateTopic(const DatabaseRecord& record, ContextNumber cn) {
  if (record.kind & 1) return LocateCompressed(record, cn);
  if (record.kind & 2) return LocateAscii(record, cn);
  TopicLocation location;
  DWORD fileLength = ReadHelpFile(record.fileSlot, 0, nullptr, 0);
  location.located = true;
  location.length = fileLength == kReadFailed ? 0 : ClampLength(fileLength, kMaxPlainTextLength);
  return location;
}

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
LeReader Keyword(const Keywords& keywords, unsigned number) {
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

void ExpandTopicText(BYTE* destination, std::size_t capacity, const BYTE* stored, std::size_t storedSize,
                     const Keywords& keywords, const BYTE* tree) {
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

bool DecodeCompressed(const BYTE* stored, WORD storedCapacity, TopicBuffer* topic, const DatabaseRecord& first) {
  WORD database = HandleOf(first);
  HGLOBAL tree = LoadTable(database, kTableHuffmanTree);
  HGLOBAL keywords = LoadTable(database, kTableKeywords);
  tree = LoadTable(database, kTableHuffmanTree);
  DatabaseRecord record;
  if (!FetchRecord(database, &record) || record.tables[kTableKeywords] != keywords ||
      record.tables[kTableHuffmanTree] != tree)
    return false;
  LockedBlock treeLock(tree), keywordLock(keywords);
  if ((tree && !treeLock) || (keywords && !keywordLock)) return false;
  Keywords keywordTable{keywordLock.bytes(), keywordLock.size()};
  ExpandTopicText(topic->bytes + kTopicText, topic->size - kTopicText, stored, storedCapacity, keywordTable,
                  treeLock.bytes());
  return true;
}

}  // namespace

WORD TopicStoredSize(ContextNumber cn) {
  DatabaseRecord record;
  if (!FetchRecord(DatabaseHandleOf(cn), &record)) return 0;
  TopicLocation location = LocateTopic(record, cn);
  return location.located ? static_cast<WORD>(location.length + 4) : 0;
}

WORD ReadTopic(ContextNumber cn, BYTE* stored, WORD capacity) {
  DatabaseRecord record;
  if (!stored || capacity == 0 || !FetchRecord(DatabaseHandleOf(cn), &record)) return 0;
  TopicLocation location = LocateTopic(record, cn);
  if (!location.located) return 0;
  // Room for the NUL after the bytes read.
  WORD count = std::min<WORD>(location.length, static_cast<WORD>(capacity - 1));
  if (record.kind & 1) {
    std::uint64_t at = static_cast<std::uint64_t>(record.baseOffset) + location.offset;
    DWORD got = at > 0xFFFFFFFFu ? 0 : ReadHelpFile(record.fileSlot, static_cast<DWORD>(at), stored, count);
    if (got == 0) return 0;
    WORD decodedLength = got >= 2 ? Le16(stored) : stored[0];
    return static_cast<WORD>(std::min(decodedLength, kMaxTextLength) + 8);
  }
  DWORD offset = (record.kind & 2) ? record.baseOffset + location.offset : 0;
  DWORD got = count == 0 ? 0 : ReadHelpFile(record.fileSlot, offset, stored, count);
  std::size_t end = got;
  if (location.textEnd >= 0) end = std::min<std::size_t>(end, static_cast<std::size_t>(location.textEnd));
  stored[end] = 0;
  return static_cast<WORD>(end + 8);
}

BYTE DecodeTopic(const BYTE* stored, WORD storedCapacity, TopicBuffer* topic, ContextNumber cn) {
  DatabaseRecord record;
  if (!FetchRecord(DatabaseHandleOf(cn), &record)) return 1;
  if (!stored || !topic || !topic->bytes || topic->size < kTopicText + 1) return 1;
  if (record.kind & 1) {
    if (!DecodeCompressed(stored, storedCapacity, topic, record)) return 1;
  } else {
    std::size_t room = topic->size - kTopicText - 1u;
    const void* nul = std::memchr(stored, 0, storedCapacity);
    std::size_t length = nul ? static_cast<const BYTE*>(nul) - stored : storedCapacity;
    length = std::min(length, room);
    std::memcpy(topic->bytes + kTopicText, stored, length);
    topic->bytes[kTopicText + length] = 0;
  }
  BYTE control = record.header[kHeaderControlChar];
  topic->bytes[kTopicControlChar] = control;
  topic->bytes[kTopicHiddenLineChar] = control;
  topic->bytes[kTopicKind] = record.kind;
  PutLe16(topic->bytes + kTopicCachedLine, 1);
  PutLe16(topic->bytes + kTopicCachedOffset, kTopicText);
  return 0;
}

HGLOBAL DecodeTopicToBlock(ContextNumber cn, WORD* size) {
  WORD storedSize = TopicStoredSize(cn);
  HGLOBAL stored = storedSize ? AllocBlock(storedSize) : 0;
  if (storedSize && !stored) return 0;
  BYTE* storedBytes = LockBlock(stored);
  WORD decodedSize = storedBytes ? ReadTopic(cn, storedBytes, storedSize) : 0;
  *size = std::max<WORD>(decodedSize, kTopicText + 1);
  HGLOBAL decoded = AllocBlock(*size);
  if (decoded && decodedSize) {
    TopicBuffer topic{LockBlock(decoded), *size};
    DecodeTopic(storedBytes, storedSize, &topic, cn);
    UnlockBlock(decoded);
  }
  if (stored) UnlockBlock(stored);
  FreeBlock(stored);
  return decoded;
}
