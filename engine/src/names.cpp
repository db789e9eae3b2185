// SPDX-License-Identifier: MIT
// Topic names ("database!context") and the back trace of the last 20 topics.
#include <algorithm>

#include "internal.h"

namespace {

// Appends to a NUL-terminated text, never past the buffer's capacity.
class TextSink {
 public:
  // A capacity of 0 leaves the buffer untouched, here and in Append.
  TextSink(char* buffer, WORD capacity) : buffer_(buffer), capacity_(capacity) {
    if (capacity_ > 0) buffer_[0] = 0;
  }
  void Append(const char* text, std::size_t length) {
    if (capacity_ == 0) return;
    // One byte stays reserved for the NUL, so used_ never exceeds capacity_ - 1 and this
    // subtraction cannot wrap. With capacity 8, "database" keeps 7 characters.
    std::size_t room = capacity_ - 1u - used_;
    std::size_t n = std::min(room, length);
    std::memcpy(buffer_ + used_, text, n);
    used_ += n;
    buffer_[used_] = 0;
  }
  void Append(const char* text) { Append(text, std::strlen(text)); }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

void AppendDatabasePart(TextSink& sink, const DatabaseRecord& record) {
  const char* name = reinterpret_cast<const char*>(record.header + kHeaderName);
  // A name that fills all 14 bytes has no NUL, so the scan is bounded.
  std::size_t length = strnlen(name, 14);
  if (length > 0) {
    sink.Append(name, length);
  } else {
    char fileName[kOpenFilePathCapacity];
    GetDatabaseFileName(record.firstTopic, fileName, sizeof fileName);
    sink.Append(fileName);
  }
  sink.Append("!");
}

void AppendAsciiTopicName(TextSink& sink, const DatabaseRecord& record, ContextNumber cn) {
  LONG pair = ScanAsciiTopics(record, "", PositionOfContext(cn) - 1, CompareContextName);
  if (pair == kNoPosition) return;
  char line[81] = {};
  // The + 2 steps over the ">>" that opens a topic line.
  DWORD got = ReadHelpFile(record.fileSlot, static_cast<DWORD>(pair) + 2, line, 80);
  // A result above 80 is no byte count, so the line becomes empty.
  line[got <= 80 ? got : 0] = 0;
  sink.Append(line, std::strcspn(line, "\r\n"));
}

// position is the newest entry, and count, at most 20, says how many pops remain.
struct BackTraceRing {
  ContextNumber slots[20];
  int position;
  int count;
};
BackTraceRing backTrace;

}  // namespace

BYTE ContextNameOf(char* buffer, WORD capacity, ContextNumber cn) {
  if (!buffer) return 0;
  TextSink sink(buffer, capacity);
  DatabaseRecord record;
  WORD database = DatabaseHandleOf(cn);
  if (!FetchRecord(database, &record)) return 0;
  AppendDatabasePart(sink, record);
  if ((record.kind & kKindCompressedBit) && (LowWordOf(cn) & kTopicNumberForm)) {
    cn = ContextOfTopic(record, LowWordOf(cn) & 0x7FFF);
    if (LowWordOf(cn) & kTopicNumberForm) return 1;
  }
  LoadedTable strings(database, kTableContextStrings);
  if (strings.ok()) {
    WORD low = LowWordOf(cn);
    if (low == 0 || low > HeaderWord(record, kHeaderContextCount)) return 1;
    const LeReader& table = strings.stored();
    std::size_t at = AfterStrings(table, 0, low - 1u);
    if (at < table.size()) sink.Append(reinterpret_cast<const char*>(table.At(at)));
    return 1;
  }
  if (record.kind & kKindCompressedBit) return 0;
  if (record.kind & kKindAsciiBit) AppendAsciiTopicName(sink, record, cn);
  return 1;
}

void RecordBackTrace(ContextNumber cn) {
  if (cn == 0 || backTrace.slots[backTrace.position] == cn) return;
  // Once 20 entries are held, the step wraps onto the oldest and overwrites it.
  backTrace.position = (backTrace.position + 1) % 20;
  backTrace.slots[backTrace.position] = cn;
  if (backTrace.count < 20) ++backTrace.count;
}

ContextNumber PopBackTrace() {
  if (backTrace.count == 0) return 0;
  ContextNumber cn = backTrace.slots[backTrace.position];
  // Adding 19 modulo 20 steps back one slot without going negative: 0 becomes 19.
  backTrace.position = (backTrace.position + 19) % 20;
  --backTrace.count;
  return cn;
}
