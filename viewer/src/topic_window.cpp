// SPDX-License-Identifier: MIT
// The topic window: painting the CurrentTopic in the ColourTable's colours with its frozen
// lines, the caption, the scroll state, the scroll bar and the scroll keys.
//
// Row 0 stays blank. Frozen line k is drawn on row k + 1; scrolling line k on row
// k - position + 1, and only below the frozen rows, which never move. Every line is drawn
// moved left by the horizontal scroll, TopicScroll.column. While the status line shows it
// takes the client area's bottom row, and the text rows, TopicScroll.clientHeight, end
// above it.
#include "topic_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <platform/kernel/locked_block.h>

#include "databases/databases.h"
#include "find.h"
#include "screen_colours.h"
#include "start_screen.h"
#include "viewer/settings.h"
#include "viewer/topic.h"
#include "viewer/window.h"

int CharWidth = 1;
int LineHeight = 1;
ScrollState TopicScroll;

namespace {

// Client rows the status line needs above it: it never takes the only text row.
constexpr int kRowsForStatusLine = 3;

void ComputeScrollArea(HWND window) {
  bool status = StatusLineShown();
  TopicScroll.clientHeight = TopicScroll.windowHeight - (status ? LineHeight : 0);
  GetClientRect(window, &TopicScroll.area);
  TopicScroll.area.top = (FrozenRows() + 1) * LineHeight;
  TopicScroll.area.bottom = TopicScroll.clientHeight;
  // At the end the last line stands on row rows - 2, or on the one scrolling row when the
  // frozen lines leave only that.
  int lines = CurrentTopic.lineCount;
  int last = std::min(lines - VisibleRows() + 2, lines - FrozenRows() - 1);
  TopicScroll.max = std::max(0, last);
}

void SetCaption(HWND window) {
  if (CurrentTopic.title[0] == '\0') {
    SetWindowText(window, kWindowTitle);
    return;
  }
  char caption[sizeof DatabaseSlot::fullFileName + 2 + kTitleLength + 1];
  const char* name = SlotDisplayName(CurrentDatabase);
  if (name[0] == '\0')
    wsprintf(caption, "%s", CurrentTopic.title);
  else
    wsprintf(caption, "%s: %s", name, CurrentTopic.title);
  SetWindowText(window, caption);
}

// Draws `count` characters that begin at column `column` of a line; what lies left of
// the horizontal scroll is not drawn.
void DrawRun(HDC dc, int column, int y, const char* text, int count) {
  int hidden = std::clamp(TopicScroll.column - column, 0, std::max(count, 0));
  TextOut(dc, (column + hidden - TopicScroll.column) * CharWidth, y, text + hidden, count - hidden);
}

int WidestLine() {
  int widest = 0;
  char text[kLineTextCapacity];
  for (int k = 0; k < CurrentTopic.lineCount; ++k)
    widest = std::max(widest, CopyDisplayLine(k, text, sizeof text));
  return widest;
}

int VisibleColumns(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return client.right / CharWidth;
}

// Moves the view to start at `column`, kept where the widest line still reaches the
// window's right edge.
void ScrollToColumn(HWND window, int column) {
  column = std::clamp(column, 0, std::max(0, WidestLine() - VisibleColumns(window)));
  if (column == TopicScroll.column) return;
  RemoveSelection(window);
  TopicScroll.column = column;
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

// Draws display line k on row `row`, run by run.
void DrawLine(HDC dc, TopicBuffer* topic, int k, int row) {
  char text[kLineTextCapacity];
  int length = CopyDisplayLine(k, text, sizeof text);
  int y = row * LineHeight;
  ForEachRun(
      topic, TopicLineOf(k), std::size_t(length),
      [&](BYTE colour, std::size_t column, std::size_t count) {
        ColourPair colours = ColourPairOf(colour);
        SetTextColor(dc, colours.text);
        SetBkColor(dc, colours.background);
        DrawRun(dc, int(column), y, text + column, int(count));
      },
      kPaintedRuns);
}

void PaintLines(HDC dc, TopicBuffer* topic, RECT paint) {
  for (int k = 0; k < FrozenRows(); ++k) DrawLine(dc, topic, k, k + 1);
  paint.top = std::max(paint.top, TopicScroll.area.top);
  paint.bottom = std::min(paint.bottom, TopicScroll.clientHeight);
  int first = std::max(0, paint.top / LineHeight + TopicScroll.position - 1);
  int last =
      std::min<int>(CurrentTopic.lineCount, paint.bottom / LineHeight + TopicScroll.position);
  for (int k = first; k < last; ++k) DrawLine(dc, topic, k, k - TopicScroll.position + 1);
}

// The hotspots of display lines first to end - 1 underlined, where they are drawn.
void UnderlineRange(HDC dc, TopicBuffer* topic, int first, int end) {
  WORD line = TopicLineOf(first);
  if (first >= end || line == 0) return;
  int frozen = FrozenRows();
  HotspotPosition at{line, 1, 1, nullptr};
  while (FindHotspot(0, topic, &at)) {
    int k = DisplayLineOf(at.line) - 1;
    if (k >= end) break;
    if (k >= first) {
      int row = k < frozen ? k + 1 : k - TopicScroll.position + 1;
      RECT cells{(at.firstColumn - 1 - TopicScroll.column) * CharWidth, row * LineHeight,
                 (at.lastColumn - TopicScroll.column) * CharWidth, (row + 1) * LineHeight};
      UnderlineRect(dc, &cells);
    }
    // Each search begins past the hotspot found, so the walk always moves on; a hotspot
    // that reaches the last column a line can have ends the search of that line.
    if (at.lastColumn == 0xFFFF) {
      at = HotspotPosition{WORD(at.line + 1), 1, 1, nullptr};
      if (at.line == 0) break;
    } else {
      at.firstColumn = WORD(at.lastColumn + 1);
    }
  }
}

// Every hotspot on the lines on screen underlined, over what PaintLines drew.
void UnderlineHotspots(HDC dc, TopicBuffer* topic) {
  SetControlLineMode(topic, 1);
  int frozen = FrozenRows();
  int first = frozen + TopicScroll.position;
  UnderlineRange(dc, topic, 0, frozen);
  UnderlineRange(dc, topic, first,
                 std::min<int>(CurrentTopic.lineCount, first + VisibleRows() - 1 - frozen));
}

// The status line's text: the pick's target, or where the view is in which database.
void ComposeStatusLine(HWND window, char* out, std::size_t capacity) {
  char target[kLineTextCapacity];
  bool word = false;
  if (PickedTarget(target, sizeof target, &word)) {
    std::snprintf(out, capacity, " %s %s", word ? "Look up:" : "Link:", target);
    return;
  }
  int lines = CurrentTopic.lineCount;
  int first = TopicScroll.position == 0 ? 1 : FrozenRows() + TopicScroll.position + 1;
  int last = std::clamp(TopicScroll.position + VisibleRows() - 1, 0, lines);
  const char* name = SlotDisplayName(CurrentDatabase);
  int written = lines <= 0 ? std::snprintf(out, capacity, " %s  no lines", name)
                           : std::snprintf(out, capacity, " %s  lines %d-%d of %d  %d%%", name,
                                           std::min(first, last), last, lines, last * 100 / lines);
  static constexpr char kHint[] = "F1 help  F10 menu  / find  q quit ";
  std::size_t used = std::size_t(std::max(written, 0));
  std::size_t width = std::size_t(std::max(VisibleColumns(window), 0));
  if (used + 2 + std::strlen(kHint) > width || width >= capacity) return;
  std::memset(out + used, ' ', width - used);
  std::memcpy(out + width - std::strlen(kHint), kHint, std::strlen(kHint) + 1);
}

void DrawStatusLine(HWND window, HDC dc) {
  char text[kLineTextCapacity + 32];
  ComposeStatusLine(window, text, sizeof text);
  // Blanks to the right edge, so that the row is one bar on every kind of terminal.
  std::size_t length = strnlen(text, sizeof text);
  std::size_t width = std::min(std::size_t(std::max(VisibleColumns(window), 0)), sizeof text - 1);
  if (length < width) std::memset(text + length, ' ', width - length);
  text[std::max(length, width)] = '\0';
  int y = BottomRow() * LineHeight;
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 0));
  TextOut(dc, 0, y, text, int(strnlen(text, sizeof text)));
}

}  // namespace

bool StatusLineShown() {
  return ViewerSettings.statusLine != 0 && LineHeight > 0 &&
         TopicScroll.windowHeight / LineHeight >= kRowsForStatusLine;
}

int BottomRow() { return TopicScroll.windowHeight / std::max(LineHeight, 1) - 1; }

void UpdateStatusLine(HWND window) {
  if (!StatusLineShown() || FindUsesBottomRow() || !CurrentTopic.lines) return;
  HDC dc = GetDC(window);
  DrawStatusLine(window, dc);
  ReleaseDC(window, dc);
}

void ApplyViewSettings(HWND window) {
  RemoveSelection(window);
  ComputeScrollArea(window);
  TopicScroll.position = std::min(TopicScroll.position, TopicScroll.max);
  SetScrollRange(window, SB_VERT, 0, TopicScroll.max, FALSE);
  SetScrollPos(window, SB_VERT, TopicScroll.position, TRUE);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

int FrozenRows() {
  // At least one scrolling row stays below the frozen ones, so every line can be shown.
  int limit = std::min<int>(CurrentTopic.lineCount, VisibleRows() - 2);
  return std::clamp<int>(CurrentTopic.frozenLineCount, 0, std::max(limit, 0));
}

int VisibleRows() { return TopicScroll.clientHeight / LineHeight; }

void ResetScrollState(HWND window) {
  ComputeScrollArea(window);
  TopicScroll.position = 0;
  TopicScroll.column = 0;
  SetScrollRange(window, SB_VERT, 0, TopicScroll.max, FALSE);
  SetScrollPos(window, SB_VERT, 0, TRUE);
  TopicScroll.selectionShown = 0;
}

void ResetView(HWND window) {
  ResetScrollState(window);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void OnSize(HWND window, int clientHeight) {
  // The picture under the pick may be drawn again or moved: it leaves the screen first.
  RemoveSelection(window);
  TopicScroll.windowHeight = clientHeight;
  ComputeScrollArea(window);
  TopicScroll.position = std::min(TopicScroll.position, TopicScroll.max);
  // A wider window shows more of the wide lines: no blank columns at the right.
  TopicScroll.column =
      std::clamp(TopicScroll.column, 0, std::max(0, WidestLine() - VisibleColumns(window)));
  SetScrollRange(window, SB_VERT, 0, TopicScroll.max, FALSE);
  SetScrollPos(window, SB_VERT, TopicScroll.position, TRUE);
}

bool OnPaint(HWND window) {
  if (!CurrentTopic.topicBuffer || !CurrentTopic.lines) {
    SetScreenCodePage(CodePage::k437);
    return PaintStartScreen(window);
  }
  SetScreenCodePage(GetDatabaseCodePage(CurrentTopic.contextNumber));
  SetCaption(window);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (LockedBlock<BYTE> bytes(CurrentTopic.topicBuffer); bytes) {
    TopicBuffer topic{bytes.get(), CurrentTopic.topicBufferSize};
    PaintLines(dc, &topic, paint.rcPaint);
    if (ViewerSettings.underlineHotspots) UnderlineHotspots(dc, &topic);
    PaintFindMarks(dc);
    if (StatusLineShown() && !FindUsesBottomRow()) DrawStatusLine(window, dc);
  }
  EndPaint(window, &paint);
  return true;
}

namespace {
// A page is the scrolling lines on screen: row 0 stays blank, so a page of rows - frozen
// would step over one line that the reader never sees.
int PageRows(int rows, int frozen) { return std::max(rows - 1 - frozen, 1); }
}  // namespace

void OnVerticalScroll(HWND window, WPARAM code, int thumbPosition) {
  int rows = VisibleRows();
  int frozen = FrozenRows();
  int d = 0;
  switch (code) {
    case SB_LINEUP:
      d = -1;
      break;
    case SB_LINEDOWN:
      d = 1;
      break;
    case SB_PAGEUP:
      // As far as Page Down goes, so that one undoes the other.
      d = -PageRows(rows, frozen);
      break;
    case SB_PAGEDOWN:
      d = PageRows(rows, frozen);
      break;
    case SB_THUMBTRACK:
      d = thumbPosition - TopicScroll.position;
      break;
    case SB_TOP:
      d = -TopicScroll.position;
      break;
    case SB_BOTTOM:
      d = TopicScroll.max - TopicScroll.position;
      break;
    default:
      break;
  }
  d = std::min(d, TopicScroll.max - TopicScroll.position);
  d = std::max(d, -TopicScroll.position);
  if (d == 0) return;
  RemoveSelection(window);
  TopicScroll.position += d;
  ScrollWindow(window, 0, -d * LineHeight, &TopicScroll.area, &TopicScroll.area);
  SetScrollPos(window, SB_VERT, TopicScroll.position, TRUE);
  UpdateWindow(window);
  UpdateStatusLine(window);
}

void ScrollColumnsIntoView(HWND window, int firstColumn, int lastColumn) {
  int columns = VisibleColumns(window);
  if (firstColumn - 1 < TopicScroll.column)
    ScrollToColumn(window, firstColumn - 1);
  else if (lastColumn > TopicScroll.column + columns)
    ScrollToColumn(window, std::min(firstColumn - 1, lastColumn - columns));
}

void ScrollCommand(HWND window, UINT command) {
  static constexpr struct {
    UINT command;
    WPARAM code;
  } kScrollCodes[] = {
      {kLineDownCommand, SB_LINEDOWN}, {kLineUpCommand, SB_LINEUP}, {kPageDownCommand, SB_PAGEDOWN},
      {kPageUpCommand, SB_PAGEUP},     {kTopCommand, SB_TOP},       {kBottomCommand, SB_BOTTOM},
  };
  for (const auto& entry : kScrollCodes)
    if (entry.command == command) SendMessage(window, WM_VSCROLL, entry.code, 0);
  // Half the scrolling rows on screen, as the pagers' Ctrl+D and Ctrl+U move.
  if (command == kHalfPageDownCommand || command == kHalfPageUpCommand) {
    int half = std::max(1, (VisibleRows() - 1 - FrozenRows()) / 2);
    int target = TopicScroll.position + (command == kHalfPageDownCommand ? half : -half);
    SendMessage(window, WM_VSCROLL, SB_THUMBTRACK, MAKELONG(std::max(target, 0), 0));
  }
}

void ColumnsCommand(HWND window, UINT command) {
  // Half the window's width, as less moves.
  int step = std::max(1, VisibleColumns(window) / 2);
  ScrollToColumn(window, TopicScroll.column + (command == kColumnsLeftCommand ? -step : step));
}
