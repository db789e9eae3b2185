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

// The keywords of a table, by number, as a trie of their bytes. Empty keywords (holes
// of the numbering) are left out.
class KeywordTrie {
 public:
  explicit KeywordTrie(const std::vector<std::string>& keywords);

  // Calls found(number, end) for every keyword that matches bytes[from..end), shortest
  // first; the match stays within `size`.
  template <typename Found>
  void ForEachMatch(const std::uint8_t* bytes, std::size_t from, std::size_t size,
                    Found found) const {
    std::int32_t node = 0;
    for (std::size_t at = from; at < size && at - from < kMostKeywordBytes; ++at) {
      node = Child(node, bytes[at]);
      if (node < 0) return;
      if (nodes_[node].keyword >= 0)
        found(static_cast<std::uint16_t>(nodes_[node].keyword), at + 1);
    }
  }

 private:
  struct Node {
    std::int32_t firstChild = -1;
    std::int32_t nextSibling = -1;
    std::int32_t keyword = -1;
    std::uint8_t byte = 0;
  };
  std::int32_t Child(std::int32_t node, std::uint8_t byte) const {
    if (node == 0) return rootChildren_[byte];
    for (std::int32_t child = nodes_[node].firstChild; child >= 0;
         child = nodes_[child].nextSibling)
      if (nodes_[child].byte == byte) return child;
    return -1;
  }
  std::vector<Node> nodes_;
  std::int32_t rootChildren_[256];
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
    std::uint16_t keyword;
  };
  std::vector<Way> ways_;
};

}  // namespace compiler
