// SPDX-License-Identifier: MIT
// Topic search, global search, tables of contents and the Databases menu's entries.
// The searches themselves live in search/; these handlers choose what to show.
#include <cstdio>

#include "command_handlers.h"
#include "find.h"
#include "databases/databases.h"
#include "search/contents.h"
#include "search/global_search.h"
#include "search/topic_search.h"
#include "viewer/topic.h"
#include "viewer/window.h"

namespace {

constexpr const char* kNotFound = "Topic not found in any database.";

SearchSlotList OpenSlots() {
  SearchSlotList slots;
  slots.count = DatabaseCount;
  for (int slot = 0; slot < DatabaseCount; ++slot) {
    slots.contextNumber[slot] = SlotContextNumber(slot);
    slots.databaseName[slot] = SlotDisplayName(slot);
  }
  return slots;
}

void Show(HWND window, ContextNumber topic) {
  ShowTopic(window, nullptr, 0, topic, 1);
  ResetView(window);
}

const char* ShowQuietly(HWND window, ContextNumber topic) {
  ShowTopic(window, nullptr, 0, topic, 0);
  return CurrentTopic.title;
}

// True while the MatchList holds the matches of a global search, whose text is marked in
// each topic shown from it.
bool MatchesOfText = false;

// The slot of the entry's database becomes the current database; slots move down when a
// file before them closes, so it is found by the entry's topic.
void ShowMatchEntry(HWND window, const MatchEntry& entry) {
  int slot = SlotOfTopic(entry.contextNumber);
  if (slot < 0 && entry.slot >= 0 && entry.slot < DatabaseCount) slot = entry.slot;
  if (slot >= 0) CurrentDatabase = std::int16_t(slot);
  Show(window, entry.contextNumber);
  if (MatchesOfText && CurrentTopic.contextNumber == entry.contextNumber)
    MarkTextInTopic(window, SearchString, true);
}

// The end of Duplicate Search and of the global search: the list is offered, and the
// topic that was on screen (`before`) is shown again first, so that the back trace and
// the history record the move from it. It is put back before the list opens too: the
// window is repainted behind the list, and the matches that Duplicate Search made
// current on its way are not to be seen.
void OfferMatches(HWND window, int found, ContextNumber before) {
  ShowTopic(window, nullptr, 0, before, 0);
  if (found == 0) {
    MessageBox(window, kNotFound, "Search", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (found == kMatchListLength)
    MessageBox(window, "Limit of 100 matches found.", "Duplicate search",
               MB_OK | MB_ICONINFORMATION);
  MatchCount = std::int16_t(found);
  MatchPosition = 0;
  for (int n = 0; n < found; ++n) {
    MatchEntry& entry = MatchList[n];
    std::snprintf(entry.database, sizeof entry.database, "%s", SlotDisplayName(entry.slot));
  }
  int chosen = RunMatchListDialog(window);
  ShowTopic(window, nullptr, 0, before, 0);
  if (chosen == 0) return;
  MatchPosition = std::int16_t(chosen - 1);
  ShowMatchEntry(window, MatchList[MatchPosition]);
}

}  // namespace

void SearchCommand(HWND window, UINT) {
  if (OpenFileCount == 0 || !RunSearchDialog(window)) return;
  ContextNumber match = FindFirstMatch(window, OpenSlots(), CurrentDatabase);
  if (!match) {
    MessageBox(window, kNotFound, "Search", MB_OK | MB_ICONINFORMATION);
    return;
  }
  Show(window, match);
}

void ContinueSearchCommand(HWND window, UINT) {
  if (SearchString[0] == '\0' || LastMatch == 0) {
    MessageBox(window, "You must start a search before you can continue one.", nullptr,
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  ContextNumber match = FindNextMatch(window, OpenSlots());
  if (!match) {
    MessageBox(window, "No more topic matches.", "Continue Search", MB_OK | MB_ICONINFORMATION);
    return;
  }
  Show(window, match);
}

void DuplicateSearchCommand(HWND window, UINT) {
  if (OpenFileCount == 0 || !RunSearchDialog(window)) return;
  ContextNumber before = CurrentTopic.contextNumber;
  MatchesOfText = false;
  OfferMatches(window, CollectMatches(window, OpenSlots(), ShowQuietly), before);
}

void ViewNextListItemCommand(HWND window, UINT) {
  if (MatchCount == 0) return;
  if (++MatchPosition >= MatchCount) {
    --MatchPosition;
    int chosen = RunMatchListDialog(window);
    if (chosen == 0) return;
    MatchPosition = std::int16_t(chosen - 1);
  }
  ShowMatchEntry(window, MatchList[MatchPosition]);
}

void GlobalSearchCommand(HWND window, UINT) {
  if (OpenFileCount == 0 || !RunSearchDialog(window)) return;
  ContextNumber before = CurrentTopic.contextNumber;
  GlobalSearchResult result = SearchEveryTopic(window, OpenSlots());
  // The program is ending: nothing more is offered, and the quit request the search
  // took off the queue is made again for the message loop.
  if (result.quitRequested) {
    PostQuitMessage(result.quitCode);
    return;
  }
  for (int slot : result.cutSlots) {
    char text[_MAX_FNAME + 96];
    wsprintf(text,
             "%s: only the first 256 KB of this ASCII topic file was searched; the rest was not.",
             OpenDatabaseTable[slot].fullFileName);
    MessageBox(window, text, "Global Search", MB_OK | MB_ICONINFORMATION);
  }
  MatchesOfText = true;
  OfferMatches(window, result.matched, before);
}

void AllTablesOfContentsCommand(HWND window, UINT) {
  ContextNumber before = CurrentTopic.contextNumber;
  int found = 0;
  for (int slot = 0; slot < DatabaseCount && found < kTocEntries; ++slot) {
    if (ContextNumber contents = FindContext("h.contents", SlotContextNumber(slot))) {
      ShowTopic(window, nullptr, 0, contents, 0);
      StoreTableOfContents(found++, CurrentTopic.title, slot, SlotDisplayName(slot));
    }
  }
  if (found == 0) {
    MessageBox(window, "No Table of Contents found in any database.", nullptr,
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  TocCount = std::int16_t(found);
  ShowTopic(window, nullptr, 0, before, 0);
  int chosen = RunContentsDialog(window);
  if (chosen == 0) return;
  CurrentDatabase = TocSlots[chosen - 1];
  ShowTopic(window, "h.contents", 0, 0, 1);
  ResetView(window);
}

void DatabaseEntryCommand(HWND window, UINT command) {
  int slot = int(command) - int(kFirstDatabaseCommand);
  if (slot < 0 || slot >= DatabaseCount) return;
  CurrentDatabase = std::int16_t(slot);
  const char* contents =
      FindContext("contents", SlotContextNumber(slot)) ? "contents" : "h.contents";
  ShowTopic(window, contents, 0, 0, 1);
  ResetView(window);
}
