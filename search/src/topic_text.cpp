#include "search/topic_text.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned char FoldLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool MatchesAt(const unsigned char* text, const unsigned char* pattern) {
  for (; *pattern; ++pattern, ++text)
    if (*text == 0 || FoldLetter(*text) != FoldLetter(*pattern)) return false;
  return true;
}

}  // namespace

// Runs on every text line of every topic: it looks for the pattern's first character
// and compares the whole pattern only there, and allocates nothing. A text shorter than
// the pattern fails in MatchesAt when its end is met.
bool TextContains(const char* pattern, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  if (*p == 0) return false;
  unsigned char head = FoldLetter(*p);
  for (; *t; ++t)
    if (FoldLetter(*t) == head && MatchesAt(t, p)) return true;
  return false;
}

bool TextBlockMayContain(const char* pattern, const unsigned char* text, std::size_t size) {
  std::size_t length = std::strlen(pattern);
  if (length == 0) return false;
  if (length == 1 && pattern[0] == ' ') return true;  // a line without text reads as a blank
  if (length > size) return false;
  std::string folded(pattern, length);
  for (char& c : folded) c = static_cast<char>(FoldLetter(static_cast<unsigned char>(c)));
  // One folded copy per thread, kept for the next topic.
  thread_local std::vector<unsigned char> copy;
  if (copy.size() < size) copy.resize(size);
  unsigned char* out = copy.data();
  // Branch-free, so that the compiler folds many bytes per instruction.
  for (std::size_t i = 0; i < size; ++i)
    out[i] = static_cast<unsigned char>(text[i] - (static_cast<unsigned char>(text[i] - 'a') < 26 ? 32 : 0));
  return memmem(out, size, folded.data(), length) != nullptr;
}

int FrozenLineCountOf(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value < 0x8000) value = value * 10 + (*text - '0');
  if (value > 0x7FFF) value = 0x7FFF;
  return int(negative ? -value : value);
}
