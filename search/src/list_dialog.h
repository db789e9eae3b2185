// The pick-one list dialogs (DUPDLG, ATOCDLG): list box 101, OK or a double click
// chooses the selected entry, Cancel chooses none.
#pragma once

#include "platform/user.h"
#include "resources/commands.h"


// Adds the entries to the list box when the dialog opens.
using FillListBox = void (*)(HWND dialog);

// Runs the dialog; `selected` is the entry selected at the start (-1: none). Returns
// 1 + the chosen index, or 0.
int RunListDialog(HWND window, const char* templateName, FillListBox fill, int selected);
