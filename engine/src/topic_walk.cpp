// TopicWalk: the topics of one compressed database read through a window over its topic
// text and decoded with tables looked up once. Every step mirrors TopicStoredSize,
// ReadTopic and DecodeTopic, so that each topic comes out byte for byte as those give it;
// the window only replaces their read per topic.
#include <algorithm>
#include <new>
#include <vector>

#include "decoder.h"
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
  std::vector<BYTE> window;
  DWORD windowStart = 0;
  DWORD windowLength = 0;
  bool windowRead = false;
  bool windowAtEnd = false;
  std::vector<BYTE> stored;
  std::vector<BYTE> decoded;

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
      window.resize(request);
      windowStart = at;
      windowLength = ReadHelpFile(record.fileSlot, at, window.data(), request);
      windowAtEnd = windowLength < request;
      windowRead = true;
    }
    if (at - windowStart >= windowLength) return 0;
    DWORD got = std::min<DWORD>(count, windowLength - (at - windowStart));
    std::memcpy(out, window.data() + (at - windowStart), got);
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

  TopicBuffer DecodeCompressed(ContextNumber cn) {
    if (OpenSerialOf(database) != serial) return {nullptr, 0};
    WORD topic = TopicNumber(cn);
    TopicSpan span;
    if (topic == kNoTopic || topic >= HeaderWord(record, kHeaderTopicCount) || !indexOk ||
        !TopicSpanOf(LeReader(index.data(), index.size()), topic, &span))
      return {nullptr, 0};
    WORD length = std::min<WORD>(span.size, kMaxStoredLength);
    std::uint64_t at = std::uint64_t{record.baseOffset} + span.offset;
    // A read of nothing, or from past what the file service seeks to, reads nothing.
    if (length == 0 || at > 0x7FFFFFFF) return {nullptr, 0};
    WORD storedSize = static_cast<WORD>(length + 4);
    stored.assign(storedSize, 0);
    DWORD got = ReadStored(static_cast<DWORD>(at), length, stored.data());
    if (got == 0) return {nullptr, 0};
    WORD size = CompressedTopicSize(stored.data(), got);
    decoded.assign(size, 0);
    TopicBuffer buffer{decoded.data(), size};
    // A database whose tables cannot be used gives topics that stay zero-filled.
    if (!decodable) return buffer;
    ExpandTopicText(buffer.bytes + kTopicText, size - kTopicText, stored.data(), storedSize,
                    tables.keywords.get(), tables.huffman.get());
    WriteTopicHeader(record, &buffer);
    return buffer;
  }

  TopicBuffer DecodeOrdinary(ContextNumber cn) {
    WORD storedSize = TopicStoredSize(cn);
    if (storedSize == 0) return {nullptr, 0};
    stored.assign(storedSize, 0);
    WORD size = ReadTopic(cn, stored.data(), storedSize);
    if (size == 0) return {nullptr, 0};
    decoded.assign(size, 0);
    TopicBuffer buffer{decoded.data(), size};
    DecodeTopic(stored.data(), storedSize, &buffer, cn);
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
