// SPDX-License-Identifier: MIT
// Bytes eight at a time in a 64-bit word: which of them are zero, and how many a test
// marked, without a branch or a carry from one byte into the next.
#pragma once

#include <cstdint>
#include <cstring>

namespace packed_bytes {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// The eight bytes at `bytes`, the first in the low byte on a little-endian machine.
inline std::uint64_t Load(const void* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bit of each byte of `word` that is zero, and no other bit: a byte's low seven
// bits plus 0x7F reach its high bit unless they are all zero, and never the next byte.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// How many bytes a mask of high bits marks: the multiply adds the eight bytes into the top one.
constexpr unsigned CountMarked(std::uint64_t marks) {
  return static_cast<unsigned>(((marks >> 7) * kOnes) >> 56);
}

}  // namespace packed_bytes
