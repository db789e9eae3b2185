// SPDX-License-Identifier: MIT
// The topic on screen as Paste and Print see it: its display lines, the frozen lines at
// its top and its title. The viewer fills it from the topic it holds.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

// One colour run of a display line: its colours and its length in characters. A line's
// runs follow one another from its first column.
struct ColourRun {
  COLORREF text, background;
  int length;
};

struct TopicText {
  bool shown;  // false while no topic is shown: nothing is pasted or printed
  int lineCount;
  int frozenLineCount;  // taken as the viewer holds it; below 0 counts as 0
  const char* title;    // empty gives the head "Topic: Tarnview for Windows"
  // The block holding display line k's NUL-terminated text, or 0 for a line without one
  // (written as an empty line). Output locks a block only while it copies the line.
  HGLOBAL (*lineBlock)(int k);
  // The colour runs of display line k, whose text is `length` characters long, at most
  // `capacity` of them; returns how many. Characters after the last run print in the
  // device's colours. Null for a topic without colours.
  int (*lineColours)(int k, int length, ColourRun* runs, int capacity) = nullptr;
  CodePage codePage = CodePage::k437;  // of the help file the topic is in
};

// "Topic: " and the title (or "Tarnview for Windows"), without a line end.
inline constexpr const char* kTopicHeadPrefix = "Topic: ";
inline constexpr const char* kUntitledTopic = "Tarnview for Windows";

// The display lines that are pasted and printed: from the first line below the frozen
// ones to the last. firstOutputLine == lineCount when there is none.
int FirstOutputLine(const TopicText& topic);
