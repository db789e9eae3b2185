// SPDX-License-Identifier: MIT
// Input events from the backend turned into messages: keys to the focus, clicks to the
// window under the pointer, the menu bar and the scroll bar handled here.
#include <algorithm>

#include "wm.h"

namespace wm {
namespace {

// A drag of the scroll bar thumb that is under way; a zero window means none. The position is the
// last one reported, so MouseMove can stay silent until the pointer reaches a row that gives
// another.
struct ThumbDrag {
  HWND window = 0;
  int position = 0;
};
ThumbDrag gDrag;
HWND gCapture = 0;  // the window that got the last button press, for moves and release
// The previous left press, in client coordinates, kept to recognise a double click. It is not
// valid before the first press or right after a double click.
struct LastClick {
  HWND window = 0;
  int x = -1, y = -1;
  DWORD time = 0;
  bool valid = false;
};
LastClick gLastClick;
constexpr DWORD kDoubleClickMs = 500;

// Packs the key's character into bits 16 to 23, where TranslateMessage reads it back, and adds the
// modifier bits that GetKeyState and TranslateAccelerator test. Character 0x41 gives 0x00410000.
LPARAM KeyFlags(const backend::Event& event) {
  LPARAM flags = LPARAM(event.character & 0xFF) << 16;
  if (event.modifiers & backend::kControl) flags |= KF_CONTROL;
  if (event.modifiers & backend::kShift) flags |= KF_SHIFT;
  if (event.modifiers & backend::kAlt) flags |= KF_ALT;
  return flags;
}

WindowRecord* TopmostAt(int x, int y) {
  // The last handle in the order is the topmost window, so the search runs backwards and stops at
  // the first hit.
  auto& order = ZOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    WindowRecord* window = Find(*it);
    if (!window || !window->visible || window->minimized) continue;
    RECT r = ScreenRectOf(*window);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return window;
  }
  return nullptr;
}

// Children are drawn in table order, so the last one under the point is on top; a group
// box lets clicks through to what lies inside it.
WindowRecord* DeepestAt(WindowRecord* window, int x, int y) {
  WindowRecord* hit = nullptr;
  for (auto& record : Table()) {
    if (!record || record->parent != window->handle || !record->visible) continue;
    if (RoleOf(record->handle) == ControlRole::kGroupBox) continue;
    RECT r = ScreenRectOf(*record);
    RECT client = ClientScreenRectOf(*window);
    // Clipping to the parent's client area keeps a child from being hit where it sticks out over
    // the frame or beyond.
    r = cells::Intersect(r, client);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) hit = record.get();
  }
  // The search goes on inside the hit child and ends at the window that has no child under the
  // point.
  return hit ? DeepestAt(hit, x, y) : window;
}

// Rows of the scroll bar: the arrows at both ends, the trough between.
struct ScrollGeometry {
  int column, top, bottom;  // bottom is the last row
  int thumb;                // row of the thumb, -1 for none
};

// The bar stands in the column just right of the client area. With top 0 and bottom 11 the trough
// has 10 rows; position 50 in a range of 0 to 100 puts the thumb on row 0 + 1 + 50 * 9 / 100 = 5.
// An empty range or no trough leaves the thumb at -1.
ScrollGeometry GeometryOf(const WindowRecord& window) {
  RECT client = ClientScreenRectOf(window);
  ScrollGeometry g{client.right, client.top, client.bottom - 1, -1};
  int track = g.bottom - g.top - 1;
  const ScrollBar& s = window.scroll;
  if (track >= 1 && s.maximum > s.minimum)
    g.thumb = g.top + 1 + int(long(s.position - s.minimum) * (track - 1) / (s.maximum - s.minimum));
  return g;
}

// Turns a row back into a position, rounding to the nearest. With 10 trough rows from row 1 and a
// range of 0 to 100, row 1 gives 0, row 5 gives (400 + 4) / 9 = 44 and row 10 gives 100.
int PositionAtRow(const WindowRecord& window, int row) {
  ScrollGeometry g = GeometryOf(window);
  int track = g.bottom - g.top - 1;
  const ScrollBar& s = window.scroll;
  // A trough of one row or none would make the divisor below zero or negative.
  if (track <= 1) return s.minimum;
  // A pointer dragged past either end counts as the first or last trough row.
  int offset = std::clamp(row - g.top - 1, 0, track - 1);
  return s.minimum + int((long(offset) * (s.maximum - s.minimum) + (track - 1) / 2) / (track - 1));
}

void PostScroll(HWND window, WPARAM code, int position) {
  PostMessage(window, WM_VSCROLL, code, MAKELONG(WORD(position), 0));
}

// The arrows are tested before the thumb, so they work even when the range is empty and there is
// no thumb. A press on the thumb posts nothing; it only starts the drag that MouseMove and MouseUp
// carry on.
void ScrollBarPressed(WindowRecord& window, int y) {
  ScrollGeometry g = GeometryOf(window);
  if (y == g.top)
    PostScroll(window.handle, SB_LINEUP, 0);
  else if (y == g.bottom)
    PostScroll(window.handle, SB_LINEDOWN, 0);
  else if (g.thumb < 0)
    return;
  else if (y < g.thumb)
    PostScroll(window.handle, SB_PAGEUP, 0);
  else if (y > g.thumb)
    PostScroll(window.handle, SB_PAGEDOWN, 0);
  else
    gDrag = ThumbDrag{window.handle, window.scroll.position};
}

// Tests the frame parts first (close box, menu row, scroll bar), then the client area. Only a
// press in the client area sets the capture and reaches the window as a mouse message.
void MouseDown(const backend::Event& event) {
  WindowRecord* top = TopmostAt(event.x, event.y);
  if (!top || IsCutDown(*top)) return;
  WindowRecord* window = DeepestAt(top, event.x, event.y);
  if (!AcceptsInput(window->handle)) return;
  RECT outer = ScreenRectOf(*window);
  RECT client = ClientScreenRectOf(*window);
  Frame frame = FrameOf(*window);
  // The close box takes three columns of the top row: with a right edge of 80 they are 76 to 78.
  if (frame.border && IsTopLevel(*window) && (window->style & WS_SYSMENU) && event.y == outer.top &&
      event.x >= outer.right - 4 && event.x <= outer.right - 2 && event.button == 0) {
    if (CloseAllowed(window->handle)) PostMessage(window->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  if (frame.menuRow && event.y == outer.top + 1 && event.button == 0) {
    MenuBarClicked(window->handle, event.x - outer.left);
    return;
  }
  // The bar lies outside the client area, so it has to be tested before the bounds check below,
  // which drops such a press.
  if (frame.scrollColumn && event.x == client.right && event.y >= client.top &&
      event.y < client.bottom && event.button == 0) {
    ScrollBarPressed(*window, event.y);
    return;
  }
  if (event.x < client.left || event.x >= client.right || event.y < client.top ||
      event.y >= client.bottom)
    return;
  if ((window->style & WS_CHILD) && TakesFocus(window->handle)) SetFocus(window->handle);
  int x = event.x - client.left, y = event.y - client.top;
  UINT message = event.button == 2 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
  if (event.button == 0) {
    // A double click needs the same window, the same cell, at most 500 ms between the presses and
    // a class that asks for double clicks.
    bool isDouble = gLastClick.valid && gLastClick.window == window->handle && gLastClick.x == x &&
                    gLastClick.y == y && event.time - gLastClick.time <= kDoubleClickMs &&
                    (window->windowClass->wc.style & CS_DBLCLKS);
    if (isDouble) message = WM_LBUTTONDBLCLK;
    // The second press of a pair is stored as not valid, so three quick presses give down, double
    // click, down, and not two double clicks in a row.
    gLastClick = LastClick{window->handle, x, y, event.time, !isDouble};
  }
  gCapture = window->handle;
  PostMessage(window->handle, message, 0, MAKELONG(WORD(x), WORD(y)));
}

void MouseMove(const backend::Event& event) {
  // A thumb drag takes the moves before the capture does, and only the row matters, so the pointer
  // may leave the bar sideways.
  if (WindowRecord* window = Find(gDrag.window)) {
    int position = PositionAtRow(*window, event.y);
    if (position != gDrag.position) {
      gDrag.position = position;
      PostScroll(window->handle, SB_THUMBTRACK, position);
    }
    return;
  }
  // Without a press before it, a move is dropped. The coordinates are relative to the client area
  // and may lie outside it; -1 travels as 0xFFFF in its word.
  if (WindowRecord* window = Find(gCapture)) {
    RECT client = ClientScreenRectOf(*window);
    PostMessage(window->handle, WM_MOUSEMOVE, 0,
                MAKELONG(WORD(event.x - client.left), WORD(event.y - client.top)));
  }
}

void MouseUp(const backend::Event& event) {
  // The end of a drag reports the final position first and then the end of scrolling, and clears
  // the drag so that later moves go to the capture again.
  if (WindowRecord* window = Find(gDrag.window)) {
    PostScroll(window->handle, SB_THUMBPOSITION, gDrag.position);
    PostScroll(window->handle, SB_ENDSCROLL, 0);
    gDrag = ThumbDrag{};
    return;
  }
  if (WindowRecord* window = Find(gCapture)) {
    RECT client = ClientScreenRectOf(*window);
    PostMessage(window->handle, event.button == 2 ? WM_RBUTTONUP : WM_LBUTTONUP, 0,
                MAKELONG(WORD(event.x - client.left), WORD(event.y - client.top)));
  }
  gCapture = 0;
}

void Wheel(const backend::Event& event) {
  WindowRecord* top = TopmostAt(event.x, event.y);
  if (!top) return;
  // Climbs from the window under the pointer to the nearest one with a vertical scroll bar, so the
  // wheel works over its children too. If that one takes no input, the search stops and does not
  // try its parents.
  for (WindowRecord* window = DeepestAt(top, event.x, event.y); window;
       window = Find(window->parent)) {
    if (!(window->style & WS_VSCROLL)) continue;
    if (!AcceptsInput(window->handle)) return;
    for (int i = 0; i < 3; ++i)
      PostScroll(window->handle, event.delta < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return;
  }
}

WindowRecord* MinimizedWindow() {
  for (HWND handle : ZOrder())
    if (WindowRecord* window = Find(handle); window && window->visible && window->minimized)
      return window;
  return nullptr;
}

bool HasModalPopup() {
  for (HWND handle : ZOrder())
    if (WindowRecord* window = Find(handle);
        window && window->visible && !window->minimized && (window->style & WS_POPUP))
      return true;
  return false;
}

void Key(const backend::Event& event) {
  HWND target = GetFocus();
  // With no focus set, keys go to the topmost window.
  if (!target && !ZOrder().empty()) target = ZOrder().back();
  WindowRecord* top = TopLevelOf(target);
  if (!top) return;
  if (IsCutDown(*top) && event.virtualKey != VK_ESCAPE) return;
  // Alt+F4 is used up here even when closing is not allowed, so the window never sees the key.
  if (event.virtualKey == VK_F4 && event.modifiers == backend::kAlt) {
    if (AcceptsInput(top->handle) && (top->style & WS_SYSMENU) && CloseAllowed(top->handle))
      PostMessage(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  bool menuKey = event.virtualKey == VK_F10 && event.modifiers == 0;
  // Some events may carry no printable character; then the virtual key stands in for the letter,
  // so that Alt+F can still find its menu.
  int letter = event.character > 0x20 ? event.character : event.virtualKey;
  bool altLetter = (event.modifiers & backend::kAlt) && letter > 0x20 && letter < 0x80;
  if ((menuKey || altLetter) && top->menu && AcceptsInput(top->handle)) {
    if (menuKey) {
      OpenMenu(top->handle, 0);
      return;
    }
    // An Alt letter that matches no bar item falls through and reaches the target as an ordinary
    // key.
    if (OpenMenuByMnemonic(top->handle, letter)) return;
  }
  if (!AcceptsInput(target)) return;
  PostMessage(target, WM_KEYDOWN, WPARAM(event.virtualKey), KeyFlags(event));
}

}  // namespace

void DrawScrollBar(const WindowRecord& window, cells::Surface& screen) {
  ScrollGeometry g = GeometryOf(window);
  if (g.bottom < g.top) return;
  // At gives null for a cell off the screen, so a bar that is partly outside is simply cut off.
  auto put = [&](int y, char32_t glyph, COLORREF text) {
    if (cells::Cell* cell = screen.At(g.column, y)) *cell = cells::Cell{glyph, text, kBarBack, 0};
  };
  // The trough is drawn first and the thumb last, since the thumb replaces one of the trough's
  // cells.
  for (int y = g.top + 1; y < g.bottom; ++y) put(y, U'░', kGrayText);
  put(g.top, U'▲', kBarText);
  if (g.bottom > g.top) put(g.bottom, U'▼', kBarText);
  if (g.thumb > g.top && g.thumb < g.bottom) put(g.thumb, U'█', kBarText);
}

// The order of the tests sets who gets an event: hangup and resize first, then a minimized window,
// then an open menu, and only then the windows.
void HandleInput(const backend::Event& event) {
  using backend::Event;
  switch (event.kind) {
    case Event::kHangup:
      gHangup = true;
      return;
    case Event::kResize:
      Resized();
      return;
    case Event::kNone:
      return;
    default:
      break;
  }
  // While a visible window is minimized, a key or button press restores it and is used up by that,
  // unless a popup window is showing and needs the input itself.
  if (WindowRecord* minimized = MinimizedWindow();
      minimized && !HasModalPopup() &&
      (event.kind == Event::kKey || event.kind == Event::kMouseDown)) {
    ShowWindow(minimized->handle, SW_RESTORE);
    return;
  }
  // An open menu takes every remaining event, so moves and the wheel do not reach the windows
  // behind it.
  if (MenuIsOpen()) {
    MenuInput(event);
    return;
  }
  switch (event.kind) {
    case Event::kKey:
      Key(event);
      break;
    case Event::kMouseDown:
      MouseDown(event);
      break;
    case Event::kMouseMove:
      MouseMove(event);
      break;
    case Event::kMouseUp:
      MouseUp(event);
      break;
    case Event::kWheel:
      Wheel(event);
      break;
    default:
      break;
  }
}

void ResetInput() {
  gDrag = ThumbDrag{};
  gCapture = 0;
  gLastClick = LastClick{};
}

}  // namespace wm

namespace backend {
// Builds a key event from one character. 'a' gives virtual key 'A' without Shift, while 'A' gives
// the same key with Shift added. The character itself is kept, for KeyFlags to pack.
Event CharacterKey(int character, int modifiers) {
  Event event;
  event.kind = Event::kKey;
  event.character = character & 0xFF;
  event.modifiers = modifiers;
  if (character >= 'a' && character <= 'z')
    event.virtualKey = ascii::Upper(char(character));
  else if (character >= 'A' && character <= 'Z') {
    event.virtualKey = character;
    event.modifiers |= kShift;
  } else if (character >= '0' && character <= '9')
    event.virtualKey = character;
  else if (character == '\r')
    event.virtualKey = VK_RETURN;
  else if (character == 27)
    event.virtualKey = VK_ESCAPE;
  else if (character == '\t')
    event.virtualKey = VK_TAB;
  else if (character == 8 || character == 127) {
    // Codes 8 and 127 both mean Backspace, and the character is set to 8 so that programs see one
    // code for it.
    event.virtualKey = VK_BACK;
    event.character = 8;
  } else if (character == ' ')
    event.virtualKey = VK_SPACE;
  return event;
}
}  // namespace backend
