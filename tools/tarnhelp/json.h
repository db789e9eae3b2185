// The JSON form of topics that `dump --json` and `show --json` print. Other tools compare
// against it field by field, so its shape is fixed:
//   {"name": "db!context", "lines": [{"text": "...", "attrs": [[1, 5]],
//     "hotspots": [{"first": 5, "last": 9, "target": "ctx"}, {"first": 1, "last": 2, "number": 32773}]}]}
// Strings carry bytes 0x00-0x7F as themselves and 0x80-0xFF as their CP437 characters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"

void AppendJsonString(std::string* out, const BYTE* text, std::size_t length);
void AppendJsonString(std::string* out, const std::string& text);
// {"name": ..., "lines": [...]}: every line that counts while control lines are counted,
// with its stored text, attribute pairs and hotspot records.
void AppendJsonTopic(std::string* out, const std::string& name, std::vector<BYTE>& decoded);
