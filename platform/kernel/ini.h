// SPDX-License-Identifier: MIT
// The text of a profile file, parsed and rewritten. Pure: text in, text or values out, so
// the same code serves every caller and can be fuzzed.
//
// Syntax: "[section]" lines open sections; "key=value" lines inside them; blanks around
// names and values are dropped; lines starting with ';' and lines without '=' are kept
// but carry no entry. Names compare with A-Z folded to a-z.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ini {

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key);
// Key names of the section (or, with section absent, section names), each followed by a
// NUL, in file order.
std::string ListNames(std::string_view text, std::optional<std::string_view> section);
// The text with the key set to value, or removed when value is absent; with key absent
// the whole section is removed. A new key goes at the end of its section, a new section
// at the end of the text.
std::string Replace(std::string_view text, std::string_view section,
                    std::optional<std::string_view> key, std::optional<std::string_view> value);
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace ini
