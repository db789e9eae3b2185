// SPDX-License-Identifier: MIT
// Lines of a decoded topic, their text and their colour runs.
//
// Compressed text is a sequence of line records: a length byte L (1 + text bytes; 0 ends
// the topic), the text, a 16-bit attribute block length A (its own two bytes included),
// then attribute/run pairs, an optional 0xFF end mark and hotspot records. ASCII and
// plain text lines end at CR, LF or NUL. Every walk is bounded by the TopicBuffer: text
// without its ending record simply ends there.
#include <algorithm>

#include "internal.h"

namespace {

bool IsLineEnd(BYTE c) { return c == '\r' || c == '\n' || c == 0; }

// The offset after the next line feed from `at`, or the buffer's size when a NUL (or the
// buffer's end) comes first.
std::size_t AfterLineFeed(const TopicBuffer* topic, std::size_t at) {
  for (; at < topic->size; ++at) {
    BYTE c = topic->bytes[at];
    if (c == 0) return topic->size;
    if (c == '\n') return at + 1;
  }
  return topic->size;
}

// The offset of the record after the one at `at`, or the buffer's size.
std::size_t NextRecord(const TopicBuffer* topic, std::size_t at) {
  CompressedLine line;
  if (!ReadCompressedLine(topic, at, &line)) return topic->size;
  WORD blockLength = Le16(topic->bytes + line.textStart + line.textLength);
  return std::min<std::size_t>(topic->size, line.textStart + line.textLength + blockLength);
}

bool Usable(const TopicBuffer* topic) { return topic && topic->bytes && topic->size > kTopicText; }

}  // namespace

bool ReadCompressedLine(const TopicBuffer* topic, std::size_t offset, CompressedLine* line) {
  if (offset >= topic->size) return false;
  BYTE length = topic->bytes[offset];
  if (length == 0) return false;
  line->textStart = offset + 1;
  line->textLength = length - 1u;
  std::size_t blockAt = line->textStart + line->textLength;
  if (blockAt + 2 > topic->size) return false;
  WORD blockLength = Le16(topic->bytes + blockAt);
  line->blockStart = blockAt + 2;
  line->blockEnd = std::min<std::size_t>(topic->size, blockAt + std::max<WORD>(blockLength, 2));
  return true;
}

void SplitAttributeBlock(const TopicBuffer* topic, const CompressedLine& line,
                         std::size_t* pairCount, std::size_t* hotspotStart) {
  std::size_t at = line.blockStart;
  *pairCount = 0;
  while (at < line.blockEnd && topic->bytes[at] != 0xFF) {
    if (at + 2 > line.blockEnd) {  // half a pair at an odd block's end
      *hotspotStart = line.blockEnd;
      return;
    }
    ++*pairCount;
    at += 2;
  }
  *hotspotStart = at < line.blockEnd ? at + 1 : line.blockEnd;
}

LineLocation LocateLine(TopicBuffer* topic, WORD line) {
  LineLocation result;
  if (!Usable(topic)) return result;
  BYTE* header = topic->bytes;
  WORD cachedLine = Le16(header + kTopicCachedLine);
  WORD cachedOffset = Le16(header + kTopicCachedOffset);
  std::size_t at = kTopicText;
  std::uint32_t k = line;
  if (cachedLine >= 1 && cachedLine <= line && cachedOffset >= kTopicText &&
      cachedOffset < topic->size) {
    at = cachedOffset;
    k = line - cachedLine + 1u;
  }
  BYTE hidden = header[kTopicHiddenLineChar];
  bool compressed = header[kTopicKind] & 1;
  while (at < topic->size) {
    BYTE first = topic->bytes[at];
    if (compressed) {
      if (first == 0) break;
      bool counts = first == 1 || at + 1 >= topic->size || topic->bytes[at + 1] != hidden;
      if (counts && --k == 0) break;
      at = NextRecord(topic, at);
    } else {
      if (first == 0) break;
      if (first != hidden && --k == 0) break;
      at = AfterLineFeed(topic, at);
    }
  }
  if (k == 0 && line != kCountLines) {
    result.found = true;
    result.offset = at;
    PutLe16(header + kTopicCachedLine, line);
    PutLe16(header + kTopicCachedOffset, static_cast<WORD>(at));
  } else if (line == kCountLines) {
    result.count = static_cast<WORD>(line - k);
  }
  return result;
}

WORD TopicLineCount(TopicBuffer* topic) { return LocateLine(topic, kCountLines).count; }

WORD GetLineText(WORD line, WORD capacity, char* destination, TopicBuffer* topic) {
  if (!Usable(topic) || !destination || capacity < 2) {
    if (destination && capacity > 0) destination[0] = 0;
    return 0;
  }
  LineLocation location = LocateLine(topic, line);
  if (!location.found) return 0;
  destination[0] = ' ';
  destination[1] = 0;
  std::size_t max = capacity - 1u;
  const BYTE* start;
  std::size_t length;
  if (topic->bytes[kTopicKind] & 1) {
    CompressedLine record;
    if (!ReadCompressedLine(topic, location.offset, &record)) {
      // The line's record runs past the buffer: its text is what the buffer holds.
      record.textStart = location.offset + 1;
      record.textLength =
          std::min<std::size_t>(topic->bytes[location.offset] - 1u, topic->size - record.textStart);
    }
    if (record.textLength == 0) return 2;
    start = topic->bytes + record.textStart;
    length = std::min(record.textLength, max);
  } else {
    start = topic->bytes + location.offset;
    if (*start == '\r' || *start == '\n') return 2;
    std::size_t end = location.offset;
    while (end < topic->size && end - location.offset < max && !IsLineEnd(topic->bytes[end])) ++end;
    length = end - location.offset;
  }
  std::memcpy(destination, start, length);
  destination[length] = 0;
  return static_cast<WORD>(length + 1);
}

WORD GetLineAttributes(WORD line, WORD capacity, void* destination, TopicBuffer* topic) {
  if (!destination) return 0;
  auto* out = static_cast<BYTE*>(destination);
  std::size_t left = capacity, written = 0;
  auto put = [&](WORD attribute, WORD runLength) {
    PutLe16(out + written, attribute);
    PutLe16(out + written + 2, runLength);
    written += 4;
    left -= 4;
  };
  LineRecordView view{};
  if (Usable(topic) && (topic->bytes[kTopicKind] & 1) && GetLineRecord(line, topic, &view))
    for (WORD i = 0; i < view.pairCount && left >= 4; ++i)
      put(view.pairs[2 * i], view.pairs[2 * i + 1]);
  if (left >= 4) put(0, 0xFFFF);
  if (left >= 2) PutLe16(out + written, 0xFFFF);
  return static_cast<WORD>(written);
}

void SetControlLineMode(TopicBuffer* topic, BYTE everyLine) {
  if (!Usable(topic)) return;
  PutLe16(topic->bytes + kTopicCachedLine, 1);
  PutLe16(topic->bytes + kTopicCachedOffset, kTopicText);
  topic->bytes[kTopicHiddenLineChar] = everyLine ? 0xFF : topic->bytes[kTopicControlChar];
}

BYTE GetLineRecord(WORD line, TopicBuffer* topic, LineRecordView* view) {
  if (!view) return 0;
  *view = LineRecordView{};
  LineLocation location = LocateLine(topic, line);
  if (!location.found) return 0;
  if (!(topic->bytes[kTopicKind] & 1)) {
    std::size_t end = location.offset;
    while (end < topic->size && !IsLineEnd(topic->bytes[end])) ++end;
    view->text = topic->bytes + location.offset;
    view->textLength = static_cast<WORD>(end - location.offset);
    return 1;
  }
  CompressedLine record;
  if (!ReadCompressedLine(topic, location.offset, &record)) {
    record.textStart = location.offset + 1;
    record.textLength =
        std::min<std::size_t>(topic->bytes[location.offset] - 1u, topic->size - record.textStart);
    record.blockStart = record.blockEnd = record.textStart + record.textLength;
  }
  view->text = topic->bytes + record.textStart;
  view->textLength = static_cast<WORD>(record.textLength);
  std::size_t pairs, hotspots;
  SplitAttributeBlock(topic, record, &pairs, &hotspots);
  view->pairs = topic->bytes + record.blockStart;
  view->pairCount = static_cast<WORD>(pairs);
  view->hotspots = topic->bytes + hotspots;
  view->hotspotBytes = static_cast<WORD>(record.blockEnd - hotspots);
  return 1;
}
