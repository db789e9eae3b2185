// SPDX-License-Identifier: MIT
// Global search: the text of every topic of every open database, with the modeless
// status dialog GSTATUS. Matches go into the MatchList (topic_search.h), one per topic.
#pragma once

#include <cstddef>
#include <vector>

#include "search/topic_search.h"
#include "text/topic_text.h"

// Set when the user stops the search or a quit request arrives; cleared at each start.
extern BOOL CancelSearch;
// The status dialog while it exists, else 0.
extern HWND StatusDialog;

struct GlobalSearchResult {
  int matched;         // entries stored in the MatchList
  bool quitRequested;  // the pump met the quit request (and took it off the queue)
  int quitCode;
  // The slots searched whose ASCII topic files go on past the 256 KB that can be named:
  // the rest of those files was not searched.
  std::vector<int> cutSlots;
  // The worker processes the search was shared among, 0 when it walked on this thread.
  std::size_t workers = 0;
};

// The most worker processes a global search is shared among (one a processor unless
// set): a search with enough topics to read is searched by them, with the same matches
// in the same order; 1 keeps every search on this thread.
extern unsigned GlobalSearchJobs;

// Searches every topic of every slot, from the last slot down, for SearchString, after
// freeing the MatchList. The main window is disabled meanwhile; after a topic, once 50 ms
// (GetTickCount) have passed since it was last done, the status dialog is brought up to
// date and the message queue emptied, and so once more at the end. Escape or Cancel in
// the status dialog ends the search after the topic it is on. The main window is
// enabled again and the dialog gone on return.
GlobalSearchResult SearchEveryTopic(HWND window, const SearchSlotList& slots);
