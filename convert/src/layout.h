// SPDX-License-Identifier: MIT
// Laying out imported text in lines of at most 78 columns.
#pragma once

#include <string>
#include <vector>

#include "convert/import.h"

namespace convert {

constexpr int kColumns = 78;

// The number of characters (code points) of UTF-8 text.
int Width(const std::string& utf8);

// Fills lines of `width` columns with the pieces, breaking at blanks (a word longer than a
// line is cut). The first line starts with `firstIndent`, the others with `restIndent`.
// Counts each line made beyond the first in *wrapped when it is not null.
std::vector<SourceLine> Wrap(const std::vector<Piece>& pieces, int width,
                             const std::string& firstIndent, const std::string& restIndent,
                             int* wrapped = nullptr);

// A document's name without its folder, a compression suffix and one extension:
// "doc/README.md.gz" is "README".
std::string StemOf(const std::string& file);

// A context name made from a heading: lower case letters, digits and "-", "." and "_".
std::string NameOf(const std::string& heading);

// Tabs expanded to every eighth column; a CR before LF and other control characters but TAB
// dropped.
std::string Untabify(const std::string& line);

// The text's lines, split at LF (a CR before it is dropped).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace convert
