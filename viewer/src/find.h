// SPDX-License-Identifier: MIT
// Find in the topic on screen: the prompt of `/` and `?`, the marks on every occurrence
// of the text, and the note on the bottom row. The global search's chosen match is
// marked the same way.
#pragma once

#include "platform/user/user.h"

// Marks every occurrence of `text` in the CurrentTopic (A-Z folded when ignoreCase) and
// scrolls the first line that holds one into view. The marks stay until the topic
// changes or the find prompt is left with Escape.
void MarkTextInTopic(HWND window, const char* text, bool ignoreCase);
// Forgets the marks and the note (a topic change); the caller repaints.
void ClearFindMarks();
// True while there are marks or a note to draw.
bool FindHasMarks();
// True while marks are shown and the prompt is closed: n, N and Escape are the matches'.
bool FindMatchesShown();
// True while the prompt or a note has the bottom row.
bool FindUsesBottomRow();
// The marks of the lines on screen, over what PaintLines drew, and the prompt or note
// on the bottom row; within the paint's clip.
void PaintFindMarks(HDC dc);
// A key or a scroll while no prompt is open: a note on the bottom row goes (before the
// scroll would carry it up with the text).
void DismissFindNote(HWND window);
// No marks, no note and no text searched for: a fresh start.
void ResetFindState();
