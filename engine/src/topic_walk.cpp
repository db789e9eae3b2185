// SPDX-License-Identifier: MIT
// TopicWalk: the topics of one compressed database read through a window over its topic
// text and decoded with tables looked up once. Every step mirrors TopicStoredSize,
// ReadTopic and DecodeTopic, so that each topic comes out byte for byte as those give it;
// the window only replaces their read per topic, and a walk in topic order decodes the
// topic after the one asked for beside it, for the next Decode.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "format/topic_codec.h"
#include "internal.h"

namespace {

// Enough for the topic text of any but the largest databases in one read.
constexpr DWORD kWindowBytes = 4u << 20;
constexpr WORD kNoTopic = 0xFFFF;

std::vector<BYTE> CopyOfTable(WORD database, int kind, bool* ok) {
  LoadedTable table(database, kind);
  *ok = table.ok();
  if (!table.ok()) return {};
  return std::vector<BYTE>(table.stored().data(), table.stored().data() + table.stored().size());
}

}  // namespace

struct TopicWalk::State {
  WORD database = 0;
  DWORD serial = 0;
  DatabaseRecord record{};
  bool indexOk = false;
  std::vector<BYTE> index;
  bool mapLoaded = false;
  bool mapOk = false;
  std::vector<BYTE> map;
  bool decodable = false;
  DecodingTables tables;
  // Bytes of the file from windowStart on; windowAtEnd when the read came back short,
  // so that nothing past it can be read either.
  // Not a vector: the read fills what is used, and zeroing a whole database first was a
  // pass of its own.
  std::unique_ptr<BYTE[]> window;
  DWORD windowCapacity = 0;
  DWORD windowStart = 0;
  DWORD windowLength = 0;
  bool windowRead = false;
  bool windowAtEnd = false;
  // A topic's stored bytes, its TopicBuffer and how far it is decoded. A walk in topic
  // order decodes two topics side by side: the one asked for, and the next one, which
  // the next Decode finishes beside the one after it.
  struct Topic {
    std::vector<BYTE> stored;
    std::vector<BYTE> decoded;
    TopicBuffer buffer{nullptr, 0};
    TopicDecoding decoding;
  };
  Topic current, ahead;
  ContextNumber aheadCn = 0;
  WORD lastTopic = kNoTopic;

  // The bytes a read of `count` bytes at `at` would give, copied to `out`.
  DWORD ReadStored(DWORD at, WORD count, BYTE* out) {
    bool inside = windowRead && at >= windowStart &&
                  (windowAtEnd || static_cast<std::uint64_t>(at) + count <=
                                      std::uint64_t{windowStart} + windowLength);
    if (!inside) {
      std::uint64_t databaseEnd =
          std::uint64_t{record.baseOffset} + HeaderDword(record, kHeaderDatabaseSize);
      std::uint64_t rest = databaseEnd > at ? databaseEnd - at : 0;
      DWORD request =
          std::max<DWORD>(count, static_cast<DWORD>(std::min<std::uint64_t>(rest, kWindowBytes)));
      if (request > windowCapacity) {
        // Should the allocation fail, nothing of the old window is used again.
        window.reset();
        windowCapacity = 0;
        windowRead = false;
        window.reset(new BYTE[request]);
        windowCapacity = request;
      }
      windowStart = at;
      windowLength = ReadHelpFile(record.fileSlot, at, window.get(), request);
      windowAtEnd = windowLength < request;
      windowRead = true;
    }
    if (at - windowStart >= windowLength) return 0;
    DWORD got = std::min<DWORD>(count, windowLength - (at - windowStart));
    std::memcpy(out, window.get() + (at - windowStart), got);
    return got;
  }

  WORD TopicNumber(ContextNumber cn) {
    WORD low = LowWordOf(cn);
    bool needsMap =
        low != 0 && !(low & kTopicNumberForm) && low <= HeaderWord(record, kHeaderContextCount);
    if (needsMap && !mapLoaded) {
      map = CopyOfTable(database, kTableContextMap, &mapOk);
      mapLoaded = true;
    }
    LeReader mapReader(map.data(), map.size());
    return TopicNumberWithMap(record, needsMap && mapOk ? &mapReader : nullptr, cn);
  }

  // Reads topic `topic` into `into` and gives whether its text is left to decode; when it
  // is not, `into.buffer` is already the answer (none, or a buffer that stays zero-filled).
  bool Read(WORD topic, Topic& into) {
    into.buffer = {nullptr, 0};
    TopicSpan span;
    if (topic == kNoTopic || topic >= HeaderWord(record, kHeaderTopicCount) || !indexOk ||
        !TopicSpanOf(LeReader(index.data(), index.size()), topic, &span))
      return false;
    WORD length = std::min<WORD>(span.size, kMaxStoredLength);
    std::uint64_t at = std::uint64_t{record.baseOffset} + span.offset;
    // A read of nothing, or from past what the file service seeks to, reads nothing.
    if (length == 0 || at > 0x7FFFFFFF) return false;
    // What the read does not give is zero, as in a buffer zeroed first.
    into.stored.resize(static_cast<WORD>(length + 4));
    DWORD got = ReadStored(static_cast<DWORD>(at), length, into.stored.data());
    std::memset(into.stored.data() + got, 0, into.stored.size() - got);
    if (got == 0) return false;
    WORD size = CompressedTopicSize(into.stored.data(), got);
    // A database whose tables cannot be used gives topics that stay zero-filled.
    if (!decodable) {
      into.decoded.assign(size, 0);
      into.buffer = {into.decoded.data(), size};
      return false;
    }
    // Only the header is zeroed now, and after the decoding what it left of the text: the
    // rest the decoder writes, and zeroing it first was a second pass over every topic.
    into.decoded.resize(size);
    std::memset(into.decoded.data(), 0, kTopicText);
    into.buffer = {into.decoded.data(), size};
    return true;
  }

  // Zeroes the text buffer of `topic` past the `length` bytes the decoder wrote.
  static void ClearAfter(Topic& topic, std::size_t length) {
    std::span<BYTE> text = TextOf(topic);
    std::memset(text.data() + length, 0, text.size() - length);
  }

  static std::span<BYTE> TextOf(Topic& topic) {
    return {topic.buffer.bytes + kTopicText,
            static_cast<std::size_t>(topic.buffer.size - kTopicText)};
  }

  TopicBuffer DecodeCompressed(ContextNumber cn) {
    if (OpenSerialOf(database) != serial) return {nullptr, 0};
    WORD topic = TopicNumber(cn);
    // The topic decoded ahead is taken whichever form names it: a walk by NextTopic names
    // a topic with a context string by its context number.
    bool inOrder = true;
    if (aheadCn != 0 && topic == TopicNumber(aheadCn)) {
      std::swap(current, ahead);
    } else {
      inOrder = lastTopic != kNoTopic && topic == lastTopic + 1;
      aheadCn = 0;
      lastTopic = topic;
      if (!Read(topic, current)) return current.buffer;
      current.decoding = StartTopicDecoding(TextOf(current), current.stored);
    }
    aheadCn = 0;
    lastTopic = topic;
    WORD next = static_cast<WORD>(topic + 1);
    Topic* beside = nullptr;
    if (inOrder && next < kTopicNumberForm && Read(next, ahead)) {
      ahead.decoding = StartTopicDecoding(TextOf(ahead), ahead.stored);
      beside = &ahead;
      aheadCn = MakeContextNumber(database, static_cast<WORD>(kTopicNumberForm | next));
    }
    std::size_t length = FinishTopicDecoding(current.decoding, beside ? &beside->decoding : nullptr,
                                             tables.codec.get());
    ClearAfter(current, length);
    WriteTopicHeader(record, &current.buffer);
    return current.buffer;
  }

  TopicBuffer DecodeOrdinary(ContextNumber cn) {
    WORD storedSize = TopicStoredSize(cn);
    if (storedSize == 0) return {nullptr, 0};
    aheadCn = 0;
    lastTopic = kNoTopic;
    current.stored.assign(storedSize, 0);
    WORD size = ReadTopic(cn, current.stored.data(), storedSize);
    if (size == 0) return {nullptr, 0};
    current.decoded.assign(size, 0);
    TopicBuffer buffer{current.decoded.data(), size};
    DecodeTopic(current.stored.data(), storedSize, &buffer, cn);
    return buffer;
  }
};

TopicWalk::TopicWalk(ContextNumber database) : state_(new (std::nothrow) State) {
  if (!state_) return;
  state_->database = DatabaseHandleOf(database);
  state_->serial = OpenSerialOf(state_->database);
  if (!FetchRecord(state_->database, &state_->record) ||
      !(state_->record.kind & kKindCompressedBit))
    return;
  try {
    state_->index = CopyOfTable(state_->database, kTableTopicIndex, &state_->indexOk);
  } catch (const std::bad_alloc&) {
    state_->indexOk = false;
  }
  state_->decodable = DecodingTablesOf(state_->database, &state_->tables);
}

TopicWalk::~TopicWalk() { delete state_; }

TopicBuffer TopicWalk::Decode(ContextNumber cn) {
  if (!state_) return {nullptr, 0};
  try {
    if (DatabaseHandleOf(cn) == state_->database && (state_->record.kind & kKindCompressedBit) &&
        state_->serial != 0)
      return state_->DecodeCompressed(cn);
    return state_->DecodeOrdinary(cn);
  } catch (const std::bad_alloc&) {
    return {nullptr, 0};
  }
}
