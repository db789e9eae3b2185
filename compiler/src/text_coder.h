// SPDX-License-Identifier: MIT
// The compression stages of topic text, in the order the decoder undoes them: keyword
// substitution, runs and escapes (one byte stream of expansion codes), then a Huffman
// code over that stream, stored as a tree of words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace compiler {

// A topic's decoded text (its line records) and where in it the line texts lie: only
// those stretches take keywords and runs.
struct TextRange {
  std::uint32_t begin;  // a topic holds fewer than 64 KB; a longer one is refused as it is
  std::uint32_t end;    // laid out
};
struct DecodedTopic {
  std::vector<std::uint8_t> bytes;
  std::vector<TextRange> text;
};

// Gives a vector's memory back: assigning {} to a vector empties it and keeps its capacity.
template <typename T>
void GiveBack(std::vector<T>* vector) {
  std::vector<T>().swap(*vector);
}

constexpr std::size_t kMostKeywords = 1024;
constexpr std::size_t kMostKeywordBytes = 127;
constexpr std::size_t kMostKeywordTableBytes = 63487;  // its block holds 2,048 bytes more

// The keywords worth their table entry, most useful first, at most kMostKeywords.
// `huffman` says whether a Huffman stage follows, which changes what a byte costs.
std::vector<std::string> ChooseKeywords(const std::vector<DecodedTopic>& topics, bool huffman);

using KeywordNumbers = std::unordered_map<std::string, std::uint16_t>;

// Appends the expansion codes of one topic: keywords, runs, escapes and literals.
void AppendExpansionCodes(const DecodedTopic& topic, const KeywordNumbers& keywords,
                          std::vector<std::uint8_t>* out);

// A Huffman code with optimal code lengths over the byte frequencies of a stream.
struct HuffmanCode {
  std::vector<std::uint16_t> tree;          // the stored tree words, root first
  std::array<std::uint64_t, 256> bits{};    // code of each byte, first bit in bit 0
  std::array<std::uint8_t, 256> lengths{};  // 0 for a byte that does not occur
};

// Empty tree when no byte occurs; a single leaf when one byte value occurs.
HuffmanCode BuildHuffmanCode(const std::array<std::uint64_t, 256>& frequencies);

// ---- Parsed text -----------------------------------------------------------------------

// One step of a parse of decoded text into expansion codes: the stretch [from, to) of the
// topic's bytes that the step writes, and what it is.
enum class TokenKind : std::uint8_t { kLiteral, kKeyword, kKeywordSpace, kSpaceRun, kByteRun };
// Six bytes: a large database's parse holds a step for every three bytes of its text.
struct Token {
  std::uint16_t from;  // a topic holds fewer than 64 KB
  std::uint16_t to;
  TokenKind kind : 3;
  std::uint16_t keyword : 13;  // the keyword number of the two keyword kinds
};
static_assert(sizeof(Token) == 6 && kMostKeywords <= (1u << 13));

// What each expansion step costs in bits under given code lengths, for the parser.
struct StepCosts {
  std::array<std::uint32_t, 256> literal{};     // a byte written as itself, or escaped
  std::array<std::uint32_t, 256> spaceRun{};    // a space run of n, by n
  std::array<std::uint32_t, 256> operand{};     // a byte as an operand
  std::uint32_t byteRun = 0;                    // the byte run's code (its two operands apart)
  std::array<std::uint32_t, 4> keyword{};       // the keyword code of each group of 256
  std::array<std::uint32_t, 4> keywordSpace{};  // and of its form with a space
};
StepCosts StepCostsFor(const std::array<std::uint32_t, 256>& codeLengths);
inline std::uint32_t KeywordCost(const StepCosts& costs, std::uint16_t number, bool space) {
  return (space ? costs.keywordSpace : costs.keyword)[number >> 8] + costs.operand[number & 0xFF];
}

// Appends the expansion codes of a parse of `bytes`.
void AppendTokenCodes(const std::vector<std::uint8_t>& bytes, const std::vector<Token>& tokens,
                      std::vector<std::uint8_t>* out);

// Appends the coded bytes of a stream, most significant bit first, the last byte padded
// with zero bits.
void AppendHuffmanCoded(const HuffmanCode& code, const std::vector<std::uint8_t>& stream,
                        std::vector<std::uint8_t>* out);

}  // namespace compiler
