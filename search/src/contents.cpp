// The tables of contents that All Table of Contents gathered, and ATOCDLG.
#include "search/contents.h"

#include <cstring>

#include "list_dialog.h"

char TocTitles[kTocEntries][kTocTitleLength + 1];
std::int16_t TocSlots[kTocEntries];
std::int16_t TocCount = 0;

namespace {

void AddTitles(HWND dialog) {
  for (int n = 0; n < TocCount; ++n)
    SendDlgItemMessage(dialog, kListControl, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TocTitles[n]));
}

}  // namespace

void StoreTableOfContents(int n, const char* title, int slot) {
  if (n < 0 || n >= kTocEntries) return;
  std::size_t length = strnlen(title, kTocTitleLength);
  std::memcpy(TocTitles[n], title, length);
  TocTitles[n][length] = '\0';
  TocSlots[n] = std::int16_t(slot);
}

int RunContentsDialog(HWND window) { return RunListDialog(window, "ATOCDLG", AddTitles, -1); }
