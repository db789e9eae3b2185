// SPDX-License-Identifier: MIT
// The keyword automaton and the cheapest-parse dynamic programme.
#include "optimal_parse.h"

#include <algorithm>
#include <limits>

namespace compiler {

namespace {
constexpr std::size_t kShortRuns = 16;
// A node with this many children gets a row of its own (1 KB) instead of a list.
constexpr std::size_t kWideNode = 4;

// Ties between steps of equal cost into one position go to the step from the earliest
// position and then by this order, so that the parse does not depend on the order in
// which the steps are tried.
enum Rank : std::uint8_t {
  kLiteralRank,
  kByteRunRank,
  kSpaceRunRank,
  kKeywordSpaceRank,  // a keyword one byte shorter, then its space
  kKeywordRank,
  kExtraRank,
};
}  // namespace

KeywordTrie::KeywordTrie(const std::vector<std::string>& keywords) {
  nodes_.emplace_back();
  for (std::size_t number = 0; number < keywords.size(); ++number) {
    const std::string& keyword = keywords[number];
    if (keyword.empty() || keyword.size() > kMostKeywordBytes) continue;
    std::int32_t node = kStart;
    for (unsigned char byte : keyword) {
      std::int32_t child = ListedChild(node, byte);
      if (child < 0) {
        child = static_cast<std::int32_t>(nodes_.size());
        Node added;
        added.byte = byte;
        added.depth = static_cast<std::uint8_t>(nodes_[node].depth + 1);
        added.nextSibling = nodes_[node].firstChild;
        nodes_.push_back(added);
        nodes_[node].firstChild = child;
      }
      node = child;
    }
    // A keyword listed twice is reached by its first number.
    if (nodes_[node].keyword < 0) nodes_[node].keyword = static_cast<std::int32_t>(number);
  }
  // Each node's children side by side, a node of many of them (and the root) in a row.
  childBytes_.reserve(nodes_.size());
  childNodes_.reserve(nodes_.size());
  for (std::size_t node = 0; node < nodes_.size(); ++node) {
    Node& parent = nodes_[node];
    parent.children = static_cast<std::uint32_t>(childBytes_.size());
    std::size_t count = 0;
    for (std::int32_t c = parent.firstChild; c >= 0; c = nodes_[c].nextSibling, ++count) {
      childBytes_.push_back(nodes_[c].byte);
      childNodes_.push_back(c);
    }
    if (node == kStart || count >= kWideNode)
      AddWideRow(static_cast<std::int32_t>(node));
    else
      parent.childCount = static_cast<std::uint8_t>(count);
  }
  LinkSuffixes();
}

void KeywordTrie::AddWideRow(std::int32_t node) {
  const std::size_t row = wideChildren_.size() / 256;
  wideChildren_.resize(wideChildren_.size() + 256, -1);
  for (std::int32_t c = nodes_[node].firstChild; c >= 0; c = nodes_[c].nextSibling)
    wideChildren_[row * 256 + nodes_[c].byte] = c;
  nodes_[node].wide = static_cast<std::int32_t>(row);
}

// Breadth first, so that every shorter node has its links when a longer one needs them.
void KeywordTrie::LinkSuffixes() {
  std::vector<std::int32_t> queue;
  queue.reserve(nodes_.size());
  for (std::int32_t c = nodes_[kStart].firstChild; c >= 0; c = nodes_[c].nextSibling)
    queue.push_back(c);
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const std::int32_t parent = queue[next];
    for (std::int32_t c = nodes_[parent].firstChild; c >= 0; c = nodes_[c].nextSibling) {
      const std::int32_t fallback = Next(nodes_[parent].fallback, nodes_[c].byte);
      nodes_[c].fallback = fallback;
      nodes_[c].nextEnding = nodes_[fallback].keyword >= 0 ? fallback : nodes_[fallback].nextEnding;
      queue.push_back(c);
    }
  }
}

std::uint64_t CheapestParser::Parse(const std::uint8_t* bytes, std::size_t size,
                                    const KeywordTrie& trie, const StepCosts& costs, int excluded,
                                    std::vector<Token>* tokens, const ExtraKeyword* extra) {
  constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
  ways_.assign(size + 1, Way{kUnreached, 0, TokenKind::kLiteral, 0, 0});
  ways_[0].cost = 0;
  auto reach = [this](std::size_t to, std::uint64_t cost, std::size_t from, TokenKind kind,
                      std::uint16_t keyword, Rank rank) {
    Way& way = ways_[to];
    if (cost < way.cost ||
        (cost == way.cost && (from < way.from || (from == way.from && rank < way.rank))))
      way = Way{cost, static_cast<std::uint32_t>(from), kind, rank, keyword};
  };
  auto keyword = [&](std::uint16_t number, std::size_t from, std::size_t end, Rank rank) {
    const std::uint64_t here = ways_[from].cost;
    reach(end, here + KeywordCost(costs, number, false), from, TokenKind::kKeyword, number, rank);
    if (end < size && bytes[end] == ' ')
      reach(end + 1, here + KeywordCost(costs, number, true), from, TokenKind::kKeywordSpace,
            number, rank == kKeywordRank ? kKeywordSpaceRank : rank);
  };
  std::int32_t state = KeywordTrie::kStart;
  for (std::size_t at = 0;; ++at) {
    // Keywords ending here start where the cheapest way is already known; once they are
    // in, so is the cheapest way here.
    if (at > 0) {
      state = trie.Next(state, bytes[at - 1]);
      trie.ForEachEnding(state, [&](std::uint16_t number, std::size_t length) {
        if (static_cast<int>(number) != excluded) keyword(number, at - length, at, kKeywordRank);
      });
    }
    if (at == size) break;
    const std::uint64_t here = ways_[at].cost;
    const std::uint8_t byte = bytes[at];
    reach(at + 1, here + costs.literal[byte], at, TokenKind::kLiteral, 0, kLiteralRank);
    std::size_t run = 1;
    while (at + run < size && run < 255 && bytes[at + run] == byte) ++run;
    // A run is cut at any short length or taken whole: the lengths between rarely pay,
    // and trying them all would make long runs quadratic.
    auto runLengths = [run](auto visit) {
      for (std::size_t n = 1; n <= run && n <= kShortRuns; ++n) visit(n);
      if (run > kShortRuns) visit(run);
    };
    const std::uint64_t lead = here + costs.byteRun + costs.operand[byte];
    runLengths([&](std::size_t n) {
      if (n >= 2) reach(at + n, lead + costs.operand[n], at, TokenKind::kByteRun, 0, kByteRunRank);
      if (byte == ' ')
        reach(at + n, here + costs.spaceRun[n], at, TokenKind::kSpaceRun, 0, kSpaceRunRank);
    });
    if (extra && extra->size <= size - at &&
        std::equal(extra->bytes, extra->bytes + extra->size, bytes + at))
      keyword(extra->number, at, at + extra->size, kExtraRank);
  }
  if (tokens) {
    // Sized to the steps, since a caller keeps every topic's steps at once.
    std::size_t steps = 0;
    for (std::size_t at = size; at > 0; at = ways_[at].from) ++steps;
    if (tokens->capacity() > 2 * steps) GiveBack(tokens);
    tokens->resize(steps);
    for (std::size_t at = size; at > 0; at = ways_[at].from)
      (*tokens)[--steps] = Token{static_cast<std::uint16_t>(ways_[at].from),
                                 static_cast<std::uint16_t>(at), ways_[at].kind, ways_[at].keyword};
  }
  return ways_[size].cost;
}

}  // namespace compiler
