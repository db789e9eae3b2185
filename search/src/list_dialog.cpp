#include "list_dialog.h"

namespace {

struct ListRequest {
  FillListBox fill;
  int selected;
};

int ChosenEntry(HWND dialog) {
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
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog, ChosenEntry(dialog)); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case kListControl:
          if (HIWORD(lParam) == LBN_DBLCLK) EndDialog(dialog, ChosenEntry(dialog));
          return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

}  // namespace

int RunListDialog(HWND window, const char* templateName, FillListBox fill, int selected) {
  ListRequest request{fill, selected};
  HINSTANCE instance = GetWindowInstance(window);
  DLGPROC procedure = MakeProcInstance(&LISTDLGPROC, instance);
  int result = DialogBoxParam(instance, templateName, window, procedure,
                              reinterpret_cast<LPARAM>(&request));
  FreeProcInstance(procedure);
  return result < 0 ? 0 : result;
}
