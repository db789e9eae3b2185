// SPDX-License-Identifier: MIT
// The topic window's handlers, routed by the main window's procedure.
#pragma once

#include "platform/user/user.h"

void OnSize(HWND window, int clientHeight);
// False when there is no topic to paint: the platform's default handling runs.
bool OnPaint(HWND window);
void OnVerticalScroll(HWND window, WPARAM code, int thumbPosition);
// The scroll keys' commands: a line, a page or half a page up or down, the top, the end.
void ScrollCommand(HWND window, UINT command);
// Left and Right: wide lines by half the window's width.
void ColumnsCommand(HWND window, UINT command);

// The frozen lines as the layout counts them: never below 0 nor past the topic's end.
int FrozenRows();
// Whole text rows of the client area: all of them, or all above the status line.
int VisibleRows();
// True while the View menu's status line is on and the window has room for it.
bool StatusLineShown();
// The client area's last whole row: the status line's, or the last text row without it.
// The find prompt and its notes are drawn there.
int BottomRow();
// Draws the status line again now (after a scroll or a change of the pick); nothing while
// it is not shown or the find prompt or a note has the row.
void UpdateStatusLine(HWND window);
// The View menu's switches changed: the layout follows and the window is painted again.
void ApplyViewSettings(HWND window);
// Scrolls horizontally, when needed, so that columns first to last (from 1) of the lines
// are in the window.
void ScrollColumnsIntoView(HWND window, int firstColumn, int lastColumn);
