// SPDX-License-Identifier: MIT
#include "text/topic_patterns.h"

#include <platform/kernel/ascii.h>

namespace {

// An ASCII topic file's name (compared with wordEnd set) ends at the blank before its
// title, as the engine's own comparison has it.
bool EndsCandidate(char c, bool wordEnd) {
  return c == '\0' || c == '\r' || c == '\n' || (wordEnd && (c == ' ' || c == '\t'));
}

bool SameCharacter(char p, char t) { return p == '?' || ascii::Lower(p) == ascii::Lower(t); }

}  // namespace

int CMPTOPIC(const char* pattern, const char* candidate, WORD, BYTE, BYTE wordEnd) {
  if (!pattern || !candidate) return 0;
  // One pass with a return point at the last "*": on a mismatch that "*" takes one more
  // character, so the work stays within pattern length times candidate length.
  const char* p = pattern;
  const char* t = candidate;
  const char* afterStar = nullptr;
  const char* starTakesUpTo = nullptr;
  while (!EndsCandidate(*t, wordEnd != 0)) {
    if (*p == '*') {
      afterStar = ++p;
      starTakesUpTo = t;
    } else if (*p != '\0' && SameCharacter(*p, *t)) {
      ++p;
      ++t;
    } else if (afterStar) {
      p = afterStar;
      t = ++starTakesUpTo;
    } else {
      return 0;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0' ? 1 : 0;
}
