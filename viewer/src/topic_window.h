// The topic window's handlers, routed by the main window's procedure.
#pragma once

#include "platform/user.h"

void OnSize(HWND window, int clientHeight);
// False when there is no topic to paint: the platform's default handling runs.
bool OnPaint(HWND window);
void OnVerticalScroll(HWND window, WPARAM code, int thumbPosition);
void OnKeyDown(HWND window, WPARAM virtualKey);
// Space, Ctrl+F, Ctrl+B, j and k, as a pager takes them.
void OnPagerKey(HWND window, WPARAM virtualKey);

// The frozen lines as the layout counts them: never below 0 nor past the topic's end.
int FrozenRows();
// Whole rows of the client area.
int VisibleRows();
// Scrolls horizontally, when needed, so that columns first to last (from 1) of the lines
// are in the window.
void ScrollColumnsIntoView(HWND window, int firstColumn, int lastColumn);
