// CMPTOPIC, the wildcard comparison of topic names.
#include <gtest/gtest.h>

#include "text/topic_patterns.h"

namespace {

struct PatternCase {
  const char* pattern;
  const char* candidate;
  WORD max;
  BYTE ignoreCase;
  int match;
};

TEST(TopicPatterns, CasesOfTheComparison) {
  const PatternCase cases[] = {
      {"*", "anything", 0xFFFF, 0, 1},
      {"*", "", 0xFFFF, 0, 1},
      {"ab*", "ab", 0xFFFF, 0, 1},
      {"ab*", "abc", 0xFFFF, 0, 1},
      {"ab*", "abzz", 0xFFFF, 0, 1},
      {"ab*", "a", 0xFFFF, 0, 0},  // shorter than the pattern less its "*"
      {"ab*", "ac", 0xFFFF, 0, 0},
      {"a*c", "ab", 0xFFFF, 0, 1},  // nothing after "*" is looked at
      {"a*c", "a", 0xFFFF, 0, 0},
      {"a*c", "ba", 0xFFFF, 0, 0},
      {"a?c", "abc", 0xFFFF, 0, 1},
      {"a?c", "aXc", 0xFFFF, 0, 1},
      {"a?c", "abcd", 0xFFFF, 0, 1},  // "?" without "*": a matching beginning is enough
      {"a?c", "ab", 0xFFFF, 0, 0},
      {"a?c", "abd", 0xFFFF, 0, 0},
      {"intro", "intro", 0xFFFF, 0, 1},
      {"intro", "intros", 0xFFFF, 0, 0},  // without wildcards the lengths must be equal
      {"intro", "Intro", 0xFFFF, 0, 0},   // header bit clear: exact
      {"intro", "INTRO", 0xFFFF, 1, 1},   // header bit set: letters folded
      {"a[b", "A{B", 0xFFFF, 1, 0},       // only A to Z fold
      {"\x8Ex", "\x84x", 0xFFFF, 1, 0},   // nor do the OEM letters
      {"", "", 0xFFFF, 0, 1},
      {"", "a", 0xFFFF, 0, 0},
      {"ab?", "abc\n>>next", 4, 0, 1},  // an ASCII file's candidate runs on past its line
      {"abx", "abc", 2, 0, 1},          // the first `max` characters decide
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(CMPTOPIC(c.pattern, c.candidate, c.max, c.ignoreCase, 1) & 0xFF, c.match)
        << '"' << c.pattern << "\" against \"" << c.candidate << "\" max " << c.max
        << " ignoreCase " << int(c.ignoreCase);
  }
}

}  // namespace
