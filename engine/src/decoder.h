// Table-driven decoding of compressed topic text, and what it decodes with: a lookup
// table per Huffman tree and a pool per keyword table, both built once when the table
// is loaded and kept with the database until it closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine.h"

constexpr int kHuffmanTableBits = 12;

// For every kHuffmanTableBits-bit prefix of the coded bits: the symbols it decodes whole
// (up to three, the first in the low byte) and the bits they take; or, with a count of 0,
// the node a walk reaches after all the prefix's bits (`bits` is then kNoWholeSymbol).
// Codes longer than the prefix are walked from there on the table's own copy of the tree.
constexpr BYTE kNoWholeSymbol = 0xFF;
struct HuffmanTable {
  struct Entry {
    std::uint32_t symbols;
    BYTE count;
    BYTE bits;
    WORD node;
  };
  Entry entries[1u << kHuffmanTableBits];
  std::vector<BYTE> tree;
};

// The tree must have passed HuffmanTreeIsSound. Null when memory cannot be had.
std::shared_ptr<const HuffmanTable> BuildHuffmanTable(const BYTE* tree, std::size_t size);

// Every keyword of a keyword block (its index and records as LoadTable keeps them), each
// followed by a space for the codes that add one, with padding after the last so that
// a keyword and its space, when no longer than kKeywordCopyBytes, can be copied as
// kKeywordCopyBytes bytes.
constexpr std::size_t kKeywordCopyBytes = 32;
struct KeywordPool {
  struct Keyword {
    std::uint32_t offset;
    BYTE length;
  };
  Keyword keywords[kMostKeywords];
  std::vector<BYTE> bytes;
};

// `size` is the whole block's. Null when memory cannot be had.
std::shared_ptr<const KeywordPool> BuildKeywordPool(const BYTE* block, std::size_t size);

// Decodes stored topic bytes (the decoded-length word, then the coded bytes) into the
// zero-filled destination: at most capacity - 1 bytes of text and a NUL. Without a
// Huffman table the coded bytes are the expansion codes themselves; without a pool every
// keyword is empty. Never writes past the destination or reads past the stored bytes.
void ExpandTopicText(BYTE* destination, std::size_t capacity, const BYTE* stored,
                     std::size_t storedSize, const KeywordPool* keywords,
                     const HuffmanTable* huffman);
