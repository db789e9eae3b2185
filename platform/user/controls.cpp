// SPDX-License-Identifier: MIT
// The controls of dialogs: static texts and icons, buttons (push, default, radio, check
// and group boxes), edit fields and list boxes. Each is a child window with its own cells;
// its state lives in a record keyed by the window, dropped when the window goes.
#include <algorithm>
#include <cstring>
#include <map>

#include "wm.h"

namespace wm {
namespace {

// Fixed per window class through the template argument of ControlProc; it tells which fields of
// ControlState are in use and steers TakesFocus and RoleOf.
enum class Kind { kStatic, kButton, kEdit, kList };

// One record type serves all four kinds, and the fields of the other kinds keep their defaults.
// Map nodes do not move, so a pointer to a record survives other controls coming and going, but
// not the WM_DESTROY of its own window.
struct ControlState {
  Kind kind = Kind::kStatic;
  // Buttons.
  bool checked = false;
  // Set by a button press inside the control, so that a release without such a press does not
  // click.
  bool pressed = false;
  // Edit fields: positions are byte offsets into the window's text.
  int caret = 0;
  // The selection runs between anchor and caret, in either order: anchor 5 and caret 2 select
  // bytes 2 to 4. Equal values mean that nothing is selected.
  int anchor = 0;
  // Byte offset of the character shown in the leftmost cell.
  int scroll = 0;
  // Most bytes the user may bring the text to; 0 means no limit.
  int limit = 0;
  // List boxes.
  std::vector<std::string> items;
  // Index of the selected item, or -1 for none.
  int selection = -1;
  // Index of the item on the first visible row; UpdateScrollBar keeps it in range.
  int top = 0;
};

std::map<HWND, ControlState> gControls;

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kField = RGB(255, 255, 255);
constexpr COLORREF kDisabled = RGB(128, 128, 128);
constexpr int kDefaultLimit = 32767;

// Null for a window that is no control, and for a control before WM_CREATE or after WM_DESTROY.
// Look the record up again after sending a message that could have destroyed the window.
ControlState* StateOf(HWND control) {
  auto found = gControls.find(control);
  return found == gControls.end() ? nullptr : &found->second;
}

// The low four bits hold one button type as a number, not as separate flags, so compare the result
// with == and do not test single bits.
DWORD ButtonType(const WindowRecord& window) { return window.style & 0x0F; }

bool IsRadio(const WindowRecord& window) {
  DWORD type = ButtonType(window);
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Sends WM_COMMAND with the control's id in wParam, and its handle (low word) and the code (high
// word) in lParam. SendMessage returns only after the parent has handled it, and the parent may
// destroy the control meanwhile, so change the state before calling this and look records up
// afresh afterwards.
void Notify(HWND control, WORD code) {
  WindowRecord* window = Find(control);
  if (!window || !Find(window->parent)) return;
  SendMessage(window->parent, WM_COMMAND, WPARAM(WORD(window->id)),
              MAKELONG(WORD(control & 0xFFFF), code));
}

RECT WholeOf(const WindowRecord& window) {
  return RECT{0, 0, window.surface.width, window.surface.height};
}

void Blank(WindowRecord& window, COLORREF background) {
  window.surface.Fill(WholeOf(window), cells::Cell{U' ', kText, background, 0});
}

void PutOem(WindowRecord& window, int x, int y, const std::string& text, COLORREF colour,
            COLORREF background) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (cells::Cell* cell = window.surface.At(x + int(i), y))
      *cell = cells::Cell{ScreenGlyph(static_cast<unsigned char>(text[i])), colour, background, 0};
}

// Validates the paint request; the control then draws straight into its cells.
WindowRecord* StartPaint(HWND control) {
  PAINTSTRUCT paint;
  BeginPaint(control, &paint);
  EndPaint(control, &paint);
  return Find(control);
}

// The null rectangle means the whole window. No background erase is asked for, since the paint
// functions fill their whole surface themselves.
void Redraw(HWND control) { InvalidateRect(control, nullptr, FALSE); }

// ---- Static texts and icons ------------------------------------------------------

void PaintStatic(HWND control) {
  WindowRecord* window = StartPaint(control);
  if (!window) return;
  Blank(*window, kFace);
  DWORD align = window->style & 0x0F;
  // For an icon the window text is not shown but names the template to draw; when no template is
  // found the field stays blank.
  if (align == SS_ICON) {
    if (const IconTemplate* icon = FindIconTemplate(window->instance, window->text.c_str()))
      for (std::size_t row = 0; row < icon->rows.size(); ++row)
        PutText(window->surface, 0, int(row), icon->rows[row], RGB(0, 0, 128), kFace,
                WholeOf(*window));
    return;
  }
  int width = MnemonicTextWidth(window->text);
  // In a field of 20 cells, a text 7 wide starts at column 6 when centred and 13 when aligned
  // right. A text wider than the field gives a negative column, which is raised to 0 below, so its
  // beginning stays visible.
  int x = align == SS_CENTER  ? (window->surface.width - width) / 2
          : align == SS_RIGHT ? window->surface.width - width
                              : 0;
  PutMnemonicText(window->surface, std::max(0, x), 0, window->text,
                  window->enabled ? kText : kDisabled, kFace, WholeOf(*window));
}

// ---- Buttons ---------------------------------------------------------------------

void PaintGroupBox(WindowRecord& window) {
  Blank(window, kFace);
  int w = window.surface.width, h = window.surface.height;
  auto put = [&](int x, int y, char32_t glyph) {
    if (cells::Cell* cell = window.surface.At(x, y)) *cell = cells::Cell{glyph, kText, kFace, 0};
  };
  // The edges leave out the corners, which are put afterwards.
  for (int x = 1; x < w - 1; ++x) put(x, 0, U'─'), put(x, h - 1, U'─');
  for (int y = 1; y < h - 1; ++y) put(0, y, U'│'), put(w - 1, y, U'│');
  put(0, 0, U'┌');
  put(w - 1, 0, U'┐');
  put(0, h - 1, U'└');
  put(w - 1, h - 1, U'┘');
  // Drawn after the frame so that it overwrites the top edge; the added spaces part the line from
  // the title, whose first letter lands in column 3.
  if (!window.text.empty())
    PutMnemonicText(window.surface, 2, 0, " " + window.text + " ",
                    window.enabled ? kText : kDisabled, kFace, WholeOf(window));
}

void PaintButton(HWND control) {
  WindowRecord* window = StartPaint(control);
  ControlState* state = StateOf(control);
  if (!window || !state) return;
  DWORD type = ButtonType(*window);
  if (type == BS_GROUPBOX) {
    PaintGroupBox(*window);
    return;
  }
  bool focused = GetFocus() == control;
  COLORREF colour = window->enabled ? kText : kDisabled;
  Blank(*window, kFace);
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
    int width = window->surface.width;
    int textWidth = MnemonicTextWidth(window->text);
    // Double brackets take two cells on each side: a label 6 wide needs a button of 10 cells, and
    // at 9 the default button falls back to single ones.
    bool doubled = type == BS_DEFPUSHBUTTON && width >= textWidth + 4;
    COLORREF back = focused ? kHighlightBack : kFace;
    COLORREF fore = focused ? kHighlightText : colour;
    window->surface.Fill(WholeOf(*window), cells::Cell{U' ', fore, back, 0});
    PutText(window->surface, 0, 0, doubled ? "[[" : "[", fore, back, WholeOf(*window));
    PutText(window->surface, width - (doubled ? 2 : 1), 0, doubled ? "]]" : "]", fore, back,
            WholeOf(*window));
    // The label starts no further left than column 1, and the clip rectangle leaves out the first
    // and last column, so a long label cannot overwrite the outer brackets.
    PutMnemonicText(window->surface, std::max(1, (width - textWidth) / 2), 0, window->text, fore,
                    back, RECT{1, 0, width - 1, 1});
    return;
  }
  // The mark fills columns 0 to 2 and column 3 stays blank, hence the label at column 4. Focus
  // highlights the label alone, not the mark.
  std::string mark =
      IsRadio(*window) ? (state->checked ? "(•)" : "( )") : (state->checked ? "[X]" : "[ ]");
  PutText(window->surface, 0, 0, mark, colour, kFace, WholeOf(*window));
  RECT label{4, 0, window->surface.width, 1};
  COLORREF back = focused ? kHighlightBack : kFace;
  COLORREF fore = focused ? kHighlightText : colour;
  PutMnemonicText(window->surface, 4, 0, window->text, fore, back, label);
}

// Unchecks the other automatic radio buttons of the group the button is in.
void CheckInGroup(HWND control) {
  WindowRecord* window = Find(control);
  if (!window) return;
  // IsRadio accepts both radio types, so plain BS_RADIOBUTTON siblings are unchecked too; check
  // boxes and other controls in the group are left alone.
  for (HWND sibling : GroupOf(control))
    if (WindowRecord* other = Find(sibling); other && IsRadio(*other))
      if (ControlState* state = StateOf(sibling); state && sibling != control) {
        state->checked = false;
        Redraw(sibling);
      }
  if (ControlState* state = StateOf(control)) state->checked = true;
  Redraw(control);
}

// The common path of the space key, the mouse and BM_CLICK. Only the automatic types change their
// own mark; for BS_RADIOBUTTON and the other check types the parent has to answer BN_CLICKED with
// BM_SETCHECK. Disabled buttons and group boxes do nothing.
void Click(HWND control) {
  WindowRecord* window = Find(control);
  ControlState* state = StateOf(control);
  if (!window || !state || !window->enabled) return;
  DWORD type = ButtonType(*window);
  if (type == BS_GROUPBOX) return;
  if (type == BS_AUTORADIOBUTTON) CheckInGroup(control);
  if (type == BS_AUTOCHECKBOX) {
    state->checked = !state->checked;
    Redraw(control);
  }
  // Comes last so that a parent asking BM_GETCHECK in its handler already gets the new state.
  Notify(control, BN_CLICKED);
}

LRESULT ButtonProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = StateOf(control);
  if (!state) return DefWindowProc(control, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      PaintButton(control);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      Redraw(control);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) Click(control);
      return 0;
    case WM_LBUTTONDOWN:
      state->pressed = true;
      return 0;
    case WM_LBUTTONUP: {
      WindowRecord* window = Find(control);
      // The coordinates are signed 16-bit values packed in lParam: 0xFFFF must read as -1, left of
      // or above the control, and not as 65535.
      int x = short(LOWORD(WPARAM(lParam))), y = short(HIWORD(WPARAM(lParam)));
      bool inside =
          window && x >= 0 && y >= 0 && x < window->surface.width && y < window->surface.height;
      if (state->pressed && inside) {
        // Cleared before the click, because the parent's handler may destroy the control and this
        // record with it.
        state->pressed = false;
        Click(control);
      }
      // A fresh lookup, since state may be dangling after Click. It also ends a press that was
      // released outside the control.
      if (ControlState* again = StateOf(control)) again->pressed = false;
      return 0;
    }
    case BM_GETCHECK:
      return state->checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      // Changes this button alone: other radio buttons of the group keep their marks and the
      // parent is not notified.
      state->checked = wParam != 0;
      Redraw(control);
      return 0;
    case BM_CLICK:
      Click(control);
      return 0;
    case WM_SETTEXT: {
      LRESULT result = DefWindowProc(control, message, wParam, lParam);
      Redraw(control);
      return result;
    }
    default:
      return DefWindowProc(control, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintStatic(control);
      return 0;
    case WM_ENABLE:
      Redraw(control);
      return 0;
    default:
      return DefWindowProc(control, message, wParam, lParam);
  }
}

// ---- Edit fields -----------------------------------------------------------------

int TextLength(HWND control) {
  WindowRecord* window = Find(control);
  return window ? int(window->text.size()) : 0;
}

// Scrolls by the least amount that brings the caret into view. With a width of 10 and scroll 0, a
// caret at 10 gives scroll 1, which puts it in the last column. The caret may stand one past the
// last character, so that cell counts as well.
void KeepCaretVisible(WindowRecord& window, ControlState& state) {
  int width = std::max(1, window.surface.width);
  if (state.caret < state.scroll) state.scroll = state.caret;
  if (state.caret >= state.scroll + width) state.scroll = state.caret - width + 1;
  state.scroll = std::clamp(state.scroll, 0, std::max(0, int(window.text.size())));
}

// Start becomes the anchor and end the caret, so start may be the greater one. Both are clamped to
// the text, which lets callers pass positions such as caret - 1 at the very beginning. The parent
// is not notified.
void SetSelection(HWND control, int start, int end) {
  WindowRecord* window = Find(control);
  ControlState* state = StateOf(control);
  if (!window || !state) return;
  int length = int(window->text.size());
  state->anchor = std::clamp(start, 0, length);
  state->caret = std::clamp(end, 0, length);
  KeepCaretVisible(*window, *state);
  Redraw(control);
}

// The path for typing, deleting and EM_REPLACESEL. The limit applies only when byUser is set.
void ReplaceSelection(HWND control, const std::string& text, bool byUser) {
  WindowRecord* window = Find(control);
  ControlState* state = StateOf(control);
  if (!window || !state) return;
  int from = std::min(state->anchor, state->caret), to = std::max(state->anchor, state->caret);
  std::string inserted = text;
  if (byUser && state->limit > 0) {
    // The selected bytes are about to go, so they count as free: limit 10, text 9 and selection 2
    // leave room for 3, and of 5 bytes the first 3 go in. Text set by the program may already
    // exceed the limit; room is then negative and is treated as 0.
    int room = state->limit - (int(window->text.size()) - (to - from));
    if (room < int(inserted.size())) inserted.resize(std::size_t(std::max(0, room)));
    // Nothing fits: beep and keep the selected text. A deletion passes an empty text and so does
    // not end up here.
    if (inserted.empty() && !text.empty()) {
      MessageBeep(0);
      return;
    }
  }
  // Nothing to insert or remove, as with Backspace at the start; returning here avoids an
  // EN_CHANGE without a change.
  if (inserted.empty() && from == to) return;
  // Relies on anchor and caret lying within the text, as replace throws when the start is past the
  // end. Code that changes window->text by another way must reset them, as WM_SETTEXT does.
  window->text.replace(std::size_t(from), std::size_t(to - from), inserted);
  state->caret = state->anchor = from + int(inserted.size());
  KeepCaretVisible(*window, *state);
  Redraw(control);
  Notify(control, EN_CHANGE);
}

void PaintEdit(HWND control) {
  WindowRecord* window = StartPaint(control);
  ControlState* state = StateOf(control);
  if (!window || !state) return;
  bool focused = GetFocus() == control;
  COLORREF colour = window->enabled ? kText : kDisabled;
  COLORREF field = window->enabled ? kField : kFace;
  window->surface.Fill(WholeOf(*window), cells::Cell{U' ', colour, field, 0});
  int from = std::min(state->anchor, state->caret), to = std::max(state->anchor, state->caret);
  for (int x = 0; x < window->surface.width; ++x) {
    int index = state->scroll + x;
    cells::Cell* cell = window->surface.At(x, 0);
    if (!cell) continue;
    if (index < int(window->text.size()))
      cell->glyph = ScreenGlyph(static_cast<unsigned char>(window->text[std::size_t(index)]));
    bool selected = focused && index >= from && index < to;
    bool caret = focused && from == to && index == state->caret;
    if (selected || caret) {
      cell->text = kHighlightText;
      cell->background = selected ? kHighlightBack : kText;
    }
  }
}

void EditKey(HWND control, ControlState& state, WPARAM key, LPARAM flags) {
  int length = TextLength(control);
  bool shift = flags & KF_SHIFT;
  int from = std::min(state.anchor, state.caret), to = std::max(state.anchor, state.caret);
  // With Shift the anchor stays and the selection grows or shrinks; without it both ends move and
  // the selection is gone.
  auto move = [&](int position) {
    position = std::clamp(position, 0, length);
    SetSelection(control, shift ? state.anchor : position, position);
  };
  switch (key) {
    case VK_LEFT:
      // Without Shift, an arrow key first collapses a selection to its edge: with bytes 2 to 5
      // selected, Left goes to 2 and Right to 6.
      move(!shift && from != to ? from : state.caret - 1);
      break;
    case VK_RIGHT:
      move(!shift && from != to ? to : state.caret + 1);
      break;
    case VK_HOME:
      move(0);
      break;
    case VK_END:
      move(length);
      break;
    case VK_DELETE:
      // With nothing selected, the next byte is selected and then removed. At the end of the text
      // the clamp leaves the selection empty and ReplaceSelection does nothing; Backspace works
      // the same way at the start.
      if (from == to) SetSelection(control, state.caret, state.caret + 1);
      ReplaceSelection(control, "", true);
      break;
    case VK_BACK:
      if (from == to) SetSelection(control, state.caret, state.caret - 1);
      ReplaceSelection(control, "", true);
      break;
    default:
      break;
  }
}

LRESULT EditProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = StateOf(control);
  if (!state) return DefWindowProc(control, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      PaintEdit(control);
      return 0;
    case WM_SETFOCUS:
      Redraw(control);
      Notify(control, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Redraw(control);
      Notify(control, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Redraw(control);
      return 0;
    case WM_KEYDOWN:
      EditKey(control, *state, wParam, lParam);
      return 0;
    case WM_CHAR: {
      unsigned char c = static_cast<unsigned char>(wParam);
      // Control characters and 0x7F are not inserted; Backspace and Delete have their effect in
      // WM_KEYDOWN. Bytes from 0x80 up are accepted as OEM characters.
      if (c >= 0x20 && c != 0x7F) ReplaceSelection(control, std::string(1, char(c)), true);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      int x = short(LOWORD(WPARAM(lParam)));
      // The column counts from the first visible byte: scroll 4 and column 3 give position 7.
      // SetSelection brings a click beyond the text back to its end.
      int position = state->scroll + std::max(0, x);
      SetSelection(control, position, position);
      return 0;
    }
    case WM_SETTEXT: {
      LRESULT result = DefWindowProc(control, message, wParam, lParam);
      // The old offsets may lie beyond the new text, so they go back to 0 before anyone is
      // notified.
      state->caret = state->anchor = state->scroll = 0;
      Redraw(control);
      Notify(control, EN_CHANGE);
      return result;
    }
    case EM_GETSEL: {
      // The lower offset goes into the low word, whichever end the caret is at; the higher one is
      // the position after the last selected byte.
      int from = std::min(state->anchor, state->caret), to = std::max(state->anchor, state->caret);
      return MAKELONG(WORD(from), WORD(to));
    }
    case EM_SETSEL: {
      // The range comes packed in lParam, start in the low word. A start of 0xFFFF drops the
      // selection at the caret; an end of 0xFFFF or 0x7FFF means the end of the text, so 0 and
      // 0x7FFF select everything.
      WORD start = LOWORD(WPARAM(lParam)), end = HIWORD(WPARAM(lParam));
      int length = TextLength(control);
      if (start == 0xFFFF) {
        SetSelection(control, state->caret, state->caret);
        return 0;
      }
      SetSelection(control, start, (end == 0xFFFF || end == 0x7FFF) ? length : int(end));
      return 0;
    }
    case EM_LIMITTEXT:
      state->limit = int(wParam);
      return 0;
    case EM_REPLACESEL:
      // A null text counts as empty and deletes the selection. The limit is not applied to text
      // from the program.
      ReplaceSelection(control, lParam ? reinterpret_cast<const char*>(lParam) : "", false);
      return 0;
    default:
      return DefWindowProc(control, message, wParam, lParam);
  }
}

// ---- List boxes ------------------------------------------------------------------

int Rows(HWND control) {
  WindowRecord* window = Find(control);
  // At least 1, so that the scrolling arithmetic has a row to work with even in a window without
  // height.
  return window ? std::max(1, window->surface.height) : 1;
}

// Brings top into range and the scroll bar into line with the items. Call it after each change to
// items, top or height; callers may leave top out of range and count on the clamp here.
void UpdateScrollBar(HWND control, ControlState& state) {
  // The highest top that still fills the window: 12 items in 5 rows give 7, and 3 items give 0.
  int maximum = std::max(0, int(state.items.size()) - Rows(control));
  state.top = std::clamp(state.top, 0, maximum);
  SetScrollRange(control, SB_VERT, 0, maximum, FALSE);
  SetScrollPos(control, SB_VERT, state.top, FALSE);
  Redraw(control);
  if (WindowRecord* window = Find(control)) InvalidateAll(*window);
}

// Scrolls just far enough to show the item: with 5 rows and top 0, item 7 gives top 3. The update
// also runs when top stays as it was, and so repaints a moved selection.
void ShowItem(HWND control, ControlState& state, int index) {
  int rows = Rows(control);
  if (index < 0) return;
  if (index < state.top) state.top = index;
  if (index >= state.top + rows) state.top = index - rows + 1;
  UpdateScrollBar(control, state);
}

// Clamps the index, so keys may aim past either end. LBN_SELCHANGE is sent only for a user's
// action that really changes the selection, and only to parents that asked with LBS_NOTIFY.
void Select(HWND control, ControlState& state, int index, bool byUser) {
  int count = int(state.items.size());
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  bool changed = index != state.selection;
  state.selection = index;
  ShowItem(control, state, index);
  WindowRecord* window = Find(control);
  if (byUser && changed && window && (window->style & LBS_NOTIFY)) Notify(control, LBN_SELCHANGE);
}

bool LessWithoutCase(const std::string& a, const std::string& b) {
  return ascii::Compare(a, b) < 0;
}

LRESULT FindItem(const ControlState& state, WPARAM after, LPARAM text) {
  if (!text || state.items.empty()) return LB_ERR;
  int count = int(state.items.size());
  // The search begins after the given item and wraps round, testing that item last: with 5 items
  // and after 3 the order is 4, 0, 1, 2, 3. An index of -1 or out of range starts at 0.
  int start = (int(after) < 0 || int(after) >= count) ? 0 : int(after) + 1;
  for (int k = 0; k < count; ++k) {
    int index = (start + k) % count;
    if (ascii::StartsWith(state.items[std::size_t(index)], reinterpret_cast<const char*>(text)))
      return index;
  }
  return LB_ERR;
}

void PaintList(HWND control) {
  WindowRecord* window = StartPaint(control);
  ControlState* state = StateOf(control);
  if (!window || !state) return;
  bool focused = GetFocus() == control;
  COLORREF colour = window->enabled ? kText : kDisabled;
  window->surface.Fill(WholeOf(*window), cells::Cell{U' ', colour, kField, 0});
  for (int row = 0; row < window->surface.height; ++row) {
    int index = state->top + row;
    if (index >= int(state->items.size())) break;
    bool selected = index == state->selection;
    // Without the focus the selected item stays marked, in the face colour instead of the
    // highlight.
    COLORREF back = selected ? (focused ? kHighlightBack : kFace) : kField;
    COLORREF fore = selected && focused ? kHighlightText : colour;
    // The text starts in column 1 and covers only its own cells, so the whole row is filled first.
    if (selected)
      window->surface.Fill(RECT{0, row, window->surface.width, row + 1},
                           cells::Cell{U' ', fore, back, 0});
    PutOem(*window, 1, row, state->items[std::size_t(index)], fore, back);
  }
}

void ListKey(HWND control, ControlState& state, WPARAM key) {
  int rows = Rows(control);
  int current = state.selection;
  switch (key) {
    case VK_UP:
      // With no selection current is -1: Up and Down both pick item 0, Down because -1 + 1 is 0.
      Select(control, state, current < 0 ? 0 : current - 1, true);
      break;
    case VK_DOWN:
      Select(control, state, current + 1, true);
      break;
    case VK_PRIOR:
      // A page moves by one row less than the window shows: with 5 rows, item 10 goes to 6, or to
      // 14 with Page Down.
      Select(control, state, current - rows + 1, true);
      break;
    case VK_NEXT:
      Select(control, state, current < 0 ? rows - 1 : current + rows - 1, true);
      break;
    case VK_HOME:
      Select(control, state, 0, true);
      break;
    case VK_END:
      Select(control, state, int(state.items.size()) - 1, true);
      break;
    default:
      break;
  }
}

LRESULT ListProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = StateOf(control);
  if (!state) return DefWindowProc(control, message, wParam, lParam);
  WindowRecord* window = Find(control);
  // Taken before the message is handled, so below it is the number of items before an insertion or
  // deletion.
  int count = int(state->items.size());
  // The cast to int turns a -1 passed as WPARAM back into a negative number, which is rejected.
  auto valid = [&](WPARAM index) { return int(index) >= 0 && int(index) < count; };
  switch (message) {
    case WM_PAINT:
      PaintList(control);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      Redraw(control);
      return 0;
    case WM_SIZE:
      UpdateScrollBar(control, *state);
      return 0;
    case WM_KEYDOWN:
      ListKey(control, *state, wParam);
      return 0;
    case WM_CHAR: {
      char typed[2] = {char(wParam), '\0'};
      if (static_cast<unsigned char>(typed[0]) <= 0x20) return 0;
      // Searching from the item after the selection makes repeated presses of one letter step
      // through the items that start with it.
      LRESULT found = FindItem(*state, WPARAM(state->selection), LPARAM(typed));
      if (found != LB_ERR) Select(control, *state, int(found), true);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      int index = state->top + short(HIWORD(WPARAM(lParam)));
      // A click below the last item is ignored; Select alone would clamp it to the last item.
      if (index < 0 || index >= count) return 0;
      Select(control, *state, index, true);
      if (message == WM_LBUTTONDBLCLK && window && (window->style & LBS_NOTIFY))
        Notify(control, LBN_DBLCLK);
      return 0;
    }
    case WM_VSCROLL: {
      int rows = Rows(control);
      // Moves the view only, so the selection may scroll out of sight. The steps need no bounds of
      // their own: UpdateScrollBar clamps top, and for SB_BOTTOM it brings count down to the
      // highest valid top.
      switch (wParam) {
        case SB_LINEUP:
          state->top -= 1;
          break;
        case SB_LINEDOWN:
          state->top += 1;
          break;
        case SB_PAGEUP:
          state->top -= rows;
          break;
        case SB_PAGEDOWN:
          state->top += rows;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          state->top = LOWORD(WPARAM(lParam));
          break;
        case SB_TOP:
          state->top = 0;
          break;
        case SB_BOTTOM:
          state->top = count;
          break;
        default:
          return 0;
      }
      UpdateScrollBar(control, *state);
      return 0;
    }
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      int at = count;
      // An index of -1 or beyond the end leaves the insertion at the end.
      if (message == LB_INSERTSTRING && int(wParam) >= 0 && int(wParam) <= count) at = int(wParam);
      // Only LB_ADDSTRING sorts. The binary search counts on the items being in order already, and
      // a text equal to existing ones goes after them.
      if (message == LB_ADDSTRING && window && (window->style & LBS_SORT))
        at = int(std::upper_bound(state->items.begin(), state->items.end(), text, LessWithoutCase) -
                 state->items.begin());
      state->items.insert(state->items.begin() + at, text);
      // Keeps the same item selected: with item 2 selected, inserting at 2 makes it 3. A selection
      // of -1 is below every position and stays.
      if (state->selection >= at) ++state->selection;
      UpdateScrollBar(control, *state);
      return at;
    }
    case LB_DELETESTRING:
      if (!valid(wParam)) return LB_ERR;
      state->items.erase(state->items.begin() + std::ptrdiff_t(wParam));
      // Deleting the selected item leaves none selected; deleting one before it shifts the index
      // down with its item.
      if (state->selection == int(wParam))
        state->selection = -1;
      else if (state->selection > int(wParam))
        --state->selection;
      UpdateScrollBar(control, *state);
      return LRESULT(state->items.size());
    case LB_RESETCONTENT:
      state->items.clear();
      state->selection = -1;
      state->top = 0;
      UpdateScrollBar(control, *state);
      return 0;
    case LB_GETCOUNT:
      return count;
    case LB_GETCURSEL:
      return state->selection >= 0 ? state->selection : LB_ERR;
    case LB_SETCURSEL:
      // An invalid index, -1 included, clears the selection, and the answer is LB_ERR even when
      // clearing was the aim.
      if (!valid(wParam)) {
        state->selection = -1;
        Redraw(control);
        return LB_ERR;
      }
      Select(control, *state, int(wParam), false);
      return int(wParam);
    case LB_GETTEXT: {
      if (!valid(wParam) || !lParam) return LB_ERR;
      const std::string& text = state->items[wParam];
      // The caller's buffer must hold the text and its terminating zero, one byte more than
      // LB_GETTEXTLEN reports.
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return LRESULT(text.size());
    }
    case LB_GETTEXTLEN:
      return valid(wParam) ? LRESULT(state->items[wParam].size()) : LB_ERR;
    case LB_FINDSTRING:
      return FindItem(*state, wParam, lParam);
    case LB_SELECTSTRING: {
      LRESULT found = FindItem(*state, wParam, lParam);
      if (found != LB_ERR) Select(control, *state, int(found), false);
      return found;
    }
    case LB_GETTOPINDEX:
      return state->top;
    case LB_SETTOPINDEX:
      if (!valid(wParam)) return LB_ERR;
      state->top = int(wParam);
      // The top may end up lower than asked: with 12 items and 5 rows, a request for 10 gives 7.
      UpdateScrollBar(control, *state);
      return 0;
    default:
      return DefWindowProc(control, message, wParam, lParam);
  }
}

// Every control class keeps its state from WM_CREATE to WM_DESTROY.
template <Kind kind, WNDPROC procedure>
LRESULT ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    ControlState& state = gControls[control];
    // Starts from defaults even if a record is already stored under this handle.
    state = ControlState{};
    state.kind = kind;
    state.limit = kind == Kind::kEdit ? kDefaultLimit : 0;
    if (kind == Kind::kList) UpdateScrollBar(control, state);
    return 0;
  }
  if (message == WM_DESTROY) {
    // From here on StateOf gives null for the window, and later messages to a button, edit field
    // or list box fall through to DefWindowProc.
    gControls.erase(control);
    return 0;
  }
  return procedure(control, message, wParam, lParam);
}

// The kind is built into each ControlProc instance, so a plain WNDPROC is enough to tell the
// classes apart. Only list boxes ask for CS_DBLCLKS, which they need to receive WM_LBUTTONDBLCLK.
struct ControlClass {
  const char* name;
  WNDPROC procedure;
  UINT style;
  int brush;
};
constexpr ControlClass kClasses[] = {
    {"STATIC", ControlProc<Kind::kStatic, StaticProc>, 0, LTGRAY_BRUSH},
    {"BUTTON", ControlProc<Kind::kButton, ButtonProc>, 0, LTGRAY_BRUSH},
    {"EDIT", ControlProc<Kind::kEdit, EditProc>, 0, WHITE_BRUSH},
    {"LISTBOX", ControlProc<Kind::kList, ListProc>, CS_DBLCLKS, WHITE_BRUSH},
};

}  // namespace

void RegisterControlClasses() {
  for (const ControlClass& control : kClasses) {
    WNDCLASS wc{};
    wc.style = control.style;
    wc.lpfnWndProc = control.procedure;
    wc.hbrBackground = GetStockObject(control.brush);
    wc.lpszClassName = control.name;
    RegisterClass(&wc);  // fails harmlessly when the class is there already
  }
}

// A window without a control record counts as able to take the focus. Whether it is enabled is not
// looked at here.
bool TakesFocus(HWND handle) {
  WindowRecord* window = Find(handle);
  if (!window) return false;
  ControlState* state = StateOf(handle);
  if (!state) return true;
  if (state->kind == Kind::kStatic) return false;
  return !(state->kind == Kind::kButton && ButtonType(*window) == BS_GROUPBOX);
}

ControlRole RoleOf(HWND handle) {
  WindowRecord* window = Find(handle);
  ControlState* state = StateOf(handle);
  if (!window || !state) return ControlRole::kOther;
  switch (state->kind) {
    case Kind::kStatic:
      return ControlRole::kStatic;
    case Kind::kEdit:
      return ControlRole::kEdit;
    case Kind::kList:
      return ControlRole::kList;
    case Kind::kButton:
      break;
  }
  DWORD type = ButtonType(*window);
  if (type == BS_GROUPBOX) return ControlRole::kGroupBox;
  if (type == BS_PUSHBUTTON) return ControlRole::kPushButton;
  if (type == BS_DEFPUSHBUTTON) return ControlRole::kDefaultButton;
  if (IsRadio(*window)) return ControlRole::kRadio;
  // The remaining button types all count as check boxes.
  return ControlRole::kCheckBox;
}

// Points at the live list, not a copy: it changes with the list box and dangles once the control
// is destroyed or ResetControls runs.
const std::vector<std::string>* ListItemsOf(HWND handle) {
  ControlState* state = StateOf(handle);
  return state && state->kind == Kind::kList ? &state->items : nullptr;
}

// Drops the records only; the windows themselves are not destroyed here.
void ResetControls() { gControls.clear(); }

}  // namespace wm
