// SPDX-License-Identifier: MIT
// The topic on screen, the topic before it and the history of shown topics.
//
// ShowTopic is the one way the topic on screen changes. It neither repaints nor touches
// the scroll state: callers that show the result run ResetView (window.h) after it.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/engine.h"
#include "platform/user/user.h"

constexpr int kTitleLength = 80;
constexpr int kLineTextCapacity = 256;

// One display line: its text (a block of the text and a NUL, 0 when it could not be had:
// drawn empty) and its number in the topic when every line counts, under which its
// attributes are asked for.
struct DisplayLine {
  HGLOBAL text;
  WORD topicLine;
};

struct TopicOnScreen {
  ContextNumber contextNumber;  // 0 before any database is open
  HGLOBAL topicBuffer;          // the decoded TopicBuffer; 0 until a topic is shown
  WORD topicBufferSize;
  HGLOBAL lines;                 // lineCount DisplayLine entries; 0 until a topic is shown
  std::int16_t lineCount;        // display lines, control lines not counted
  std::int16_t frozenLineCount;  // from ':z', taken as written (may be < 0 or > lineCount)
  char title[kTitleLength + 1];  // from ':n'; kept when the next topic has none
};
// Owns topicBuffer, lines and every line block.
extern TopicOnScreen CurrentTopic;
extern ContextNumber LastTopic;

constexpr int kHistoryLength = 25;
struct HistoryEntry {
  std::int16_t databaseIndex;
  ContextNumber contextNumber;
  char title[kTitleLength + 1];
};
// Most recent first; an entry with an empty title ends the list.
extern HistoryEntry HistoryList[kHistoryLength];

// Resolves the request and, when it names a topic, makes it the CurrentTopic:
// - number != 0: that topic;
// - contextText null: direction > 0 the next topic, < 0 the previous one, 0 LastTopic;
// - contextText: a context string (looked up in the CurrentDatabase, then in every open
//   database from the last slot down; "h.contents" falls back within the current one), or
//   a "!" command ("!B" pops the back trace). An empty text must be followed by two
//   readable bytes, the number form of a cross-reference.
// record = 1 records the topic being left in the back trace and the new one in the
// history. The slot of the new topic's database becomes the CurrentDatabase; a file
// that a link opened is entered in the table for it. A failed request changes nothing; memory that cannot be had leaves the topic
// on screen as it was.
void ShowTopic(HWND window, const char* contextText, std::int16_t direction, ContextNumber number,
               int record);

// Copies the text of display line k (from 0) with a NUL, cut to capacity - 1 characters;
// "" for a line without a block or past the end. Returns the length copied.
int CopyDisplayLine(int k, char* out, int capacity);
// The line number under which display line k's attributes are found (0 for none).
WORD TopicLineOf(int k);
// The display line (from 1) that shows this line of the topic, 0 when none does (a
// control line, or past the end).
int DisplayLineOf(WORD topicLine);

// The first slot from 0 up whose database name equals `name`, ignoring the case of the
// ASCII letters; -1 when none does or the name is empty.
int SlotOfDatabaseName(std::string_view name);
// The slot of the database that holds `topic`, -1 when no slot does.
int SlotOfTopic(ContextNumber topic);
// When the text before the first '!' of a topic name names an open database, that
// database becomes the CurrentDatabase.
void MakeNamedDatabaseCurrent(const char* topicName);

// Frees the topic on screen (at exit) and forgets the history: a fresh start.
void FreeCurrentTopic();
void ClearTopicState();
