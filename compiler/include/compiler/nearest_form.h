// SPDX-License-Identifier: MIT
// The nearest form of a character in a help file's character set, for the characters that
// it lacks: what `tarnhelp build --translit` writes and what the importers write.
#pragma once

#include <string>

namespace compiler {

// Whether a character can be written as it is in a help file's character set.
using Representable = bool (*)(char32_t codePoint);

// The characters of code page 437 that a topic's text may hold.
bool InCodePage437(char32_t codePoint);

// The nearest form, as UTF-8 of characters that `representable` takes, of a character that
// it does not: typographic punctuation as its plain form, box and bracket pieces as the
// lines the set has, a letter without the marks the set lacks ("\u010C" as "C", "\u00E2"
// kept where "\u00E2" is in the set), ligatures and other compatibility forms spelt out.
// "" for a character best left out (a soft hyphen, a zero-width space, a lone combining
// mark), "?" when nothing is close.
std::string NearestForm(char32_t codePoint, Representable representable = InCodePage437);

}  // namespace compiler
