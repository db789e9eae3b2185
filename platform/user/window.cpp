// SPDX-License-Identifier: MIT
// Window classes, windows, their geometry, texts and states.
#include <algorithm>
#include <cstring>

#include "wm.h"

namespace wm {
namespace {

// Built on the first call, so code that runs during static initialisation still gets a constructed
// container.
std::deque<ClassRecord>& Classes() {
  static std::deque<ClassRecord> classes;  // records stay put: windows point at them
  return classes;
}
// An empty pointer marks a free slot. The records sit on the heap, so growing the vector moves
// only the pointers and a WindowRecord* stays good until its own window goes.
std::vector<std::unique_ptr<WindowRecord>> gTable;
// Runs parallel to gTable, but keeps its number when the slot's record is freed; that is what
// tells an old handle from the slot's next one.
std::vector<unsigned> gGenerations;
std::vector<HWND> gZOrder;
// May name a window that has gone, so readers pass it through Find first.
HWND gFocus = 0;
// A table's position plus one is its HINSTANCE, so entries are only appended. The tables are not
// copied and must outlive their use.
std::vector<const ResourceTable*> gInstances;
backend::Backend* gBackend = nullptr;
int gScreenWidth = 80, gScreenHeight = 25;

bool NamesEqual(const char* a, const char* b) { return a && b && ascii::Equal(a, b); }

const ClassRecord* FindClass(const char* name) {
  for (const ClassRecord& record : Classes())
    if (NamesEqual(record.name.c_str(), name)) return &record;
  return nullptr;
}

// Takes the first free slot before growing the table. Reusing index 2 whose generation was 1 gives
// generation 2 and the handle 0x00020003; a slot used for the first time starts at generation 1.
HWND NewSlot() {
  for (std::size_t i = 0; i < gTable.size(); ++i)
    if (!gTable[i]) {
      gTable[i] = std::make_unique<WindowRecord>();
      // The count wraps from 0x7FFF to 0. Even then the handle is not 0, because its low word is
      // at least 1.
      gGenerations[i] = (gGenerations[i] + 1) & 0x7FFF;
      return HWND(i + 1) | (HWND(gGenerations[i]) << 16);
    }
  gTable.push_back(std::make_unique<WindowRecord>());
  gGenerations.push_back(1);
  return HWND(gTable.size()) | (HWND(1) << 16);
}

// The mark is set before the message, so a ShowWindow from inside the WM_SIZE handler does not
// report the size again. The handler may also destroy the window, so the record is not touched
// once SendMessage returns.
void SendSize(WindowRecord& window) {
  window.sizeSent = true;
  HWND handle = window.handle;
  if (window.minimized) {
    SendMessage(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    return;
  }
  SendMessage(handle, WM_SIZE, SIZE_RESTORED,
              MAKELONG(WORD(window.surface.width), WORD(window.surface.height)));
}

// Left and top go first because they are the lower bounds for right and bottom. On an 80 by 25
// screen {70, 20, 100, 30} becomes {70, 20, 80, 25}, and {90, 0, 100, 5} becomes an empty
// rectangle at column 80.
RECT ClipToScreen(RECT r) {
  r.left = std::clamp(r.left, 0, gScreenWidth);
  r.top = std::clamp(r.top, 0, gScreenHeight);
  r.right = std::clamp(r.right, r.left, gScreenWidth);
  r.bottom = std::clamp(r.bottom, r.top, gScreenHeight);
  return r;
}

}  // namespace

std::vector<std::unique_ptr<WindowRecord>>& Table() { return gTable; }
std::vector<HWND>& ZOrder() { return gZOrder; }
int ScreenWidth() { return gScreenWidth; }
int ScreenHeight() { return gScreenHeight; }

// The pointer lasts only as long as the window. Any SendMessage may run a handler that destroys
// it, so callers look the handle up again afterwards.
WindowRecord* Find(HWND window) {
  std::size_t slot = window & 0xFFFF;
  if (slot == 0 || slot > gTable.size() || !gTable[slot - 1]) return nullptr;
  // With generation 2 in the slot, the older handle 0x00010003 stops here and does not reach the
  // new window.
  if ((window >> 16) != gGenerations[slot - 1]) return nullptr;
  return gTable[slot - 1].get();
}

bool IsTopLevel(const WindowRecord& window) { return !(window.style & WS_CHILD); }

// Lost rows are enough on their own; lost columns count only if a visible push button crosses the
// new edge. In a dialog at column 0 cut from 62 to 50 columns, the client area ends at 49: a
// button at client column 48, 10 wide, ends at 59 and gives true, while one at column 12 ends at
// 23 and does not.
bool IsCutDown(const WindowRecord& window) {
  if (!IsTopLevel(window) || !(window.style & WS_POPUP)) return false;
  const RECT& r = window.rect;
  const RECT& asked = window.requested;
  // Buttons sit on the bottom rows; a dialog cut only at its right still shows them
  // unless one reaches past the cut.
  if (r.bottom - r.top < asked.bottom - asked.top) return true;
  if (r.right - r.left >= asked.right - asked.left) return false;
  // ScreenRectOf does not clip a child to its parent, so a button past the cut still shows its
  // full right edge to the comparison below.
  RECT client = ClientScreenRectOf(window);
  for (const auto& record : gTable)
    if (record && record->parent == window.handle && record->visible &&
        (RoleOf(record->handle) == ControlRole::kPushButton ||
         RoleOf(record->handle) == ControlRole::kDefaultButton) &&
        ScreenRectOf(*record).right > client.right)
      return true;
  return false;
}

// Gives null when the handle, or a parent on the way up, no longer names a window.
WindowRecord* TopLevelOf(HWND window) {
  WindowRecord* record = Find(window);
  while (record && !IsTopLevel(*record)) record = Find(record->parent);
  return record;
}

// Being hidden or minimized blocks input just as being disabled does, at each level. The walk ends
// at the top-level window and does not go on to its owner, so a dialog takes input while its owner
// is disabled.
bool AcceptsInput(HWND window) {
  for (WindowRecord* record = Find(window); record; record = Find(record->parent)) {
    if (!record->enabled || !record->visible || record->minimized) return false;
    if (IsTopLevel(*record)) return true;
  }
  return false;
}

// An overlapped window gets a caption row, a popup or child only a box if its style asks for one.
// An overlapped window with a menu and WS_VSCROLL has top 2 and right 1; a popup with WS_DLGFRAME
// has 1 on all four sides.
Frame FrameOf(const WindowRecord& window) {
  Frame frame;
  bool child = window.style & WS_CHILD;
  frame.border = (window.style & (WS_DLGFRAME | WS_BORDER)) && (child || (window.style & WS_POPUP));
  frame.captionRow = !child && !(window.style & WS_POPUP);
  frame.menuRow = frame.captionRow && window.menu != 0;
  frame.scrollColumn = window.style & WS_VSCROLL;
  if (frame.border) frame.top = frame.left = frame.right = frame.bottom = 1;
  frame.top += (frame.captionRow ? 1 : 0) + (frame.menuRow ? 1 : 0);
  frame.right += frame.scrollColumn ? 1 : 0;
  return frame;
}

// Calls ClientScreenRectOf on the parent, which calls back here, until a top-level window ends the
// recursion. With the parent's client area starting at (1, 1), a child at {2, 3, 12, 4} lands on
// {3, 4, 13, 5}.
RECT ScreenRectOf(const WindowRecord& window) {
  if (IsTopLevel(window)) return window.rect;
  const WindowRecord* parent = Find(window.parent);
  if (!parent) return window.rect;
  RECT client = ClientScreenRectOf(*parent);
  return RECT{client.left + window.rect.left, client.top + window.rect.top,
              client.left + window.rect.right, client.top + window.rect.bottom};
}

RECT ClientScreenRectOf(const WindowRecord& window) {
  RECT r = ScreenRectOf(window);
  Frame frame = FrameOf(window);
  RECT client{r.left + frame.left, r.top + frame.top, r.right - frame.right,
              r.bottom - frame.bottom};
  // A window smaller than its frame gets an empty client area, not a negative size: a boxed window
  // one column wide at 0 has client left 1 and right 0, raised to 1.
  client.right = std::max(client.right, client.left);
  client.bottom = std::max(client.bottom, client.top);
  return client;
}

// Works from the rectangle, style and menu, so those must be set before the call. A window's own
// DC keeps a clip rectangle of its own, which has to follow the new size.
void ResizeSurface(WindowRecord& window) {
  RECT client = ClientScreenRectOf(window);
  cells::Cell blank;
  blank.background = cells::BrushColour(window.windowClass->wc.hbrBackground);
  window.surface.Resize(client.right - client.left, client.bottom - client.top, blank);
  if (window.ownDC)
    cells::SetSurfaceDCClip(window.ownDC, RECT{0, 0, window.surface.width, window.surface.height});
}

// Drops control bytes. The cast matters where char is signed: without it bytes from 0x80 up would
// be negative and fall out too.
std::string CaptionText(const std::string& text) {
  std::string caption;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) caption += c;
  return caption;
}

// Measures against the present screen size, so it has to run before that size changes. On 80 by
// 25, {0, 0, 80, 24} fills the width but not the height.
void Request(WindowRecord& window, const RECT& r) {
  window.requested = r;
  window.fillsWidth = r.left <= 0 && r.right >= gScreenWidth;
  window.fillsHeight = r.top <= 0 && r.bottom >= gScreenHeight;
}

// Moves and sizes a window (a top-level one within the screen), repaints what needs it
// and reports the size.
void PlaceWindow(WindowRecord& window, RECT r, BOOL repaint) {
  if (IsTopLevel(window)) r = ClipToScreen(r);
  // Read before ResizeSurface overwrites them; the comparison below would otherwise never see a
  // change.
  int oldWidth = window.surface.width, oldHeight = window.surface.height;
  window.rect = r;
  ResizeSurface(window);
  UINT classStyle = window.windowClass->wc.style;
  bool resized = oldWidth != window.surface.width || oldHeight != window.surface.height;
  if (repaint || (resized && (classStyle & (CS_HREDRAW | CS_VREDRAW)))) InvalidateAll(window);
  // Moving a top-level window can uncover any of the others, so they are all painted again.
  for (HWND top : gZOrder)
    if (WindowRecord* record = Find(top); record && record != &window && IsTopLevel(window))
      InvalidateAll(*record);
  SendSize(window);
}

// When the screen changes size, a window that filled the height or width keeps filling
// it, one that was cut by the screen gets back what it asked for, and every top-level
// window stays within the screen.
void Resized() {
  if (gBackend) {
    gScreenWidth = gBackend->Width();
    gScreenHeight = gBackend->Height();
  }
  // Iterates over a copy, because PlaceWindow sends WM_SIZE and a handler may create, destroy or
  // focus windows, which changes gZOrder.
  for (HWND handle : std::vector<HWND>(gZOrder)) {
    WindowRecord* window = Find(handle);
    if (!window) continue;
    RECT r = window->requested;
    if (window->style & WS_POPUP) {
      // The size asked for, not the one a smaller screen left: a dialog grows back.
      int w = r.right - r.left, h = r.bottom - r.top;
      // Centres the popup. A 60 by 20 dialog goes to (10, 2) on an 80 by 25 screen; on 50 columns
      // left is 0 and PlaceWindow cuts the right side, while requested still holds the width of
      // 60.
      r.left = std::max(0, (gScreenWidth - w) / 2);
      r.top = std::max(0, (gScreenHeight - h) / 2);
      r.right = r.left + w;
      r.bottom = r.top + h;
    } else {
      if (window->fillsHeight) r.bottom = gScreenHeight;
      if (window->fillsWidth) r.right = gScreenWidth;
    }
    PlaceWindow(*window, r, TRUE);
  }
}

}  // namespace wm

using namespace wm;

namespace backend {
// Takes over the new screen size but does not move existing windows; that is left to Resized. A
// null backend keeps the last size.
void Install(Backend* backend) {
  gBackend = backend;
  if (backend) {
    gScreenWidth = backend->Width();
    gScreenHeight = backend->Height();
  }
}
Backend* Current() { return gBackend; }

// Registering the same table again returns its first handle. Tables are compared by address, not
// by content.
HINSTANCE RegisterInstance(const ResourceTable& resources) {
  for (std::size_t i = 0; i < gInstances.size(); ++i)
    if (gInstances[i] == &resources) return HINSTANCE(i + 1);
  gInstances.push_back(&resources);
  return HINSTANCE(gInstances.size());
}
}  // namespace backend

const ResourceTable* InstanceResources(HINSTANCE instance) {
  if (instance == 0 || instance > gInstances.size()) return nullptr;
  return gInstances[instance - 1];
}

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, const char* name) {
  if (const ResourceTable* table = InstanceResources(instance))
    for (const DialogTemplate& dialog : table->dialogs)
      if (NamesEqual(dialog.name, name)) return &dialog;
  return nullptr;
}

const IconTemplate* FindIconTemplate(HINSTANCE instance, const char* name) {
  if (const ResourceTable* table = InstanceResources(instance))
    for (const IconTemplate& icon : table->icons)
      if (NamesEqual(icon.name, name)) return &icon;
  return nullptr;
}

// A name starting with '#' gives 1 without a look at the instance. Icons from the table start at
// 0x100, so the two kinds stay apart, and 0 means not found.
HICON LoadIcon(HINSTANCE instance, const char* name) {
  if (name && name[0] == '#') return 1;
  const ResourceTable* table = InstanceResources(instance);
  if (!table) return 0;
  for (std::size_t i = 0; i < table->icons.size(); ++i)
    if (NamesEqual(table->icons[i].name, name)) return HICON(0x100 + i);
  return 0;
}

HCURSOR LoadCursor(HINSTANCE, const char* name) { return name ? 1 : 0; }

// A name already taken is refused. The name is copied into the record, but the pointers inside
// WNDCLASS are copied as they are, so a menu name must stay valid for later CreateWindow calls.
BOOL RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return FALSE;
  if (FindClass(windowClass->lpszClassName)) return FALSE;
  Classes().push_back(ClassRecord{windowClass->lpszClassName, *windowClass});
  return TRUE;
}

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPARAM createParameter) {
  const ClassRecord* windowClass = FindClass(className);
  if (!windowClass) return 0;
  bool child = style & WS_CHILD;
  // Checked before NewSlot, so a refused child leaves no half-filled record in the table.
  if (child && !Find(parent)) return 0;
  HWND handle = NewSlot();
  WindowRecord& window = *Find(handle);
  window.handle = handle;
  window.windowClass = windowClass;
  window.procedure = windowClass->wc.lpfnWndProc;
  window.instance = instance ? instance : windowClass->wc.hInstance;
  window.style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE);
  window.text = title ? title : "";
  window.enabled = !(style & WS_DISABLED);
  if (child) {
    window.parent = parent;
    // For a child the menu argument carries the control id, as in Win32.
    window.id = int(menu);
    window.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  } else {
    window.owner = parent;
    if (x == CW_USEDEFAULT) x = y = 0;
    // The default width sets the height as well: at (10, 5) on 80 by 25 the window is 70 by 20.
    if (width == CW_USEDEFAULT) {
      width = gScreenWidth - x;
      height = gScreenHeight - y;
    }
    Request(window, RECT{x, y, x + width, y + height});
    window.rect = ClipToScreen(window.requested);
    window.menu = menu;
    if (!menu && windowClass->wc.lpszMenuName && !(style & WS_POPUP))
      window.menu = LoadMenu(window.instance, windowClass->wc.lpszMenuName);
    gZOrder.push_back(handle);
  }
  // Comes after the menu is settled, since a menu takes a row from the client area.
  ResizeSurface(window);
  if (windowClass->wc.style & CS_OWNDC)
    window.ownDC = cells::CreateSurfaceDC(&window.surface, 0, 0,
                                          RECT{0, 0, window.surface.width, window.surface.height});
  InvalidateAll(window);

  // Lives on this stack frame, so a WM_CREATE handler must copy what it wants to keep. Position
  // and size are the resolved ones, not CW_USEDEFAULT.
  CREATESTRUCT create{createParameter, window.instance, window.menu, parent, height, width, y, x,
                      style,           title,           className};
  if (SendMessage(handle, WM_CREATE, 0, LPARAM(&create)) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  // The handler may have destroyed the window, so the earlier reference is not used again.
  WindowRecord* created = Find(handle);
  if (!created) return 0;
  created->visible = style & WS_VISIBLE;
  // A top-level window still owes its first WM_SIZE, which ShowWindow sends; a child does not.
  created->sizeSent = child;
  return handle;
}

// WM_DESTROY goes out while the children still exist. Then children and owned windows are
// destroyed the same way, and only after that is this record freed.
BOOL DestroyWindow(HWND handle) {
  WindowRecord* window = Find(handle);
  if (!window) return FALSE;
  if (MenuIsOpen()) CloseMenu();
  SendMessage(handle, WM_DESTROY, 0, 0);
  // Goes by index and reads the size each time, because the nested calls free slots and their
  // handlers may add some.
  for (std::size_t i = 0; i < gTable.size(); ++i) {
    WindowRecord* other = gTable[i].get();
    if (other && other->handle != handle &&
        (other->parent == handle || (IsTopLevel(*other) && other->owner == handle)))
      DestroyWindow(other->handle);
  }
  window = Find(handle);
  if (!window) return TRUE;
  HWND successor = window->parent ? window->parent : window->owner;
  DestroyMenusOf(*window);
  // The DC and the surface's bookkeeping refer to a member of the record, so they go before reset
  // frees it.
  if (window->ownDC) DeleteDC(window->ownDC);
  cells::ForgetSurface(&window->surface);
  gZOrder.erase(std::remove(gZOrder.begin(), gZOrder.end(), handle), gZOrder.end());
  RemoveMessagesFor(handle);
  gTable[(handle & 0xFFFF) - 1].reset();
  // Also covers focus that was on a child destroyed above. The parent or owner is preferred, then
  // the topmost window left.
  if (gFocus == handle || !Find(gFocus)) {
    gFocus = 0;
    if (!Find(successor) && !gZOrder.empty()) successor = gZOrder.back();
    if (Find(successor)) SetFocus(successor);
  }
  for (HWND top : gZOrder)
    if (WindowRecord* record = Find(top)) InvalidateAll(*record);
  return TRUE;
}

BOOL IsWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND handle) {
  for (WindowRecord* window = Find(handle); window; window = Find(window->parent)) {
    if (!window->visible) return FALSE;
    if (IsTopLevel(*window)) return TRUE;
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND handle) {
  WindowRecord* window = Find(handle);
  return window && window->enabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command) {
  WindowRecord* window = Find(handle);
  if (!window) return FALSE;
  BOOL wasVisible = window->visible ? TRUE : FALSE;
  bool wasMinimized = window->minimized;
  if (command == SW_HIDE) {
    window->visible = false;
    if (gFocus == handle || IsChild(handle, gFocus)) gFocus = 0;
    return wasVisible;
  }
  window->visible = true;
  window->minimized = (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED);
  if (window->minimized && MenuIsOpen()) CloseMenu();
  // Sends WM_SIZE on the first showing and whenever the minimized state changes, not on each call.
  if (!window->sizeSent || wasMinimized != window->minimized) {
    InvalidateAll(*window);
    SendSize(*window);
  }
  // If the focus is already inside this window it stays there, so showing a dialog again does not
  // take it from a control.
  if (!window->minimized && IsTopLevel(*window) && command != SW_SHOWNOACTIVATE &&
      (!gFocus || TopLevelOf(gFocus) != window))
    SetFocus(handle);
  return wasVisible;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  WindowRecord* window = Find(handle);
  if (!window || !rect) return FALSE;
  *rect = RECT{0, 0, window->surface.width, window->surface.height};
  // The surface keeps its size while minimized; only the reported rectangle is empty.
  if (window->minimized) *rect = RECT{0, 0, 0, 0};
  return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  WindowRecord* window = Find(handle);
  if (!window || !rect) return FALSE;
  *rect = ScreenRectOf(*window);
  return TRUE;
}

// Grows only right and bottom and leaves the origin. For a popup with WS_DLGFRAME, 54 by 17
// becomes 56 by 19.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu) {
  if (!rect) return FALSE;
  WindowRecord probe;
  probe.style = style;
  probe.menu = hasMenu ? 1 : 0;
  Frame frame = FrameOf(probe);
  rect->right += frame.left + frame.right;
  rect->bottom += frame.top + frame.bottom;
  return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
  WindowRecord* window = Find(handle);
  if (!window) return FALSE;
  RECT r{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  if (IsTopLevel(*window)) Request(*window, r);
  PlaceWindow(*window, r, repaint);
  return TRUE;
}

BOOL SetWindowText(HWND window, const char* text) {
  return SendMessage(window, WM_SETTEXT, 0, LPARAM(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND window, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Leaves an empty string even if the window's procedure does not answer the message.
  buffer[0] = '\0';
  return int(SendMessage(window, WM_GETTEXT, WPARAM(size), LPARAM(buffer)));
}

int GetWindowTextLength(HWND window) { return int(SendMessage(window, WM_GETTEXTLENGTH, 0, 0)); }

BOOL EnableWindow(HWND handle, BOOL enable) {
  WindowRecord* window = Find(handle);
  if (!window) return FALSE;
  BOOL wasDisabled = window->enabled ? FALSE : TRUE;
  if (window->enabled != bool(enable)) {
    window->enabled = enable;
    if (!enable && MenuIsOpen()) CloseMenu();
    SendMessage(handle, WM_ENABLE, WPARAM(enable), 0);
    if (WindowRecord* again = Find(handle)) InvalidateAll(*again);
  }
  return wasDisabled;
}

HWND GetParent(HWND handle) {
  WindowRecord* window = Find(handle);
  if (!window) return 0;
  return window->parent ? window->parent : window->owner;
}

// gFocus changes before any message is sent, so a WM_KILLFOCUS handler that asks already sees the
// new window. Handle 0 just clears the focus; a dead handle changes nothing.
HWND SetFocus(HWND handle) {
  HWND previous = gFocus;
  if (handle && !Find(handle)) return 0;
  if (handle == gFocus) return previous;
  gFocus = handle;
  if (Find(previous)) SendMessage(previous, WM_KILLFOCUS, WPARAM(handle), 0);
  // Skipped if the WM_KILLFOCUS handler destroyed the window or moved the focus elsewhere.
  if (Find(handle) && gFocus == handle) SendMessage(handle, WM_SETFOCUS, WPARAM(previous), 0);
  if (WindowRecord* top = TopLevelOf(handle); top && IsTopLevel(*top)) {
    auto at = std::find(gZOrder.begin(), gZOrder.end(), top->handle);
    if (at != gZOrder.end()) {
      gZOrder.erase(at);
      gZOrder.push_back(top->handle);
    }
  }
  return previous;
}

HWND GetFocus() { return Find(gFocus) ? gFocus : 0; }

HWND GetActiveWindow() {
  WindowRecord* top = TopLevelOf(gFocus);
  return top ? top->handle : 0;
}

// True at any depth. The walk stops at a top-level window, so an owned popup is not a child of its
// owner.
BOOL IsChild(HWND parent, HWND handle) {
  for (WindowRecord* window = Find(handle); window && !IsTopLevel(*window);
       window = Find(window->parent))
    if (window->parent == parent) return TRUE;
  return FALSE;
}

int GetDlgCtrlID(HWND handle) {
  WindowRecord* window = Find(handle);
  return window ? window->id : 0;
}

// Looks at direct children only; with duplicate ids the lowest slot wins.
HWND GetDlgItem(HWND dialog, int id) {
  for (auto& record : gTable)
    if (record && record->parent == dialog && record->id == id) return record->handle;
  return 0;
}

// The index counts whole values from 0 to 15, not bytes. A result of 0 can be a stored 0 or a
// failure.
LONG GetWindowLong(HWND handle, int index) {
  WindowRecord* window = Find(handle);
  if (!window || index < 0 || index >= 16) return 0;
  return window->longs[index];
}

LONG SetWindowLong(HWND handle, int index, LONG value) {
  WindowRecord* window = Find(handle);
  if (!window || index < 0 || index >= 16) return 0;
  LONG previous = window->longs[index];
  window->longs[index] = value;
  return previous;
}

HINSTANCE GetWindowInstance(HWND handle) {
  WindowRecord* window = Find(handle);
  return window ? window->instance : 0;
}

namespace platform_testing {
// Frees the records without sending WM_DESTROY. Generations start over, so a handle kept from
// before may match a new window. The backend, screen size and registered instances stay.
void ResetWindowManagerWindows() {
  gTable.clear();
  gGenerations.clear();
  gZOrder.clear();
  gFocus = 0;
  Classes().clear();
}
}  // namespace platform_testing
