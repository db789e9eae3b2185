// SPDX-License-Identifier: MIT
#include "list_dialog.h"

#include <cstring>

namespace {

// Copies `text` into the row from `column`, cut to `width` - 1 characters so that one
// blank at least parts it from the next column; returns the column after it.
int PutColumn(char (&row)[kRowLength + 1], int column, const char* text, int width) {
  // A 30-character name in a column of 24 keeps 23 characters and one blank.
  int length = int(strnlen(text, std::size_t(width - 1)));
  std::memcpy(row + column, text, std::size_t(length));
  std::memset(row + column + length, ' ', std::size_t(width - length));
  return column + width;
}

struct ListRequest {
  FillListBox fill;
  int selected;
};

int ChosenEntry(HWND dialog) {
  // Entry 0 gives 1, so OK with nothing selected ends like Cancel, with 0.
  LRESULT index = SendDlgItemMessage(dialog, kListControl, LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? 0 : int(index) + 1;
}

BOOL LISTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* request = reinterpret_cast<const ListRequest*>(lParam);
      request->fill(dialog);
      if (request->selected >= 0)
        SendDlgItemMessage(dialog, kListControl, LB_SETCURSEL, WPARAM(request->selected), 0);
      SetFocus(GetDlgItem(dialog, kListControl));
      // FALSE keeps the focus just set; TRUE would let the system place it.
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          EndDialog(dialog, ChosenEntry(dialog));
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kListControl:
          if (HIWORD(lParam) == LBN_DBLCLK) EndDialog(dialog, ChosenEntry(dialog));
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

void FormatListRow(char (&row)[kRowLength + 1], const char* name, const char* database,
                   const char* title) {
  int column = PutColumn(row, 0, name, kNameColumn);
  column = PutColumn(row, column, database, kDatabaseColumn);
  // The title gets 80 - 40 = 40 places, so the terminator lands in the array's extra element,
  // row[80].
  column = PutColumn(row, column, title, kRowLength - column);
  row[column] = '\0';
  // No blanks at the end of the row.
  while (column > 0 && row[column - 1] == ' ') row[--column] = '\0';
}

int RunListDialog(HWND window, const char* templateName, FillListBox fill, int selected) {
  // May live on the stack, since DialogBoxParam returns only once the dialog has ended.
  ListRequest request{fill, selected};
  HINSTANCE instance = GetWindowInstance(window);
  DLGPROC procedure = MakeProcInstance(&LISTDLGPROC, instance);
  int result =
      DialogBoxParam(instance, templateName, window, procedure, reinterpret_cast<LPARAM>(&request));
  FreeProcInstance(procedure);
  // A dialog that could not be created gives -1, reported as no choice.
  return result < 0 ? 0 : result;
}
