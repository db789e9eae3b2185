// SPDX-License-Identifier: MIT
// The Open, Close and List commands. The dialogs and the table's upkeep are in databases/;
// what is left here is the topic on screen.
#include <algorithm>
#include <vector>

#include "command_handlers.h"
#include "databases/dialogs.h"
#include "search/topic_search.h"
#include "viewer/topic.h"
#include "viewer/window.h"

void OpenCommand(HWND window, UINT) {
  OpenedDatabase opened = OpenDatabaseCommand(window, CurrentTopic.contextNumber);
  if (opened.database == 0) return;
  // A new file's own first topic stands as the topic being left, so that ShowTopic
  // records it in the back trace.
  if (opened.entered) CurrentTopic.contextNumber = opened.database;
  ShowTopic(window, "h.contents", 0, 0, 1);
  ResetView(window);
}

namespace {

std::vector<WORD> OpenHandles() {
  std::vector<WORD> handles;
  for (int slot = 0; slot < DatabaseCount; ++slot)
    handles.push_back(DatabaseHandleOf(SlotContextNumber(slot)));
  return handles;
}

bool InClosed(const std::vector<WORD>& closed, ContextNumber topic) {
  return topic != 0 &&
         std::find(closed.begin(), closed.end(), DatabaseHandleOf(topic)) != closed.end();
}

// The back trace without the entries of closed databases, its order kept.
void DropFromBackTrace(const std::vector<WORD>& closed) {
  std::vector<ContextNumber> kept;
  while (ContextNumber topic = PopBackTrace())
    if (!InClosed(closed, topic)) kept.push_back(topic);
  for (auto at = kept.rbegin(); at != kept.rend(); ++at) RecordBackTrace(*at);
}

void DropFromHistory(const std::vector<WORD>& closed) {
  int kept = 0;
  for (int n = 0; n < kHistoryLength && HistoryList[n].title[0] != '\0'; ++n)
    if (!InClosed(closed, HistoryList[n].contextNumber)) HistoryList[kept++] = HistoryList[n];
  for (int n = kept; n < kHistoryLength; ++n) HistoryList[n] = HistoryEntry{};
}

void DropFromMatchList(const std::vector<WORD>& closed) {
  int kept = 0;
  int position = MatchPosition;
  for (int n = 0; n < MatchCount; ++n) {
    MatchEntry& entry = MatchList[n];
    if (InClosed(closed, entry.contextNumber)) {
      if (entry.name) GlobalFree(entry.name);
      entry = MatchEntry{};
      if (n <= MatchPosition) --position;
      continue;
    }
    if (kept != n) {
      MatchList[kept] = entry;
      entry = MatchEntry{};
    }
    ++kept;
  }
  MatchCount = std::int16_t(kept);
  // -1 when the entry shown last and all before it went: the next one is then the first.
  MatchPosition = std::int16_t(kept == 0 ? 0 : std::clamp(position, -1, kept - 1));
}

}  // namespace

// The entries of a closed file leave the history, the back trace and the MatchList, so
// that none of them later opens a page of a file no longer there, or of another file
// that took its slot.
void CloseCommand(HWND window, UINT) {
  std::vector<WORD> before = OpenHandles();
  CloseDatabaseCommand(window);
  std::vector<WORD> after = OpenHandles();
  std::vector<WORD> closed;
  for (WORD handle : before)
    if (std::find(after.begin(), after.end(), handle) == after.end()) closed.push_back(handle);
  if (closed.empty()) return;
  DropFromBackTrace(closed);
  DropFromHistory(closed);
  DropFromMatchList(closed);
}

void ListCommand(HWND window, UINT) { ListDatabasesCommand(window); }
