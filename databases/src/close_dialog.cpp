// SPDX-License-Identifier: MIT
// The Close command with its Close Database dialog ("CLOSEDLG"), and the List command with
// its List Databases dialog ("LISTDLG"). Both dialogs show each open file once.
#include <cstring>

#include "databases/dialogs.h"
#include "modal_dialog.h"

namespace {

bool SameFile(int slot, int other) {
  const DatabaseSlot* table = OpenDatabaseTable;
  return std::strcmp(table[slot].fullFileName, table[other].fullFileName) == 0;
}

// The first slot of each entry of the open dialog's list, by list position.
int ListedSlots[kDatabaseSlots];
int ListedCount = 0;

void FillDatabaseList(HWND dialog) {
  ListedCount = ListedGroups(ListedSlots);
  for (int entry = 0; entry < ListedCount; ++entry)
    SendDlgItemMessage(dialog, kListControl, LB_ADDSTRING, 0,
                       LPARAM(OpenDatabaseTable[ListedSlots[entry]].fullFileName));
}

// 1 + the first slot of the chosen file, 0 for none. The slot is taken from the entry's
// own position, so that of two files of one name the one chosen is the one closed.
int ChosenGroup(HWND dialog) {
  LRESULT entry = SendDlgItemMessage(dialog, kListControl, LB_GETCURSEL, 0, 0);
  if (entry == LB_ERR || entry < 0 || entry >= ListedCount) return 0;
  return ListedSlots[entry] + 1;
}

BOOL CloseDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    FillDatabaseList(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  bool chosen = wParam == IDOK || (wParam == kListControl && HIWORD(WPARAM(lParam)) == LBN_DBLCLK);
  if (chosen) EndDialog(dialog, ChosenGroup(dialog));
  if (wParam == IDCANCEL) EndDialog(dialog, 0);
  return TRUE;
}

// Only "OK" ends the list; Escape and the close mark, which come as IDCANCEL, do not.
BOOL ListDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    FillDatabaseList(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (wParam == IDOK) EndDialog(dialog, 0);
  return TRUE;
}

// Takes slots first to end - 1 out of the table; the used slots after them move down.
void RemoveSlots(int first, int end) {
  int removed = end - first;
  std::memmove(&OpenDatabaseTable[first], &OpenDatabaseTable[end],
               sizeof(DatabaseSlot) * std::size_t(kDatabaseSlots - end));
  std::memset(&OpenDatabaseTable[kDatabaseSlots - removed], 0,
              sizeof(DatabaseSlot) * std::size_t(removed));
  DatabaseCount = static_cast<std::int16_t>(DatabaseCount - removed);
  if (CurrentDatabase > first)
    CurrentDatabase = static_cast<std::int16_t>(CurrentDatabase - removed);
}

}  // namespace

int ListedGroups(int* firstSlots) {
  int count = 0;
  for (int slot = 0; slot < DatabaseCount && slot < kDatabaseSlots; ++slot)
    if (slot == 0 || !SameFile(slot, slot - 1)) firstSlots[count++] = slot;
  return count;
}

void CloseDatabaseCommand(HWND window) {
  if (OpenFileCount == 0) {
    MessageBox(window, "No open databases to close.", nullptr, MB_OK | MB_ICONHAND);
    return;
  }
  int result = RunModalDialog(window, "CLOSEDLG", &CloseDialogProcedure);
  if (result <= 0 || result > DatabaseCount) return;
  int first = result - 1;
  int end = first + 1;
  while (end < DatabaseCount && SameFile(end, first)) ++end;
  if (CurrentDatabase >= first && CurrentDatabase < end) {
    MessageBox(window, "Cannot close database containing the current topic.", nullptr,
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CloseDatabase(OpenDatabaseTable[first].contextNumber);
  RemoveSlots(first, end);
  --OpenFileCount;
  RebuildDatabaseMenu(window);
}

void ListDatabasesCommand(HWND window) {
  if (OpenFileCount == 0) return;
  RunModalDialog(window, "LISTDLG", &ListDialogProcedure);
}
