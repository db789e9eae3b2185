// SPDX-License-Identifier: MIT
// The JSON that tarnhelp prints (docs/json.md). The classic form of topics that
// `dump --json` and `show --json` print is compared field by field by other tools, so its
// shape is fixed, without even a field more:
//   {"name": "db!context", "lines": [{"text": "...", "attrs": [[1, 5]],
//     "hotspots": [{"first": 5, "last": 9, "target": "ctx"}, {"first": 1, "last": 2, "number": 32773}]}]}
// Strings carry bytes 0x00-0x7F as themselves and 0x80-0xFF as the characters of the
// file's code page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"

void AppendJsonString(std::string* out, const BYTE* text, std::size_t length, CodePage page);
void AppendJsonString(std::string* out, const std::string& text, CodePage page);
// A string that is already UTF-8 (a path as given, a message).
void AppendJsonUtf8(std::string* out, const std::string& text);
// {"name": ..., "lines": [...]}: every line that counts while control lines are counted,
// with its stored text, attribute pairs and hotspot records.
void AppendJsonTopic(std::string* out, const std::string& name, std::vector<BYTE>& decoded,
                     CodePage page);

// Every other document names its format first: {"format": "tarnhelp/1", ...
constexpr const char* kJsonFormat = "tarnhelp/1";
void AppendFormat(std::string* out);

// Where a topic stands and what names it, for the records of list, search and dump --jsonl.
struct TopicPlace {
  std::string file;    // as given on the command line
  int database = 0;    // 1 for the first database of the file, then its appended ones
  unsigned index = 0;  // in stored order within the database
  ContextNumber cn = 0;
  std::vector<std::string> names;  // the context strings that name it
};
// "file": ..., "database": N, "index": N, "name": ..., "names": [...], "title": ...
void AppendTopicFields(std::string* out, const TopicPlace& place, const std::string& title);
// "lines": [...] as the classic form gives them.
void AppendJsonLines(std::string* out, std::vector<BYTE>& decoded, const char* separator,
                     CodePage page);
void AppendJsonStringList(std::string* out, const std::vector<std::string>& texts, CodePage page);
