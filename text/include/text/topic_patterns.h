// SPDX-License-Identifier: MIT
// Topic-name patterns: the viewer's own comparison routine for context strings.
#pragma once

#include "engine/engine.h"

// The comparison routine that FindContextWith calls for each stored name, with the
// search string as `pattern`. The pattern is matched against the whole candidate as a
// shell pattern: "*" matches any text, the empty one included, and "?" exactly one
// character; every other character matches itself with the letters A to Z folded to a to
// z, in every database whatever its header says. The candidate ends at its NUL or at the
// end of its line, and with `wordEnd` (an ASCII topic file's ">>" line) also at the first
// blank, where the name gives way to the title. `max` and `ignoreCase` are accepted and
// not used: the engine's max for an ASCII topic file (the pattern's length + 1) would cut
// a candidate that a "*" is to match. Returns 1 for a match, 0 for none.
int CMPTOPIC(const char* pattern, const char* candidate, WORD max, BYTE ignoreCase, BYTE wordEnd);
