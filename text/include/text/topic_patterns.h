// Topic-name patterns: the viewer's own comparison routine for context strings.
#pragma once

#include "engine/engine.h"

// The comparison routine that FindContextWith calls for each stored name, with the
// search string as `pattern`. "*" ends the comparison with a match, "?" matches any one
// character. `ignoreCase` is the engine's header bit 0 (the engine calls it its
// case-sensitive flag): set, the letters A to Z compare as a to z; clear, every byte
// compares exactly, so the sense is the opposite of CompareContextName's on purpose.
// `wordEnd` is accepted and has no effect. Returns 1 for a match, 0 for none.
int CMPTOPIC(const char* pattern, const char* candidate, WORD max, BYTE ignoreCase, BYTE wordEnd);
