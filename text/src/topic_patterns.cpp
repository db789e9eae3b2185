#include "text/topic_patterns.h"

#include <cstring>

#include <platform/ascii.h>

namespace {

// The lengths a candidate needs before its characters are looked at. Only as much of the
// candidate is measured as the test needs: in an ASCII topic file it runs to the file's end.
bool LengthAllows(const char* pattern, const char* candidate) {
  std::size_t patternLength = std::strlen(pattern);
  std::size_t candidateLength = strnlen(candidate, patternLength + 1);
  if (std::strchr(pattern, '*')) return candidateLength + 1 >= patternLength;
  if (std::strchr(pattern, '?')) return candidateLength >= patternLength;
  return candidateLength == patternLength;
}

}  // namespace

int CMPTOPIC(const char* pattern, const char* candidate, WORD max, BYTE ignoreCase, BYTE wordEnd) {
  if (!LengthAllows(pattern, candidate)) return 0;
  for (unsigned i = 0; i < max; ++i) {
    char p = pattern[i];
    char t = candidate[i];
    if (p == '\0' || t == '\0') return 1;
    if (p == '?') continue;
    if (p == '*') return 1;
    if (ignoreCase ? ascii::Lower(p) != ascii::Lower(t) : p != t) return 0;
  }
  return 1;
}
