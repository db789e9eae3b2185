// The global search: every topic of every open database decoded line by line, without
// making it the topic on screen, and the modeless status dialog that lets the user stop.
#include "search/global_search.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

#include "resources/command_ids.h"
#include "index/indexed_search.h"
#include "platform/process.h"
#include "search_walk.h"
#include "text/searched_lines.h"
#include "text/topic_text.h"

BOOL CancelSearch = FALSE;
HWND StatusDialog = 0;

namespace {

constexpr int kTitleCapacity = 128;
constexpr int kContextNameCapacity = 256;
// Topics remaining shown for a database whose record cannot be read.
constexpr int kUnknownTopicCount = 500;

struct QuitNotice {
  bool met = false;
  int code = 0;
};
QuitNotice gQuit;

// What the status dialog is to show. The controls are written only when the search is
// serviced, so a fast search does not pay for text it never lets the screen show.
struct StatusCounts {
  const char* databaseName = "";
  int databasesLeft = 0;
  int topicsLeft = 0;
  int matched = 0;
};
StatusCounts gStatus;
DWORD gLastService = 0;
// The most search work between two looks at the queue: Escape takes effect within it.
constexpr DWORD kServiceInterval = 50;

void ShowNumber(int id, int value) {
  char text[16];
  wsprintf(text, "%d", value);
  SetDlgItemText(StatusDialog, id, text);
}

void ShowStatus() {
  if (!StatusDialog) return;
  SetDlgItemText(StatusDialog, kStatusSearchingDatabase, gStatus.databaseName);
  ShowNumber(kStatusDatabasesRemaining, gStatus.databasesLeft);
  ShowNumber(kStatusTopicsRemaining, gStatus.topicsLeft);
  ShowNumber(kStatusTopicsMatched, gStatus.matched);
}

void StopSearch(HWND dialog) {
  CancelSearch = TRUE;
  EnableWindow(GetParent(dialog), TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  StatusDialog = 0;
}

BOOL GSTATUSDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    // Cancel has the focus, so that Enter and Space cancel as Escape does.
    case WM_INITDIALOG:
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      return FALSE;
    case WM_CLOSE:
      StopSearch(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) StopSearch(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

// Empties the queue without waiting. A quit request stops the search at once (after a
// hang-up every look at the queue gives one); it is noted so that the search can ask for
// it again once it has tidied up.
bool PumpMessages() {
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      gQuit = {true, int(message.wParam)};
      return false;
    }
    if (StatusDialog && IsDialogMessage(StatusDialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return true;
}

// Whether a line the search reads holds SearchString; the title is that of the last ':n'
// line before the first such line.
bool TopicContainsSearchString(TopicBuffer* topic, char* title, CodePage page) {
  if (!TopicMayContain(SearchString, *topic, page)) return false;
  bool found = false;
  ForEachSearchedLine(topic, [&](const SearchedLine& line) {
    if (!TextContains(SearchString, line.text, page)) return true;
    std::size_t length = strnlen(line.title, kTitleCapacity - 1);
    std::memcpy(title, line.title, length);
    title[length] = '\0';
    found = true;
    return false;
  });
  return found;
}

const char* MatchName(ContextNumber topic, char* name, const char* title) {
  if (!ContextNameOf(name, kContextNameCapacity, topic) || name[0] == '\0') return title;
  const char* bang = std::strchr(name, '!');
  return bang && bang[1] != '\0' ? bang + 1 : title;
}

// Brings the status dialog up to date and empties the queue when 50 ms of work have
// passed since it was last done, or at once with `now`; false when the search must end.
bool ServiceSearch(bool now) {
  if (!now && GetTickCount() - gLastService < kServiceInterval) return true;
  ShowStatus();
  bool result = PumpMessages();
  gLastService = GetTickCount();
  return result;
}

// One topic searched; a match becomes MatchList entry *n. Then the queue is serviced when
// it is due.
void SearchTopicText(TopicWalk& walk, ContextNumber topic, int slot, int* n) {
  TopicBuffer buffer = walk.Decode(topic);
  char title[kTitleCapacity] = "";
  if (buffer.bytes && TopicContainsSearchString(&buffer, title, GetDatabaseCodePage(topic))) {
    char name[kContextNameCapacity];
    StoreMatch(*n, MatchName(topic, name, title), topic, slot, title);
    ++gStatus.matched;
    ++*n;
  }
  if (!ServiceSearch(false)) CancelSearch = TRUE;
}

struct DatabaseWalk {
  ContextNumber firstTopic = 0;
  int topicsLeft = kUnknownTopicCount;
};

// With an index the topics remaining are those it leaves to be read.
DatabaseWalk WalkOf(ContextNumber database, word_index::IndexedSearch* index) {
  DatabaseWalk walk;
  BYTE info[kDatabaseInfoSize];
  if (GetDatabaseInfo(database, info, sizeof info) != 0) return walk;
  DatabaseRecord record;
  UnpackDatabaseRecord(info, &record);
  walk.firstTopic = record.firstTopic;
  int toRead = index->TopicsToRead(database);
  walk.topicsLeft = (toRead >= 0 ? toRead : int(HeaderWord(record, kHeaderTopicCount))) - 1;
  return walk;
}

// Walks one database's topics from its first; false when the whole search ends. A
// damaged file can lead the walk round a ring that misses the first topic, so it also
// ends at any topic it has searched already. Topics that the index shows cannot hold the
// text are stepped over unread.
bool SearchDatabase(const SearchSlotList& slots, int slot, int* n,
                    word_index::IndexedSearch* index) {
  LastMatch = slots.contextNumber[slot];
  DatabaseWalk walk = WalkOf(LastMatch, index);
  gStatus.topicsLeft = walk.topicsLeft;
  if (index->NothingToRead(LastMatch)) {
    LastMatch = 0;
    return true;
  }
  TopicWalk topics(LastMatch);
  std::set<ContextNumber> searched;
  while (LastMatch != 0) {
    if (index->MustRead(LastMatch)) {
      gStatus.topicsLeft = walk.topicsLeft;
      SearchTopicText(topics, LastMatch, slot, n);
      if (*n >= kMatchListLength || CancelSearch) return false;
      --walk.topicsLeft;
    }
    searched.insert(LastMatch);
    LastMatch = NextTopic(LastMatch);
    if (LastMatch == walk.firstTopic || searched.count(LastMatch)) LastMatch = 0;
  }
  return true;
}

}  // namespace

GlobalSearchResult SearchEveryTopic(HWND window, const SearchSlotList& slots) {
  FreeMatchList();
  SlotFirstMatch = 0;
  CancelSearch = FALSE;
  gQuit = {};
  HINSTANCE instance = GetWindowInstance(window);
  DLGPROC procedure = MakeProcInstance(&GSTATUSDLG, instance);
  StatusDialog = CreateDialog(instance, "GSTATUS", window, procedure);
  EnableWindow(window, FALSE);
  gStatus = {};
  gLastService = GetTickCount();
  if (StatusDialog) SetDlgItemText(StatusDialog, kStatusSearchFor, SearchString);

  int n = 0;
  int remaining = slots.count - 1;
  // A file without an index is indexed once the search has ended, by a process of its
  // own, so that the search itself is no slower than one without indexes.
  word_index::IndexedSearch index(SearchString, true);
  for (int slot = 0; slot < slots.count; ++slot) index.Plan(slots.contextNumber[slot]);
  std::vector<int> cutSlots;
  for (int slot = slots.count - 1; slot >= 0; --slot, --remaining) {
    gStatus.databaseName = slots.databaseName[slot] ? slots.databaseName[slot] : "";
    gStatus.databasesLeft = remaining;
    bool goOn = SearchDatabase(slots, slot, &n, &index);
    if (AsciiTopicFileIsCut(slots.contextNumber[slot])) cutSlots.push_back(slot);
    if (!goOn) break;
  }
  // The last counts are shown, and what came meanwhile (an Escape, a quit) is taken.
  if (!CancelSearch && !ServiceSearch(true)) CancelSearch = TRUE;

  // A stop from the dialog has enabled the window already; a quit request has not.
  if (!CancelSearch || gQuit.met) EnableWindow(window, TRUE);
  if (StatusDialog && IsWindow(StatusDialog)) DestroyWindow(StatusDialog);
  StatusDialog = 0;
  FreeProcInstance(procedure);
  std::vector<std::string> unindexed = index.UnindexedFiles();
  if (!unindexed.empty())
    process::StartInBackground(word_index::kIndexerLimits, [&] {
      word_index::IndexFiles(unindexed, std::max(1u, std::thread::hardware_concurrency()), false,
                             false);
    });
  return {n, gQuit.met, gQuit.code, std::move(cutSlots)};
}
