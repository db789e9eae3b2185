// SPDX-License-Identifier: MIT
#include "text/topic_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <platform/kernel/ascii.h>
#include <platform/kernel/packed_bytes.h>

namespace {

bool MatchesAt(const unsigned char* text, const unsigned char* pattern, const BYTE* fold) {
  for (; *pattern; ++pattern, ++text)
    if (*text == 0 || fold[*text] != fold[*pattern]) return false;
  return true;
}

}  // namespace

// Runs on every text line of every topic: it looks for the pattern's first character
// and compares the whole pattern only there, and allocates nothing. A text shorter than
// the pattern fails in MatchesAt when its end is met.
bool TextContains(const char* pattern, const char* text, CodePage page) {
  const BYTE* fold = LetterCaseFold(page);
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  if (*p == 0) return false;
  unsigned char head = fold[*p];
  for (; *t; ++t)
    if (fold[*t] == head && MatchesAt(t, p, fold)) return true;
  return false;
}

bool TextBlockMayContain(const char* pattern, const unsigned char* text, std::size_t size,
                         CodePage page) {
  const BYTE* fold = LetterCaseFold(page);
  std::size_t length = std::strlen(pattern);
  if (length == 0) return false;
  if (length == 1 && pattern[0] == ' ') return true;  // a line without text reads as a blank
  if (length > size) return false;
  std::string folded(pattern, length);
  for (char& c : folded) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
  // One folded copy per thread, kept for the next topic.
  thread_local std::vector<unsigned char> copy;
  if (copy.size() < size) copy.resize(size);
  unsigned char* out = copy.data();
  for (std::size_t i = 0; i < size; ++i) out[i] = fold[text[i]];
  return FindBytes(out, size, reinterpret_cast<const unsigned char*>(folded.data()), length) !=
         nullptr;
}

// The needle's first and last bytes are looked for at eight places at once, and the needle
// compared only where both are.
const unsigned char* FindBytes(const unsigned char* bytes, std::size_t size,
                               const unsigned char* needle, std::size_t length) {
  if (length == 0) return bytes;
  if (length > size) return nullptr;
  if constexpr (std::endian::native != std::endian::little) {
    return static_cast<const unsigned char*>(memmem(bytes, size, needle, length));
  } else {
    using namespace packed_bytes;
    const std::uint64_t first = kOnes * needle[0], last = kOnes * needle[length - 1];
    const std::size_t starts = size - length + 1;  // the places the needle can begin
    std::size_t at = 0;
    for (; at + 8 <= starts; at += 8) {
      for (std::uint64_t both = ZeroBytes(Load(bytes + at) ^ first) &
                                ZeroBytes(Load(bytes + at + length - 1) ^ last);
           both; both &= both - 1) {
        std::size_t place = at + static_cast<std::size_t>(std::countr_zero(both) >> 3);
        if (std::memcmp(bytes + place, needle, length) == 0) return bytes + place;
      }
    }
    for (; at < starts; ++at)
      if (bytes[at] == needle[0] && std::memcmp(bytes + at, needle, length) == 0) return bytes + at;
    return nullptr;
  }
}

std::int16_t FrozenLineCountOf(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = std::min(value * 10 + (text[at] - '0'), 32768L);
  value = negative ? -value : std::min(value, 32767L);
  return static_cast<std::int16_t>(value);
}
