// SPDX-License-Identifier: MIT
// Hooks of the window manager for the headless harness. Production code never includes
// this header.
#pragma once

#include <platform/gdi/cells.h>
#include <platform/user/user.h>

#include <string>
#include <vector>

namespace platform_testing {

struct MessageBoxRecord {
  HWND box;
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
// Every message box raised since the last reset, in order; the last may still be open.
const std::vector<MessageBoxRecord>& MessageBoxesShown();
void ClearMessageBoxes();
// The open message box, or 0.
HWND OpenMessageBox();
// The screen as the backend last received it.
const cells::Surface& ComposedScreen();
// Composes the desktop now (also done whenever a loop waits for input).
void ComposeScreen();
// The rectangle last painted for a window, and how many paints it had.
struct PaintRecord {
  HWND window;
  RECT rect;
};
const std::vector<PaintRecord>& PaintsDone();
void ClearPaints();
// The window's pending invalid rectangle (empty when valid).
RECT InvalidRectOf(HWND window);
// Every dialog created since the last reset, in order.
struct DialogRecord {
  HWND dialog;
  std::string templateName;
  std::string caption;
  bool modal;
};
const std::vector<DialogRecord>& DialogsShown();
// The topmost visible dialog, or 0.
HWND OpenDialog();
std::vector<std::string> ListBoxItems(HWND listBox);
// The window's client area in screen cells.
RECT ClientScreenRect(HWND window);
// The clipboard's text as the layer keeps it (OEM bytes, up to its NUL), and the UTF-8
// text last handed to the desktop.
std::string ClipboardText();
std::string DesktopClipboardText();

// Replaces the clock behind GetTickCount, so that a test decides how much time work
// takes; null gives the monotonic clock back. ResetWindowManager keeps the choice.
using TickSource = DWORD (*)();
void SetTickSource(TickSource source);

// The paints, dialogs and message boxes above are recorded only while a test recorder is
// installed (the headless harness installs one for its life); the real program records
// nothing. Removing it forgets what was recorded.
void InstallTestRecorder();
void RemoveTestRecorder();

// Forgets every window, class, menu and message: a fresh program.
void ResetWindowManager();

}  // namespace platform_testing
