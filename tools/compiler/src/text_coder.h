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
  std::size_t begin;
  std::size_t end;
};
struct DecodedTopic {
  std::vector<std::uint8_t> bytes;
  std::vector<TextRange> text;
};

constexpr std::size_t kMostKeywords = 1024;
constexpr std::size_t kMostKeywordBytes = 127;

// The keywords worth their table entry, most useful first, at most kMostKeywords.
// `huffman` says whether a Huffman stage follows, which changes what a byte costs.
std::vector<std::string> ChooseKeywords(const std::vector<DecodedTopic>& topics, bool huffman);

using KeywordNumbers = std::unordered_map<std::string, std::uint16_t>;

// Appends the expansion codes of one topic: keywords, runs, escapes and literals.
void AppendExpansionCodes(const DecodedTopic& topic, const KeywordNumbers& keywords,
                          std::vector<std::uint8_t>* out);

// A Huffman code with optimal code lengths over the byte frequencies of a stream.
struct HuffmanCode {
  std::vector<std::uint16_t> tree;         // the stored tree words, root first
  std::array<std::uint64_t, 256> bits{};   // code of each byte, first bit in bit 0
  std::array<std::uint8_t, 256> lengths{}; // 0 for a byte that does not occur
};

// Empty tree when no byte occurs; a single leaf when one byte value occurs.
HuffmanCode BuildHuffmanCode(const std::array<std::uint64_t, 256>& frequencies);

// Appends the coded bytes of a stream, most significant bit first, the last byte padded
// with zero bits.
void AppendHuffmanCoded(const HuffmanCode& code, const std::vector<std::uint8_t>& stream,
                        std::vector<std::uint8_t>* out);

}  // namespace compiler
