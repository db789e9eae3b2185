// SPDX-License-Identifier: MIT
// CMPTOPIC, the wildcard comparison of topic names, alone and as the lookups of every
// kind of database use it.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "text/topic_patterns.h"

namespace {

struct PatternCase {
  const char* pattern;
  const char* candidate;
  int match;
};

TEST(TopicPatterns, CasesOfTheComparison) {
  const PatternCase cases[] = {
      {"*", "anything", 1},
      {"*", "", 1},
      {"ab*", "ab", 1},
      {"ab*", "abzz", 1},
      {"ab*", "a", 0},
      {"a*c", "abc", 1},
      {"a*c", "ac", 1},    // "*" takes the empty text too
      {"a*c", "ab", 0},    // what follows the "*" counts
      {"a*c", "abcd", 0},  // up to the candidate's end
      {"*keys", "Keys", 1},
      {"*keys", "h.contents", 0},
      {"b*p*3", "bash.part3", 1},
      {"b*p*3", "bash.part2", 0},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0},  // no blow-up either
      {"a?c", "abc", 1},
      {"a?c", "abcd", 0},  // "?" is one character, not a beginning
      {"a?c", "ac", 0},
      {"??", "ab", 1},
      {"intro", "intro", 1},
      {"intro", "intros", 0},
      {"intro", "INTRO", 1},  // A to Z fold in every database
      {"a[b", "A{B", 0},      // only A to Z fold
      {"\x8Ex", "\x84x", 0},  // nor do the OEM letters
      {"", "", 1},
      {"", "a", 0},
      {"more", "more\r\n>>next", 1},  // an ASCII topic file's candidate ends with its line
      {"more", "more\n", 1},
      {"more*", "more notes\r\ntext", 1},
      {"*xt", "more notes\r\ntext", 0},
  };
  for (const PatternCase& c : cases)
    for (BYTE ignoreCase : {0, 1})
      EXPECT_EQ(CMPTOPIC(c.pattern, c.candidate, 6, ignoreCase, ignoreCase) & 0xFF, c.match)
          << '"' << c.pattern << "\" against \"" << c.candidate << "\" ignoreCase "
          << int(ignoreCase);
}

// The names of every database of the test, in stored order; the long one starts an ASCII
// topic file's line before the bytes that a 512-byte window keeps for the next one, and
// ends after the window.
constexpr const char* kNames[] = {"h.contents", "moreover",   "more",       "Keys",
                                  "bash.part2", "bash.part3", "bash.part10"};
const std::string kLongName = "long" + std::string(70, 'x') + "end";

struct KindOfDatabase {
  const char* label;
  fs::path file;
};

std::vector<KindOfDatabase> DatabasesOfEveryKind(const fs::path& root) {
  std::string source;
  for (const char* name : kNames) source += std::string(".topic ") + name + "\nText\n";
  source += ".topic " + kLongName + "\nText\n";
  BuildHelp(root / "sensitive.hlp", ".database sensitive\n.case-sensitive yes\n" + source);
  BuildHelp(root / "insensitive.hlp", ".database insensitive\n.case-sensitive no\n" + source);
  std::string ascii;
  for (const char* name : kNames) ascii += std::string(">>") + name + "\r\nText\r\n";
  ascii += std::string(440 - ascii.size() - 1, '.') + "\n";
  ascii += ">>" + kLongName + "\r\nText\r\n";
  WriteText(root / "topics.txt", ascii);
  return {{"case-sensitive", root / "sensitive.hlp"},
          {"case-insensitive", root / "insensitive.hlp"},
          {"ASCII topic file", root / "topics.txt"}};
}

std::string ContextPart(ContextNumber cn) {
  char name[256];
  if (!cn || !ContextNameOf(name, sizeof name, cn)) return "";
  const char* bang = std::strchr(name, '!');
  return bang ? bang + 1 : name;
}

TEST(TopicPatterns, LookupsInEveryKindOfDatabase) {
  const struct {
    const char* pattern;
    std::string found;  // the first topic in stored order; "" for none
  } cases[] = {
      {"keys", "Keys"},
      {"KEYS", "Keys"},
      {"*keys", "Keys"},
      {"bash*part3", "bash.part3"},
      {"bash*1?", "bash.part10"},
      {"*part1*", "bash.part10"},
      {"mor?", "more"},
      {"m?re", "more"},
      {"more", "more"},
      {"more*", "moreover"},
      {"*", "h.contents"},
      {"long*end", kLongName},
      {"*xend", kLongName},
      {"k", ""},
      {"keys?", ""},
      {"bash*part", ""},
  };
  fs::path root = TestDirectory();
  for (const KindOfDatabase& kind : DatabasesOfEveryKind(root)) {
    ContextNumber first = OpenDatabase(kind.file.c_str());
    ASSERT_GT(first, 10u) << kind.label;
    for (const auto& c : cases)
      EXPECT_EQ(ContextPart(FindContextWith(c.pattern, first, CMPTOPIC)), c.found)
          << kind.label << ": " << c.pattern;
    // A database named before "!" is looked in the same way.
    std::string named = kind.file.string() + "!KEYS";
    EXPECT_EQ(ContextPart(FindContextWith(named.c_str(), 0, CMPTOPIC)), "Keys") << kind.label;
  }
  CloseDatabase(0);
}

}  // namespace
