// SPDX-License-Identifier: MIT
// What the source parser offers the source writer: the writer checks each line it
// prints by parsing it back.
#pragma once

#include <string_view>

#include "compiler/compiler.h"

namespace compiler {

// True when the UTF-8 line would be read as a directive.
bool IsDirectiveLine(std::string_view utf8);
// Parses one topic line with its inline markup, its characters stored in the page; false
// when it is no such line.
bool ParseTopicLine(std::string_view utf8, LineSource* line, CodePage page);

}  // namespace compiler
