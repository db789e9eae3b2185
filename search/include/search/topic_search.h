// SPDX-License-Identifier: MIT
// Topic search: the search string, the last match, the MatchList and the two dialogs
// that Search, Continue Search, Duplicate Search and the global search share.
//
// Lookups go through CMPTOPIC (topic_patterns.h), database by database in search order:
// from a slot s the next slot is s - 1, wrapping from 0 to the last slot in use.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "platform/user/user.h"

constexpr int kSearchStringLength = 80;
constexpr int kMatchListLength = 100;
constexpr int kSearchSlots = 100;

// The last string SEARCHDLG accepted; empty at start.
extern char SearchString[kSearchStringLength + 1];
// The topic the last search found (or walked, after a duplicate or global search); 0 none.
extern ContextNumber LastMatch;
extern std::int16_t SearchStart;  // slot where the last Search began
extern std::int16_t SearchSlot;   // slot being searched, or where LastMatch was found

constexpr int kMatchTitleLength = 80;
constexpr int kMatchDatabaseLength = 32;
struct MatchEntry {
  HGLOBAL name;  // a movable block with the listed text and its NUL; 0 = empty entry
  ContextNumber contextNumber;
  std::int16_t slot;  // becomes CurrentDatabase when the entry is shown
  // What the list shows beside the name, so that equal names can be told apart: the
  // topic's title, and the name its database is shown by (the viewer sets it).
  char title[kMatchTitleLength + 1];
  char database[kMatchDatabaseLength + 1];
};
// Owns the name blocks until the next duplicate or global search, or FreeMatchList.
extern MatchEntry MatchList[kMatchListLength];
extern std::int16_t MatchCount;     // entries of the current list, 0 to 100
extern std::int16_t MatchPosition;  // the entry shown last

// The open databases as the searches see them, slot by slot (the viewer fills it from
// its table of open databases; a database without a name has its file's name here).
struct SearchSlotList {
  int count;
  ContextNumber contextNumber[kSearchSlots];
  const char* databaseName[kSearchSlots];
};

// Frees every name block and empties every entry; MatchCount becomes 0.
void FreeMatchList();
// Stores entry n with a copy of `name` (an entry whose block cannot be had lists "") and
// the topic's title (cut to its field); the database's name is left for the viewer.
void StoreMatch(int n, const char* name, ContextNumber topic, int slot, const char* title);

// SRCHDLG: asks for a search string. 1 when one was accepted (it is in SearchString),
// 0 for Cancel.
int RunSearchDialog(HWND window);
// DUPDLG over the MatchCount entries, entry MatchPosition selected. 1 + the chosen
// index, or 0.
int RunMatchListDialog(HWND window);

// Search: from `currentSlot` through every slot in search order; sets SearchStart,
// SearchSlot and LastMatch and returns the match, 0 when no database has one.
ContextNumber FindFirstMatch(HWND window, const SearchSlotList& slots, int currentSlot);
// Continue Search, after a search that left SearchString and LastMatch set: the next
// match after LastMatch in its database, else in the slots after SearchSlot up to
// SearchStart. A lookup that comes round to the database's first match again has
// passed its last one. Returns the match (also in LastMatch), 0 when there is none.
ContextNumber FindNextMatch(HWND window, const SearchSlotList& slots);

// Makes a match the topic on screen without recording it and gives its title (the
// viewer's ShowTopic with record 0).
using ShowMatchQuietly = const char* (*)(HWND window, ContextNumber topic);
// Duplicate Search's walk: every match of every slot from the last down, into the
// MatchList (freed first), until 100; a slot's walk ends when it comes round to a match
// it has already listed. Returns the number of entries.
int CollectMatches(HWND window, const SearchSlotList& slots, ShowMatchQuietly show);

// Frees the MatchList and forgets the search string and the last match (at exit, and
// for a fresh start in tests).
void ResetSearchState();
