// The keyword trie and the cheapest-parse dynamic programme.
#include "optimal_parse.h"

#include <algorithm>
#include <limits>

namespace compiler {

namespace {
constexpr std::size_t kShortRuns = 16;
}  // namespace

KeywordTrie::KeywordTrie(const std::vector<std::string>& keywords) {
  std::fill(std::begin(rootChildren_), std::end(rootChildren_), -1);
  nodes_.emplace_back();
  for (std::size_t number = 0; number < keywords.size(); ++number) {
    const std::string& keyword = keywords[number];
    if (keyword.empty() || keyword.size() > kMostKeywordBytes) continue;
    std::int32_t node = 0;
    for (unsigned char byte : keyword) {
      std::int32_t child = Child(node, byte);
      if (child < 0) {
        child = static_cast<std::int32_t>(nodes_.size());
        nodes_.emplace_back();
        nodes_.back().byte = byte;
        if (node == 0) {
          rootChildren_[byte] = child;
        } else {
          nodes_.back().nextSibling = nodes_[node].firstChild;
          nodes_[node].firstChild = child;
        }
      }
      node = child;
    }
    // A keyword listed twice is reached by its first number.
    if (nodes_[node].keyword < 0) nodes_[node].keyword = static_cast<std::int32_t>(number);
  }
}

std::uint64_t CheapestParser::Parse(const std::uint8_t* bytes, std::size_t size,
                                    const KeywordTrie& trie, const StepCosts& costs, int excluded,
                                    std::vector<Token>* tokens, const ExtraKeyword* extra) {
  constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
  ways_.assign(size + 1, Way{kUnreached, 0, TokenKind::kLiteral, 0});
  ways_[0].cost = 0;
  auto reach = [this](std::size_t to, std::uint64_t cost, std::size_t from, TokenKind kind,
                      std::uint16_t keyword) {
    if (cost < ways_[to].cost)
      ways_[to] = Way{cost, static_cast<std::uint32_t>(from), kind, keyword};
  };
  for (std::size_t at = 0; at < size; ++at) {
    const std::uint64_t here = ways_[at].cost;
    const std::uint8_t byte = bytes[at];
    reach(at + 1, here + costs.literal[byte], at, TokenKind::kLiteral, 0);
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
      if (n >= 2) reach(at + n, lead + costs.operand[n], at, TokenKind::kByteRun, 0);
      if (byte == ' ') reach(at + n, here + costs.spaceRun[n], at, TokenKind::kSpaceRun, 0);
    });
    auto keyword = [&](std::uint16_t number, std::size_t end) {
      reach(end, here + KeywordCost(costs, number, false), at, TokenKind::kKeyword, number);
      if (end < size && bytes[end] == ' ')
        reach(end + 1, here + KeywordCost(costs, number, true), at, TokenKind::kKeywordSpace,
              number);
    };
    trie.ForEachMatch(bytes, at, size, [&](std::uint16_t number, std::size_t end) {
      if (static_cast<int>(number) != excluded) keyword(number, end);
    });
    if (extra && extra->size <= size - at &&
        std::equal(extra->bytes, extra->bytes + extra->size, bytes + at))
      keyword(extra->number, at + extra->size);
  }
  if (tokens) {
    tokens->clear();
    for (std::size_t at = size; at > 0; at = ways_[at].from)
      tokens->push_back(
          Token{ways_[at].from, static_cast<std::uint32_t>(at), ways_[at].kind, ways_[at].keyword});
    std::reverse(tokens->begin(), tokens->end());
  }
  return ways_[size].cost;
}

}  // namespace compiler
