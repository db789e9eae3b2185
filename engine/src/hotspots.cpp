// SPDX-License-Identifier: MIT
// Hotspots: stretches of a compressed line that refer to another topic.
//
// A line's hotspot records follow the 0xFF end mark of its attribute pairs: first column,
// last column, then a context string with its NUL or a 0 byte and a 16-bit number. A
// record that does not fit whole in its attribute block ends the line's records.
#include "internal.h"

namespace {

// The pointers reach into the topic buffer and own nothing, so they hold only while `topic->bytes`
// stays where it is.
struct LineHotspots {
  const BYTE* text = nullptr;
  std::size_t textLength = 0;
  const BYTE* records = nullptr;
  const BYTE* end = nullptr;
};

// `topic` is not const because LocateLine keeps the last line it found in the topic's header.
// False also tells FindHotspot that the lines have run out.
bool HotspotsOfLine(TopicBuffer* topic, WORD line, LineHotspots* out) {
  LineLocation location = LocateLine(topic, line);
  CompressedLine record;
  if (!location.found || !ReadCompressedLine(topic, location.offset, &record)) return false;
  std::size_t pairs, start;
  SplitAttributeBlock(topic, record, &pairs, &start);
  out->text = topic->bytes + record.textStart;
  out->textLength = record.textLength;
  out->records = topic->bytes + start;
  out->end = topic->bytes + record.blockEnd;
  return true;
}

// Columns count from 1, so column 0 has no letter. Only the text is upper-cased, so `letter` must
// be a capital already.
bool FirstLetterIs(const LineHotspots& line, BYTE firstColumn, int letter) {
  if (firstColumn == 0 || firstColumn > line.textLength) return false;
  return ascii::Upper(line.text[firstColumn - 1]) == letter;
}

}  // namespace

const BYTE* NextHotspotRecord(const BYTE* at, const BYTE* end, BYTE* firstColumn, BYTE* lastColumn,
                              const BYTE** crossReference) {
  if (!at || !end || end - at < 3) return nullptr;
  const BYTE* reference = at + 2;
  const BYTE* after;
  if (*reference == 0) {
    // The 0 byte and its number take three bytes: 05 09 00 34 12 is a whole record for columns 5
    // to 9.
    if (end - reference < 3) return nullptr;
    after = reference + 3;
  } else {
    const void* nul = std::memchr(reference, 0, static_cast<std::size_t>(end - reference));
    if (!nul) return nullptr;
    after = static_cast<const BYTE*>(nul) + 1;
  }
  *firstColumn = at[0];
  *lastColumn = at[1];
  *crossReference = reference;
  return after;
}

BYTE FindHotspot(std::int16_t direction, TopicBuffer* topic, HotspotPosition* position) {
  if (!topic || !topic->bytes || topic->size <= kTopicText || !position) return 0;
  if (!(topic->bytes[kTopicKind] & 1)) return 0;
  bool forward = direction >= 0;
  // 0 goes forward and -1 backward to a hotspot of any letter; 65 and -65 do the same for those
  // beginning with A.
  int letter = direction > 0    ? (direction & 0xFF)
               : direction < -1 ? ((-static_cast<int>(direction)) & 0xFF)
                                : 0;
  WORD line = position->line;
  unsigned column = position->firstColumn;
  for (;;) {
    LineHotspots hotspots;
    if (line == 0 || !HotspotsOfLine(topic, line, &hotspots)) return 0;
    const BYTE* chosen = nullptr;
    BYTE chosenFirst = 0, chosenLast = 0;
    BYTE first, last;
    const BYTE* reference;
    for (const BYTE* at = hotspots.records;
         (at = NextHotspotRecord(at, hotspots.end, &first, &last, &reference)) != nullptr;) {
      // Forward, a hotspot that covers the start column still qualifies, so moving on from one
      // takes a column after its last. Backward, starting at its first column already leaves it
      // out.
      bool qualifies = forward ? last >= column : first < column;
      if (qualifies && letter != 0) qualifies = FirstLetterIs(hotspots, first, letter);
      if (!qualifies) continue;
      chosen = reference;
      chosenFirst = first;
      chosenLast = last;
      // Backward the loop runs on, so the last record that qualifies wins.
      if (forward) break;
    }
    if (chosen) {
      position->line = line;
      position->firstColumn = chosenFirst;
      position->lastColumn = chosenLast;
      position->crossReference = chosen;
      return 1;
    }
    line = static_cast<WORD>(forward ? line + 1 : line - 1);
    column = forward ? 0 : 127;
  }
}

// Finds the first hotspot that ends at or after the column, then checks that it is on the same
// line and starts no later. With hotspots at 5-9 and 20-24, column 7 gives the first, while column
// 12 finds the second and gives null. `position` is overwritten even then.
const BYTE* HotspotAt(TopicBuffer* topic, HotspotPosition* position) {
  if (!topic || !topic->bytes || topic->size <= kTopicText || !position) return nullptr;
  if (!(topic->bytes[kTopicKind] & 1)) return nullptr;
  WORD line = position->line, column = position->firstColumn;
  if (FindHotspot(0, topic, position) && position->line == line &&
      position->firstColumn <= column && column <= position->lastColumn)
    return position->crossReference;
  return nullptr;
}
