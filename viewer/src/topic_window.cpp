// The topic window: painting the CurrentTopic in the ColourTable's colours with its frozen
// lines, the caption, the scroll state, the scroll bar and the scroll keys.
//
// Row 0 stays blank. Frozen line k is drawn on row k + 1; scrolling line k on row
// k - position + 1, and only below the frozen rows, which never move. Every line is drawn
// moved left by the horizontal scroll, Scroll.column.
#include "topic_window.h"

#include <algorithm>
#include <cstring>

#include <platform/locked_block.h>

#include "databases/databases.h"
#include "find.h"
#include "screen_colours.h"
#include "start_screen.h"
#include "viewer/topic.h"
#include "viewer/window.h"

int CharWidth = 1;
int LineHeight = 1;
ScrollState Scroll;

namespace {

void ComputeScrollArea(HWND window) {
  GetClientRect(window, &Scroll.area);
  Scroll.area.top = (FrozenRows() + 1) * LineHeight;
  Scroll.max = std::max(0, CurrentTopic.lineCount - VisibleRows() + 2);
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
  int hidden = std::clamp(Scroll.column - column, 0, std::max(count, 0));
  TextOut(dc, (column + hidden - Scroll.column) * CharWidth, y, text + hidden, count - hidden);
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
  if (column == Scroll.column) return;
  RemoveSelection(window);
  Scroll.column = column;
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
  paint.top = std::max(paint.top, Scroll.area.top);
  int first = std::max(0, paint.top / LineHeight + Scroll.position - 1);
  int last = std::min<int>(CurrentTopic.lineCount, paint.bottom / LineHeight + Scroll.position);
  for (int k = first; k < last; ++k) DrawLine(dc, topic, k, k - Scroll.position + 1);
}

}  // namespace

int FrozenRows() {
  // At least one scrolling row stays below the frozen ones, so every line can be shown.
  int limit = std::min<int>(CurrentTopic.lineCount, VisibleRows() - 2);
  return std::clamp<int>(CurrentTopic.frozenLineCount, 0, std::max(limit, 0));
}

int VisibleRows() { return Scroll.clientHeight / LineHeight; }

void ResetScrollState(HWND window) {
  ComputeScrollArea(window);
  Scroll.position = 0;
  Scroll.column = 0;
  SetScrollRange(window, SB_VERT, 0, Scroll.max, FALSE);
  SetScrollPos(window, SB_VERT, 0, TRUE);
  Scroll.selectionShown = 0;
}

void ResetView(HWND window) {
  ResetScrollState(window);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void OnSize(HWND window, int clientHeight) {
  // The picture under the pick may be drawn again or moved: it leaves the screen first.
  RemoveSelection(window);
  Scroll.clientHeight = clientHeight;
  ComputeScrollArea(window);
  Scroll.position = std::min(Scroll.position, Scroll.max);
  // A wider window shows more of the wide lines: no blank columns at the right.
  Scroll.column = std::clamp(Scroll.column, 0, std::max(0, WidestLine() - VisibleColumns(window)));
  SetScrollRange(window, SB_VERT, 0, Scroll.max, FALSE);
  SetScrollPos(window, SB_VERT, Scroll.position, TRUE);
}

bool OnPaint(HWND window) {
  if (!CurrentTopic.topicBuffer || !CurrentTopic.lines) return PaintStartScreen(window);
  SetCaption(window);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (LockedBlock<BYTE> bytes(CurrentTopic.topicBuffer); bytes) {
    TopicBuffer topic{bytes.get(), CurrentTopic.topicBufferSize};
    PaintLines(dc, &topic, paint.rcPaint);
    PaintFindMarks(dc);
  }
  EndPaint(window, &paint);
  return true;
}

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
      d = std::min(-(rows + frozen), -1);
      break;
    case SB_PAGEDOWN:
      d = std::max(rows - frozen, 1);
      break;
    case SB_THUMBTRACK:
      d = thumbPosition - Scroll.position;
      break;
    case SB_TOP:
      d = -Scroll.position;
      break;
    case SB_BOTTOM:
      d = Scroll.max - Scroll.position;
      break;
    default:
      break;
  }
  d = std::min(d, Scroll.max - Scroll.position);
  d = std::max(d, -Scroll.position);
  if (d == 0) return;
  RemoveSelection(window);
  Scroll.position += d;
  ScrollWindow(window, 0, -d * LineHeight, &Scroll.area, &Scroll.area);
  SetScrollPos(window, SB_VERT, Scroll.position, TRUE);
  UpdateWindow(window);
}

void ScrollColumnsIntoView(HWND window, int firstColumn, int lastColumn) {
  int columns = VisibleColumns(window);
  if (firstColumn - 1 < Scroll.column)
    ScrollToColumn(window, firstColumn - 1);
  else if (lastColumn > Scroll.column + columns)
    ScrollToColumn(window, std::min(firstColumn - 1, lastColumn - columns));
}

void OnKeyDown(HWND window, WPARAM virtualKey) {
  // Left and Right move the view by half the window's width, as less does.
  if (virtualKey == VK_LEFT || virtualKey == VK_RIGHT) {
    int step = std::max(1, VisibleColumns(window) / 2);
    ScrollToColumn(window, Scroll.column + (virtualKey == VK_LEFT ? -step : step));
    return;
  }
  static constexpr struct {
    int key;
    WPARAM code;
  } kScrollKeys[] = {
      {VK_DOWN, SB_LINEDOWN}, {VK_UP, SB_LINEUP}, {VK_PRIOR, SB_PAGEUP},
      {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},  {VK_END, SB_BOTTOM},
  };
  for (const auto& entry : kScrollKeys)
    if (int(virtualKey) == entry.key) SendMessage(window, WM_VSCROLL, entry.code, 0);
  OnPagerKey(window, virtualKey);
}

void OnPagerKey(HWND window, WPARAM virtualKey) {
  // The keys of the terminal pagers, each with Control held or not: Space, Ctrl+F and
  // Ctrl+B page, j and k step a line.
  static constexpr struct {
    int key;
    bool control;
    WPARAM code;
  } kPagerKeys[] = {
      {VK_SPACE, false, SB_PAGEDOWN}, {'F', true, SB_PAGEDOWN}, {'B', true, SB_PAGEUP},
      {'J', false, SB_LINEDOWN},      {'K', false, SB_LINEUP},
  };
  bool control = GetKeyState(VK_CONTROL) < 0;
  if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0) return;
  for (const auto& entry : kPagerKeys)
    if (int(virtualKey) == entry.key && control == entry.control)
      SendMessage(window, WM_VSCROLL, entry.code, 0);
}
