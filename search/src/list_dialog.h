// SPDX-License-Identifier: MIT
// The pick-one list dialogs (DUPDLG, ATOCDLG): list box 101, OK or a double click
// chooses the selected entry, Cancel chooses none.
#pragma once

#include "platform/user/user.h"
#include "resources/command_ids.h"

// The widths of the list rows' columns: an entry's name, its database, then its title in
// what is left. A text too long for its column is cut, so the columns stay in line.
constexpr int kNameColumn = 24;
constexpr int kDatabaseColumn = 16;
constexpr int kRowLength = 80;
// "name", "database" and "title" in their columns (an empty title ends the row early).
void FormatListRow(char (&row)[kRowLength + 1], const char* name, const char* database,
                   const char* title);

// Adds the entries to the list box when the dialog opens.
using FillListBox = void (*)(HWND dialog);

// Runs the dialog; `selected` is the entry selected at the start (-1: none). Returns
// 1 + the chosen index, or 0.
int RunListDialog(HWND window, const char* templateName, FillListBox fill, int selected);
