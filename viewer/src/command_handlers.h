// SPDX-License-Identifier: MIT
// The handlers of the main window's commands and of the messages that other parts of the
// viewer take, grouped by the file that defines them. The routing tables in
// main_window.cpp send each command number and message here.
#pragma once

#include "platform/user/user.h"
#include "viewer/window.h"

// navigation.cpp: moving through topics, the history, hiding the window, help.
void HistoryCommand(HWND window, UINT command);
void LastCommand(HWND window, UINT command);
void NextCommand(HWND window, UINT command);
void BackCommand(HWND window, UINT command);
void TableOfContentsCommand(HWND window, UINT command);
void HideWindowCommand(HWND window, UINT command);
void BacktrackCommand(HWND window, UINT command);
void HelpCommand(HWND window, UINT command);
// h: the Keys topic of the bundled help.
void KeysTopicCommand(HWND window, UINT command);

// mouse.cpp: hotspot selection with the mouse and the keys, and the right button. Each
// returns true when the message needs nothing more; OnLeftButton returns false so that
// the platform's default handling follows, as it must.
bool OnLeftButton(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool OnRightButton(HWND window, WPARAM wParam, LPARAM lParam);
// Tab, Shift+Tab and Enter: the next or the previous hotspot, or following the pick.
void HotspotCommand(HWND window, UINT command);

// database_commands.cpp: the Open, Close and List dialogs.
void OpenCommand(HWND window, UINT command);
void CloseCommand(HWND window, UINT command);
void ListCommand(HWND window, UINT command);

// search_commands.cpp: topic search, global search, tables of contents and the
// Databases menu's entries.
void AllTablesOfContentsCommand(HWND window, UINT command);
void SearchCommand(HWND window, UINT command);
void ContinueSearchCommand(HWND window, UINT command);
void DuplicateSearchCommand(HWND window, UINT command);
void ViewNextListItemCommand(HWND window, UINT command);
void GlobalSearchCommand(HWND window, UINT command);
void DatabaseEntryCommand(HWND window, UINT command);

// output_commands.cpp: paste, print, and the printer table.
void PasteTopicCommand(HWND window, UINT command);
void PrintTopicCommand(HWND window, UINT command);
void PrinterSetupCommand(HWND window, UINT command);
void OnWinIniChange(HWND window);

// options_commands.cpp: the option dialogs, Save Options, About and the View menu's
// switches.
void AboutCommand(HWND window, UINT command);
void PasteModeCommand(HWND window, UINT command);
void RightButtonCommand(HWND window, UINT command);
void SaveOptionsCommand(HWND window, UINT command);
void CodePageCommand(HWND window, UINT command);
void UnderlineHotspotsCommand(HWND window, UINT command);
void StatusLineCommand(HWND window, UINT command);
// The View menu's check marks as the ViewerSettings have them.
void CheckViewSwitches(HWND window);

// find.cpp: find in the topic on screen, and n, N and Escape while its matches are marked.
void FindForwardCommand(HWND window, UINT command);
void FindBackwardCommand(HWND window, UINT command);
void MatchCommand(HWND window, UINT command);
