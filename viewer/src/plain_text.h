// SPDX-License-Identifier: MIT
// The topic on screen written as text: what the viewer does when its output is not a
// terminal.
#pragma once

#include <cstdio>

// Writes every display line of the CurrentTopic, frozen ones included, as UTF-8 lines.
// Returns the exit code: 0, 1 when there is no topic (said on standard error), 2 when
// the text cannot be written.
int WriteTopicText(std::FILE* out);
