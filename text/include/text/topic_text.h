// SPDX-License-Identifier: MIT
// How the global search reads a topic's text lines, shared with `tarnhelp search`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/kernel/oem.h"

// True when `pattern` occurs in `text`, each letter compared as its capital in the page
// (a to z as A to Z, and the page's own letters, FoldLetterCase), no other character
// folded. An empty pattern occurs nowhere.
bool TextContains(const char* pattern, const char* text, CodePage page);

// False when no line of a decoded topic's text can contain `pattern` as TextContains
// compares: the text's bytes (lines, records and all) are scanned once with the letters
// folded. True says only that some line may. A line's text is a run of these bytes or,
// for a line without text, one blank.
bool TextBlockMayContain(const char* pattern, const unsigned char* text, std::size_t size,
                         CodePage page);

// Where `pattern` first occurs in the `size` bytes at `text`, each byte compared as its
// fold in the page (LetterCaseFold), as a search of the folded text for the folded
// pattern finds it; null when it does not. An empty pattern is found at the start.
const unsigned char* FindFolded(const char* pattern, const unsigned char* text, std::size_t size,
                                CodePage page);

// Where `needle` first occurs in the `size` bytes at `bytes`, exactly as memmem finds it;
// null when it does not. An empty needle is found at the start.
const unsigned char* FindBytes(const unsigned char* bytes, std::size_t size,
                               const unsigned char* needle, std::size_t length);

// The number of frozen heading lines that a ':z' line gives, from the text after ":z":
// blanks and tabs skipped, an optional sign, then digits up to the first non-digit (none
// give 0), held to the signed 16-bit range the topic keeps it in, -32,768 to 32,767.
std::int16_t FrozenLineCountOf(std::string_view text);
