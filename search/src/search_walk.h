// SPDX-License-Identifier: MIT
// State that the topic search and the global search share inside this module.
#pragma once

#include "engine/engine.h"

// The first match found in SearchSlot's database, 0 when not known. NextTopic passes
// from a database's last topic back to its first when that one has a context string, so
// the lookup after the last match comes round to this one again: Continue Search takes
// that as the end of the database's matches.
extern ContextNumber SlotFirstMatch;
