// SPDX-License-Identifier: MIT
// The start screen: what the window shows while no database is open and no topic has
// been shown, so that a first run says how to open help instead of showing nothing.
#include "start_screen.h"

#include <cstring>

#include "databases/databases.h"
#include "viewer/window.h"

namespace {

constexpr const char* kStartText[] = {
    "No help file is open.",
    "",
    "To read help:",
    "  tarnview FILE...      opens the help files named on the command line",
    "  File > Open...        (Alt+F, then O) picks a help file to open",
    "  HELPFILES             names the help files and folders that are opened",
    "                        at start, separated by ':' (see tarnview --help)",
    "  F1                    shows the viewer's own help",
    "",
    "q or X quits.",
};

}  // namespace

bool PaintStartScreen(HWND window) {
  if (OpenFileCount != 0) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  int row = 1;
  for (const char* line : kStartText) {
    TextOut(dc, CharWidth, row * LineHeight, line, int(std::strlen(line)));
    ++row;
  }
  EndPaint(window, &paint);
  return true;
}
