// SPDX-License-Identifier: MIT
// Find in the topic on screen. `/` and `?` open a prompt on the bottom row that runs its
// own message loop, so that the letters typed reach the prompt and not the accelerators;
// every change of the text marks its occurrences and brings the first one from the top
// of the screen into view. While the marks stay, n, N and Escape are the matches' keys
// (the "KVXMatchAccel" table), and the match last brought into view has a colour of its
// own.
#include "find.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <platform/kernel/ascii.h>

#include "command_handlers.h"
#include "topic_window.h"
#include "viewer/topic.h"
#include "viewer/window.h"

namespace {

constexpr int kFindTextLength = 80;
constexpr int kNoteLength = kFindTextLength + 40;
// Texts that Up and Down in the prompt bring back, the newest last.
constexpr int kRecalledTexts = 20;

// The match last brought into view: yellow on black, where the others are inverted.
constexpr COLORREF kCurrentMatchText = RGB(255, 255, 0);
constexpr COLORREF kCurrentMatchBackground = RGB(0, 0, 0);

struct Match {
  int line;    // display line, from 0
  int column;  // from 0
};

struct FindState {
  char marked[kFindTextLength + 1];  // the text marked on screen, "" for none
  bool ignoreCase;
  Match current;                   // the match last brought into view; line -1: none
  char last[kFindTextLength + 1];  // the last text searched for with / or ?
  bool promptOpen;
  bool backward;  // the prompt is `?`
  char typed[kFindTextLength + 1];
  Match origin;  // where the search of the prompt's text begins
  char note[kNoteLength];
  char recalled[kRecalledTexts][kFindTextLength + 1];  // texts searched for, oldest first
  int recalledCount;
  int recalling;                    // how far back Up went in `recalled`; 0 while typing a new text
  char draft[kFindTextLength + 1];  // the new text, kept while earlier ones are shown
};
FindState CurrentFind{"", false, {-1, 0}, "", false, false, "", {0, 0}, "", {}, 0, 0, ""};

unsigned char Folded(unsigned char c, bool ignoreCase) { return ignoreCase ? ascii::Lower(c) : c; }

// A capital letter in the text asks for its case to be matched, as in the pagers.
bool HasCapital(const char* text) {
  for (; *text; ++text)
    if (*text >= 'A' && *text <= 'Z') return true;
  return false;
}

bool MatchesAt(const char* line, int length, int at, const char* text, bool ignoreCase) {
  int n = int(std::strlen(text));
  if (n == 0 || at < 0 || at + n > length) return false;
  for (int i = 0; i < n; ++i)
    if (Folded(static_cast<unsigned char>(line[at + i]), ignoreCase) !=
        Folded(static_cast<unsigned char>(text[i]), ignoreCase))
      return false;
  return true;
}

// The first occurrence at or after column `from`, -1 for none.
int NextOccurrence(const char* line, int length, int from, const char* text, bool ignoreCase) {
  for (int at = std::max(from, 0); at < length; ++at)
    if (MatchesAt(line, length, at, text, ignoreCase)) return at;
  return -1;
}

// The last occurrence that begins in [from, before), -1 for none.
int LastOccurrence(const char* line, int length, int from, int before, const char* text,
                   bool ignoreCase) {
  for (int at = std::min(before, length) - 1; at >= from; --at)
    if (MatchesAt(line, length, at, text, ignoreCase)) return at;
  return -1;
}

struct Search {
  const char* text;
  bool ignoreCase;
};

// The occurrence after (line, column) going down, or the one before it going up, round
// the topic's end to its other end (`wrapped` then set) and back to the start line.
bool FindFrom(Search search, Match start, bool backward, Match* found, bool* wrapped) {
  int n = CurrentTopic.lineCount;
  *wrapped = false;
  if (n <= 0 || search.text[0] == '\0') return false;
  if (start.line < 0 || start.line >= n) start = Match{0, 0};
  char line[kLineTextCapacity];
  for (int i = 0; i <= n; ++i) {
    int k = backward ? ((start.line - i) % n + n) % n : (start.line + i) % n;
    if (backward ? start.line - i < 0 : start.line + i >= n) *wrapped = true;
    int length = CopyDisplayLine(k, line, sizeof line);
    int at;
    if (!backward) {
      at = NextOccurrence(line, length, i == 0 ? start.column : 0, search.text, search.ignoreCase);
      if (i == n && at >= start.column) at = -1;
    } else {
      int from = i == n ? start.column : 0;
      int before = i == 0 ? start.column : length;
      at = LastOccurrence(line, length, from, before, search.text, search.ignoreCase);
    }
    if (at >= 0) {
      *found = Match{k, at};
      return true;
    }
  }
  return false;
}

bool BottomRowInUse() { return CurrentFind.promptOpen || CurrentFind.note[0] != '\0'; }

// Scrolls display line k to the top of the scrolling rows when it is not on screen.
void BringIntoView(HWND window, int k) {
  int frozen = FrozenRows();
  if (k < frozen) return;
  bool covered = BottomRowInUse() && !StatusLineShown();
  int rows = std::max(1, VisibleRows() - 1 - frozen - (covered ? 1 : 0));
  if (k >= frozen + TopicScroll.position && k < frozen + TopicScroll.position + rows) return;
  // Straight to the scroll handler: the window procedure would take the note away first.
  OnVerticalScroll(window, SB_THUMBTRACK, std::max(k - frozen, 0));
}

void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void SetNote(const char* note) {
  std::snprintf(CurrentFind.note, sizeof CurrentFind.note, "%s", note);
}

void Mark(const char* text, bool ignoreCase) {
  std::snprintf(CurrentFind.marked, sizeof CurrentFind.marked, "%s", text);
  CurrentFind.ignoreCase = ignoreCase;
}

// Shows `match` and says whether the search went round the end of the topic.
void GoTo(HWND window, Match match, bool wrapped, bool backward) {
  CurrentFind.current = match;
  SetNote(!wrapped   ? ""
          : backward ? "Search went round to the bottom"
                     : "Search went round to the top");
  BringIntoView(window, match.line);
  int length = int(std::strlen(CurrentFind.marked));
  ScrollColumnsIntoView(window, match.column + 1, match.column + std::max(length, 1));
}

void NotFound(const char* text) {
  char note[kNoteLength];
  std::snprintf(note, sizeof note, "Not found: %s", text);
  SetNote(note);
  CurrentFind.current = Match{-1, 0};
}

// The prompt's text changed: its occurrences are marked and the first from the origin
// comes into view. Going down, a match in the frozen lines is on screen already.
void SearchTyped(HWND window) {
  if (CurrentFind.typed[0] == '\0') {
    CurrentFind.marked[0] = '\0';
    SetNote("");
    return;
  }
  Search search{CurrentFind.typed, !HasCapital(CurrentFind.typed)};
  Mark(search.text, search.ignoreCase);
  Match found{};
  bool wrapped = false;
  bool hit = false;
  if (!CurrentFind.backward) {
    hit = FindFrom(search, Match{0, 0}, false, &found, &wrapped) && found.line < FrozenRows();
    if (hit) wrapped = false;
  }
  if (!hit) hit = FindFrom(search, CurrentFind.origin, CurrentFind.backward, &found, &wrapped);
  if (hit)
    GoTo(window, found, wrapped, CurrentFind.backward);
  else
    NotFound(search.text);
}

// The next or the previous match of `search` from the current one, or from the top of
// the screen when none is current.
void Step(HWND window, Search search, bool backward) {
  Match start = CurrentFind.current.line >= 0 ? CurrentFind.current : CurrentFind.origin;
  if (!backward && CurrentFind.current.line >= 0) ++start.column;
  Match found{};
  bool wrapped = false;
  if (FindFrom(search, start, backward, &found, &wrapped))
    GoTo(window, found, wrapped, backward);
  else
    NotFound(search.text);
}

// `/` or `?` and Enter alone: the next or the previous match of the last text.
void Repeat(HWND window, bool backward) {
  if (CurrentFind.last[0] == '\0') {
    SetNote("No text searched for yet");
    return;
  }
  Search search{CurrentFind.last, !HasCapital(CurrentFind.last)};
  Mark(search.text, search.ignoreCase);
  Step(window, search, backward);
}

// The text becomes the newest of the recalled ones, each text kept once.
void Remember(const char* text) {
  FindState& find = CurrentFind;
  for (int i = 0; i < find.recalledCount; ++i) {
    if (std::strcmp(find.recalled[i], text) != 0) continue;
    std::memmove(find.recalled[i], find.recalled[i + 1],
                 sizeof find.recalled[0] * std::size_t(find.recalledCount - i - 1));
    --find.recalledCount;
    break;
  }
  if (find.recalledCount == kRecalledTexts) {
    std::memmove(find.recalled[0], find.recalled[1],
                 sizeof find.recalled[0] * (kRecalledTexts - 1));
    --find.recalledCount;
  }
  std::snprintf(find.recalled[find.recalledCount++], sizeof find.recalled[0], "%s", text);
}

// Up (older, by 1) and Down (newer, by -1) through the texts searched for; down past the
// newest the new text comes back.
void Recall(HWND window, int by) {
  FindState& find = CurrentFind;
  int recalling = std::clamp(find.recalling + by, 0, find.recalledCount);
  if (recalling == find.recalling) return;
  if (find.recalling == 0) std::memcpy(find.draft, find.typed, sizeof find.draft);
  find.recalling = recalling;
  const char* text = recalling == 0 ? find.draft : find.recalled[find.recalledCount - recalling];
  std::snprintf(find.typed, sizeof find.typed, "%s", text);
  SearchTyped(window);
}

void ClosePrompt(bool keepMarks) {
  CurrentFind.promptOpen = false;
  if (!keepMarks) {
    CurrentFind.marked[0] = '\0';
    CurrentFind.current = Match{-1, 0};
    SetNote("");
  }
}

void PromptKey(HWND window, WPARAM key, LPARAM flags) {
  int character = int((flags >> 16) & 0xFF);
  std::size_t length = std::strlen(CurrentFind.typed);
  if (key == VK_ESCAPE || (key == 'C' && (flags & KF_CONTROL))) {
    ClosePrompt(false);
  } else if (key == VK_RETURN) {
    ClosePrompt(true);
    if (CurrentFind.typed[0] == '\0') {
      Repeat(window, CurrentFind.backward);
    } else {
      std::memcpy(CurrentFind.last, CurrentFind.typed, sizeof CurrentFind.last);
      Remember(CurrentFind.typed);
      if (CurrentFind.current.line < 0) CurrentFind.marked[0] = '\0';
    }
  } else if (key == VK_UP || key == VK_DOWN) {
    Recall(window, key == VK_UP ? 1 : -1);
  } else if (key == VK_BACK) {
    if (length == 0) {
      ClosePrompt(false);
    } else {
      CurrentFind.typed[length - 1] = '\0';
      SearchTyped(window);
    }
  } else if (character >= 0x20 && character != 0x7F && !(flags & (KF_CONTROL | KF_ALT))) {
    if (length >= std::size_t(kFindTextLength)) return;
    CurrentFind.typed[length] = char(character);
    CurrentFind.typed[length + 1] = '\0';
    SearchTyped(window);
  } else {
    return;
  }
  Repaint(window);
}

void RunFindPrompt(HWND window, bool backward) {
  if (!CurrentTopic.lines) return;
  CurrentFind.promptOpen = true;
  CurrentFind.backward = backward;
  CurrentFind.typed[0] = '\0';
  CurrentFind.recalling = 0;
  SetNote("");
  CurrentFind.origin = Match{FrozenRows() + TopicScroll.position, 0};
  RemoveSelection(window);
  Repaint(window);
  MSG message{};
  while (CurrentFind.promptOpen) {
    if (!GetMessage(&message, 0, 0, 0)) {
      // The program is ending: the quit request goes back for the main loop.
      ClosePrompt(true);
      PostQuitMessage(int(message.wParam));
      return;
    }
    if (message.hwnd == window && message.message == WM_KEYDOWN) {
      PromptKey(window, message.wParam, message.lParam);
      continue;
    }
    // The wheel or the scroll bar moved the prompt's row up with the text: it is drawn
    // again where it belongs.
    int position = TopicScroll.position;
    DispatchMessage(&message);
    if (TopicScroll.position != position) Repaint(window);
  }
}

void MarkLine(HDC dc, int k, int row) {
  char line[kLineTextCapacity];
  int length = CopyDisplayLine(k, line, sizeof line);
  int n = int(std::strlen(CurrentFind.marked));
  for (int at = NextOccurrence(line, length, 0, CurrentFind.marked, CurrentFind.ignoreCase);
       at >= 0;
       at = NextOccurrence(line, length, at + n, CurrentFind.marked, CurrentFind.ignoreCase)) {
    if (k == CurrentFind.current.line && at == CurrentFind.current.column) {
      int hidden = std::clamp(TopicScroll.column - at, 0, n);
      SetTextColor(dc, kCurrentMatchText);
      SetBkColor(dc, kCurrentMatchBackground);
      TextOut(dc, (at + hidden - TopicScroll.column) * CharWidth, row * LineHeight,
              line + at + hidden, n - hidden);
      continue;
    }
    RECT cells{(at - TopicScroll.column) * CharWidth, row * LineHeight,
               (at + n - TopicScroll.column) * CharWidth, (row + 1) * LineHeight};
    InvertRect(dc, &cells);
  }
}

void PaintBottomRow(HDC dc) {
  char text[2 + kFindTextLength + 2 + kNoteLength];
  if (CurrentFind.promptOpen)
    std::snprintf(text, sizeof text, "%c%s%s%s", CurrentFind.backward ? '?' : '/',
                  CurrentFind.typed, CurrentFind.note[0] ? "  " : "", CurrentFind.note);
  else
    std::snprintf(text, sizeof text, "%s", CurrentFind.note);
  int row = BottomRow();
  RECT line{0, row * LineHeight, TopicScroll.area.right, (row + 1) * LineHeight};
  FillRect(dc, &line, GetStockObject(WHITE_BRUSH));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  TextOut(dc, 0, row * LineHeight, text, int(std::strlen(text)));
}

}  // namespace

void MarkTextInTopic(HWND window, const char* text, bool ignoreCase) {
  Mark(text, ignoreCase);
  SetNote("");
  Match found{};
  bool wrapped = false;
  if (FindFrom(Search{CurrentFind.marked, ignoreCase}, Match{0, 0}, false, &found, &wrapped))
    GoTo(window, found, false, false);
  Repaint(window);
}

void ClearFindMarks() {
  CurrentFind.marked[0] = '\0';
  CurrentFind.current = Match{-1, 0};
  CurrentFind.note[0] = '\0';
}

bool FindHasMarks() { return CurrentFind.marked[0] != '\0' || CurrentFind.note[0] != '\0'; }

bool FindMatchesShown() { return CurrentFind.marked[0] != '\0' && !CurrentFind.promptOpen; }

bool FindUsesBottomRow() { return BottomRowInUse(); }

void PaintFindMarks(HDC dc) {
  if (CurrentFind.marked[0] != '\0') {
    int frozen = FrozenRows();
    for (int k = 0; k < frozen; ++k) MarkLine(dc, k, k + 1);
    for (int row = frozen + 1; row < VisibleRows(); ++row) {
      int k = row - 1 + TopicScroll.position;
      if (k >= CurrentTopic.lineCount) break;
      MarkLine(dc, k, row);
    }
  }
  if (BottomRowInUse()) PaintBottomRow(dc);
}

void ResetFindState() {
  ClearFindMarks();
  CurrentFind.last[0] = '\0';
  CurrentFind.promptOpen = false;
  CurrentFind.recalledCount = 0;
  CurrentFind.recalling = 0;
}

void DismissFindNote(HWND window) {
  if (CurrentFind.promptOpen || CurrentFind.note[0] == '\0') return;
  CurrentFind.note[0] = '\0';
  Repaint(window);
}

void FindForwardCommand(HWND window, UINT) { RunFindPrompt(window, false); }

void FindBackwardCommand(HWND window, UINT) { RunFindPrompt(window, true); }

void MatchCommand(HWND window, UINT command) {
  if (command == kEndMatchesCommand) {
    ClearFindMarks();
  } else if (FindMatchesShown()) {
    Step(window, Search{CurrentFind.marked, CurrentFind.ignoreCase},
         command == kPreviousMatchCommand);
  }
  Repaint(window);
}
