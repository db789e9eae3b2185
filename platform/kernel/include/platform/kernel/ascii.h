// SPDX-License-Identifier: MIT
// ASCII case folding: only A-Z and a-z change case; every other byte, the OEM letters above
// 0x7F among them, is compared as it is, whatever the locale. Comparisons fold to lower case,
// so names order as they do when both are written in lower case.
#pragma once

#include <cstddef>
#include <string_view>

namespace ascii {

constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
constexpr unsigned char Lower(unsigned char c) {
  return static_cast<unsigned char>(Lower(char(c)));
}
// Branch-free, so that a loop over a text folds many bytes per instruction.
constexpr unsigned char Upper(unsigned char c) {
  return static_cast<unsigned char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
}
// A character code as the messages carry it (a key's character, a mnemonic).
constexpr int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

constexpr bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Ordering without case, by unsigned byte: below 0, 0 or above 0. A shorter text that is the
// start of the other comes first.
constexpr int Compare(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    int x = Lower(static_cast<unsigned char>(a[i]));
    int y = Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// As Compare over NUL-terminated texts, looking at no more than `count` characters of each.
constexpr int CompareN(const char* a, const char* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    int x = Lower(static_cast<unsigned char>(a[i]));
    int y = Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

constexpr bool Equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Compare(a, b) == 0;
}

// Whether `text` begins with `prefix`, without case.
constexpr bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Equal(text.substr(0, prefix.size()), prefix);
}

}  // namespace ascii
