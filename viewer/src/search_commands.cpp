// Topic search, global search, tables of contents and the Databases menu's entries.
#include "commands.h"

void AllTablesOfContentsCommand(HWND, UINT) {}
void SearchCommand(HWND, UINT) {}
void ContinueSearchCommand(HWND, UINT) {}
void DuplicateSearchCommand(HWND, UINT) {}
void ViewNextListItemCommand(HWND, UINT) {}
void GlobalSearchCommand(HWND, UINT) {}
void DatabaseEntryCommand(HWND, UINT) {}
