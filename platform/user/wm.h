// SPDX-License-Identifier: MIT
// The window manager's private state, shared by the files of platform/user.
//
// Windows live in a table of records; a handle is the slot number plus one in its low
// 16 bits and the slot's generation above them, so a stale handle names no window.
// Top-level windows are kept in z-order (last on top); children are drawn above their
// parent in creation order.
#pragma once

#include <platform/kernel/ascii.h>
#include <platform/user/backend.h>
#include <platform/gdi/cells.h>
#include <platform/user/user.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace wm {

struct ClassRecord {
  std::string name;
  WNDCLASS wc;
};

struct ScrollBar {
  int minimum = 0, maximum = 0, position = 0;
};

struct WindowRecord {
  HWND handle = 0;
  const ClassRecord* windowClass = nullptr;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = 0;
  DWORD style = 0;
  std::string text;
  HWND parent = 0;  // for children
  HWND owner = 0;   // for popups
  int id = 0;
  RECT rect{};  // top-level: screen cells; child: its parent's client cells
  // Top-level: the rectangle last asked for, before clipping to the screen, and whether
  // it reached the screen's right and bottom edges then; resizing the screen starts from it.
  RECT requested{};
  bool fillsWidth = false, fillsHeight = false;
  HMENU menu = 0;
  HMENU systemMenu = 0;
  ScrollBar scroll;
  bool visible = false;
  bool enabled = true;
  bool minimized = false;
  bool sizeSent = false;
  cells::Surface surface;  // the client area
  RECT invalid{};
  bool erase = false;
  HDC ownDC = 0;
  LONG longs[16] = {};
};

// The frame of a window: rows above, columns left, right and rows below the client area.
struct Frame {
  int top = 0, left = 0, right = 0, bottom = 0;
  bool captionRow = false;  // a caption row of its own (top-level windows)
  bool menuRow = false;
  bool border = false;  // a box around (dialogs, message boxes)
  bool scrollColumn = false;
};

WindowRecord* Find(HWND window);
Frame FrameOf(const WindowRecord& window);
RECT ScreenRectOf(const WindowRecord& window);
RECT ClientScreenRectOf(const WindowRecord& window);
bool IsTopLevel(const WindowRecord& window);
// A dialog or message box that the screen is too small for: it is shown as a one-line
// notice, and only Escape reaches it.
bool IsCutDown(const WindowRecord& window);
WindowRecord* TopLevelOf(HWND window);
// True when the window and every window above it in the parent chain are enabled.
bool AcceptsInput(HWND window);
std::vector<HWND>& ZOrder();
std::vector<std::unique_ptr<WindowRecord>>& Table();
int ScreenWidth();
int ScreenHeight();
void Resized();

// Messages.
void Post(const MSG& message);
extern bool gHangup;
// Paints, dialogs and message boxes are recorded for tests only while this is set.
extern bool gTestRecorder;
void RemoveMessagesFor(HWND window);

// Painting and composing.
void ComposeAndPresent();
void InvalidateAll(WindowRecord& window);
void ResizeSurface(WindowRecord& window);
std::string CaptionText(const std::string& text);

// Menus.
struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  HMENU popup = 0;
  std::string text;
};
std::vector<MenuItem>* MenuItems(HMENU menu);
bool MenuIsOpen();
void OpenMenu(HWND window, int barIndex);
// Alt+letter on the bar: opens the popup or chooses the bar's command; false when no
// item has that mnemonic.
bool OpenMenuByMnemonic(HWND window, int character);
void MenuBarClicked(HWND window, int column);
void MenuInput(const backend::Event& event);
void DrawMenuBar(const WindowRecord& window, cells::Surface& screen, int row);
void DrawOpenMenu(cells::Surface& screen);
void CloseMenu();
void DestroyMenusOf(WindowRecord& window);
int MnemonicOf(const std::string& text);

// Input.
void HandleInput(const backend::Event& event);
void DrawScrollBar(const WindowRecord& window, cells::Surface& screen);

// Dialogs and their controls.
enum class ControlRole {
  kOther,
  kStatic,
  kGroupBox,
  kPushButton,
  kDefaultButton,
  kRadio,
  kCheckBox,
  kEdit,
  kList
};
void RegisterControlClasses();
// False for the controls that never take the focus: static texts, icons, group boxes.
bool TakesFocus(HWND window);
ControlRole RoleOf(HWND window);
const std::vector<std::string>* ListItemsOf(HWND listBox);
// The controls of the dialog group the control is in (a group starts at WS_GROUP):
// radio buttons with their own kind, other controls with the focusable ones.
std::vector<HWND> GroupOf(HWND control);
// False when the window's system menu has its Close item greyed.
bool CloseAllowed(HWND window);

// Colours of the frame and the menus.
constexpr COLORREF kBarText = RGB(0, 0, 0);
constexpr COLORREF kBarBack = RGB(192, 192, 192);
constexpr COLORREF kGrayText = RGB(128, 128, 128);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kHighlightBack = RGB(0, 0, 128);
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr COLORREF kCaptionBack = RGB(0, 0, 128);
constexpr COLORREF kDesktopBack = RGB(0, 128, 128);

// Writes UTF-8 text at (x, y) of the screen, one cell per code point, clipped to clip.
void PutText(cells::Surface& screen, int x, int y, const std::string& utf8, COLORREF text,
             COLORREF background, const RECT& clip, std::uint8_t style = 0);
// Menu or control text with its '&' mnemonic underlined; OEM bytes.
void PutMnemonicText(cells::Surface& screen, int x, int y, const std::string& text, COLORREF colour,
                     COLORREF background, const RECT& clip);
int MnemonicTextWidth(const std::string& text);

}  // namespace wm
