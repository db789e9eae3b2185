// SPDX-License-Identifier: MIT
// Moving through topics: history, last, next, back, backtrack, the table of contents,
// hiding the window and help. Each command that changes the topic ends with ResetView,
// whether or not a topic was found, so the view is back at the top and nothing is picked.
#include <algorithm>
#include <string>

#include "command_handlers.h"
#include "databases/databases.h"
#include "viewer/help_folders.h"
#include "platform/kernel/module.h"
#include "viewer/topic.h"
#include "viewer/window.h"

namespace {

void ShowAndReset(HWND window, const char* contextText, std::int16_t direction,
                  ContextNumber number, int record) {
  ShowTopic(window, contextText, direction, number, record);
  ResetView(window);
}

void ReportWarning(HWND window, const char* text) {
  MessageBox(window, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// The history dialog: the titles of the HistoryList, up to the first entry without one.
// Ends with the chosen entry's index + 1, or 0.
BOOL HISTDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    for (const HistoryEntry& entry : HistoryList) {
      if (entry.title[0] == '\0') break;
      SendDlgItemMessage(dialog, kListControl, LB_ADDSTRING, 0, LPARAM(entry.title));
    }
    // The list has the focus, so that the arrows move in it at once.
    SetFocus(GetDlgItem(dialog, kListControl));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  bool chosen = wParam == IDOK || (wParam == kListControl && HIWORD(lParam) == LBN_DBLCLK);
  if (chosen) {
    LRESULT selected = SendDlgItemMessage(dialog, kListControl, LB_GETCURSEL, 0, 0);
    EndDialog(dialog, selected == LB_ERR ? 0 : int(selected) + 1);
  } else if (wParam == IDCANCEL) {
    EndDialog(dialog, 0);
  }
  return TRUE;
}

void HistoryCommand(HWND window, UINT) {
  DLGPROC procedure = MakeProcInstance(&HISTDLG, GetWindowInstance(window));
  int result = DialogBox(GetWindowInstance(window), "HISTDLG", window, procedure);
  FreeProcInstance(procedure);
  if (result <= 0 || result > kHistoryLength) return;
  const HistoryEntry& entry = HistoryList[result - 1];
  // Slots move down when a file before them closes: the entry's database is found by its
  // topic, and the recorded slot serves only a topic outside the table.
  int slot = SlotOfTopic(entry.contextNumber);
  if (slot >= 0)
    CurrentDatabase = std::int16_t(slot);
  else if (entry.databaseIndex >= 0 && entry.databaseIndex < DatabaseCount)
    CurrentDatabase = entry.databaseIndex;
  ShowAndReset(window, nullptr, 0, entry.contextNumber, 1);
}

void LastCommand(HWND window, UINT) {
  if (OpenFileCount != 0) ShowAndReset(window, nullptr, 0, 0, 1);
}

void NextCommand(HWND window, UINT) {
  if (OpenFileCount != 0) ShowAndReset(window, nullptr, +1, 0, 1);
}

void BackCommand(HWND window, UINT) {
  if (OpenFileCount != 0) ShowAndReset(window, nullptr, -1, 0, 1);
}

void TableOfContentsCommand(HWND window, UINT) {
  if (OpenFileCount == 0) return;
  if (FindContext("h.contents", SlotContextNumber(CurrentDatabase)) == 0) {
    ReportWarning(window, "No Table of Contents found in this topic.");
    return;
  }
  ShowAndReset(window, "h.contents", 0, 0, 1);
}

void HideWindowCommand(HWND window, UINT) { ShowWindow(window, SW_MINIMIZE); }

void BacktrackCommand(HWND window, UINT) {
  if (OpenFileCount == 0) return;
  ShowTopic(window, "!B", 0, 0, 0);
  char name[kLineTextCapacity];
  if (ContextNameOf(name, sizeof name, CurrentTopic.contextNumber)) MakeNamedDatabaseCurrent(name);
  ResetView(window);
}

const char* BundledHelpFile = "tarnview.hlp";

namespace {

// The first slot from 0 whose database has the "Tarnview" topic, -1 for none.
int SlotWithHelpTopic(ContextNumber* match) {
  for (int slot = 0; slot < DatabaseCount; ++slot) {
    if ((*match = FindContext("Tarnview", SlotContextNumber(slot))) != 0) return slot;
  }
  return -1;
}

// Opens the bundled help from the first folder of installed help that holds it. False
// when none does or it cannot be opened (the open error is then reported).
bool OpenBundledHelp(HWND window) {
  std::string folders = InstalledHelpFolders();
  for (std::size_t start = 0; start < folders.size();) {
    std::size_t end = std::min(folders.find(':', start), folders.size());
    std::string path = folders.substr(start, end - start) + "/" + BundledHelpFile;
    start = end + 1;
    if (!IsRegularFile(path.c_str())) continue;
    EnteredFile file = EnterHelpFile(window, path.c_str());
    return file.status == EnteredFile::kEntered || file.status == EnteredFile::kAlreadyOpen;
  }
  return false;
}

}  // namespace

namespace {

// The topic `name` of the database that holds the "Tarnview" topic, the bundled help
// opened first when no open database does.
void ShowHelpTopic(HWND window, const char* name) {
  ContextNumber match = 0;
  int slot = SlotWithHelpTopic(&match);
  if (slot < 0 && OpenBundledHelp(window)) slot = SlotWithHelpTopic(&match);
  if (slot < 0) {
    ReportWarning(window, "No Tarnview topic found.");
    return;
  }
  CurrentDatabase = std::int16_t(slot);
  if (ContextNumber named = FindContext(name, SlotContextNumber(slot))) match = named;
  ShowAndReset(window, nullptr, 0, match, 1);
}

}  // namespace

void HelpCommand(HWND window, UINT) { ShowHelpTopic(window, "Tarnview"); }

void KeysTopicCommand(HWND window, UINT) { ShowHelpTopic(window, "h.keys"); }
