// SPDX-License-Identifier: MIT
// Keyword choice, expansion codes and the Huffman code of topic text.
#include "text_coder.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <tuple>

#include "format/layout.h"

namespace compiler {

namespace {

// Runs shorter than these cost more as codes than as literals.
constexpr std::size_t kShortestSpaceRun = 3;
constexpr std::size_t kShortestByteRun = 4;
constexpr std::size_t kLongestRun = 255;

bool IsWordByte(std::uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z') || (byte >= 0x80 && byte <= 0xA5);
}

bool NeedsEscape(std::uint8_t byte) { return byte >= kKeywordCode && byte <= kEscapeCode; }

// Calls visit(begin, end, followedBySpace) for every word of the topic's line texts.
template <typename Visit>
void ForEachWord(const DecodedTopic& topic, Visit visit) {
  for (const TextRange& range : topic.text) {
    std::size_t i = range.begin;
    while (i < range.end) {
      if (!IsWordByte(topic.bytes[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < range.end && IsWordByte(topic.bytes[end])) ++end;
      visit(i, end, end < range.end && topic.bytes[end] == ' ');
      i = end;
    }
  }
}

struct WordCount {
  std::uint64_t uses = 0;
  std::uint64_t usesBeforeSpace = 0;
};

// Keyword numbers for a Huffman stage. A reference is a code byte (0x10 + number / 256)
// and the byte number % 256, and that second byte shares the Huffman code with the
// literals: so the most used keywords go to the first group of 256, and within a group
// the more a keyword is used, the more frequent the literal whose value its low byte
// takes. A group of a fair size is filled up with empty keywords to make that possible.
std::vector<std::string> NumberForHuffman(
    const std::vector<std::pair<double, const std::string*>>& gains,
    const std::unordered_map<std::string, WordCount>& words,
    const std::vector<DecodedTopic>& topics) {
  constexpr std::size_t kGroup = 256;
  constexpr std::size_t kSmallestFilledGroup = 64;
  // Literal frequencies once the keywords have taken their words.
  std::array<std::int64_t, 256> literals{};
  for (const DecodedTopic& topic : topics)
    for (std::uint8_t byte : topic.bytes) ++literals[byte];
  std::vector<std::pair<std::uint64_t, const std::string*>> byUse;
  for (const auto& gain : gains) {
    const WordCount& count = words.at(*gain.second);
    for (unsigned char c : *gain.second) literals[c] -= static_cast<std::int64_t>(count.uses);
    literals[' '] -= static_cast<std::int64_t>(count.usesBeforeSpace);
    byUse.emplace_back(count.uses, gain.second);
  }
  std::stable_sort(byUse.begin(), byUse.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::array<int, 256> byteRank{};
  for (int b = 0; b < 256; ++b) byteRank[b] = b;
  std::stable_sort(byteRank.begin(), byteRank.end(),
                   [&](int a, int b) { return literals[a] > literals[b]; });
  std::vector<std::string> numbered;
  for (std::size_t first = 0; first < byUse.size(); first += kGroup) {
    std::size_t members = std::min(kGroup, byUse.size() - first);
    std::size_t base = numbered.size();
    if (members < kSmallestFilledGroup) {
      for (std::size_t i = 0; i < members; ++i) numbered.push_back(*byUse[first + i].second);
      break;
    }
    numbered.resize(base + kGroup);
    for (std::size_t i = 0; i < members; ++i)
      numbered[base + byteRank[i]] = *byUse[first + i].second;
    // Trailing empty keywords that no reference needs are left out of the table.
    while (numbered.size() > base && numbered.back().empty()) numbered.pop_back();
  }
  return numbered;
}

}  // namespace

std::vector<std::string> ChooseKeywords(const std::vector<DecodedTopic>& topics, bool huffman) {
  // What a literal byte costs in bits: its share of the stream under a Huffman code, or a
  // whole byte without one. A keyword reference costs two codes.
  std::array<double, 256> cost{};
  cost.fill(8.0);
  double referenceCost = 16.0;
  if (huffman) {
    std::array<std::uint64_t, 256> counts{};
    std::uint64_t total = 0;
    for (const DecodedTopic& topic : topics)
      for (std::uint8_t byte : topic.bytes) ++counts[byte], ++total;
    for (int b = 0; b < 256; ++b)
      if (counts[b]) cost[b] = std::max(1.0, -std::log2(static_cast<double>(counts[b]) / total));
    referenceCost = 10.0;
  }
  std::unordered_map<std::string, WordCount> words;
  for (const DecodedTopic& topic : topics) {
    ForEachWord(topic, [&](std::size_t begin, std::size_t end, bool beforeSpace) {
      if (end - begin < 2 || end - begin > kMostKeywordBytes) return;
      WordCount& count = words[std::string(topic.bytes.begin() + begin, topic.bytes.begin() + end)];
      ++count.uses;
      count.usesBeforeSpace += beforeSpace;
    });
  }
  std::vector<std::pair<double, const std::string*>> gains;
  for (const auto& [word, count] : words) {
    double literal = 0;
    for (unsigned char c : word) literal += cost[c];
    double gain = count.uses * (literal - referenceCost) + count.usesBeforeSpace * cost[' '] -
                  8.0 * (word.size() + 1);
    if (gain > 0) gains.emplace_back(gain, &word);
  }
  std::sort(gains.begin(), gains.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : *a.second < *b.second;
  });
  if (gains.size() > kMostKeywords) gains.resize(kMostKeywords);
  std::vector<std::string> chosen;
  if (!huffman) {
    for (const auto& gain : gains) chosen.push_back(*gain.second);
    return chosen;
  }
  return NumberForHuffman(gains, words, topics);
}

void AppendExpansionCodes(const DecodedTopic& topic, const KeywordNumbers& keywords,
                          std::vector<std::uint8_t>* out) {
  const std::vector<std::uint8_t>& bytes = topic.bytes;
  auto literal = [out](std::uint8_t byte) {
    if (NeedsEscape(byte)) out->push_back(kEscapeCode);
    out->push_back(byte);
  };
  std::size_t i = 0;
  std::size_t range = 0;
  while (i < bytes.size()) {
    while (range < topic.text.size() && topic.text[range].end <= i) ++range;
    bool inText = range < topic.text.size() && topic.text[range].begin <= i;
    if (!inText) {
      literal(bytes[i++]);
      continue;
    }
    std::size_t textEnd = topic.text[range].end;
    std::uint8_t byte = bytes[i];
    if (IsWordByte(byte)) {
      std::size_t end = i;
      while (end < textEnd && IsWordByte(bytes[end])) ++end;
      auto found = keywords.empty()
                       ? keywords.end()
                       : keywords.find(std::string(bytes.begin() + i, bytes.begin() + end));
      if (found == keywords.end()) {
        while (i < end) literal(bytes[i++]);
        continue;
      }
      bool space = end < textEnd && bytes[end] == ' ';
      out->push_back(static_cast<std::uint8_t>((space ? kKeywordSpaceCode : kKeywordCode) +
                                               (found->second >> 8)));
      out->push_back(static_cast<std::uint8_t>(found->second & 0xFF));
      i = end + (space ? 1 : 0);
      continue;
    }
    std::size_t run = 1;
    while (i + run < textEnd && bytes[i + run] == byte && run < kLongestRun) ++run;
    if (byte == ' ' && run >= kShortestSpaceRun) {
      out->push_back(kSpaceRunCode);
      out->push_back(static_cast<std::uint8_t>(run));
      i += run;
    } else if (byte != ' ' && run >= kShortestByteRun) {
      out->push_back(kByteRunCode);
      out->push_back(byte);
      out->push_back(static_cast<std::uint8_t>(run));
      i += run;
    } else {
      literal(byte);
      ++i;
    }
  }
}

StepCosts StepCostsFor(const std::array<std::uint32_t, 256>& codeLengths) {
  StepCosts costs;
  for (int b = 0; b < 256; ++b) {
    costs.operand[b] = codeLengths[b];
    costs.literal[b] =
        codeLengths[b] + (NeedsEscape(static_cast<std::uint8_t>(b)) ? codeLengths[kEscapeCode] : 0);
    costs.spaceRun[b] = codeLengths[kSpaceRunCode] + codeLengths[b];
  }
  costs.byteRun = codeLengths[kByteRunCode];
  for (int group = 0; group < 4; ++group) {
    costs.keyword[group] = codeLengths[kKeywordCode + group];
    costs.keywordSpace[group] = codeLengths[kKeywordSpaceCode + group];
  }
  return costs;
}

void AppendTokenCodes(const std::vector<std::uint8_t>& bytes, const std::vector<Token>& tokens,
                      std::vector<std::uint8_t>* out) {
  for (const Token& token : tokens) {
    std::uint8_t first = bytes[token.from];
    auto length = static_cast<std::uint8_t>(token.to - token.from);
    switch (token.kind) {
      case TokenKind::kLiteral:
        if (NeedsEscape(first)) out->push_back(kEscapeCode);
        out->push_back(first);
        break;
      case TokenKind::kKeyword:
      case TokenKind::kKeywordSpace:
        out->push_back(static_cast<std::uint8_t>(
            (token.kind == TokenKind::kKeyword ? kKeywordCode : kKeywordSpaceCode) +
            (token.keyword >> 8)));
        out->push_back(static_cast<std::uint8_t>(token.keyword & 0xFF));
        break;
      case TokenKind::kSpaceRun:
        out->push_back(kSpaceRunCode);
        out->push_back(length);
        break;
      case TokenKind::kByteRun:
        out->push_back(kByteRunCode);
        out->push_back(first);
        out->push_back(length);
        break;
    }
  }
}

namespace {

struct HuffmanNode {
  std::uint64_t weight;
  int one;   // child taken on bit 1, -1 for a leaf
  int zero;  // child taken on bit 0
  int symbol;
};

// Lays the subtree of `node` out in preorder: an inner node's bit-1 child follows it
// directly, its bit-0 child is reached by the byte offset the node stores.
void LayOut(const std::vector<HuffmanNode>& nodes, int node, std::uint64_t path, int depth,
            HuffmanCode* code) {
  const HuffmanNode& n = nodes[node];
  if (n.one < 0) {
    code->tree.push_back(static_cast<std::uint16_t>(0x8000 | n.symbol));
    code->bits[n.symbol] = path;
    code->lengths[n.symbol] = static_cast<std::uint8_t>(depth);
    return;
  }
  std::size_t at = code->tree.size();
  code->tree.push_back(0);
  LayOut(nodes, n.one, path | (std::uint64_t{1} << depth), depth + 1, code);
  code->tree[at] = static_cast<std::uint16_t>(code->tree.size() * 2);
  LayOut(nodes, n.zero, path, depth + 1, code);
}

}  // namespace

HuffmanCode BuildHuffmanCode(const std::array<std::uint64_t, 256>& frequencies) {
  HuffmanCode code;
  std::vector<HuffmanNode> nodes;
  // Ordered by weight, then by creation, so that equal inputs give equal trees.
  using Entry = std::tuple<std::uint64_t, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  for (int symbol = 0; symbol < 256; ++symbol) {
    if (frequencies[symbol] == 0) continue;
    queue.emplace(frequencies[symbol], static_cast<int>(nodes.size()));
    nodes.push_back({frequencies[symbol], -1, -1, symbol});
  }
  if (nodes.empty()) return code;
  while (queue.size() > 1) {
    auto [weightA, a] = queue.top();
    queue.pop();
    auto [weightB, b] = queue.top();
    queue.pop();
    queue.emplace(weightA + weightB, static_cast<int>(nodes.size()));
    nodes.push_back({weightA + weightB, a, b, 0});
  }
  LayOut(nodes, std::get<1>(queue.top()), 0, 0, &code);
  return code;
}

void AppendHuffmanCoded(const HuffmanCode& code, const std::vector<std::uint8_t>& stream,
                        std::vector<std::uint8_t>* out) {
  std::uint32_t current = 0;
  int filled = 0;
  for (std::uint8_t byte : stream) {
    std::uint64_t path = code.bits[byte];
    for (int i = 0; i < code.lengths[byte]; ++i) {
      current = (current << 1) | ((path >> i) & 1);
      if (++filled == 8) {
        out->push_back(static_cast<std::uint8_t>(current));
        current = 0;
        filled = 0;
      }
    }
  }
  if (filled > 0) out->push_back(static_cast<std::uint8_t>(current << (8 - filled)));
}

}  // namespace compiler
