// SPDX-License-Identifier: MIT
// The tables of contents that All Table of Contents gathered, and ATOCDLG.
#include "search/contents.h"

#include <cstdio>

#include "list_dialog.h"

// Keeps titles, slots and database names in parallel arrays that share one index; storing an entry
// leaves TocCount alone, so the caller must set it before the dialog lists the first TocCount
// entries.
char TocTitles[kTocEntries][kTocTitleLength + 1];
std::int16_t TocSlots[kTocEntries];
char TocDatabases[kTocEntries][kMatchDatabaseLength + 1];
std::int16_t TocCount = 0;

namespace {

void AddTitles(HWND dialog) {
  for (int n = 0; n < TocCount; ++n) {
    char row[kRowLength + 1];
    FormatListRow(row, TocTitles[n], TocDatabases[n], "");
    SendDlgItemMessage(dialog, kListControl, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  }
}

}  // namespace

void StoreTableOfContents(int n, const char* title, int slot, const char* database) {
  if (n < 0 || n >= kTocEntries) return;
  // The size counts the NUL, so an 81-byte field keeps 80 characters; a null title is stored as
  // empty.
  std::snprintf(TocTitles[n], sizeof TocTitles[n], "%s", title ? title : "");
  std::snprintf(TocDatabases[n], sizeof TocDatabases[n], "%s", database ? database : "");
  TocSlots[n] = std::int16_t(slot);
}

int RunContentsDialog(HWND window) { return RunListDialog(window, "ATOCDLG", AddTitles, -1); }
