// SPDX-License-Identifier: MIT
// The paste text that both destinations of Paste Topic receive.
#pragma once

#include <string>

#include "output/topic_text.h"

// "Topic: " and the title, an empty line, then every display line below the frozen ones,
// each line ended by CR LF; every OEM character as the UTF-8 of the glyph it shows on
// screen, so that a picture byte such as 0x0D (♪) never becomes a control byte.
std::string PasteText(const TopicText& topic);
