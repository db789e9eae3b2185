// SPDX-License-Identifier: MIT
// Names to topics, and the walk through topics in stored order.
#include <algorithm>
#include <string>
#include <vector>

#include "internal.h"
#include "platform/kernel/dos.h"

namespace {

bool IsWordEnd(BYTE c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only the low byte of the routine's answer counts: a return of 0x100 is no match.
bool Matches(CompareRoutine compare, const char* sought, const char* stored, WORD max,
             BYTE caseSensitive, BYTE wordEnd) {
  return (compare(sought, stored, max, caseSensitive, wordEnd) & 0xFF) != 0;
}

// Compares the stored strings one by one and, when none matches, goes on with the next database
// through FindContextWith. That chain ends at a context number that is an open error or has no
// record to fetch.
ContextNumber FindInCompressed(const char* name, const DatabaseRecord& record, ContextNumber cn,
                               CompareRoutine compare) {
  WORD database = HandleOf(record);
  LoadedTable strings(database, kTableContextStrings);
  if (!strings.ok()) return 0;
  const LeReader& table = strings.stored();
  WORD count = HeaderWord(record, kHeaderContextCount);
  WORD base = HeaderWord(record, kHeaderContextBase);
  BYTE caseSensitive = record.header[kHeaderAttributes] & 1;
  WORD low = LowWordOf(cn);
  WORD passed = 0;
  std::size_t at = 0;
  // A search from a context number passes over the strings stored before it.
  if (low >= 1 && low <= 0x7FFF) {
    passed = static_cast<WORD>(low - 1);
    at = AfterStrings(table, 0, passed);
  }
  for (; passed < count && at < table.size(); ++passed) {
    const char* stored = reinterpret_cast<const char*>(table.At(at));
    if (Matches(compare, name, stored, 0xFFFF, caseSensitive, 0))
      return MakeContextNumber(database, static_cast<WORD>(passed + 1 + base));
    at = AfterString(table, at);
  }
  return FindContextWith(name, record.nextDatabase, compare);
}

// A file named before "!" by a relative name is looked for first beside the file of the
// database that holds the name, so that help files installed together reach each other
// from any current folder; then where OpenDatabase looks for it. A database already open
// under that file name or database name is found either way.
ContextNumber OpenNamedDatabase(const std::string& databasePart, ContextNumber linking) {
  bool relative = !databasePart.empty() && databasePart[0] != '/' && databasePart[0] != '$';
  std::string linkingPath = relative && !IsOpenError(linking) ? GetDatabaseFilePath(linking) : "";
  std::size_t slash = linkingPath.rfind('/');
  if (slash != std::string::npos) {
    std::string beside = linkingPath.substr(0, slash + 1) + databasePart;
    ContextNumber found = IsRegularFile(beside.c_str()) ? OpenDatabase(beside.c_str()) : 0;
    if (!IsOpenError(found)) return found;
  }
  return OpenDatabase(databasePart.c_str());
}

}  // namespace

// Nonzero for a match. An empty `sought` matches every name, which the ASCII scans use to find
// whichever topic comes next. With `wordEnd`, the stored name may also end at a blank or line end:
// "print" matches "Print setup" when case is ignored, but not "printer".
int CompareContextName(const char* sought, const char* stored, WORD max, BYTE caseSensitive,
                       BYTE wordEnd) {
  if (!sought || !stored) return 0;
  if (sought[0] == 0) return 1;
  for (unsigned i = 0; i < max; ++i) {
    BYTE a = static_cast<BYTE>(sought[i]);
    BYTE b = static_cast<BYTE>(stored[i]);
    if (!caseSensitive) {
      a = ascii::Lower(a);
      b = ascii::Lower(b);
    }
    if (a != b) return wordEnd && a == 0 && IsWordEnd(b) ? 1 : 0;
    if (a == 0) return 1;
  }
  // The first `max` characters were equal, which is enough for a match.
  return 1;
}

ContextNumber FindContextWith(const char* name, ContextNumber cn, CompareRoutine compare) {
  if (!name || !compare) return 0;
  bool afterDatabasePart = false;
  const char* bang = std::strchr(name, '!');
  if (bang && bang != name) {
    cn = OpenNamedDatabase(std::string(name, bang), cn);
    name = bang + 1;
    afterDatabasePart = true;
  }
  if (IsOpenError(cn)) return 0;
  DatabaseRecord record;
  WORD database = DatabaseHandleOf(cn);
  if (!FetchRecord(database, &record)) return 0;
  if (record.kind & kKindCompressedBit) {
    if (name[0] == 0) {
      // The two bytes after the NUL are a low word given directly (a hotspot's number form).
      if (afterDatabasePart) return 0;
      return MakeContextNumber(database, Le16(reinterpret_cast<const BYTE*>(name) + 1));
    }
    return FindInCompressed(name, record, cn, compare);
  }
  if (record.kind & kKindAsciiBit) {
    if (name[0] == 0) return 0;
    return ContextOfPosition(database, ScanAsciiTopics(record, name, 0, compare));
  }
  return name[0] == 0 ? MakeContextNumber(database, 1) : 0;
}

ContextNumber FindContext(const char* name, ContextNumber cn) {
  return FindContextWith(name, cn, CompareContextName);
}

LONG ScanAsciiTopics(const DatabaseRecord& record, const char* name, LONG start,
                     CompareRoutine compare) {
  constexpr std::size_t kWindow = 512, kKept = 64, kLongestTopicLine = 255;
  WORD max = static_cast<WORD>(std::strlen(name) + 1);
  std::int64_t windowStart = start < 0 ? 0 : start;
  BYTE window[kWindow + 1];
  std::size_t kept = 0;
  for (;;) {
    std::int64_t readAt = windowStart + static_cast<std::int64_t>(kept);
    std::int64_t room =
        std::min<std::int64_t>(kWindow - kept, std::int64_t(kAsciiScanLimit) - readAt);
    DWORD got = room <= 0 ? 0
                          : ReadHelpFile(record.fileSlot, static_cast<DWORD>(readAt), window + kept,
                                         static_cast<WORD>(room));
    std::size_t total = kept + got;
    if (total == 0) return kNoPosition;
    window[total] = 0;
    std::size_t text = std::strlen(reinterpret_cast<const char*>(window));
    bool full = total == kWindow;
    for (std::size_t i = 0; i < text; ++i) {
      if (window[i] != '>') continue;
      bool topicLine = i + 1 < text && window[i + 1] == '>' &&
                       (i > 0 ? window[i - 1] == '\n' : windowStart == 0);
      ++i;  // the search goes on two characters after each ">"
      if (!topicLine) continue;
      const char* candidate = reinterpret_cast<const char*>(window + i + 1);
      std::size_t rest = text - i - 1;
      // A line cut by a full window's end is compared in the next window when it starts in
      // the bytes kept for it (its line feed with it), else read whole from the file.
      bool cut = full && text == total && !std::memchr(candidate, '\n', rest) &&
                 !std::memchr(candidate, '\r', rest);
      if (cut && i - 1 > kWindow - kKept) continue;
      char wholeLine[kLongestTopicLine + 1];
      if (cut) {
        DWORD lineBytes =
            ReadHelpFile(record.fileSlot, static_cast<DWORD>(windowStart + std::int64_t(i) + 1),
                         wholeLine, kLongestTopicLine);
        wholeLine[lineBytes <= kLongestTopicLine ? lineBytes : 0] = 0;
        candidate = wholeLine;
      }
      if (Matches(compare, name, candidate, max, 0, 1))
        return static_cast<LONG>(windowStart + static_cast<std::int64_t>(i - 1));
    }
    if (full) {
      std::memmove(window, window + kWindow - kKept, kKept);
      windowStart += kWindow - kKept;
      kept = kKept;
    } else {
      windowStart += static_cast<std::int64_t>(total);
      kept = 0;
    }
  }
}

bool AsciiTopicFileIsCut(ContextNumber cn) {
  DatabaseRecord record;
  // Only an ASCII topic file: the compressed kind has the ASCII bit set as well.
  if (!FetchRecord(DatabaseHandleOf(cn), &record) || record.kind != kKindAscii) return false;
  DWORD length = ReadHelpFile(record.fileSlot, 0, nullptr, 0);
  if (length == kReadFailed || length <= kAsciiAddressLimit) return false;
  // Past the scan limit nothing is known but that it is not shown.
  return length > kAsciiScanLimit || ScanAsciiTopics(record, "", LONG(kAsciiAddressLimit) - 1,
                                                     CompareContextName) != kNoPosition;
}

ContextNumber ContextOfPosition(WORD database, LONG position) {
  // Positions from 256 KB on do not fit the low word; they name no topic rather than an
  // earlier one.
  if (position < 0 || static_cast<DWORD>(position) >= kAsciiAddressLimit) return 0;
  // A quarter of the position fits the low word, and PositionOfContext gives it back rounded down:
  // 1030 becomes 257, then 1028.
  return MakeContextNumber(database, static_cast<WORD>(position >> 2));
}

// The context map is loaded only for a low word from 1 to the context count; the others are
// answered without it.
WORD TopicNumberOf(const DatabaseRecord& record, ContextNumber cn) {
  WORD low = LowWordOf(cn);
  if (low == 0 || (low & kTopicNumberForm) || low > HeaderWord(record, kHeaderContextCount))
    return TopicNumberWithMap(record, nullptr, cn);
  LoadedTable map(HandleOf(record), kTableContextMap);
  return TopicNumberWithMap(record, map.ok() ? &map.stored() : nullptr, cn);
}

// 0xFFFF means no topic. The map holds 16-bit entries in context order, so low word 3 reads the
// entry at byte 4, while 0x8005 is topic 5 directly.
WORD TopicNumberWithMap(const DatabaseRecord& record, const LeReader* map, ContextNumber cn) {
  WORD low = LowWordOf(cn);
  if (low == 0) return 0xFFFF;
  if (low & kTopicNumberForm) return low & 0x7FFF;
  if (low > HeaderWord(record, kHeaderContextCount)) return 0xFFFF;
  WORD topic = 0xFFFF;
  if (!map || !map->U16(2u * (low - 1), &topic)) return 0xFFFF;
  return topic;
}

namespace {

// Each topic's first context number (0: none) from a pass over one database's context map,
// kept for the next call: a walk by NextTopic asks at every step, and a pass for each
// step made a walk of n topics take n * n / 2 reads of the map. It is made again for
// another database, another opening of it, or another map or header.
struct FirstContexts {
  WORD database = 0;
  DWORD serial = 0;
  const BYTE* map = nullptr;
  std::size_t entries = 0;
  WORD topics = 0;
  std::vector<WORD> ofTopic;
};
FirstContexts gFirstContexts;

const std::vector<WORD>& FirstContextsOf(WORD database, const LeReader& map, std::size_t entries,
                                         WORD topics) {
  FirstContexts& kept = gFirstContexts;
  DWORD serial = OpenSerialOf(database);
  if (serial != 0 && kept.database == database && kept.serial == serial && kept.map == map.data() &&
      kept.entries == entries && kept.topics == topics)
    return kept.ofTopic;
  kept = {database, serial, map.data(), entries, topics, {}};
  // A database without topics still names topic 0 by its context, as the pass did.
  kept.ofTopic.assign(std::max<std::size_t>(topics, 1), 0);
  const BYTE* at = map.data();
  for (std::size_t i = 0; i < entries; ++i, at += 2) {
    WORD topic = Le16(at);
    if (topic < kept.ofTopic.size() && kept.ofTopic[topic] == 0)
      kept.ofTopic[topic] = static_cast<WORD>(i + 1);
  }
  return kept.ofTopic;
}

}  // namespace

ContextNumber ContextOfTopic(const DatabaseRecord& record, WORD topic) {
  WORD database = HandleOf(record);
  LoadedTable map(database, kTableContextMap);
  if (!map.ok()) return MakeContextNumber(database, 0);
  WORD topics = HeaderWord(record, kHeaderTopicCount);
  if (topic >= topics) topic = 0;
  // Context numbers stop at 0x7FFF: later map entries cannot be named.
  std::size_t entries = std::min<std::size_t>(
      {HeaderWord(record, kHeaderContextCount), 0x7FFF, map.stored().size() / 2});
  const std::vector<WORD>& first = FirstContextsOf(database, map.stored(), entries, topics);
  if (topic < first.size() && first[topic] != 0) return MakeContextNumber(database, first[topic]);
  // A topic number of 32,768 or more has no topic-number form.
  if (topic >= kTopicNumberForm) return MakeContextNumber(database, 0);
  return MakeContextNumber(database, static_cast<WORD>(kTopicNumberForm + topic));
}

namespace {

ContextNumber StepTopic(ContextNumber cn, int step) {
  DatabaseRecord record;
  WORD database = DatabaseHandleOf(cn);
  if (!FetchRecord(database, &record)) return 0;
  if (record.kind & kKindCompressedBit) {
    WORD low = LowWordOf(cn);
    WORD topic = (low & kTopicNumberForm) ? low & 0x7FFF : TopicNumberOf(record, cn);
    ContextNumber next = ContextOfTopic(record, static_cast<WORD>(topic + step));
    if (LowWordOf(next) & 0x7FFF) return next;
    return step > 0 ? record.nextDatabase : next;
  }
  if (record.kind & kKindAsciiBit) {
    if (step > 0)
      return ContextOfPosition(
          database, ScanAsciiTopics(record, "", PositionOfContext(cn) + 4, CompareContextName));
    ContextNumber result = record.firstTopic, current = record.firstTopic;
    while (static_cast<DWORD>(PositionOfContext(current)) <
           static_cast<DWORD>(PositionOfContext(cn))) {
      result = current;
      current = StepTopic(current, +1);
      if (current == 0) break;
    }
    return result;
  }
  return 0;
}

}  // namespace

ContextNumber NextTopic(ContextNumber cn) { return StepTopic(cn, +1); }

WORD TopicNumberOfContext(ContextNumber cn) {
  DatabaseRecord record;
  if (!FetchRecord(DatabaseHandleOf(cn), &record) || !(record.kind & kKindCompressedBit))
    return 0xFFFF;
  return TopicNumberOf(record, cn);
}
ContextNumber PreviousTopic(ContextNumber cn) { return StepTopic(cn, -1); }
