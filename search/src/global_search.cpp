// SPDX-License-Identifier: MIT
// The global search: every topic of every open database decoded line by line, without
// making it the topic on screen, and the modeless status dialog that lets the user stop.
#include "search/global_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "resources/command_ids.h"
#include "index/indexed_search.h"
#include "index/search_workers.h"
#include "platform/kernel/process.h"
#include "search_walk.h"
#include "text/searched_lines.h"
#include "text/topic_text.h"

BOOL CancelSearch = FALSE;
HWND StatusDialog = 0;
unsigned GlobalSearchJobs = std::max(1u, std::thread::hardware_concurrency());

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

// With an index the topics remaining are those it leaves to be read; without `index`
// they are the database's topics, as when it has no index.
DatabaseWalk WalkOf(ContextNumber database, word_index::IndexedSearch* index) {
  DatabaseWalk walk;
  BYTE info[kDatabaseInfoSize];
  if (GetDatabaseInfo(database, info, sizeof info) != 0) return walk;
  DatabaseRecord record;
  UnpackDatabaseRecord(info, &record);
  walk.firstTopic = record.firstTopic;
  int toRead = index ? index->TopicsToRead(database) : -1;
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

// ---- The search shared among worker processes ----------------------------------------
//
// A search with enough topics to read is shared among worker processes forked from this
// one, whose engine has every database open as this one has. With many slots each worker
// walks whole slots, as SearchDatabase walks them, taking the next slot as soon as it is
// free and reading its file's index itself (here they would be read one after another);
// with few, the indexes are read here and the walk of each slot is listed first and cut
// into pieces, so that a large database is shared too. The
// matches of each piece are taken here in the walk's order, so that the MatchList is the
// one the walk on this thread gives; the status dialog shows the walk as far as the
// pieces taken in order, and the queue is serviced every 50 ms while the workers work.

// One worker for about this many topics: below it the forks cost more than they save.
constexpr std::size_t kTopicsAWorker = 256;
// Topics a piece of a listed walk: small enough to share one large database out.
constexpr std::size_t kTopicsAPiece = 64;

struct SlotTopics {
  int slot = 0;
  DatabaseWalk walk;
  bool listed = false;
  std::vector<ContextNumber> topics;  // when listed: those to read, in order
};

// Topics [first, last) of a listed walk, or the whole walk of a slot that is not listed.
struct Piece {
  std::size_t slotTopics;
  std::size_t first, last;
};

struct PieceMatch {
  std::uint32_t at;  // the topic's place among those the slot's walk reads
  ContextNumber topic;
  std::string title;
};
struct PieceResult {
  std::uint32_t read = 0;  // topics read
  ContextNumber lastRead = 0;
  int topicsLeft = 0;                  // the walk's count of topics to read at its start
  std::vector<std::string> unindexed;  // the files met without an index to use
  std::vector<PieceMatch> matches;
};

// The walk of SearchDatabase over one slot, handing each topic it reads to
// read(topic, place) until that returns false.
template <typename Read>
void WalkSlot(ContextNumber cn, ContextNumber firstTopic, word_index::IndexedSearch* index,
              Read read) {
  if (index->NothingToRead(cn)) return;
  std::set<ContextNumber> searched;
  for (std::uint32_t at = 0; cn != 0;) {
    if (index->MustRead(cn) && !read(cn, at++)) return;
    searched.insert(cn);
    cn = NextTopic(cn);
    if (cn == firstTopic || searched.count(cn)) cn = 0;
  }
}

// A file's path among those to index, once.
void AddPath(std::vector<std::string>* paths, const std::string& path) {
  if (std::find(paths->begin(), paths->end(), path) == paths->end()) paths->push_back(path);
}

// With two slots or more for each worker, whole slots share the work out well enough.
bool WholeSlots(const SearchSlotList& slots) {
  return std::size_t(slots.count) >= 2 * std::size_t{GlobalSearchJobs};
}

// Whether the slots hold enough topics to read to pay for workers: the counts the status
// dialog starts from, those of the indexes when `index` is given.
bool WorthWorkers(const SearchSlotList& slots, word_index::IndexedSearch* index) {
  if (GlobalSearchJobs < 2) return false;
  std::size_t topics = 0;
  for (int slot = 0; slot < slots.count; ++slot)
    topics += std::max(0, WalkOf(slots.contextNumber[slot], index).topicsLeft + 1);
  return topics >= 2 * kTopicsAWorker;
}

// Runs in a worker: what the piece's topics give, packed as four 32-bit words (the topics
// read, the last read, the walk's count of topics to read and the bytes of the paths that
// follow), the paths of the files the search has met without an index to use (each ended
// by a NUL), and for each match its place, its topic and its title (three 32-bit words,
// the last the title's length, then its bytes). A whole slot's walk reads its file's
// index here.
std::string SearchPiece(const SearchSlotList& slots, const SlotTopics& planned, const Piece& piece,
                        word_index::IndexedSearch* index) {
  ContextNumber database = slots.contextNumber[planned.slot];
  int topicsLeft = planned.listed ? planned.walk.topicsLeft : WalkOf(database, index).topicsLeft;
  std::string paths;
  if (!planned.listed)
    for (const std::string& path : index->UnindexedFiles()) paths += path + '\0';
  std::uint32_t head[4] = {0, 0, static_cast<std::uint32_t>(topicsLeft),
                           static_cast<std::uint32_t>(paths.size())};
  std::string packed(sizeof head, '\0');
  packed += paths;
  // The walk's tables are loaded at the first topic to read, which an index may leave out.
  std::optional<TopicWalk> walk;
  // Every topic of a database has its page; a walk that strays is read in its topics' pages.
  CodePage page = GetDatabaseCodePage(database);
  auto read = [&](ContextNumber topic, std::uint32_t at) {
    ++head[0];
    head[1] = topic;
    if (!walk) walk.emplace(database);
    TopicBuffer buffer = walk->Decode(topic);
    char title[kTitleCapacity] = "";
    CodePage topicPage =
        DatabaseHandleOf(topic) == DatabaseHandleOf(database) ? page : GetDatabaseCodePage(topic);
    if (!buffer.bytes || !TopicContainsSearchString(&buffer, title, topicPage)) return true;
    std::uint32_t match[3] = {at, topic, std::uint32_t(std::strlen(title))};
    packed.append(reinterpret_cast<const char*>(match), sizeof match);
    packed.append(title, match[2]);
    return true;
  };
  if (planned.listed) {
    for (std::size_t t = piece.first; t < piece.last; ++t)
      read(planned.topics[t], std::uint32_t(t));
  } else {
    WalkSlot(database, planned.walk.firstTopic, index, read);
  }
  std::memcpy(packed.data(), head, sizeof head);
  return packed;
}

PieceResult UnpackResult(const std::string& packed) {
  PieceResult result;
  std::uint32_t head[4], match[3];
  if (packed.size() < sizeof head) return result;
  std::memcpy(head, packed.data(), sizeof head);
  result.read = head[0];
  result.lastRead = head[1];
  result.topicsLeft = static_cast<int>(head[2]);
  std::size_t pathBytes = std::min<std::size_t>(head[3], packed.size() - sizeof head);
  std::string_view paths(packed.data() + sizeof head, pathBytes);
  while (!paths.empty()) {
    std::size_t end = std::min(paths.find('\0'), paths.size());
    result.unindexed.emplace_back(paths.substr(0, end));
    paths.remove_prefix(std::min(end + 1, paths.size()));
  }
  for (std::size_t at = sizeof head + pathBytes; packed.size() - at >= sizeof match;) {
    std::memcpy(match, packed.data() + at, sizeof match);
    at += sizeof match;
    if (packed.size() - at < match[2]) break;
    result.matches.push_back({match[0], match[1], packed.substr(at, match[2])});
    at += match[2];
  }
  return result;
}

class SharedSearch {
 public:
  SharedSearch(const SearchSlotList& slots, word_index::IndexedSearch* index)
      : slots_(slots), index_(index) {}

  // Cuts the work into pieces, servicing the queue meanwhile; false when the search was
  // stopped before it began. Whole slots are walked without reading their indexes here
  // but for the first one's, whose count the status dialog shows until a worker's comes.
  bool Plan() {
    LastMatch = slots_.contextNumber[slots_.count - 1];
    bool listed = !WholeSlots(slots_);
    for (int slot = slots_.count - 1; slot >= 0; --slot) {
      SlotTopics planned;
      planned.slot = slot;
      bool readIndex = listed || slot == slots_.count - 1;
      planned.walk = WalkOf(slots_.contextNumber[slot], readIndex ? index_ : nullptr);
      planned.listed = listed;
      if (listed)
        WalkSlot(slots_.contextNumber[slot], planned.walk.firstTopic, index_,
                 [&](ContextNumber topic, std::uint32_t) {
                   planned.topics.push_back(topic);
                   return true;
                 });
      planned_.push_back(std::move(planned));
      const SlotTopics& topics = planned_.back();
      if (!listed) {
        pieces_.push_back(
            {planned_.size() - 1, 0, std::size_t(std::max(0, topics.walk.topicsLeft + 1))});
      }
      for (std::size_t at = 0; listed && at < topics.topics.size(); at += kTopicsAPiece)
        pieces_.push_back(
            {planned_.size() - 1, at, std::min(topics.topics.size(), at + kTopicsAPiece)});
      if (slot == slots_.count - 1) ShowWalkAt(0, 0);
      if (!ServiceSearch(false)) CancelSearch = TRUE;
      if (CancelSearch) return false;
    }
    results_.resize(pieces_.size());
    return true;
  }

  // Searches the pieces, the workers' first and then whatever they left; gives the
  // number of matches stored.
  int Run() {
    std::vector<std::size_t> weights;
    for (const Piece& piece : pieces_) weights.push_back(piece.last - piece.first);
    unsigned workers = search_workers::WorkersFor(weights, GlobalSearchJobs, kTopicsAWorker);
    if (workers > 1) {
      bool released = false;
      search_workers::Pool pool(
          weights, workers,
          [&](std::size_t i) {
            // The descriptor this process reads by is not to be moved by its workers.
            if (!std::exchange(released, true)) ReleaseFileHandle();
            return SearchPiece(slots_, planned_[pieces_[i].slotTopics], pieces_[i], index_);
          },
          WholeSlots(slots_) ? search_workers::Sharing::kNextFree : search_workers::Sharing::kRuns);
      // Whole slots' workers are forked one at a time, what they found taken in between:
      // a search that has its matches from the first slots forks no more.
      bool forking = pool.Fork();
      bool ended = false;
      while (!ended && !Finished()) {
        DWORD since = GetTickCount() - gLastService;
        int wait = forking || since >= kServiceInterval ? 0 : int(kServiceInterval - since);
        ended = pool.Gather(wait, [&](std::size_t i, std::string&& packed) {
          if (i < results_.size()) results_[i] = UnpackResult(packed);
        });
        TakeDone();
        if (!Finished() && !ServiceSearch(false)) CancelSearch = TRUE;
        if (forking && !ended && !Finished()) forking = pool.Fork();
      }
      workersStarted_ = pool.Started();
      // Workers still running when the search ends are stopped and reaped here.
    }
    while (!Finished()) {
      const Piece& piece = pieces_[taken_];
      results_[taken_] =
          UnpackResult(SearchPiece(slots_, planned_[piece.slotTopics], piece, index_));
      TakeDone();
      if (!Finished() && !ServiceSearch(false)) CancelSearch = TRUE;
    }
    return n_;
  }

  // The slot the walk ended in: every slot from the last down to it was searched.
  int LastSlotSearched() const {
    if (taken_ < pieces_.size()) return planned_[pieces_[taken_].slotTopics].slot;
    return n_ >= kMatchListLength ? planned_[pieces_[taken_ - 1].slotTopics].slot : 0;
  }
  std::size_t WorkersStarted() const { return workersStarted_; }
  // The files the workers met without an index to use.
  const std::vector<std::string>& Unindexed() const { return unindexed_; }

 private:
  bool Finished() const {
    return taken_ == pieces_.size() || n_ >= kMatchListLength || CancelSearch;
  }

  // The status as the walk on this thread shows it at the topic of place `at` among
  // those the walk of planned_[p] reads.
  void ShowWalkAt(std::size_t p, std::size_t at) {
    int slot = planned_[p].slot;
    gStatus.databaseName = slots_.databaseName[slot] ? slots_.databaseName[slot] : "";
    gStatus.databasesLeft = slot;
    gStatus.topicsLeft = planned_[p].walk.topicsLeft - int(at);
    gStatus.matched = n_;
  }

  // Stores the matches of the pieces done, in order, up to the MatchList's end.
  void TakeDone() {
    while (taken_ < pieces_.size() && results_[taken_] && n_ < kMatchListLength) {
      const Piece& piece = pieces_[taken_];
      const PieceResult& result = *results_[taken_];
      SlotTopics& planned = planned_[piece.slotTopics];
      int slot = planned.slot;
      if (!planned.listed) planned.walk.topicsLeft = result.topicsLeft;
      for (const std::string& path : result.unindexed) AddPath(&unindexed_, path);
      ContextNumber last = result.lastRead;
      std::size_t lastAt = piece.first + result.read - 1;
      if (!planned.listed) lastAt = result.read - 1;
      for (const PieceMatch& match : result.matches) {
        char name[kContextNameCapacity];
        StoreMatch(n_, MatchName(match.topic, name, match.title.c_str()), match.topic, slot,
                   match.title.c_str());
        last = match.topic;
        lastAt = match.at;
        if (++n_ >= kMatchListLength) break;
      }
      if (result.read > 0) {
        LastMatch = last;
        ShowWalkAt(piece.slotTopics, lastAt);
      } else if (!planned.listed) {
        // The walk on this thread shows a slot it reads nothing of at its start.
        ShowWalkAt(piece.slotTopics, 0);
      }
      ++taken_;
    }
    if (taken_ == pieces_.size() && n_ < kMatchListLength) LastMatch = 0;
  }

  const SearchSlotList& slots_;
  word_index::IndexedSearch* index_;
  std::vector<SlotTopics> planned_;  // from the last slot down
  std::vector<Piece> pieces_;
  std::vector<std::optional<PieceResult>> results_;
  std::size_t taken_ = 0;
  int n_ = 0;
  std::size_t workersStarted_ = 0;
  std::vector<std::string> unindexed_;
};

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
  // Workers that walk whole slots read their indexes themselves.
  bool wholeSlots = GlobalSearchJobs >= 2 && WholeSlots(slots);
  if (!wholeSlots)
    for (int slot = 0; slot < slots.count; ++slot) index.Plan(slots.contextNumber[slot]);
  std::vector<int> cutSlots;
  std::vector<std::string> unindexed;
  std::size_t workers = 0;
  if (WorthWorkers(slots, wholeSlots ? nullptr : &index)) {
    SharedSearch shared(slots, &index);
    int lastSlot = slots.count - 1;
    if (shared.Plan()) {
      n = shared.Run();
      lastSlot = shared.LastSlotSearched();
    }
    workers = shared.WorkersStarted();
    unindexed = shared.Unindexed();
    for (int slot = slots.count - 1; slot >= lastSlot; --slot)
      if (AsciiTopicFileIsCut(slots.contextNumber[slot])) cutSlots.push_back(slot);
  } else {
    for (int slot = slots.count - 1; slot >= 0; --slot, --remaining) {
      gStatus.databaseName = slots.databaseName[slot] ? slots.databaseName[slot] : "";
      gStatus.databasesLeft = remaining;
      bool goOn = SearchDatabase(slots, slot, &n, &index);
      if (AsciiTopicFileIsCut(slots.contextNumber[slot])) cutSlots.push_back(slot);
      if (!goOn) break;
    }
  }
  // The last counts are shown, and what came meanwhile (an Escape, a quit) is taken.
  if (!CancelSearch && !ServiceSearch(true)) CancelSearch = TRUE;

  // A stop from the dialog has enabled the window already; a quit request has not.
  if (!CancelSearch || gQuit.met) EnableWindow(window, TRUE);
  if (StatusDialog && IsWindow(StatusDialog)) DestroyWindow(StatusDialog);
  StatusDialog = 0;
  FreeProcInstance(procedure);
  for (const std::string& path : index.UnindexedFiles()) AddPath(&unindexed, path);
  if (!unindexed.empty())
    process::StartInBackground(word_index::kIndexerLimits, [&] {
      word_index::IndexFiles(unindexed, std::max(1u, std::thread::hardware_concurrency()), false,
                             false);
    });
  return {n, gQuit.met, gQuit.code, std::move(cutSlots), workers};
}
