// SPDX-License-Identifier: MIT
// Search, Continue Search and Duplicate Search over the open databases, the MatchList,
// and the search dialog.
#include "search/topic_search.h"

#include <cstdio>
#include <cstring>

#include <platform/kernel/locked_block.h>

#include "list_dialog.h"
#include "search_walk.h"
#include "text/topic_patterns.h"

char SearchString[kSearchStringLength + 1] = "";
ContextNumber LastMatch = 0;
std::int16_t SearchStart = 0;
std::int16_t SearchSlot = 0;
ContextNumber SlotFirstMatch = 0;

MatchEntry MatchList[kMatchListLength];
std::int16_t MatchCount = 0;
std::int16_t MatchPosition = 0;

namespace {

constexpr int kContextNameCapacity = 256;

// ---- The MatchList ----------------------------------------------------------------

void AddMatchNames(HWND dialog) {
  for (int n = 0; n < MatchCount; ++n) {
    const MatchEntry& entry = MatchList[n];
    char row[kRowLength + 1];
    {
      LockedBlock<const char> name(entry.name);
      FormatListRow(row, name ? name.get() : "", entry.database, entry.title);
    }
    SendDlgItemMessage(dialog, kListControl, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
  }
}

// ---- SRCHDLG ----------------------------------------------------------------------

BOOL SEARCHDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemText(dialog, kSearchEdit, SearchString);
      SendDlgItemMessage(dialog, kSearchEdit, EM_LIMITTEXT, kSearchStringLength, 0);
      SendDlgItemMessage(dialog, kSearchEdit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
      SetFocus(GetDlgItem(dialog, kSearchEdit));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char text[kSearchStringLength + 1];
        GetDlgItemText(dialog, kSearchEdit, text, sizeof text);
        if (text[0] == '\0') {
          MessageBox(GetParent(dialog), "No search string entered.", nullptr, MB_OK | MB_ICONHAND);
          SetFocus(GetDlgItem(dialog, kSearchEdit));
          return TRUE;
        }
        std::memcpy(SearchString, text, sizeof text);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// ---- Lookups ------------------------------------------------------------------------

ContextNumber SlotTopic(const SearchSlotList& slots, int slot) {
  return slot >= 0 && slot < slots.count ? slots.contextNumber[slot] : 0;
}

int NextSlotInSearchOrder(const SearchSlotList& slots, int slot) {
  return slot - 1 < 0 ? slots.count - 1 : slot - 1;
}

ContextNumber FindFrom(HWND window, ContextNumber from) {
  CompareRoutine compare = MakeProcInstance(&CMPTOPIC, GetWindowInstance(window));
  ContextNumber match = FindContextWith(SearchString, from, compare);
  FreeProcInstance(compare);
  return match;
}

// Moves SearchSlot on until a slot has a match or the next slot would be SearchStart.
// Every slot is tried at most once, so a SearchStart that no longer names a slot in
// use (databases closed since the search began) still ends the walk.
ContextNumber FindInLaterSlots(HWND window, const SearchSlotList& slots) {
  for (int tried = 0; tried < slots.count; ++tried) {
    SearchSlot = std::int16_t(NextSlotInSearchOrder(slots, SearchSlot));
    if (SearchSlot == SearchStart) break;
    if ((LastMatch = FindFrom(window, SlotTopic(slots, SearchSlot)))) break;
  }
  SlotFirstMatch = LastMatch;
  return LastMatch;
}

// The name a match is listed under: its context string, the part after the first "!"
// of its full name, when the engine has one; else the title of the topic.
void RecordMatch(HWND window, int n, ContextNumber match, int slot, ShowMatchQuietly show) {
  const char* title = show(window, match);
  char name[kContextNameCapacity];
  const char* bang = ContextNameOf(name, sizeof name, match) ? std::strchr(name, '!') : nullptr;
  StoreMatch(n, bang ? bang + 1 : title, match, slot, title);
}

}  // namespace

void FreeMatchList() {
  for (MatchEntry& entry : MatchList) {
    if (entry.name) GlobalFree(entry.name);
    entry = MatchEntry{};
  }
  MatchCount = 0;
}

void StoreMatch(int n, const char* name, ContextNumber topic, int slot, const char* title) {
  if (n < 0 || n >= kMatchListLength) return;
  MatchEntry& entry = MatchList[n];
  if (entry.name) GlobalFree(entry.name);
  std::size_t length = std::strlen(name);
  entry.name = GlobalAlloc(GMEM_MOVEABLE, DWORD(length + 1));
  if (LockedBlock<char> text(entry.name); text) std::memcpy(text.get(), name, length + 1);
  entry.contextNumber = topic;
  entry.slot = std::int16_t(slot);
  std::snprintf(entry.title, sizeof entry.title, "%s", title ? title : "");
  entry.database[0] = '\0';
}

int RunSearchDialog(HWND window) {
  HINSTANCE instance = GetWindowInstance(window);
  DLGPROC procedure = MakeProcInstance(&SEARCHDLG, instance);
  int result = DialogBox(instance, "SRCHDLG", window, procedure);
  FreeProcInstance(procedure);
  return result == 1 ? 1 : 0;
}

int RunMatchListDialog(HWND window) {
  return RunListDialog(window, "DUPDLG", AddMatchNames, MatchPosition);
}

ContextNumber FindFirstMatch(HWND window, const SearchSlotList& slots, int currentSlot) {
  SearchStart = SearchSlot = std::int16_t(currentSlot);
  SlotFirstMatch = LastMatch = FindFrom(window, SlotTopic(slots, SearchSlot));
  return LastMatch ? LastMatch : FindInLaterSlots(window, slots);
}

ContextNumber FindNextMatch(HWND window, const SearchSlotList& slots) {
  ContextNumber previous = LastMatch;
  LastMatch = FindFrom(window, NextTopic(previous));
  bool cameRound = SlotFirstMatch != 0 && LastMatch == SlotFirstMatch;
  if (LastMatch != 0 && LastMatch != previous && !cameRound) {
    // After a duplicate or global search the database's first match is not known.
    if (SlotFirstMatch == 0) SlotFirstMatch = LastMatch;
    return LastMatch;
  }
  LastMatch = 0;
  return FindInLaterSlots(window, slots);
}

// A lookup that comes back to a match this slot's walk has already recorded has gone
// round the database (see SlotFirstMatch) and ends the slot's walk as a 0 does.
int CollectMatches(HWND window, const SearchSlotList& slots, ShowMatchQuietly show) {
  FreeMatchList();
  LastMatch = SlotFirstMatch = 0;
  int n = 0;
  for (int slot = slots.count - 1; slot >= 0 && n < kMatchListLength; --slot) {
    int slotStart = n;
    auto recordedInSlot = [&](ContextNumber match) {
      for (int k = slotStart; k < n; ++k)
        if (MatchList[k].contextNumber == match) return true;
      return false;
    };
    ContextNumber previous = LastMatch;
    LastMatch = FindFrom(window, slots.contextNumber[slot]);
    if (LastMatch == 0 || LastMatch == previous) continue;
    RecordMatch(window, n++, LastMatch, slot, show);
    while (n < kMatchListLength) {
      previous = LastMatch;
      LastMatch = FindFrom(window, NextTopic(previous));
      if (LastMatch == 0 || LastMatch == previous) break;
      if (recordedInSlot(LastMatch)) {
        LastMatch = 0;
        break;
      }
      RecordMatch(window, n++, LastMatch, slot, show);
    }
  }
  return n;
}

void ResetSearchState() {
  FreeMatchList();
  MatchPosition = 0;
  SearchString[0] = '\0';
  LastMatch = SlotFirstMatch = 0;
  SearchStart = SearchSlot = 0;
}
