// SPDX-License-Identifier: MIT
// Tables of contents: what All Table of Contents gathers, and the dialog that offers it.
#pragma once

#include <cstdint>

#include "platform/user/user.h"
#include "search/topic_search.h"

constexpr int kTocTitleLength = 80;
constexpr int kTocEntries = 100;

// The titles of the tables of contents found last, in slot order, and their slots.
extern char TocTitles[kTocEntries][kTocTitleLength + 1];
extern std::int16_t TocSlots[kTocEntries];
// The names their databases are shown by, beside the titles in the list.
extern char TocDatabases[kTocEntries][kMatchDatabaseLength + 1];
extern std::int16_t TocCount;

// Stores entry n (n below kTocEntries), the title cut to 80 characters, and the name its
// database is shown by.
void StoreTableOfContents(int n, const char* title, int slot, const char* database);
// ATOCDLG over the TocCount titles, nothing selected. 1 + the chosen index, or 0.
int RunContentsDialog(HWND window);
