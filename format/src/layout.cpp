// SPDX-License-Identifier: MIT
#include "format/layout.h"

TableSpan TableSpanOf(const LeReader& header, int kind) {
  TableSpan span;
  if (kind < 0 || kind >= kTableKinds) return span;
  span.offset = header.U32Or(kHeaderTableOffsets + 4 * kind);
  if (span.offset == 0) return span;
  span.present = true;
  std::uint32_t next = header.U32Or(kHeaderDatabaseSize);
  for (int later = kind + 1; later < kTableKinds; ++later) {
    std::uint32_t candidate = header.U32Or(kHeaderTableOffsets + 4 * later);
    if (candidate != 0) {
      next = candidate;
      break;
    }
  }
  // Subtracting low words modulo 65536 survives a 64K crossing: 0x1FFF0 to 0x20010 gives 0x20.
  span.size = static_cast<std::uint16_t>((next & 0xFFFF) - (span.offset & 0xFFFF));
  return span;
}

bool TopicSpanOf(const LeReader& topicIndex, std::size_t topic, TopicSpan* span) {
  std::uint32_t start, end;
  // A topic's end is the entry after its own; a failed read leaves the span untouched.
  if (!topicIndex.U32(4 * topic, &start) || !topicIndex.U32(4 * topic + 4, &end)) return false;
  span->offset = start;
  span->size = static_cast<std::uint16_t>((end & 0xFFFF) - (start & 0xFFFF));
  return true;
}
