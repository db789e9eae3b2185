// SPDX-License-Identifier: MIT
#include "text/topic_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <platform/kernel/ascii.h>
#include <platform/kernel/packed_bytes.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// How often a byte turns up in help text, roughly, in parts per thousand: English letter
// frequencies for the small letters, a tenth of them for the capitals, and the blank, the
// record bytes below 0x20 and punctuation as a topic's text has them. Only the order
// matters: it picks the bytes of a pattern that the scan looks for.
constexpr std::array<std::uint8_t, 256> MakeByteFrequencies() {
  std::array<std::uint8_t, 256> frequency{};
  constexpr std::uint8_t kLetters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                         67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
  for (int c = 0; c < 256; ++c) frequency[c] = c < 0x20 ? 10 : c < 0x80 ? 3 : 5;
  for (int c = '0'; c <= '9'; ++c) frequency[c] = 10;
  for (int i = 0; i < 26; ++i) {
    frequency['a' + i] = kLetters[i];
    frequency['A' + i] = static_cast<std::uint8_t>(kLetters[i] / 10 + 1);
  }
  frequency[' '] = 180;
  frequency['.'] = frequency[','] = 15;
  return frequency;
}
constexpr std::array<std::uint8_t, 256> kByteFrequency = MakeByteFrequencies();

// The bytes whose fold is one pattern byte's, tested as at most kTests pairs: a byte b
// passes a pair when (b | set) == value, so one pair takes two forms that differ in one
// bit (as a and A do) and a single byte has set 0. Unused pairs repeat the first.
constexpr int kTests = 3;
struct ByteForms {
  BYTE set[kTests];
  BYTE value[kTests];
  int tests;
};

ByteForms FormsOf(BYTE folded, const BYTE* fold) {
  BYTE forms[256];
  int count = 0;
  for (int b = 0; b < 256; ++b)
    if (fold[b] == folded) forms[count++] = static_cast<BYTE>(b);
  bool paired[256] = {};
  ByteForms result{};
  for (int i = 0; i < count; ++i) {
    if (paired[i]) continue;
    BYTE set = 0;
    for (int j = i + 1; j < count && !set; ++j)
      if (!paired[j] && std::popcount(static_cast<unsigned>(forms[i] ^ forms[j])) == 1) {
        set = static_cast<BYTE>(forms[i] ^ forms[j]);
        paired[j] = true;
      }
    // A page's fold gives a letter at most three forms; with more, every byte is a
    // candidate and the comparison at each one sorts them out.
    if (result.tests == kTests) return ByteForms{{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, 1};
    result.set[result.tests] = set;
    result.value[result.tests] = static_cast<BYTE>(forms[i] | set);
    ++result.tests;
  }
  for (int i = result.tests; i < kTests; ++i) {
    result.set[i] = result.set[0];
    result.value[i] = result.value[0];
  }
  return result;
}

// A pattern prepared for scanning texts of one code page: folded, and two of its bytes
// (the rarest, by kByteFrequency of their forms) with the forms that fold to them.
struct FoldedPattern {
  std::string pattern;  // as given, to tell whether the next call asks for the same
  CodePage page = CodePage::k437;
  const BYTE* fold = nullptr;
  std::string folded;
  std::size_t at[2] = {0, 0};  // offsets in the pattern of the bytes looked for
  ByteForms forms[2] = {};
};

int FrequencyOf(BYTE folded, const BYTE* fold) {
  int sum = 0;
  for (int b = 0; b < 256; ++b)
    if (fold[b] == folded) sum += kByteFrequency[b];
  return sum;
}

void Prepare(FoldedPattern* prepared, const char* pattern, CodePage page) {
  prepared->pattern = pattern;
  prepared->page = page;
  prepared->fold = LetterCaseFold(page);
  prepared->folded = pattern;
  for (char& c : prepared->folded) c = static_cast<char>(prepared->fold[static_cast<BYTE>(c)]);
  const std::string& folded = prepared->folded;
  std::vector<int> frequency(folded.size());
  for (std::size_t i = 0; i < folded.size(); ++i)
    frequency[i] = FrequencyOf(static_cast<BYTE>(folded[i]), prepared->fold);
  // The rarest byte, and the rarest other one, a byte unlike it where there is one, so
  // that a repeated byte does not stand for two.
  auto rarer = [&](std::size_t i, std::size_t j, std::size_t unlike) {
    bool iSame = folded[i] == folded[unlike], jSame = folded[j] == folded[unlike];
    return iSame != jSame ? jSame : frequency[i] < frequency[j];
  };
  std::size_t rarest = 0;
  for (std::size_t i = 1; i < folded.size(); ++i)
    if (frequency[i] < frequency[rarest]) rarest = i;
  std::size_t second = rarest == 0 ? folded.size() - 1 : 0;
  for (std::size_t i = 0; i < folded.size(); ++i)
    if (i != rarest && rarer(i, second, rarest)) second = i;
  prepared->at[0] = std::min(rarest, second);
  prepared->at[1] = std::max(rarest, second);
  for (int k = 0; k < 2; ++k)
    prepared->forms[k] = FormsOf(static_cast<BYTE>(folded[prepared->at[k]]), prepared->fold);
}

// The pattern prepared for `page`, kept for the next topic, which nearly always asks the
// same: one per thread.
const FoldedPattern& PreparedFor(const char* pattern, CodePage page) {
  thread_local FoldedPattern prepared;
  if (!prepared.fold || prepared.page != page || prepared.pattern != pattern)
    Prepare(&prepared, pattern, page);
  return prepared;
}

bool FoldedMatchAt(const unsigned char* text, const FoldedPattern& prepared) {
  const BYTE* fold = prepared.fold;
  const auto* folded = reinterpret_cast<const unsigned char*>(prepared.folded.data());
  for (std::size_t i = 0; i < prepared.folded.size(); ++i)
    if (fold[text[i]] != folded[i]) return false;
  return true;
}

bool IsForm(BYTE b, const ByteForms& forms) {
  for (int i = 0; i < forms.tests; ++i)
    if ((b | forms.set[i]) == forms.value[i]) return true;
  return false;
}

// The starts in [from, to) one at a time.
const unsigned char* FindFoldedOneByOne(const unsigned char* text, std::size_t from, std::size_t to,
                                        const FoldedPattern& prepared) {
  for (std::size_t at = from; at < to; ++at)
    if (IsForm(text[at + prepared.at[0]], prepared.forms[0]) &&
        IsForm(text[at + prepared.at[1]], prepared.forms[1]) && FoldedMatchAt(text + at, prepared))
      return text + at;
  return nullptr;
}

#if defined(__SSE2__)

// Sixteen starts at once: the bits of the starts whose two looked-for bytes are forms of
// the pattern's. kSingle: each has one pair of forms.
template <bool kSingle>
struct Candidates16 {
  __m128i set[2][kTests], value[2][kTests];
  explicit Candidates16(const FoldedPattern& prepared) {
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < kTests; ++i) {
        set[k][i] = _mm_set1_epi8(static_cast<char>(prepared.forms[k].set[i]));
        value[k][i] = _mm_set1_epi8(static_cast<char>(prepared.forms[k].value[i]));
      }
  }
  __m128i Forms(const unsigned char* at, int k) const {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = _mm_cmpeq_epi8(_mm_or_si128(bytes, set[k][0]), value[k][0]);
    if constexpr (!kSingle)
      for (int i = 1; i < kTests; ++i)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(bytes, set[k][i]), value[k][i]));
    return hit;
  }
  __m128i At(const unsigned char* start, std::size_t first, std::size_t second) const {
    return _mm_and_si128(Forms(start + first, 0), Forms(start + second, 1));
  }
};

template <bool kSingle>
const unsigned char* FindFoldedBy16(const unsigned char* text, std::size_t starts,
                                    const FoldedPattern& prepared) {
  const Candidates16<kSingle> candidates(prepared);
  const std::size_t first = prepared.at[0], second = prepared.at[1];
  auto confirm = [&](std::size_t at, std::uint64_t bits) -> const unsigned char* {
    for (; bits; bits &= bits - 1) {
      const unsigned char* place = text + at + static_cast<std::size_t>(std::countr_zero(bits));
      if (FoldedMatchAt(place, prepared)) return place;
    }
    return nullptr;
  };
  std::size_t at = 0;
  // Four blocks a step, tested together: a candidate is rare.
  for (; at + 64 <= starts; at += 64) {
    __m128i block[4];
    for (int i = 0; i < 4; ++i) block[i] = candidates.At(text + at + 16 * i, first, second);
    __m128i any = _mm_or_si128(_mm_or_si128(block[0], block[1]), _mm_or_si128(block[2], block[3]));
    if (_mm_movemask_epi8(any) == 0) continue;
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(block[i])))
              << (16 * i);
    if (const unsigned char* found = confirm(at, bits)) return found;
  }
  for (; at + 16 <= starts; at += 16) {
    unsigned bits =
        static_cast<unsigned>(_mm_movemask_epi8(candidates.At(text + at, first, second)));
    if (const unsigned char* found = confirm(at, bits)) return found;
  }
  if (at == starts) return nullptr;
  if (starts < 16) return FindFoldedOneByOne(text, at, starts, prepared);
  // The last starts in a block that ends with them, those already tested shifted out.
  std::size_t last = starts - 16;
  unsigned bits =
      static_cast<unsigned>(_mm_movemask_epi8(candidates.At(text + last, first, second)));
  return confirm(last, bits >> (at - last) << (at - last));
}

#endif

}  // namespace

const unsigned char* FindFolded(const char* pattern, const unsigned char* text, std::size_t size,
                                CodePage page) {
  if (*pattern == '\0') return text;
  const FoldedPattern& prepared = PreparedFor(pattern, page);
  std::size_t length = prepared.folded.size();
  if (length > size) return nullptr;
  std::size_t starts = size - length + 1;
#if defined(__SSE2__)
  if (prepared.forms[0].tests == 1 && prepared.forms[1].tests == 1)
    return FindFoldedBy16<true>(text, starts, prepared);
  return FindFoldedBy16<false>(text, starts, prepared);
#else
  return FindFoldedOneByOne(text, 0, starts, prepared);
#endif
}

bool TextBlockMayContain(const char* pattern, const unsigned char* text, std::size_t size,
                         CodePage page) {
  if (*pattern == '\0') return false;
  if (pattern[0] == ' ' && pattern[1] == '\0') return true;  // a line without text reads as a blank
  return FindFolded(pattern, text, size, page) != nullptr;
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
