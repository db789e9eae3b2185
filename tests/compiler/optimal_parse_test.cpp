// SPDX-License-Identifier: MIT
// The keyword automaton and the cheapest parse against plain searches: over random
// keywords of a small alphabet (so that keywords are prefixes and suffixes of one another
// and listed twice) and random text, the automaton names exactly the keywords that end at
// each position, and the parse costs exactly what a dynamic programme that tries every
// keyword at every position finds, with a keyword left out and one tried beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "optimal_parse.h"

namespace {

using compiler::KeywordTrie;

struct Fixture {
  std::vector<std::string> keywords;  // some empty: holes of the numbering
  std::vector<std::uint8_t> text;
};

Fixture RandomFixture(unsigned seed) {
  std::mt19937 random(seed);
  const std::string alphabet = seed % 2 ? "ab " : "abc  \x02";
  auto pick = [&] { return alphabet[random() % alphabet.size()]; };
  Fixture f;
  const std::size_t count = 1 + random() % 60;
  for (std::size_t k = 0; k < count; ++k) {
    std::string keyword;
    const std::size_t length = random() % 5 == 0 ? 0 : 1 + random() % (seed % 3 == 0 ? 127 : 7);
    for (std::size_t i = 0; i < length; ++i) keyword += pick();
    f.keywords.push_back(keyword);
  }
  for (std::size_t i = 0, n = random() % 400; i < n; ++i)
    f.text.push_back(static_cast<std::uint8_t>(pick()));
  // Long keywords over a small alphabet seldom occur by chance: put some in the text.
  for (const std::string& k : f.keywords)
    if (!k.empty() && random() % 3 == 0) {
      auto at = f.text.begin() + static_cast<std::ptrdiff_t>(random() % (f.text.size() + 1));
      f.text.insert(at, k.begin(), k.end());
    }
  return f;
}

// The first number of each keyword text, as the table reaches it.
int FirstNumber(const std::vector<std::string>& keywords, std::size_t k) {
  return static_cast<int>(std::find(keywords.begin(), keywords.end(), keywords[k]) -
                          keywords.begin());
}

bool EndsAt(const std::vector<std::uint8_t>& text, std::size_t end, const std::string& word) {
  return !word.empty() && word.size() <= end &&
         std::equal(word.begin(), word.end(),
                    text.begin() + static_cast<std::ptrdiff_t>(end - word.size()));
}

TEST(KeywordAutomaton, NamesEveryKeywordEndingAtEachPosition) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    const Fixture f = RandomFixture(seed);
    const KeywordTrie trie(f.keywords);
    std::int32_t state = KeywordTrie::kStart;
    for (std::size_t end = 1; end <= f.text.size(); ++end) {
      state = trie.Next(state, f.text[end - 1]);
      std::set<std::pair<int, std::size_t>> found;
      trie.ForEachEnding(state, [&](std::uint16_t number, std::size_t length) {
        EXPECT_TRUE(found.emplace(number, length).second) << "named twice";
      });
      std::set<std::pair<int, std::size_t>> expected;
      for (std::size_t k = 0; k < f.keywords.size(); ++k)
        if (EndsAt(f.text, end, f.keywords[k]))
          expected.emplace(FirstNumber(f.keywords, k), f.keywords[k].size());
      ASSERT_EQ(found, expected) << "seed " << seed << ", position " << end;
    }
  }
}

// Costs with every symbol's length drawn at random, so that no step is always cheapest.
compiler::StepCosts RandomCosts(std::mt19937& random) {
  std::array<std::uint32_t, 256> lengths{};
  for (auto& length : lengths) length = 1 + random() % 14;
  return compiler::StepCostsFor(lengths);
}

// Every step at every position, keywords found by comparing each one there.
std::uint64_t PlainCheapest(const Fixture& f, const compiler::StepCosts& costs, int excluded,
                            const std::string& extra, std::uint16_t extraNumber) {
  const std::size_t size = f.text.size();
  std::vector<std::uint64_t> best(size + 1, std::numeric_limits<std::uint64_t>::max());
  best[0] = 0;
  auto reach = [&](std::size_t to, std::uint64_t cost) { best[to] = std::min(best[to], cost); };
  auto keyword = [&](std::size_t at, const std::string& word, std::uint16_t number) {
    const std::size_t end = at + word.size();
    if (word.empty() || end > size ||
        !std::equal(word.begin(), word.end(), f.text.begin() + static_cast<std::ptrdiff_t>(at)))
      return;
    reach(end, best[at] + compiler::KeywordCost(costs, number, false));
    if (end < size && f.text[end] == ' ')
      reach(end + 1, best[at] + compiler::KeywordCost(costs, number, true));
  };
  for (std::size_t at = 0; at < size; ++at) {
    const std::uint8_t byte = f.text[at];
    reach(at + 1, best[at] + costs.literal[byte]);
    std::size_t run = 1;
    while (at + run < size && run < 255 && f.text[at + run] == byte) ++run;
    for (std::size_t n = 1; n <= run; ++n) {
      if (n > 16 && n != run) continue;
      if (n >= 2) reach(at + n, best[at] + costs.byteRun + costs.operand[byte] + costs.operand[n]);
      if (byte == ' ') reach(at + n, best[at] + costs.spaceRun[n]);
    }
    for (std::size_t k = 0; k < f.keywords.size(); ++k) {
      const int number = FirstNumber(f.keywords, k);
      if (number == static_cast<int>(k) && number != excluded)
        keyword(at, f.keywords[k], static_cast<std::uint16_t>(number));
    }
    keyword(at, extra, extraNumber);
  }
  return best[size];
}

TEST(CheapestParse, CostsWhatTryingEveryStepEverywhereCosts) {
  compiler::CheapestParser parser;
  for (unsigned seed = 0; seed < 300; ++seed) {
    Fixture f = RandomFixture(seed);
    std::mt19937 random(seed);
    const compiler::StepCosts costs = RandomCosts(random);
    const int excluded = seed % 4 == 0 ? -1 : static_cast<int>(random() % f.keywords.size());
    std::string extra = seed % 3 == 0 ? "" : f.keywords[random() % f.keywords.size()] + "b";
    // As an exchange tries it: under the number of the keyword left out, or a free one.
    const auto extraNumber = static_cast<std::uint16_t>(
        excluded >= 0 ? excluded : f.keywords.size() + random() % (1024 - f.keywords.size()));
    const KeywordTrie trie(f.keywords);
    const compiler::ExtraKeyword tried{reinterpret_cast<const std::uint8_t*>(extra.data()),
                                       extra.size(), extraNumber};
    std::vector<compiler::Token> steps;
    const std::uint64_t cost = parser.Parse(f.text.data(), f.text.size(), trie, costs, excluded,
                                            &steps, extra.empty() ? nullptr : &tried);
    ASSERT_EQ(cost, PlainCheapest(f, costs, excluded, extra, extraNumber)) << "seed " << seed;
    // The steps cover the text end to end, and each keyword step writes its keyword.
    std::uint32_t at = 0;
    for (const compiler::Token& step : steps) {
      ASSERT_EQ(step.from, at);
      at = step.to;
      if (step.kind != compiler::TokenKind::kKeyword &&
          step.kind != compiler::TokenKind::kKeywordSpace)
        continue;
      const std::string& word =
          step.keyword == extraNumber && !extra.empty() ? extra : f.keywords[step.keyword];
      std::string written(f.text.begin() + step.from, f.text.begin() + step.to);
      EXPECT_EQ(written, word + (step.kind == compiler::TokenKind::kKeywordSpace ? " " : ""));
    }
    ASSERT_EQ(at, f.text.size());
  }
}

}  // namespace
