// SPDX-License-Identifier: MIT
// USER: window classes and windows, the message queue, painting, menus, accelerators,
// the scroll bar, message boxes, dialogs and their controls, the clipboard and the string
// helpers.
//
// The screen is a desktop of character cells; a "pixel" is a cell. A top-level window
// has a caption row, a menu-bar row when it has a menu, its client area and, with
// WS_VSCROLL, a scroll-bar column at its right edge; no other frame. Popup windows with
// WS_DLGFRAME (dialogs, message boxes) are framed boxes, their caption in the top border
// and, with WS_SYSMENU, a close mark "[×]" at its right end: a click there or Alt+F4 sends
// WM_SYSCOMMAND with SC_CLOSE unless the system menu's Close is greyed. Child windows
// (controls) have neither, but a child with WS_BORDER is boxed (a dialog drops the border
// of a control of fewer than three rows, which would leave it no room). Every window, controls included, has its own
// cells: painting a window never draws over another.
//
// Messages go through one queue per program. Input arrives from the backend only while a
// message loop waits (GetMessage, PeekMessage, the loops of modal boxes); paint requests
// come when nothing else is queued.
#pragma once

#include <type_traits>

#include <platform/gdi/gdi.h>
#include <platform/kernel/kernel.h>
#include <platform/kernel/module.h>

#include <cstddef>
#include <cstdint>
#include <span>

using HWND = std::uint32_t;
using HMENU = std::uint32_t;
using HACCEL = std::uint32_t;
using HICON = std::uint32_t;
using HCURSOR = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPSTR = char*;
using LPCSTR = const char*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A dialog procedure returns nonzero for a message it handled.
using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr WORD LOWORD(std::uintptr_t value) { return WORD(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return WORD((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELONG(WORD low, WORD high) { return LPARAM(DWORD(low) | (DWORD(high) << 16)); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return MAKELONG(low, high); }

// ---- Styles ----------------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = int(0x80000000);

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;

// ---- Messages --------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_USER = 0x0400;

// Key messages: wParam is the virtual key. lParam bits 16-23 hold the OEM character the
// key types (0 for none); bit 24 is set with Ctrl, bit 25 with Shift, bit 29 with Alt.
constexpr LPARAM KF_CONTROL = LPARAM(1) << 24;
constexpr LPARAM KF_SHIFT = LPARAM(1) << 25;
constexpr LPARAM KF_ALT = LPARAM(1) << 29;
// Mouse messages: lParam is MAKELONG(x, y) in client cells.
// WM_COMMAND: wParam is the command or control id; lParam is MAKELONG(control, code),
// with code 1 for an accelerator and 0 for a menu.
// WM_VSCROLL: wParam is the SB_ code, LOWORD(lParam) the thumb position.

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;
constexpr WPARAM SB_PAGEUP = 2;
constexpr WPARAM SB_PAGEDOWN = 3;
constexpr WPARAM SB_THUMBPOSITION = 4;
constexpr WPARAM SB_THUMBTRACK = 5;
constexpr WPARAM SB_TOP = 6;
constexpr WPARAM SB_BOTTOM = 7;
constexpr WPARAM SB_ENDSCROLL = 8;

constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// ---- Virtual keys ----------------------------------------------------------------
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
// Letters and digits are their upper-case ASCII codes.

// ---- Structures ------------------------------------------------------------------
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

struct CREATESTRUCT {
  LPARAM lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  DWORD style;
  const char* lpszName;
  const char* lpszClass;
};

// ---- Resources (menus, accelerators, icons, dialogs) ---------------------------
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
// Without FVIRTKEY, key is a typed character and matches WM_CHAR; with it, a virtual key
// matching WM_KEYDOWN with exactly the modifiers FSHIFT, FCONTROL, FALT name.
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

constexpr UINT MF_INSERT = 0x0000;
constexpr UINT MF_CHANGE = 0x0080;
constexpr UINT MF_APPEND = 0x0100;
constexpr UINT MF_DELETE = 0x0200;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_POPUP = 0x0010;

// A menu item of a resource: a popup (MF_POPUP) has its items; the text's '&' marks the
// mnemonic and '\t' starts the accelerator text.
struct MenuItemTemplate {
  UINT flags;
  UINT id;
  const char* text;
  std::span<const MenuItemTemplate> items;
};
struct MenuTemplate {
  const char* name;
  std::span<const MenuItemTemplate> items;
};
struct AcceleratorTemplate {
  const char* name;
  std::span<const ACCEL> entries;
};
// A small picture in text cells: each row is UTF-8.
struct IconTemplate {
  const char* name;
  std::span<const char* const> rows;
};

// Control classes and styles of dialog templates.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr int IDC_STATIC = -1;

// One control of a dialog: class "STATIC", "BUTTON", "EDIT" or "LISTBOX"; the layout is
// in cells of the dialog's client area.
struct ControlTemplate {
  const char* className;
  DWORD style;
  int id;
  const char* text;
  int x, y, cx, cy;
};
// A dialog: its client area is cx x cy cells inside a one-cell frame.
struct DialogTemplate {
  const char* name;
  const char* caption;
  DWORD style;
  int cx, cy;
  std::span<const ControlTemplate> controls;
};

struct ResourceTable {
  std::span<const MenuTemplate> menus;
  std::span<const AcceleratorTemplate> accelerators;
  std::span<const IconTemplate> icons;
  std::span<const DialogTemplate> dialogs;
};

// The resources of an instance, found by name (names compare without regard to case).
const ResourceTable* InstanceResources(HINSTANCE instance);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, const char* name);
const IconTemplate* FindIconTemplate(HINSTANCE instance, const char* name);

// ---- Classes and windows ---------------------------------------------------------
BOOL RegisterClass(const WNDCLASS* windowClass);
// Sends WM_CREATE before it returns; returns 0 when WM_CREATE answers -1.
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPARAM createParameter);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
// SW_MINIMIZE clears the screen to a one-line icon with the caption; a key or a click
// restores the window. Sends WM_SIZE before it returns when the size changes.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
// Window rectangles are in screen cells, client rectangles start at (0, 0).
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
// Keeps left and top and grows right and bottom by this layer's frame, so that for a
// rectangle starting at (0, 0) right and bottom are the window's width and height.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu);
// Places and sizes the window within the screen (clipped to it); sends WM_SIZE before
// it returns when the client size changes.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Also the terminal's title for a top-level window; control characters are dropped.
BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int size);
int GetWindowTextLength(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
HWND GetParent(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
BOOL IsChild(HWND parent, HWND window);
int GetDlgCtrlID(HWND window);
HWND GetDlgItem(HWND dialog, int id);
// Per-window values for the program: index 0 and up, each a LONG.
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value);
HINSTANCE GetWindowInstance(HWND window);

// ---- Messages --------------------------------------------------------------------
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
// Returns 0 for WM_QUIT, nonzero otherwise.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last);
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts WM_CHAR for a WM_KEYDOWN that types a character.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessage(const MSG* message);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// State of a modifier (VK_CONTROL, VK_SHIFT, VK_MENU) at the last key message taken:
// negative when it was down.
int GetKeyState(int virtualKey);
// Milliseconds of a monotonic clock (it never steps back when the wall clock is set);
// wraps after about 49 days, so intervals are taken as unsigned differences.
DWORD GetTickCount();

// ---- Painting --------------------------------------------------------------------
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// Null rect: the whole client area.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// Moves the cells of rect (or the client area) by (dx, dy) within clip (or the client
// area) and invalidates the strip that is uncovered.
void ScrollWindow(HWND window, int dx, int dy, const RECT* rect, const RECT* clip);

// ---- Resources -------------------------------------------------------------------
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
inline constexpr const char* IDC_ARROW = "#Arrow";
inline constexpr const char* IDI_APPLICATION = "#Application";

// ---- Menus -----------------------------------------------------------------------
HMENU LoadMenu(HINSTANCE instance, const char* name);
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// position -1 with MF_BYPOSITION: at the end. With MF_POPUP, id is the popup's HMENU.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, const char* text);
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Returns the previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED) or -1.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuItem(HMENU menu, UINT item, UINT flags);
// Redraws the menu bar after a change.
void DrawMenuBar(HWND window);
// The window's system menu ("Restore", "Minimize", "Close"); revert restores it.
HMENU GetSystemMenu(HWND window, BOOL revert);

// ---- Accelerators ----------------------------------------------------------------
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
// Sends WM_COMMAND (code 1) to the window and returns nonzero when the message, for the
// window or one of its children, is a key of the table.
int TranslateAccelerator(HWND window, HACCEL table, const MSG* message);

// ---- Scroll bar ------------------------------------------------------------------
// A range of 0 to 0 keeps the column: the client width never changes with the range.
void SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);
void GetScrollRange(HWND window, int bar, int* minimum, int* maximum);

// ---- Message boxes ---------------------------------------------------------------
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// A modal box centred over its owner (which is disabled meanwhile), or over the screen.
// "\n" breaks lines and long lines wrap; a null caption gives "Error". It shows and
// waits even before any window is shown. Returns the button pressed (IDOK for MB_OK,
// also when closed with Escape).
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
BOOL MessageBeep(UINT type);

// ---- Dialogs ---------------------------------------------------------------------
// A dialog is a framed popup built from a DialogTemplate of the instance; its controls
// are child windows of the classes "STATIC", "BUTTON", "EDIT" and "LISTBOX". The dialog
// procedure sees every message first; what it leaves (returns FALSE for) the dialog
// manager handles: WM_CLOSE becomes WM_COMMAND with IDCANCEL.
//
// WM_INITDIALOG: wParam is the first control that takes the focus, lParam the
// parameter of DialogBoxParam or CreateDialogParam. A nonzero result gives that control
// the focus (an edit field then has all its text selected); zero leaves the focus
// where the procedure put it (on the dialog itself when it put it nowhere).
//
// Notifications come as WM_COMMAND to the dialog: wParam is the control id, lParam is
// MAKELONG(low word of the control's handle, code); HIWORD(lParam) is the code.
constexpr WORD BN_CLICKED = 0;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;

// Modal: the owner's top-level window is disabled while the dialog's own loop runs and
// enabled again after. Returns the value given to EndDialog, -1 when the template is
// not found, and 0 when the program is asked to quit meanwhile (the quit request is
// posted again for the program's own loop).
int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure);
int DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure,
                   LPARAM parameter);
// Modeless: shown at once when the template has WS_VISIBLE. The program's own loop feeds
// it through IsDialogMessage; DestroyWindow ends it.
HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure);
HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure,
                       LPARAM parameter);
// Ends a modal dialog with the result once its procedure returns; hides a modeless one.
BOOL EndDialog(HWND dialog, int result);
// Takes the message when it is for the dialog or one of its controls: Tab and Shift+Tab
// move the focus among the WS_TABSTOP controls, arrows move within a group of radio
// buttons, Enter presses the focused push button or else the default one (IDOK when
// there is none), Escape sends IDCANCEL, Alt+letter (or the letter, when the focus is on
// a button) reaches the control whose text has that mnemonic (a static passes it to the
// next control). Any other message for the dialog is translated and dispatched here.
// Returns FALSE for a message that is not the dialog's.
BOOL IsDialogMessage(HWND dialog, MSG* message);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
// Returns the length copied, the NUL not counted, cut at the buffer.
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Checks `check` and unchecks the other buttons with ids first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Directory lists. This platform has no drives: DDL_DRIVES adds nothing.
constexpr UINT DDL_READWRITE = 0x0000;
constexpr UINT DDL_DIRECTORY = 0x0010;
constexpr UINT DDL_DRIVES = 0x4000;
constexpr UINT DDL_EXCLUSIVE = 0x8000;
// The path pattern (a buffer the caller owns, NUL-terminated) may start with a
// directory ('/' or '\' separate), or name one: that directory becomes the current one
// first, and the pattern is rewritten in place to its file part ("*.*" when it had none
// and that fits). The list box (id nonzero) is refilled: attribute 0 lists the ordinary
// files matching the pattern, names compared without regard to case and sorted;
// DDL_DIRECTORY adds the subdirectories, ".." included, as "[name]"; with DDL_EXCLUSIVE
// only those. The static (id nonzero) shows the current directory. Returns FALSE,
// changing nothing, when the directory cannot be entered.
int DlgDirList(HWND dialog, char* pathSpec, int listId, int staticId, UINT attributes);
// The list box's selected entry into out (of `size` bytes): a file as its name, a
// subdirectory as its name followed by '/'. Returns TRUE for a subdirectory, FALSE for a
// file or when nothing is selected (out is then empty).
BOOL DlgDirSelect(HWND dialog, char* out, int size, int listId);
template <std::size_t N>
BOOL DlgDirSelect(HWND dialog, char (&out)[N], int listId) {
  return DlgDirSelect(dialog, out, int(N), listId);
}

// ---- Controls --------------------------------------------------------------------
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

constexpr UINT BM_GETCHECK = WM_USER + 0;
constexpr UINT BM_SETCHECK = WM_USER + 1;
constexpr UINT BM_CLICK = WM_USER + 2;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// EM_SETSEL: lParam is MAKELONG(start, end); an end of 0x7FFF or 0xFFFF is the end of
// the text, a start of 0xFFFF removes the selection. EM_GETSEL answers in the same form.
// EM_LIMITTEXT: wParam is the most characters typing may make, 0 for no limit.
constexpr UINT EM_GETSEL = WM_USER + 0;
constexpr UINT EM_SETSEL = WM_USER + 1;
constexpr UINT EM_LIMITTEXT = WM_USER + 21;
constexpr UINT EM_REPLACESEL = WM_USER + 18;

// List boxes. Indexes count from 0; LB_ERR answers a request without an answer (no
// selection, an index out of range). A sorted list (LBS_SORT) inserts by name without
// regard to case; LB_SETCURSEL sends no notification, a choice by the user does.
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr UINT LB_ADDSTRING = WM_USER + 1;
constexpr UINT LB_INSERTSTRING = WM_USER + 2;
constexpr UINT LB_DELETESTRING = WM_USER + 3;
constexpr UINT LB_RESETCONTENT = WM_USER + 5;
constexpr UINT LB_SETCURSEL = WM_USER + 7;
constexpr UINT LB_GETCURSEL = WM_USER + 9;
constexpr UINT LB_GETTEXT = WM_USER + 10;
constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
constexpr UINT LB_GETCOUNT = WM_USER + 12;
constexpr UINT LB_SELECTSTRING = WM_USER + 13;
constexpr UINT LB_GETTOPINDEX = WM_USER + 15;
constexpr UINT LB_FINDSTRING = WM_USER + 16;
constexpr UINT LB_SETTOPINDEX = WM_USER + 24;

// ---- Clipboard -------------------------------------------------------------------
// The layer keeps the text. When the clipboard is closed after a change, the text goes
// to the desktop's clipboard as UTF-8: CF_TEXT is UTF-8 already and goes as it is, OEM
// text is converted (CR LF becoming LF). The desktop's clipboard is wl-copy under Wayland, xclip
// or xsel under X, otherwise the terminal's OSC 52 sequence. A helper program that fails
// is reported to the user in a message box and CloseClipboard returns FALSE; the layer
// keeps the text all the same.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_OEMTEXT = 7;
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// The clipboard owns the block from then on (it is freed when the clipboard is emptied).
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
// The block of the format, or 0; it stays the clipboard's.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
BOOL CloseClipboard();

// ---- Printer drivers -------------------------------------------------------------
// The "DEVICEMODE" entry of a printer driver module: shows the driver's set-up dialog for
// the device on the port (output file, paper size, font size), owned by the window, and
// keeps the settings in the private profile "PRINTERS.INI".
using DEVICEMODEPROC = void (*)(HWND owner, HMODULE module, const char* device, const char* port);

// ---- Strings ---------------------------------------------------------------------
// Conversions: %s %c %d %i %u %x %X, with the 'l' size, a width, '-' to pad on the right
// and '0' to pad with zeros, and %%. Never writes past the buffer; returns the length
// written, the NUL not counted.
int wvsprintf(char* buffer, std::size_t size, const char* format, const LPARAM* arguments,
              std::size_t count);

namespace wsprintf_format {

// A format that is not a literal, checked only as it runs.
struct Unchecked {
  const char* text;
};

enum class Kind { kText, kCharacter, kInteger, kOther };
template <class T>
consteval Kind KindOf() {
  using Plain = std::remove_cvref_t<T>;
  if constexpr (std::is_convertible_v<Plain, const char*>)
    return Kind::kText;
  else if constexpr (std::is_same_v<Plain, char>)
    return Kind::kCharacter;
  else if constexpr (std::is_integral_v<Plain> || std::is_enum_v<Plain>)
    return Kind::kInteger;
  else
    return Kind::kOther;
}

// Reached only when a literal format and its arguments disagree, which stops the build.
void ConversionDoesNotMatchItsArgument();
void FormatHasMoreConversionsThanArguments();
void FormatHasFewerConversionsThanArguments();

// A literal format, checked when the program is compiled: each conversion against the
// argument it takes (%s a string; %c, %d, %i, %u, %x, %X an integer) and their number.
template <class... Arguments>
struct Format {
  const char* text;
  Format(Unchecked unchecked) : text(unchecked.text) {}
  template <std::size_t N>
  consteval Format(const char (&literal)[N]) : text(literal) {
    constexpr Kind kinds[] = {KindOf<Arguments>()..., Kind::kOther};
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (literal[i] != '%') continue;
      ++i;
      while (literal[i] == '-' || literal[i] == '0' || (literal[i] >= '0' && literal[i] <= '9'))
        ++i;
      if (literal[i] == 'l') ++i;
      char conversion = literal[i];
      if (conversion == '%') continue;
      if (next >= sizeof...(Arguments)) FormatHasMoreConversionsThanArguments();
      Kind kind = kinds[next++];
      bool wantsText = conversion == 's';
      if (wantsText ? kind != Kind::kText : (kind != Kind::kInteger && kind != Kind::kCharacter))
        ConversionDoesNotMatchItsArgument();
    }
    if (next != sizeof...(Arguments)) FormatHasFewerConversionsThanArguments();
  }
};

}  // namespace wsprintf_format

template <std::size_t N, class... Arguments>
int wsprintf(char (&buffer)[N], wsprintf_format::Format<std::type_identity_t<Arguments>...> format,
             Arguments... arguments) {
  const LPARAM values[] = {LPARAM(0), (LPARAM)(arguments)...};
  return wvsprintf(buffer, N, format.text, values + 1, sizeof...(Arguments));
}
template <class... Arguments>
int wsprintfBounded(char* buffer, std::size_t size,
                    wsprintf_format::Format<std::type_identity_t<Arguments>...> format,
                    Arguments... arguments) {
  const LPARAM values[] = {LPARAM(0), (LPARAM)(arguments)...};
  return wvsprintf(buffer, size, format.text, values + 1, sizeof...(Arguments));
}
int lstrlen(const char* text);
int lstrcmp(const char* a, const char* b);
int lstrcmpi(const char* a, const char* b);
char* lstrcpy(char* destination, const char* source);
char* lstrcat(char* destination, const char* source);
char* AnsiUpper(char* text);
char* AnsiLower(char* text);
