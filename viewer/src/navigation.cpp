// Moving through topics: history, last, next, back, backtrack, the table of contents,
// hiding the window and help.
#include "commands.h"

void HistoryCommand(HWND, UINT) {}
void LastCommand(HWND, UINT) {}
void NextCommand(HWND, UINT) {}
void BackCommand(HWND, UINT) {}
void TableOfContentsCommand(HWND, UINT) {}
void HideWindowCommand(HWND, UINT) {}
void BacktrackCommand(HWND, UINT) {}
void HelpCommand(HWND, UINT) {}
