// SPDX-License-Identifier: MIT
// The two coders of a database's topic text. The fast one is the first help compiler's
// single pass: words of the line texts as keywords, then greedy expansion codes. The
// smallest one searches for the keyword table and parse that give the fewest stored
// bytes: an optimal parse under the code lengths of the previous round, keywords scored
// by what they save and replaced by candidates from the parse (and, for real text, from
// repeated strings), numbered so that a reference's bytes suit the Huffman code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "text_coder.h"

namespace compiler {

struct CodedText {
  std::vector<std::string> keywords;               // by number; empty ones fill holes
  std::vector<std::vector<std::uint8_t>> streams;  // each topic's expansion codes
};

CodedText CodeTextFast(const std::vector<DecodedTopic>& topics, bool keywords, bool huffman);
// `coding` is one of the levels past kFast. `threads` parse a round's topics at once;
// the result is the same for any number.
CodedText CodeTextSmallest(const std::vector<DecodedTopic>& topics, bool keywords, bool huffman,
                           Coding coding, unsigned threads);

// The bytes that coded text takes in a database: the stored topics (their decoded length
// words included), the keyword table and the Huffman tree built over the streams.
std::uint64_t StoredSizeOf(const CodedText& coded, bool huffman);

}  // namespace compiler
