// SPDX-License-Identifier: MIT
// The cheapest parse of decoded text into expansion codes under given code lengths:
// dynamic programming over every position, choosing among literals, escapes, both
// keyword forms, space runs and byte runs. Keywords match anywhere in a topic's bytes,
// line-record framing included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text_coder.h"

namespace compiler {

// The keywords of a table, by number, as a trie of their bytes with the links of a
// string-matching automaton: reading a topic's bytes once, it names at each position
// every keyword that ends there. Empty keywords (holes of the numbering) are left out.
class KeywordTrie {
 public:
  explicit KeywordTrie(const std::vector<std::string>& keywords);

  static constexpr std::int32_t kStart = 0;

  // The state after reading `byte` in `state`: the longest keyword prefix that the bytes
  // read so far end with.
  std::int32_t Next(std::int32_t state, std::uint8_t byte) const {
    for (;;) {
      std::int32_t child = Child(state, byte);
      if (child >= 0) return child;
      if (state == kStart) return kStart;
      state = nodes_[state].fallback;
    }
  }

  // Calls found(number, length) for every keyword that the bytes read up to `state` end
  // with, the longest first.
  template <typename Found>
  void ForEachEnding(std::int32_t state, Found found) const {
    for (std::int32_t node = nodes_[state].keyword >= 0 ? state : nodes_[state].nextEnding;
         node != kStart; node = nodes_[node].nextEnding)
      found(static_cast<std::uint16_t>(nodes_[node].keyword), std::size_t{nodes_[node].depth});
  }

 private:
  struct Node {
    std::int32_t firstChild = -1;  // the children as a list, while the trie is built
    std::int32_t nextSibling = -1;
    std::int32_t keyword = -1;
    std::int32_t wide = -1;            // its row of wideChildren_, for a node of many children
    std::int32_t fallback = kStart;    // the longest proper suffix that is a node too
    std::int32_t nextEnding = kStart;  // the longest proper suffix that ends a keyword
    std::uint32_t children = 0;        // then side by side in childBytes_ and childNodes_
    std::uint8_t childCount = 0;
    std::uint8_t byte = 0;
    std::uint8_t depth = 0;
  };
  std::int32_t Child(std::int32_t node, std::uint8_t byte) const {
    const Node& parent = nodes_[node];
    if (parent.wide >= 0) return wideChildren_[static_cast<std::size_t>(parent.wide) * 256 + byte];
    const std::uint8_t* bytes = childBytes_.data() + parent.children;
    for (std::uint32_t i = 0; i < parent.childCount; ++i)
      if (bytes[i] == byte) return childNodes_[parent.children + i];
    return -1;
  }
  std::int32_t ListedChild(std::int32_t node, std::uint8_t byte) const {
    for (std::int32_t child = nodes_[node].firstChild; child >= 0;
         child = nodes_[child].nextSibling)
      if (nodes_[child].byte == byte) return child;
    return -1;
  }
  void AddWideRow(std::int32_t node);
  void LinkSuffixes();
  std::vector<Node> nodes_;
  std::vector<std::uint8_t> childBytes_;
  std::vector<std::int32_t> childNodes_;
  // Rows of 256 children for the root and every node with many children, where walking
  // a list of siblings would take most of a parse's time.
  std::vector<std::int32_t> wideChildren_;
};

// One keyword tried beside a trie's, under a number of its own.
struct ExtraKeyword {
  const std::uint8_t* bytes;
  std::size_t size;
  std::uint16_t number;
};

// The parser's working memory, reused from topic to topic.
class CheapestParser {
 public:
  // The cheapest parse of bytes[0..size) in bits; with `tokens` its steps in order.
  // Keyword `excluded` (when not negative) is not used; `extra` (when given) is.
  std::uint64_t Parse(const std::uint8_t* bytes, std::size_t size, const KeywordTrie& trie,
                      const StepCosts& costs, int excluded, std::vector<Token>* tokens,
                      const ExtraKeyword* extra = nullptr);

 private:
  struct Way {
    std::uint64_t cost;
    std::uint32_t from;
    TokenKind kind;
    std::uint8_t rank;  // breaks ties between steps of one cost from one position
    std::uint16_t keyword;
  };
  std::vector<Way> ways_;
};

}  // namespace compiler
