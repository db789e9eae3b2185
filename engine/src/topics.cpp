// SPDX-License-Identifier: MIT
// Finding, reading and decoding one topic into a TopicBuffer.
//
// Compressed topics pass through two stages, undone by the topic codec of format/: a
// Huffman code (when the database has one), then keyword, run and escape codes.
#include <algorithm>

#include "format/topic_codec.h"
#include "internal.h"

namespace {

// Leaves room for the sizes built on it in 16 bits: 0xFFF4 + 8 is 0xFFFC.
constexpr WORD kMaxPlainTextLength = 0xFFF4;

// located with length 0 is still a topic, an empty one, and differs from not located. For
// compressed and ASCII topics offset is relative to the record's baseOffset, which ReadTopic adds.
struct TopicLocation {
  bool located = false;
  DWORD offset = 0;
  WORD length = 0;
  std::int64_t textEnd = -1;  // ASCII: bytes of text before the next topic line; -1 = all
};

// Clamping happens in 64 bits before the narrowing, so a negative difference becomes 0 and a large
// one the limit instead of wrapping.
WORD ClampLength(std::int64_t length, WORD limit) {
  return static_cast<WORD>(std::clamp<std::int64_t>(length, 0, limit));
}

TopicLocation LocateCompressed(const DatabaseRecord& record, ContextNumber cn) {
  TopicLocation location;
  WORD topic = TopicNumberOf(record, cn);
  // 0xFFFF means the context has no topic number; the second test keeps out numbers the header
  // does not count.
  if (topic == 0xFFFF || topic >= HeaderWord(record, kHeaderTopicCount)) return location;
  LoadedTable index(HandleOf(record), kTableTopicIndex);
  TopicSpan span;
  if (!index.ok() || !TopicSpanOf(index.stored(), topic, &span)) return location;
  location.located = true;
  location.offset = span.offset;
  location.length = std::min<WORD>(span.size, kMaxStoredLength);
  return location;
}

// Two scans around the position derived from cn find the topic's own line and the one after it.
// length counts from the derived position but textEnd from the line found: with derived 100, own
// 103 and next 250, up to 150 bytes are read and the text is cut at 147.
TopicLocation LocateAscii(const DatabaseRecord& record, ContextNumber cn) {
  TopicLocation location;
  LONG derived = PositionOfContext(cn);
  LONG next = ScanAsciiTopics(record, "", derived + 4, CompareContextName);
  LONG own = ScanAsciiTopics(record, "", derived - 1, CompareContextName);
  if (next == kNoPosition) {
    // With no following topic line, the whole file length serves as an upper bound on the read,
    // and textEnd stays -1.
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
  if (next != kNoPosition)
    location.textEnd = std::max<std::int64_t>(0, static_cast<std::int64_t>(next) - own);
  return location;
}

TopicLocation LocateTopic(const DatabaseRecord& record, ContextNumber cn) {
  if (record.kind & kKindCompressedBit) return LocateCompressed(record, cn);
  if (record.kind & kKindAsciiBit) return LocateAscii(record, cn);
  TopicLocation location;
  DWORD fileLength = ReadHelpFile(record.fileSlot, 0, nullptr, 0);
  location.located = true;
  location.length = fileLength == kReadFailed ? 0 : ClampLength(fileLength, kMaxPlainTextLength);
  return location;
}

bool DecodeCompressed(const BYTE* stored, WORD storedCapacity, TopicBuffer* topic,
                      const DatabaseRecord& first) {
  DecodingTables tables;
  if (!DecodingTablesOf(HandleOf(first), &tables)) return false;
  ExpandTopicText({topic->bytes + kTopicText, static_cast<std::size_t>(topic->size - kTopicText)},
                  {stored, storedCapacity}, tables.codec.get());
  return true;
}

}  // namespace

// The stored topic begins with its decoded length; a word of 100 gives a buffer size of 108. At
// least one byte must have been read, and when only one was, it alone is the length.
WORD CompressedTopicSize(const BYTE* stored, DWORD got) {
  WORD decodedLength = got >= 2 ? Le16(stored) : stored[0];
  return static_cast<WORD>(std::min(decodedLength, kMaxTextLength) + 8);
}

void WriteTopicHeader(const DatabaseRecord& record, TopicBuffer* topic) {
  BYTE control = record.header[kHeaderControlChar];
  topic->bytes[kTopicControlChar] = control;
  topic->bytes[kTopicHiddenLineChar] = control;
  topic->bytes[kTopicKind] = record.kind;
  PutLe16(topic->bytes + kTopicCachedLine, 1);
  PutLe16(topic->bytes + kTopicCachedOffset, kTopicText);
}

// Gives the buffer size to pass to ReadTopic, or 0 when there is no topic. An empty topic still
// gives 4.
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
  if (record.kind & kKindCompressedBit) {
    std::uint64_t at = static_cast<std::uint64_t>(record.baseOffset) + location.offset;
    DWORD got =
        at > 0xFFFFFFFFu ? 0 : ReadHelpFile(record.fileSlot, static_cast<DWORD>(at), stored, count);
    return got == 0 ? 0 : CompressedTopicSize(stored, got);
  }
  DWORD offset = (record.kind & kKindAsciiBit) ? record.baseOffset + location.offset : 0;
  DWORD got = count == 0 ? 0 : ReadHelpFile(record.fileSlot, offset, stored, count);
  std::size_t end = got;
  if (location.textEnd >= 0)
    end = std::min<std::size_t>(end, static_cast<std::size_t>(location.textEnd));
  stored[end] = 0;
  return static_cast<WORD>(end + 8);
}

BYTE DecodeTopic(const BYTE* stored, WORD storedCapacity, TopicBuffer* topic, ContextNumber cn) {
  DatabaseRecord record;
  if (!FetchRecord(DatabaseHandleOf(cn), &record)) return 1;
  if (!stored || !topic || !topic->bytes || topic->size < kTopicText + 1) return 1;
  if (record.kind & kKindCompressedBit) {
    if (!DecodeCompressed(stored, storedCapacity, topic, record)) return 1;
  } else {
    std::size_t room = topic->size - kTopicText - 1u;
    const void* nul = std::memchr(stored, 0, storedCapacity);
    std::size_t length = nul ? static_cast<const BYTE*>(nul) - stored : storedCapacity;
    length = std::min(length, room);
    std::memcpy(topic->bytes + kTopicText, stored, length);
    topic->bytes[kTopicText + length] = 0;
  }
  WriteTopicHeader(record, topic);
  return 0;
}

// Runs the three steps in order: size, read, decode. The caller owns the returned block. *size is
// set only once the stored block could be allocated, and is then at least kTopicText + 1, even for
// a topic that could not be read.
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
  // The stored bytes are the decoder's input, so they stay locked until DecodeTopic has returned.
  if (stored) UnlockBlock(stored);
  FreeBlock(stored);
  return decoded;
}
