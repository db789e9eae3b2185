// SPDX-License-Identifier: MIT
// Hotspots picked with the mouse and the Tab key, following a pick, and the right mouse
// button.
//
// The Selection's line is the screen row it is drawn on. The engine numbers a topic's lines
// with every line counted (the viewer keeps the buffer in that mode), so a display line is
// turned into its topic line before each hotspot search and back after it; a hotspot on a
// line that is not displayed is passed over.
#include <algorithm>
#include <cstring>

#include <platform/kernel/locked_block.h>

#include "command_handlers.h"
#include "topic_window.h"
#include "viewer/settings.h"
#include "viewer/topic.h"
#include "viewer/window.h"

HotspotPosition Selection{1, 1, 1, nullptr};

namespace {

// Every word of a display line fits, so a double click always follows the word it shows.
char WordBuffer[kLineTextCapacity];

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void InvertSelection(HWND window) {
  RECT cells{(Selection.firstColumn - 1 - TopicScroll.column) * CharWidth,
             Selection.line * LineHeight, (Selection.lastColumn - TopicScroll.column) * CharWidth,
             (Selection.line + 1) * LineHeight};
  InvertRect(GetDC(window), &cells);
}

void ShowSelection(HWND window) {
  InvertSelection(window);
  TopicScroll.selectionShown = 1;
  UpdateStatusLine(window);
}

void PlaceSelection(int line, int firstColumn, int lastColumn) {
  Selection.line = WORD(line);
  Selection.firstColumn = WORD(firstColumn);
  Selection.lastColumn = WORD(lastColumn);
}

// The CurrentTopic's buffer, locked for the life of the object, in the mode where every
// line counts.
class LockedTopic {
 public:
  LockedTopic() : bytes_(CurrentTopic.lines ? CurrentTopic.topicBuffer : HGLOBAL(0)) {
    topic_ = {bytes_.get(), CurrentTopic.topicBufferSize};
    if (bytes_) SetControlLineMode(&topic_, 1);
  }
  TopicBuffer* get() { return bytes_ ? &topic_ : nullptr; }

 private:
  LockedBlock<BYTE> bytes_;
  TopicBuffer topic_{nullptr, 0};
};

// FindHotspot over display lines, forward (direction 0) or backward (-1): `position` and
// the result count display lines from 1.
bool FindShownHotspot(TopicBuffer* topic, HotspotPosition* position, std::int16_t direction) {
  HotspotPosition at = *position;
  at.line = TopicLineOf(position->line - 1);
  if (at.line == 0) return false;
  while (FindHotspot(direction, topic, &at)) {
    if (int shown = DisplayLineOf(at.line)) {
      *position = at;
      position->line = WORD(shown);
      return true;
    }
    // On a line that is not displayed: search on from just past this hotspot (backward,
    // the search already takes only those that begin before it).
    if (direction >= 0) at.firstColumn = WORD(at.lastColumn + 1);
  }
  return false;
}

// The hotspot at column `column` of display line n, into the Selection.
bool PickHotspot(TopicBuffer* topic, int n, int column) {
  WORD line = TopicLineOf(n - 1);
  if (line == 0) return false;
  auto covers = [&](const HotspotPosition& at) {
    return at.line == line && at.firstColumn <= column && column <= at.lastColumn;
  };
  HotspotPosition at{line, WORD(column), WORD(column), nullptr};
  const BYTE* reference = HotspotAt(topic, &at);
  if (!reference || !covers(at)) {
    at = HotspotPosition{line, WORD(column), WORD(column), nullptr};
    if (!FindHotspot(-1, topic, &at) || !covers(at)) return false;
  }
  Selection = at;
  return true;
}

// The word under column `column` of display line index k, into the Selection.
bool PickWord(int k, int column) {
  if (k >= CurrentTopic.lineCount) return false;
  char text[kLineTextCapacity];
  int length = CopyDisplayLine(k, text, sizeof text);
  int i = column - 1;
  if (i >= length || !IsWordCharacter(text[i])) return false;
  int start = i;
  while (start > 0 && IsWordCharacter(text[start - 1])) --start;
  int end = i;
  while (end < length && IsWordCharacter(text[end])) ++end;
  std::memcpy(WordBuffer, text + start, std::size_t(end - start));
  WordBuffer[end - start] = '\0';
  Selection.firstColumn = WORD(start + 1);
  Selection.lastColumn = WORD(end);
  Selection.crossReference = reinterpret_cast<const BYTE*>(WordBuffer);
  return true;
}

void OnPress(HWND window, int x, int y) {
  if (!CurrentTopic.lines || !CurrentTopic.topicBuffer) return;
  RemoveSelection(window);
  int row = y / LineHeight;
  int column = x / CharWidth + 1 + TopicScroll.column;
  // Where nothing is picked, Tab goes on from the clicked cell.
  PlaceSelection(std::max(row, 0), std::max(column - 1, 0), std::max(column - 1, 0));
  if (row <= 0 || column < 1) return;
  int frozen = FrozenRows();
  int k = row <= frozen ? row - 1 : std::max(0, TopicScroll.position + row - 1);
  LockedTopic topic;
  if (!topic.get()) return;
  bool picked = (k < CurrentTopic.lineCount && PickHotspot(topic.get(), k + 1, column)) ||
                PickWord(k, column);
  if (!picked) return;
  Selection.line = WORD(row);
  ShowSelection(window);
}

// The text at the Selection's cross-reference, cut to the buffer and to the block it lies
// in. False when the reference is neither the word nor inside the topic on screen.
bool CopyReference(char* out, std::size_t capacity) {
  out[0] = '\0';
  const char* reference = reinterpret_cast<const char*>(Selection.crossReference);
  std::size_t limit = capacity - 1;
  if (reference != WordBuffer) {
    LockedTopic topic;
    const BYTE* bytes = topic.get() ? topic.get()->bytes : nullptr;
    const BYTE* at = Selection.crossReference;
    if (!bytes || at < bytes || at >= bytes + topic.get()->size) return false;
    limit = std::min<std::size_t>(limit, std::size_t(bytes + topic.get()->size - at));
  }
  std::size_t length = strnlen(reference, limit);
  std::memcpy(out, reference, length);
  out[length] = '\0';
  return true;
}

void OnDoubleClick(HWND window) {
  if (TopicScroll.selectionShown == 0 || !Selection.crossReference) return;
  char text[kLineTextCapacity];
  if (!CopyReference(text, sizeof text)) return;
  if (std::strcmp(text, "!B") == 0) {
    SendMessage(window, WM_COMMAND, kBacktrackCommand, 0);
    return;
  }
  MakeNamedDatabaseCurrent(text);
  HGLOBAL shown = CurrentTopic.topicBuffer;
  ShowTopic(window, reinterpret_cast<const char*>(Selection.crossReference), 0, 0, 1);
  TopicScroll.selectionShown = 0;
  // A lookup that found nothing leaves the reader where they were (a new topic is loaded
  // before the old one is freed, so its buffer is another block).
  if (CurrentTopic.topicBuffer == shown) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return;
  }
  ResetView(window);
}

// Tab (direction 0): the next hotspot after the Selection, from the top again after the
// last one; Shift+Tab (-1): the one before it, from the bottom again before the first.
void SelectNextHotspot(HWND window, std::int16_t direction) {
  RemoveSelection(window);
  LockedTopic topic;
  if (!topic.get()) return;
  bool backward = direction < 0;
  int frozen = FrozenRows();
  int line = Selection.line;
  if (line > frozen) line += TopicScroll.position;
  int firstColumn = backward ? Selection.firstColumn : Selection.lastColumn + 1;
  // Past the last column of any line, so that the backward search takes a whole line.
  constexpr WORD kPastEveryColumn = 256;
  HotspotPosition restart = backward
                                ? HotspotPosition{WORD(CurrentTopic.lineCount), kPastEveryColumn,
                                                  kPastEveryColumn, Selection.crossReference}
                                : HotspotPosition{1, 1, 1, Selection.crossReference};
  if (line < 1) line = restart.line, firstColumn = restart.firstColumn;
  HotspotPosition at{WORD(line), WORD(firstColumn), Selection.lastColumn, Selection.crossReference};
  if (!FindShownHotspot(topic.get(), &at, direction)) {
    at = restart;
    if (!FindShownHotspot(topic.get(), &at, direction)) {
      // No hotspot at all: nothing is picked, and the old reference stays unused.
      PlaceSelection(1, 1, 1);
      return;
    }
  }
  Selection = at;
  int n = at.line;
  // Scrolled into view when below the last whole row of the window or above the first
  // scrolling row.
  int lastRow = VisibleRows() - 1;
  if (n <= frozen) {
    Selection.line = WORD(n);
  } else {
    for (int i = n - TopicScroll.position - lastRow; i > 0; --i)
      SendMessage(window, WM_VSCROLL, SB_LINEDOWN, 0);
    for (int i = TopicScroll.position + frozen + 1 - n; i > 0; --i)
      SendMessage(window, WM_VSCROLL, SB_LINEUP, 0);
    Selection.line = WORD(n - TopicScroll.position);
  }
  ScrollColumnsIntoView(window, Selection.firstColumn, Selection.lastColumn);
  ShowSelection(window);
}

}  // namespace

void RemoveSelection(HWND window) {
  if (TopicScroll.selectionShown == 0) return;
  InvertSelection(window);
  TopicScroll.selectionShown = 0;
  UpdateStatusLine(window);
}

bool PickedTarget(char* out, std::size_t capacity, bool* word) {
  if (capacity == 0) return false;
  out[0] = '\0';
  if (TopicScroll.selectionShown == 0 || !Selection.crossReference) return false;
  *word = Selection.crossReference == reinterpret_cast<const BYTE*>(WordBuffer);
  return CopyReference(out, capacity) && out[0] != '\0';
}

void ResetSelection(HWND window) {
  RemoveSelection(window);
  PlaceSelection(1, 1, 1);
}

void ForgetSelection() {
  Selection = HotspotPosition{1, 1, 1, nullptr};
  WordBuffer[0] = '\0';
}

bool OnLeftButton(HWND window, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN)
    OnPress(window, std::int16_t(LOWORD(lParam)), std::int16_t(HIWORD(lParam)));
  else
    OnDoubleClick(window);
  // The platform's default handling sees both messages too.
  return false;
}

bool OnRightButton(HWND window, WPARAM wParam, LPARAM lParam) {
  static constexpr struct {
    int setting;
    UINT command;
  } kCommands[] = {
      {kRightLastTopic, kLastCommand},
      {kRightHistory, kHistoryCommand},
      {kRightMinimizeWindow, kHideWindowCommand},
      {kRightBackTrace, kBacktrackCommand},
      {kRightContinueSearch, kContinueSearchCommand},
      {kRightTableOfContents, kTableOfContentsCommand},
  };
  int setting = ViewerSettings.rightButton;
  if (setting == kRightDoubleClick) {
    SendMessage(window, WM_LBUTTONDOWN, wParam, lParam);
    SendMessage(window, WM_LBUTTONDBLCLK, wParam, lParam);
    return true;
  }
  for (const auto& entry : kCommands)
    if (entry.setting == setting) SendMessage(window, WM_COMMAND, entry.command, 0);
  return true;
}

void HotspotCommand(HWND window, UINT command) {
  if (command == kFollowHotspotCommand)
    SendMessage(window, WM_LBUTTONDBLCLK, 0, 0);
  else
    SelectNextHotspot(window, command == kPreviousHotspotCommand ? -1 : 0);
}
