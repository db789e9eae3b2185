// Find in the topic on screen. `/` and `?` open a prompt on the bottom row that runs its
// own message loop, so that the letters typed reach the prompt and not the accelerators;
// every change of the text marks its occurrences and brings the first one from the top
// of the screen into view.
#include "find.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <platform/ascii.h>

#include "commands.h"
#include "topic_window.h"
#include "viewer/topic.h"
#include "viewer/window.h"

namespace {

constexpr int kFindTextLength = 80;
constexpr int kNoteLength = kFindTextLength + 40;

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
};
FindState Find{"", false, {-1, 0}, "", false, false, "", {0, 0}, ""};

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

bool BottomRowInUse() { return Find.promptOpen || Find.note[0] != '\0'; }

// Scrolls display line k to the top of the scrolling rows when it is not on screen.
void BringIntoView(HWND window, int k) {
  int frozen = FrozenRows();
  if (k < frozen) return;
  int rows = std::max(1, VisibleRows() - 1 - frozen - (BottomRowInUse() ? 1 : 0));
  if (k >= frozen + Scroll.position && k < frozen + Scroll.position + rows) return;
  // Straight to the scroll handler: the window procedure would take the note away first.
  OnVerticalScroll(window, SB_THUMBTRACK, std::max(k - frozen, 0));
}

void Repaint(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void SetNote(const char* note) { std::snprintf(Find.note, sizeof Find.note, "%s", note); }

void Mark(const char* text, bool ignoreCase) {
  std::snprintf(Find.marked, sizeof Find.marked, "%s", text);
  Find.ignoreCase = ignoreCase;
}

// Shows `match` and says whether the search went round the end of the topic.
void GoTo(HWND window, Match match, bool wrapped, bool backward) {
  Find.current = match;
  SetNote(!wrapped   ? ""
          : backward ? "Search went round to the bottom"
                     : "Search went round to the top");
  BringIntoView(window, match.line);
  int length = int(std::strlen(Find.marked));
  ScrollColumnsIntoView(window, match.column + 1, match.column + std::max(length, 1));
}

void NotFound(const char* text) {
  char note[kNoteLength];
  std::snprintf(note, sizeof note, "Not found: %s", text);
  SetNote(note);
  Find.current = Match{-1, 0};
}

// The prompt's text changed: its occurrences are marked and the first from the origin
// comes into view. Going down, a match in the frozen lines is on screen already.
void SearchTyped(HWND window) {
  if (Find.typed[0] == '\0') {
    Find.marked[0] = '\0';
    SetNote("");
    return;
  }
  Search search{Find.typed, !HasCapital(Find.typed)};
  Mark(search.text, search.ignoreCase);
  Match found{};
  bool wrapped = false;
  bool hit = false;
  if (!Find.backward) {
    hit = FindFrom(search, Match{0, 0}, false, &found, &wrapped) && found.line < FrozenRows();
    if (hit) wrapped = false;
  }
  if (!hit) hit = FindFrom(search, Find.origin, Find.backward, &found, &wrapped);
  if (hit)
    GoTo(window, found, wrapped, Find.backward);
  else
    NotFound(search.text);
}

// `/` or `?` and Enter alone: the next or the previous match of the last text.
void Repeat(HWND window, bool backward) {
  if (Find.last[0] == '\0') {
    SetNote("No text searched for yet");
    return;
  }
  Search search{Find.last, !HasCapital(Find.last)};
  Mark(search.text, search.ignoreCase);
  Match start = Find.current.line >= 0 ? Find.current : Find.origin;
  if (!backward && Find.current.line >= 0) ++start.column;
  Match found{};
  bool wrapped = false;
  if (FindFrom(search, start, backward, &found, &wrapped))
    GoTo(window, found, wrapped, backward);
  else
    NotFound(search.text);
}

void ClosePrompt(bool keepMarks) {
  Find.promptOpen = false;
  if (!keepMarks) {
    Find.marked[0] = '\0';
    Find.current = Match{-1, 0};
    SetNote("");
  }
}

void PromptKey(HWND window, WPARAM key, LPARAM flags) {
  int character = int((flags >> 16) & 0xFF);
  std::size_t length = std::strlen(Find.typed);
  if (key == VK_ESCAPE || (key == 'C' && (flags & KF_CONTROL))) {
    ClosePrompt(false);
  } else if (key == VK_RETURN) {
    ClosePrompt(true);
    if (Find.typed[0] == '\0') {
      Repeat(window, Find.backward);
    } else {
      std::memcpy(Find.last, Find.typed, sizeof Find.last);
      if (Find.current.line < 0) Find.marked[0] = '\0';
    }
  } else if (key == VK_BACK) {
    if (length == 0) {
      ClosePrompt(false);
    } else {
      Find.typed[length - 1] = '\0';
      SearchTyped(window);
    }
  } else if (character >= 0x20 && character != 0x7F && !(flags & (KF_CONTROL | KF_ALT))) {
    if (length >= std::size_t(kFindTextLength)) return;
    Find.typed[length] = char(character);
    Find.typed[length + 1] = '\0';
    SearchTyped(window);
  } else {
    return;
  }
  Repaint(window);
}

void RunFindPrompt(HWND window, bool backward) {
  if (!CurrentTopic.lines) return;
  Find.promptOpen = true;
  Find.backward = backward;
  Find.typed[0] = '\0';
  SetNote("");
  Find.origin = Match{FrozenRows() + Scroll.position, 0};
  RemoveSelection(window);
  Repaint(window);
  MSG message{};
  while (Find.promptOpen) {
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
    int position = Scroll.position;
    DispatchMessage(&message);
    if (Scroll.position != position) Repaint(window);
  }
}

void MarkLine(HDC dc, int k, int row) {
  char line[kLineTextCapacity];
  int length = CopyDisplayLine(k, line, sizeof line);
  int n = int(std::strlen(Find.marked));
  for (int at = NextOccurrence(line, length, 0, Find.marked, Find.ignoreCase); at >= 0;
       at = NextOccurrence(line, length, at + n, Find.marked, Find.ignoreCase)) {
    RECT cells{(at - Scroll.column) * CharWidth, row * LineHeight,
               (at + n - Scroll.column) * CharWidth, (row + 1) * LineHeight};
    InvertRect(dc, &cells);
  }
}

void PaintBottomRow(HDC dc) {
  char text[2 + kFindTextLength + 2 + kNoteLength];
  if (Find.promptOpen)
    std::snprintf(text, sizeof text, "%c%s%s%s", Find.backward ? '?' : '/', Find.typed,
                  Find.note[0] ? "  " : "", Find.note);
  else
    std::snprintf(text, sizeof text, "%s", Find.note);
  int row = VisibleRows() - 1;
  RECT line{0, row * LineHeight, Scroll.area.right, (row + 1) * LineHeight};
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
  if (FindFrom(Search{Find.marked, ignoreCase}, Match{0, 0}, false, &found, &wrapped))
    GoTo(window, found, false, false);
  Repaint(window);
}

void ClearFindMarks() {
  Find.marked[0] = '\0';
  Find.current = Match{-1, 0};
  Find.note[0] = '\0';
}

bool FindHasMarks() { return Find.marked[0] != '\0' || Find.note[0] != '\0'; }

void PaintFindMarks(HDC dc) {
  if (Find.marked[0] != '\0') {
    int frozen = FrozenRows();
    for (int k = 0; k < frozen; ++k) MarkLine(dc, k, k + 1);
    for (int row = frozen + 1; row < VisibleRows(); ++row) {
      int k = row - 1 + Scroll.position;
      if (k >= CurrentTopic.lineCount) break;
      MarkLine(dc, k, row);
    }
  }
  if (BottomRowInUse()) PaintBottomRow(dc);
}

void ResetFindState() {
  ClearFindMarks();
  Find.last[0] = '\0';
  Find.promptOpen = false;
}

void DismissFindNote(HWND window) {
  if (Find.promptOpen || Find.note[0] == '\0') return;
  Find.note[0] = '\0';
  Repaint(window);
}

void FindForwardCommand(HWND window, UINT) { RunFindPrompt(window, false); }

void FindBackwardCommand(HWND window, UINT) { RunFindPrompt(window, true); }
