// SPDX-License-Identifier: MIT
// Search, Continue Search, Duplicate Search, View Next List Item, Global Search, All
// Table of Contents and the Databases menu's entries on the headless harness.
#include <chrono>
#include <fstream>
#include <functional>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "search/contents.h"
#include "search/global_search.h"
#include "index/indexed_search.h"
#include "search/topic_search.h"
#include "text/topic_text.h"

namespace {

constexpr int kAllContents = 130, kBacktrack = 500;
constexpr int kSearch = 260, kContinue = 270, kDuplicate = 280, kNextItem = 290, kGlobal = 295;
constexpr int kTopicList = 101;

std::string Topic(const std::string& names, const std::string& title, const std::string& body) {
  return ".topic " + names + "\n:n" + title + "\n" + body + "\n";
}

std::string Database(const std::string& name, const std::string& topics) {
  return ".database " + name + "\n" + topics;
}

// A clock for GetTickCount on which each reading is `step` milliseconds after the last,
// so that the search's own checks of the time are its work: with a step of 50 the
// queue is emptied after every topic.
class SteppingClock {
 public:
  explicit SteppingClock(DWORD step) {
    step_ = step;
    platform_testing::SetTickSource([] { return now_ += step_; });
  }
  ~SteppingClock() { platform_testing::SetTickSource(nullptr); }

 private:
  static inline DWORD now_ = 0;
  static inline DWORD step_ = 0;
};

// A viewer over help files in folders slot0, slot1, ... of the test's folder, so that
// each file takes the slot of its number (files of one name would be one database).
class SearchRun : public ViewerRun {
 public:
  explicit SearchRun(const std::vector<std::string>& sources) {
    ResetSearchState();
    fs::path root = TestDirectory();
    std::string helpFiles;
    for (std::size_t slot = 0; slot < sources.size(); ++slot) {
      fs::path folder = root / ("slot" + std::to_string(slot));
      BuildHelp(folder / ("help" + std::to_string(slot) + ".hlp"), sources[slot]);
      helpFiles += (slot ? ":" : "") + folder.string();
    }
    Start(helpFiles.c_str());
  }
  ~SearchRun() {
    Quit();
    ResetSearchState();
  }

  void Command(int id, const std::string& typedAhead = "") {
    Harness().Command(Window(), id, typedAhead);
  }
  // Runs a command that asks for a search string and gives it this one.
  void SearchWith(int id, const std::string& text) { Command(id, "type " + text + "\nkey Enter"); }

  std::string FirstLine() const { return Row(RowOfLine(0)); }
  // The open message box as "caption|text|icon", "" when none is open; answered.
  std::string TakeBox() {
    const auto* box = Harness().OpenMessageBox();
    if (!box) return "";
    std::string seen = box->caption + "|" + box->text + "|" + std::to_string(box->type & 0xF0);
    Harness().AnswerMessageBox();
    return seen;
  }
  void SetCurrentDatabase(int slot) {
    OnProgram([slot] { CurrentDatabase = std::int16_t(slot); });
  }
};

// The first column of each list row: the entry's name.
std::vector<std::string> Names(const std::vector<std::string>& rows) {
  std::vector<std::string> names;
  for (const std::string& row : rows) names.push_back(row.substr(0, row.find("  ")));
  return names;
}

const std::string kInformation = std::to_string(MB_ICONINFORMATION);
const std::string kExclamation = std::to_string(MB_ICONEXCLAMATION);
const std::string kStop = std::to_string(MB_ICONHAND);

TEST(Search, LooksFromTheCurrentSlotDownwardsThenContinuesRoundToWhereItBegan) {
  SearchRun viewer({
      Database("zero", Topic("h.contents", "Zero", "In zero") + Topic("target", "T0", "Target 0")),
      Database("one", Topic("h.contents", "One", "In one")),
      Database("two", Topic("h.contents", "Two", "In two")),
      Database("three", Topic("h.contents", "Three", "In three") +
                            Topic("target", "T3", "Target 3") + Topic("targets", "T3b", "More 3")),
  });
  ASSERT_EQ(DatabaseCount, 4);
  viewer.SetCurrentDatabase(2);

  viewer.Command(kSearch);
  ASSERT_EQ(viewer.Harness().OpenDialogName(), "SRCHDLG");
  EXPECT_EQ(viewer.Harness().Dialogs().back().caption, "Search for Topic");
  EXPECT_EQ(viewer.Harness().FocusedItem(), 100);
  viewer.Harness().PressButton(1);  // nothing typed
  EXPECT_EQ(viewer.TakeBox(), "Error|No search string entered.|" + kStop);
  EXPECT_EQ(viewer.Harness().OpenDialogName(), "SRCHDLG");
  EXPECT_EQ(viewer.Harness().FocusedItem(), 100);  // back in the field for the string
  viewer.Harness().Type("tar?et*");
  viewer.Harness().PressButton(1);

  // Slots 2, 1, 0: the match in slot 0 is found before the one in slot 3.
  EXPECT_EQ(viewer.FirstLine(), "Target 0");
  EXPECT_EQ(CurrentDatabase, 0);  // the search lands in slot 0
  EXPECT_STREQ(SearchString, "tar?et*");

  viewer.Command(kContinue);  // slot 0 has no more; on round to slot 3
  EXPECT_EQ(viewer.FirstLine(), "Target 3");
  viewer.Command(kContinue);  // "*" takes the "s" of "targets"
  EXPECT_EQ(viewer.FirstLine(), "More 3");
  viewer.Command(kContinue);  // the next slot, 2, is where the search began
  EXPECT_EQ(viewer.TakeBox(), "Continue Search|No more topic matches.|" + kInformation);
  viewer.Command(kContinue);
  EXPECT_EQ(viewer.TakeBox(),
            "Error|You must start a search before you can continue one.|" + kExclamation);
  EXPECT_EQ(viewer.FirstLine(), "More 3");

  // The string is offered again, all selected, so typing replaces it.
  viewer.Command(kSearch);
  EXPECT_EQ(viewer.Harness().ItemText(100), "tar?et*");
  viewer.Harness().Type("missing");
  viewer.Harness().PressButton(1);
  EXPECT_EQ(viewer.TakeBox(), "Search|Topic not found in any database.|" + kInformation);
  EXPECT_STREQ(SearchString, "missing");

  // Cancel keeps the string, and each found topic was recorded in the back trace.
  viewer.Command(kSearch, "type other\nkey Escape");
  EXPECT_STREQ(SearchString, "missing");
  viewer.Command(kBacktrack);
  EXPECT_EQ(viewer.FirstLine(), "Target 3");
}

// The database a search lands in is the current one: the caption names it, and the
// table of contents and the steps through stored order are its own; Last goes back to
// the database before. So for every way a search shows a topic.
TEST(Search, TheDatabaseASearchLandsInBecomesCurrent) {
  SearchRun viewer({
      Database("zero", Topic("h.contents", "Zero", "In zero") + Topic("target", "T0", "Target 0") +
                           Topic("after", "A0", "After 0")),
      Database("one", Topic("h.contents", "One", "In one") + Topic("more", "M1", "More 1")),
  });
  constexpr int kTableOfContents = 240, kLast = 210, kNext = 220, kBack = 230;
  auto caption = [&] {
    char text[128] = "";
    GetWindowText(viewer.Window(), text, sizeof text);
    return std::string(text);
  };
  const struct {
    const char* label;
    std::function<void()> search;
  } searches[] = {
      {"Search", [&] { viewer.SearchWith(kSearch, "TARGET"); }},
      {"Continue Search",
       [&] {
         viewer.SearchWith(kSearch, "*t*");  // "In one"'s h.contents, then zero's topics
         viewer.Command(kContinue);
         viewer.Command(kContinue);
       }},
      {"Duplicate Search",
       [&] {
         viewer.SearchWith(kDuplicate, "target");
         viewer.Harness().PressButton(1);
       }},
      {"Global Search",
       [&] {
         viewer.SearchWith(kGlobal, "Target 0");
         viewer.Harness().PressButton(1);
       }},
  };
  for (const auto& s : searches) {
    viewer.SetCurrentDatabase(1);
    viewer.Command(kTableOfContents);
    ASSERT_EQ(viewer.FirstLine(), "In one") << s.label;
    s.search();
    ASSERT_EQ(viewer.FirstLine(), "Target 0") << s.label;
    EXPECT_EQ(CurrentDatabase, 0) << s.label;
    EXPECT_EQ(caption().substr(0, 5), "zero:") << s.label;
    viewer.Command(kNext);
    EXPECT_EQ(viewer.FirstLine(), "After 0") << s.label;
    viewer.Command(kBack);
    viewer.Command(kBack);
    EXPECT_EQ(viewer.FirstLine(), "In zero") << s.label;
    viewer.Command(kBack);  // the first topic of the current database: no step further
    EXPECT_EQ(viewer.FirstLine(), "In zero") << s.label;
    viewer.Command(kNext);
    viewer.Command(kTableOfContents);
    EXPECT_EQ(viewer.FirstLine(), "In zero") << s.label;
    viewer.OnProgram([&] { ShowTopic(viewer.Window(), nullptr, 0, SlotContextNumber(1), 1); });
    viewer.Command(kLast);
    viewer.Command(kLast);
    EXPECT_EQ(viewer.FirstLine(), "In one") << s.label;
    EXPECT_EQ(CurrentDatabase, 1) << s.label;
    EXPECT_EQ(caption().substr(0, 4), "one:") << s.label;
  }
}

TEST(Search, DoesNothingWithoutADatabase) {
  SearchRun viewer({});
  for (int id : {kSearch, kDuplicate, kGlobal}) {
    viewer.Command(id);
    EXPECT_EQ(viewer.Harness().OpenDialogName(), "") << id;
  }
  viewer.Command(kNextItem);
  EXPECT_EQ(viewer.TakeBox(), "");
}

std::string NumberedTopics(int first, int last) {
  std::string topics;
  for (int k = first; k <= last; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "m%03d", k);
    topics += Topic(name, std::string("Title ") + name, std::string("Body ") + name);
  }
  return topics;
}

TEST(DuplicateSearch, ListsTheFirstHundredFromTheLastSlotDownAndWalksThem) {
  SearchRun viewer({
      Database("low", Topic("h.contents", "Low", "Low contents") + NumberedTopics(1, 30)),
      Database("high", Topic("h.contents", "High", "High contents") + NumberedTopics(31, 120)),
  });
  auto& h = viewer.Harness();
  ASSERT_EQ(viewer.FirstLine(), "High contents");

  viewer.SearchWith(kDuplicate, "m*");
  EXPECT_EQ(viewer.TakeBox(), "Duplicate search|Limit of 100 matches found.|" + kInformation);
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  EXPECT_EQ(h.Dialogs().back().caption, "Topics Found");
  std::vector<std::string> names = Names(h.ListItems(kTopicList));
  ASSERT_EQ(names.size(), 100u);
  EXPECT_EQ(names[0], "m031");
  EXPECT_EQ(names[89], "m120");
  EXPECT_EQ(names[90], "m001");
  EXPECT_EQ(names[99], "m010");
  EXPECT_EQ(h.ListSelection(kTopicList), 0);

  h.ChooseListItem(kTopicList, 95, /*doubleClick=*/true);
  EXPECT_EQ(viewer.FirstLine(), "Body m006");
  EXPECT_EQ(CurrentDatabase, 0);
  EXPECT_STREQ(HistoryList[0].title, "Title m006");
  viewer.Command(kNextItem);
  EXPECT_EQ(viewer.FirstLine(), "Body m007");
  for (int k = 0; k < 3; ++k) viewer.Command(kNextItem);
  EXPECT_EQ(viewer.FirstLine(), "Body m010");

  // Past the last entry the list opens again on it; Cancel leaves the topic as it is.
  viewer.Command(kNextItem);
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  EXPECT_EQ(h.ListSelection(kTopicList), 99);
  h.PressButton(2);
  EXPECT_EQ(viewer.FirstLine(), "Body m010");
  viewer.Command(kNextItem);
  h.ChooseListItem(kTopicList, 0);
  h.PressButton(1);
  EXPECT_EQ(viewer.FirstLine(), "Body m031");
  EXPECT_EQ(CurrentDatabase, 1);

  // The back trace leads from the chosen topic to the one that was on screen.
  viewer.Command(kBacktrack);
  EXPECT_EQ(viewer.FirstLine(), "Body m010");
}

TEST(DuplicateSearch, CancelOrNoMatchBringsBackTheTopicOnScreen) {
  SearchRun viewer({Database("db", Topic("h.contents", "Contents", "Here") +
                                       Topic("alpha", "Alpha", "Alpha text") +
                                       Topic("alps", "Alps", "Alps text"))});
  auto& h = viewer.Harness();
  viewer.SearchWith(kDuplicate, "al*");
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  EXPECT_EQ(Names(h.ListItems(kTopicList)), (std::vector<std::string>{"alpha", "alps"}));
  // Behind the list (as wide as the screen) stands the topic that was on screen, not the
  // last match.
  EXPECT_STREQ(CurrentTopic.title, "Contents");
  h.PressButton(2);
  EXPECT_EQ(viewer.FirstLine(), "Here");
  EXPECT_EQ(CurrentTopic.contextNumber, FindContext("h.contents", SlotContextNumber(0)));

  viewer.Command(kNextItem);  // the list is kept
  EXPECT_EQ(viewer.FirstLine(), "Alps text");
  viewer.SearchWith(kDuplicate, "zz*");
  EXPECT_EQ(viewer.TakeBox(), "Search|Topic not found in any database.|" + kInformation);
  EXPECT_EQ(viewer.FirstLine(), "Alps text");
  EXPECT_EQ(MatchCount, 0);
  // The walk ended normally: nothing to continue.
  viewer.Command(kContinue);
  EXPECT_EQ(viewer.TakeBox(),
            "Error|You must start a search before you can continue one.|" + kExclamation);
}

const std::string kPrintTopics =
    Topic("h.contents", "Contents", "Nothing to see") +
    Topic("frozen", "Frozen", ":z 2\nprint in the heading\nprint again\nbody without it") +
    Topic("setup", "Setup", "the PRINTER SETUP dialog") + Topic("imprint", "Imprint", "Imprint") +
    Topic("thrice", "Thrice", "print\nprint\nprint") +
    Topic("negative", "Negative", ":z-1\nprinted although the count is negative") +
    Topic("long", "Long", "prin");

TEST(GlobalSearch, FindsTheTextOncePerTopicOutsideTheFrozenLines) {
  SearchRun viewer({Database("db", kPrintTopics)});
  auto& h = viewer.Harness();
  viewer.SearchWith(kGlobal, "print");
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  EXPECT_EQ(Names(h.ListItems(kTopicList)),
            (std::vector<std::string>{"setup", "imprint", "thrice", "negative"}));
  const auto& dialogs = h.Dialogs();
  ASSERT_GE(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[dialogs.size() - 2].templateName, "GSTATUS");
  EXPECT_EQ(dialogs[dialogs.size() - 2].caption, "Global Search Status");
  EXPECT_FALSE(dialogs[dialogs.size() - 2].modal);
  EXPECT_EQ(StatusDialog, HWND(0));
  EXPECT_EQ(LastMatch, 0u);  // every topic walked
  h.ChooseListItem(kTopicList, 2, /*doubleClick=*/true);
  EXPECT_EQ(viewer.FirstLine(), "print");
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
  viewer.Command(kBacktrack);
  EXPECT_EQ(viewer.FirstLine(), "Nothing to see");

  viewer.SearchWith(kGlobal, "printerless");  // longer than every line
  EXPECT_EQ(viewer.TakeBox(), "Search|Topic not found in any database.|" + kInformation);
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
}

// The count is read as the viewer reads it, so a search skips exactly the lines the viewer
// keeps frozen, at both ends of the 16-bit range too.
TEST(GlobalSearch, FrozenCountsAreHeldToTheSixteenBitRange) {
  const struct {
    const char* text;
    int count;
  } cases[] = {
      {"", 0},
      {"x", 0},
      {"-", 0},
      {" \t+4x", 4},
      {"-0", 0},
      {"32767", 32767},
      {"32768", 32767},
      {"99999999999999999999", 32767},
      {"-32768", -32768},
      {"-32769", -32768},
      {"-99999", -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrozenLineCountOf(c.text), c.count) << c.text;
  }

  SearchRun viewer({Database("db", Topic("h.contents", "Contents", "Nothing") +
                                       Topic("huge", "Huge", ":z 99999\nprint\nprint") +
                                       Topic("tiny", "Tiny", ":z -99999\nprint") +
                                       Topic("plain", "Plain", "print"))});
  viewer.SearchWith(kGlobal, "print");
  ASSERT_EQ(viewer.Harness().OpenDialogName(), "DUPDLG");
  std::vector<std::string> names;
  for (const std::string& row : viewer.Harness().ListItems(kTopicList))
    names.push_back(row.substr(0, row.find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{"tiny", "plain"}));
  viewer.Harness().PressButton(2);
}

// What `tarnhelp search -n --no-index` prints for the text: "name<TAB>line" a match.
std::vector<std::string> CommandLineMatches(const fs::path& file, const std::string& text) {
  std::string command = std::string("'") + TARNHELP_PATH + "' search -n --no-index '" + text +
                        "' '" + file.string() + "'";
  std::vector<std::string> matches;
  FILE* output = popen(command.c_str(), "r");
  if (!output) return matches;
  char row[512];
  while (std::fgets(row, sizeof row, output)) {
    std::string match(row);
    std::size_t tab = match.find('\t');
    std::size_t second = match.find('\t', tab + 1);
    std::string name = match.substr(0, tab);
    matches.push_back(name.substr(name.find('!') + 1) + "\t" +
                      match.substr(tab + 1, second - tab - 1));
  }
  pclose(output);
  return matches;
}

// The global search, `tarnhelp search` and the word index read the same lines of each
// topic: each case's topic holds "print" where its name says, and the three agree on
// which topics (and, for tarnhelp, which line) find it.
TEST(SearchedLines, TheThreeSearchesReadTheSameLines) {
  const struct {
    const char* name;
    std::string body;
    int line;  // the first line that matches, as `show` numbers lines; 0 for none
  } cases[] = {
      {"plain", "print", 1},
      {"empty", "", 0},
      {"blank", "\n\n", 0},
      {"frozenatend", ":z 2\nprint\nprint", 0},
      {"zpastend", ":z 9\nprint", 0},
      {"zlast", "text\n:z 3", 0},
      {"afterfrozen", ":z 1\nprint in the heading\nbody print", 2},
      {"zagain", ":z 1\nprint\n:z 1\nprint\nprint", 3},
      {"zzero", ":z 0\nprint", 1},
      {"znegative", ":z-2\nprint", 1},
      {"controls", ":xprint\n:n print title\nno", 0},
      {"longest", std::string(249, '-') + "print", 1},
  };
  std::string topics = Topic("h.contents", "Contents", "Nothing");
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    topics += Topic(c.name, c.name, c.body);
    if (c.line) expected.push_back(std::string(c.name) + "\t" + std::to_string(c.line));
  }
  SearchRun viewer({Database("db", topics)});

  viewer.SearchWith(kGlobal, "print");
  ASSERT_EQ(viewer.Harness().OpenDialogName(), "DUPDLG");
  std::vector<std::string> global;
  for (const std::string& match : expected) global.push_back(match.substr(0, match.find('\t')));
  EXPECT_EQ(Names(viewer.Harness().ListItems(kTopicList)), global);
  viewer.Harness().PressButton(2);

  EXPECT_EQ(CommandLineMatches(TestPath() / "slot0" / "help0.hlp", "print"), expected);

  ContextNumber first = SlotContextNumber(0);
  ASSERT_EQ(word_index::BuildIndex(first), 0);
  word_index::IndexedSearch index("print", true);
  index.Plan(first);
  std::vector<std::string> candidates;
  for (const auto& c : cases)
    if (index.MustRead(FindContext(c.name, first))) candidates.push_back(c.name);
  EXPECT_EQ(candidates, global);
}

TEST(GlobalSearch, EscapeStopsAfterTheTopicBeingSearched) {
  SearchRun viewer({
      Database("first", Topic("h.contents", "First", "Nothing") + Topic("a", "A", "word")),
      Database("second", Topic("h.contents", "Second", "a word here") + Topic("b", "B", "word")),
  });
  auto& h = viewer.Harness();
  SteppingClock clock(50);
  // The queue is emptied after each topic; the Escape waits there for the first one.
  viewer.Command(kGlobal, "type word\nkey Enter\nkey Escape");
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  EXPECT_EQ(Names(h.ListItems(kTopicList)), (std::vector<std::string>{"h.contents"}));
  EXPECT_EQ(LastMatch, SlotContextNumber(1));  // the topic it stopped after
  h.PressButton(2);
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));

  // Stopped before anything matched: the message, and the topic on screen stays.
  viewer.Command(kGlobal, "type nowhere\nkey Enter\nkey Escape");
  EXPECT_EQ(viewer.TakeBox(), "Search|Topic not found in any database.|" + kInformation);
  EXPECT_EQ(viewer.FirstLine(), "a word here");
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
}

// The command asks for the search string first, whose dialog would take a quit request
// posted ahead, so the search is run here directly.
TEST(GlobalSearch, AQuitRequestEndsTheSearchAndLeavesTheWindowUsable) {
  SearchRun viewer({Database("db", Topic("h.contents", "C", "word") + Topic("a", "A", "word"))});
  SteppingClock clock(50);
  GlobalSearchResult result{};
  bool enabled = false;
  viewer.OnProgram([&] {
    std::strcpy(SearchString, "word");
    SearchSlotList slots{};
    slots.count = 1;
    slots.contextNumber[0] = SlotContextNumber(0);
    slots.databaseName[0] = "db";
    PostQuitMessage(9);
    result = SearchEveryTopic(viewer.Window(), slots);
    enabled = IsWindowEnabled(viewer.Window());
  });
  EXPECT_TRUE(result.quitRequested);
  EXPECT_EQ(result.quitCode, 9);
  EXPECT_EQ(result.matched, 1);  // stopped after the first topic
  EXPECT_TRUE(enabled);
  EXPECT_EQ(StatusDialog, HWND(0));
  EXPECT_EQ(viewer.Harness().OpenDialogName(), "");
}

// After a hang-up every look at the queue gives a quit request: the search ends at the
// first, rather than asking again for ever.
TEST(GlobalSearch, AHangUpEndsTheSearch) {
  std::string topics = Topic("h.contents", "C", "word");
  for (int t = 1; t < 200; ++t) topics += Topic("t" + std::to_string(t), "T", "a word");
  SearchRun viewer({Database("db", topics)});
  SteppingClock clock(50);
  GlobalSearchResult result{};
  viewer.OnProgram([&] {
    std::strcpy(SearchString, "word");
    SearchSlotList slots{};
    slots.count = 1;
    slots.contextNumber[0] = SlotContextNumber(0);
    slots.databaseName[0] = "db";
    backend::Event hangup;
    hangup.kind = backend::Event::kHangup;
    static_cast<headless::MemoryBackend*>(backend::Current())->Push(hangup);
    result = SearchEveryTopic(viewer.Window(), slots);
  });
  EXPECT_TRUE(result.quitRequested);
  EXPECT_LT(result.matched, 200);
  EXPECT_EQ(StatusDialog, HWND(0));
}

// What the status dialog shows when the queue is first emptied, after the first topic.
std::vector<std::string> gStatusSeen;
constexpr UINT kProbe = WM_USER + 0x701;

LRESULT ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kProbe) return DefWindowProc(window, message, wParam, lParam);
  for (int id : {103, 104, 100, 101, 102}) {
    char text[64] = "(none)";
    if (StatusDialog) GetDlgItemText(StatusDialog, id, text, sizeof text);
    gStatusSeen.push_back(text);
  }
  return 0;
}

TEST(GlobalSearch, TheStatusDialogShowsWhatIsSearchedAndWhatIsLeft) {
  fs::path root = TestDirectory();
  BuildHelp(root / "a" / "guide.hlp",
            Database("guide", Topic("h.contents", "C", "x") + Topic("t1", "1", "x") +
                                  Topic("t2", "2", "x")));
  WriteText(root / "b" / "notes.txt", ">>first\nsome word\n>>second\nnothing\n");
  ViewerRun viewer;
  ResetSearchState();
  viewer.Start(((root / "a").string() + ":" + (root / "b" / "*.txt").string()).c_str());
  ASSERT_EQ(DatabaseCount, 2);
  gStatusSeen.clear();
  SteppingClock clock(50);
  int matched = 0;
  viewer.OnProgram([&] {
    WNDCLASS probeClass{};
    probeClass.lpfnWndProc = ProbeProc;
    probeClass.hInstance = GetWindowInstance(viewer.Window());
    probeClass.lpszClassName = "SearchProbe";
    RegisterClass(&probeClass);
    HWND probe =
        CreateWindow("SearchProbe", "", WS_POPUP, 0, 0, 1, 1, 0, 0, probeClass.hInstance, 0);
    std::strcpy(SearchString, "Word");
    PostMessage(probe, kProbe, 0, 0);
    SearchSlotList slots{};
    slots.count = 2;
    for (int slot = 0; slot < 2; ++slot) {
      slots.contextNumber[slot] = SlotContextNumber(slot);
      slots.databaseName[slot] = OpenDatabaseTable[slot].databaseName;
    }
    matched = SearchEveryTopic(viewer.Window(), slots).matched;
    // A text of one character is never narrowed by an index, written or not.
    std::strcpy(SearchString, "x");
    slots.count = 1;
    PostMessage(probe, kProbe, 0, 0);
    SearchEveryTopic(viewer.Window(), slots);
    DestroyWindow(probe);
  });
  // The ASCII topic file in the last slot is searched first; it has neither a topic
  // count nor a database name.
  EXPECT_EQ(gStatusSeen, (std::vector<std::string>{"Word", "", "1", "-1", "1",  //
                                                   "x", "guide", "0", "2", "1"}));
  EXPECT_EQ(matched, 1);
  ResetSearchState();
}

// The first time the queue is emptied the probe notes the status and presses Escape in
// the status dialog, as a user would.
LRESULT ProbeThenEscapeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kProbe && StatusDialog) PostMessage(StatusDialog, WM_KEYDOWN, VK_ESCAPE, 0);
  return ProbeProc(window, message, wParam, lParam);
}

// The global search for `text` over the first slot, run on the program's thread with a
// probe window of this procedure whose message waits on the queue for the search.
GlobalSearchResult SearchFirstSlotWithProbe(ViewerRun& viewer, WNDPROC procedure,
                                            const char* text) {
  GlobalSearchResult result{};
  viewer.OnProgram([&] {
    WNDCLASS probeClass{};
    probeClass.lpfnWndProc = procedure;
    probeClass.hInstance = GetWindowInstance(viewer.Window());
    probeClass.lpszClassName = "FirstSlotProbe";
    RegisterClass(&probeClass);
    HWND probe =
        CreateWindow("FirstSlotProbe", "", WS_POPUP, 0, 0, 1, 1, 0, 0, probeClass.hInstance, 0);
    std::strcpy(SearchString, text);
    PostMessage(probe, kProbe, 0, 0);
    SearchSlotList slots{};
    slots.count = 1;
    slots.contextNumber[0] = SlotContextNumber(0);
    slots.databaseName[0] = OpenDatabaseTable[0].databaseName;
    result = SearchEveryTopic(viewer.Window(), slots);
    DestroyWindow(probe);
  });
  return result;
}

// Each topic is a millisecond of work here: the queue is left alone for the first 49
// topics, and the Escape met at the 50th stops the search there, with the counts of
// that moment on show.
TEST(GlobalSearch, EscapeStopsALongSearchWithin50MsAndItsCountsAreShown) {
  std::string topics = Topic("h.contents", "Contents", "every word");
  for (int t = 1; t < 400; ++t)
    topics += Topic("t" + std::to_string(t), "T", t % 2 ? "a word" : "nothing");
  SearchRun viewer({Database("long", topics)});
  SteppingClock clock(1);
  gStatusSeen.clear();
  GlobalSearchResult result = SearchFirstSlotWithProbe(viewer, ProbeThenEscapeProc, "word");
  // Topics 0 to 49 searched: the contents and the 25 odd ones match, 350 are left.
  EXPECT_EQ(gStatusSeen, (std::vector<std::string>{"word", "long", "0", "350", "26"}));
  EXPECT_EQ(result.matched, 26);
  EXPECT_TRUE(CancelSearch);
  EXPECT_EQ(StatusDialog, HWND(0));
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
}

// The first search reads every topic, and the file's word index is written once it has
// ended; the next one reads only the topics the index leaves, finds the same, and counts
// down only those.
TEST(GlobalSearch, ASecondSearchReadsOnlyTheTopicsTheIndexLeaves) {
  SearchRun viewer({Database("db", kPrintTopics)});
  auto& h = viewer.Harness();
  viewer.SearchWith(kGlobal, "print");
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  std::vector<std::string> walked = h.ListItems(kTopicList);
  h.PressButton(2);
  for (int tries = 0; tries < 1000 && !word_index::HasIndex(SlotContextNumber(0)); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(word_index::HasIndex(SlotContextNumber(0)));

  viewer.SearchWith(kGlobal, "print");
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  EXPECT_EQ(h.ListItems(kTopicList), walked);
  h.PressButton(2);

  SteppingClock clock(50);
  gStatusSeen.clear();
  SearchFirstSlotWithProbe(viewer, ProbeProc, "print");
  // Of the seven topics four may hold the text; "setup" is the first read, and matches.
  EXPECT_EQ(gStatusSeen, (std::vector<std::string>{"print", "db", "0", "3", "1"}));

  // A text in no topic: the index leaves nothing to read.
  viewer.SearchWith(kGlobal, "printless");
  EXPECT_EQ(viewer.TakeBox(), "Search|Topic not found in any database.|" + kInformation);
  EXPECT_EQ(LastMatch, 0u);
}

TEST(GlobalSearch, SearchesTheLastLineOfAnAsciiTopicFile) {
  fs::path root = TestDirectory();
  WriteText(root / "notes.txt", ">>first\nopening\nclosing words\n>>second\nnothing\n");
  ViewerRun viewer;
  ResetSearchState();
  viewer.Start((root / "*.txt").string().c_str());
  ASSERT_EQ(DatabaseCount, 1);
  viewer.Harness().Command(viewer.Window(), kGlobal, "type closing\nkey Enter");
  ASSERT_EQ(viewer.Harness().OpenDialogName(), "DUPDLG");
  EXPECT_EQ(viewer.Harness().ListItems(kTopicList).size(), 1u);
  viewer.Harness().PressButton(2);
  ResetSearchState();
}

// Letters fold to their capitals in the page of the text; nothing else folds.
TEST(TextContains, FoldsTheLettersOfThePage) {
  const struct {
    const char* pattern;
    const char* text;
    bool found;
    CodePage page = CodePage::k437;
  } cases[] = {
      {"print", "PRINTER SETUP", true},
      {"print", "Imprint", true},
      {"PRINT", "imprint", true},
      {"print", "prin", false},
      {"", "anything", false},
      {"", "", false},
      {"ab", "aab", true},
      {"\x84", "\x8E", true},   // ä Ä in 437
      {"\xE0", "\xE2", false},  // α is no Γ, though 437 puts them side by side
      {"\x90T\x90", "l'\x82t\x82", true, CodePage::k850},  // ÉTÉ été
      {"\x8F\x90\x88\x82\x85\x92", "\xAF\xE0\xA8\xA2\xA5\xE2", true,
       CodePage::k866},                                                 // ПРИВЕТ привет
      {"\x8F\x90\x88\x82\x85\x92", "\xAF\xE0\xA8\xA2\xA5\xE2", false},  // not in 437
      {"\xC4", "\xC4", true, CodePage::k866},                           // a box piece is itself
      {"\xB0", "\xB1", false, CodePage::k850},
      {"a b", "xA By", true},
      {"[", "{", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextContains(c.pattern, c.text, c.page), c.found) << c.pattern;
  }
}

// The scan of a whole decoded text rules a topic out only when no line can match: a
// line's text is a run of the text's bytes, or one blank for a line without text.
TEST(TextContains, ScanOfTheWholeTextRulesOutOnlyWhatNoLineHolds) {
  using namespace std::string_literals;
  const struct {
    const char* pattern;
    std::string text;
    bool mayContain;
    CodePage page = CodePage::k437;
  } cases[] = {
      {"print", "\x06PRINTER\x02\x00"s, true},
      {"imprint", "\x08Imprint\x00"s, true},
      {"print", "\x05prin\x02\x00t"s, false},
      {"a b", "xA By"s, true},
      {"", "anything"s, false},
      {"\x84", "\x8E"s, true},
      {"\x90T\x90", "\x05\x82t\x82\x00"s, true, CodePage::k850},
      {"\x90T\x90", "\x05\x82t\x82\x00"s, false, CodePage::k866},
      {"[", "{"s, false},
      {"zyzzyva", "zyzzyv"s, false},
      {" ", "\x01\x02\x00"s, true},
      {" ", ""s, true},
      {"ab",
       "a\x00"
       "b"s,
       false},
      {"ab",
       "xx\x00"
       "AB"s,
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBlockMayContain(c.pattern, reinterpret_cast<const unsigned char*>(c.text.data()),
                                  c.text.size(), c.page),
              c.mayContain)
        << c.pattern;
  }
}

// The word-at-a-time finder against memmem: needles at every offset, across the eight-byte
// steps and at the very end, repeated bytes, high bytes and bytes that differ from a
// needle's first or last only in their high bit.
TEST(TextContains, FindBytesFindsWhatMemmemFinds) {
  std::mt19937 random(7);
  const unsigned char alphabet[] = {'a', 'b', 0, 0x80, 0xE1, 'a' | 0x80};
  for (int round = 0; round < 4000; ++round) {
    std::basic_string<unsigned char> bytes(random() % 40, 0), needle(random() % 6, 0);
    for (unsigned char& c : bytes) c = alphabet[random() % sizeof alphabet];
    for (unsigned char& c : needle) c = alphabet[random() % sizeof alphabet];
    const void* expected = memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
    EXPECT_EQ(FindBytes(bytes.data(), bytes.size(), needle.data(), needle.size()), expected)
        << round;
  }
}

// The scan of raw text for a pattern's case forms against a search of the folded text for
// the folded pattern: needles cut from random texts, their bytes swapped for other forms
// of the same letter or for any byte, at the sixteen- and thirty-two-byte steps and at the
// end, in pages whose letters have one, two or three forms.
TEST(TextContains, FindFoldedFindsWhatASearchOfTheFoldedTextFinds) {
  std::mt19937 random(11);
  const CodePage pages[] = {CodePage::k437, CodePage::k737, CodePage::k850,
                            CodePage::k857, CodePage::k866, CodePage::k869};
  for (int round = 0; round < 20000; ++round) {
    CodePage page = pages[random() % std::size(pages)];
    const BYTE* fold = LetterCaseFold(page);
    // Mostly letters of either case, so that candidates are many.
    auto someByte = [&]() -> unsigned char {
      unsigned pick = random() % 8;
      if (pick < 3) return static_cast<unsigned char>("aAbBzZ "[random() % 7]);
      if (pick < 6) return static_cast<unsigned char>(0x80 + random() % 128);
      return static_cast<unsigned char>(random() % 256);
    };
    auto otherForm = [&](unsigned char b) {
      std::vector<unsigned char> forms;
      for (int c = 0; c < 256; ++c)
        if (fold[c] == fold[b]) forms.push_back(static_cast<unsigned char>(c));
      return forms[random() % forms.size()];
    };
    std::basic_string<unsigned char> text(random() % 80, 0);
    for (unsigned char& c : text) c = someByte();
    std::basic_string<unsigned char> needle;
    if (text.empty() || random() % 8 == 0) {
      needle.resize(1 + random() % 4);
      for (unsigned char& c : needle) c = someByte();
    } else {
      std::size_t length = 1 + random() % std::min<std::size_t>(text.size(), 9);
      const std::size_t edges[] = {0, 14, 15, 16, 17, 30, 31, 32, 33, text.size() - length};
      std::size_t at = random() % 2 ? edges[random() % std::size(edges)] : random() % text.size();
      needle = text.substr(std::min(at, text.size() - length), length);
      for (unsigned char& c : needle) {
        unsigned change = random() % 16;
        if (change < 6) c = otherForm(c);
        if (change == 6) c = someByte();
      }
    }
    for (unsigned char& c : needle)
      if (c == 0) c = 'a';
    auto folded = [&](std::basic_string<unsigned char> bytes) {
      for (unsigned char& c : bytes) c = fold[c];
      return bytes;
    };
    std::size_t place = folded(text).find(folded(needle));
    const unsigned char* expected = place == std::string::npos ? nullptr : text.data() + place;
    const char* pattern = reinterpret_cast<const char*>(needle.c_str());
    EXPECT_EQ(FindFolded(pattern, text.data(), text.size(), page), expected)
        << "round " << round << ", page " << static_cast<int>(page);
  }
}

TEST(AllTableOfContents, OffersTheTitlesInSlotOrderAndShowsTheChosenOne) {
  SearchRun viewer({
      Database("zero", Topic("h.contents", "Contents zero", "Zero's contents")),
      Database("one", Topic("intro", "One", "One without contents")),
      Database("two", Topic("h.contents", "Contents two", "Two's contents") +
                          Topic("other", "Other", "Other topic")),
  });
  auto& h = viewer.Harness();
  viewer.OnProgram([&] {
    ShowTopic(viewer.Window(), "other", 0, 0, 1);
    ResetView(viewer.Window());
  });
  ASSERT_EQ(viewer.FirstLine(), "Other topic");

  viewer.Command(kAllContents);
  ASSERT_EQ(h.OpenDialogName(), "ATOCDLG");
  EXPECT_EQ(h.Dialogs().back().caption, "Select Table of Contents");
  EXPECT_EQ(Names(h.ListItems(kTopicList)),
            (std::vector<std::string>{"Contents zero", "Contents two"}));
  EXPECT_EQ(h.ListSelection(kTopicList), LB_ERR);
  EXPECT_STREQ(CurrentTopic.title, "Other");  // put back while the list is open
  h.PressButton(1);                           // nothing selected: as Cancel
  EXPECT_EQ(viewer.FirstLine(), "Other topic");

  viewer.SetCurrentDatabase(0);
  viewer.Command(kAllContents);
  h.ChooseListItem(kTopicList, 1, /*doubleClick=*/true);
  EXPECT_EQ(CurrentDatabase, 2);
  EXPECT_EQ(viewer.FirstLine(), "Two's contents");
  EXPECT_STREQ(HistoryList[0].title, "Contents two");
  viewer.Command(kBacktrack);
  EXPECT_EQ(viewer.FirstLine(), "Other topic");
}

TEST(AllTableOfContents, NoneFound) {
  SearchRun viewer({Database("plain", Topic("intro", "Intro", "No contents here"))});
  viewer.Command(kAllContents);
  EXPECT_EQ(viewer.TakeBox(), "Error|No Table of Contents found in any database.|" + kExclamation);
  EXPECT_EQ(viewer.Harness().OpenDialogName(), "");
  EXPECT_EQ(viewer.FirstLine(), "No contents here");
}

TEST(DatabasesMenu, AnEntryShowsItsContentsTopic) {
  SearchRun viewer({
      Database("zero", Topic("h.contents", "H zero", "H contents zero") +
                           Topic("contents", "C zero", "Contents zero")),
      Database("one", Topic("intro", "Intro", "Intro one") +
                          Topic("h.contents", "H one", "H contents one")),
  });
  viewer.Command(int(kFirstDatabaseCommand));
  EXPECT_EQ(CurrentDatabase, 0);
  EXPECT_EQ(viewer.FirstLine(), "Contents zero");
  viewer.Command(int(kFirstDatabaseCommand) + 1);
  EXPECT_EQ(CurrentDatabase, 1);
  EXPECT_EQ(viewer.FirstLine(), "H contents one");
  viewer.Command(kBacktrack);
  EXPECT_EQ(viewer.FirstLine(), "Contents zero");
  std::int16_t current = CurrentDatabase;
  viewer.Command(int(kFirstDatabaseCommand) + 5);  // no such slot
  EXPECT_EQ(CurrentDatabase, current);
  EXPECT_EQ(viewer.TakeBox(), "");
}

// Keyboard users: a list dialog opens with the focus on its list, and Enter or Space in
// the Global Search Status dialog cancels as Escape does.
TEST(Dialogs, FocusWhereTheKeysAreMeantToGo) {
  SearchRun viewer({
      Database("first", Topic("h.contents", "First", "Nothing") + Topic("a", "A", "word")),
      Database("second", Topic("h.contents", "Second", "a word here") + Topic("b", "B", "word")),
  });
  auto& h = viewer.Harness();
  for (int command : {int(kHistoryCommand), int(kCloseCommand), int(kListCommand), kAllContents}) {
    viewer.Command(command);
    ASSERT_NE(h.OpenDialogName(), "") << command;
    EXPECT_EQ(h.FocusedItem(), kListControl) << h.OpenDialogName();
    h.Key(VK_ESCAPE);
  }
  SteppingClock clock(50);  // the queue is emptied after every topic
  for (const char* key : {"Enter", "Space"}) {
    viewer.Command(kGlobal, std::string("type word\nkey Enter\nkey ") + key);
    ASSERT_EQ(h.OpenDialogName(), "DUPDLG") << key;
    EXPECT_EQ(h.FocusedItem(), kListControl);
    EXPECT_EQ(h.ListItems(kTopicList).size(), 1u) << key;  // stopped after the first topic
    h.PressButton(2);
    EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
  }
}

// A list row as the lists lay it out: the name in 24 columns, the database in 16, the title.
std::string ListRow(const std::string& name, const std::string& database,
                    const std::string& title) {
  std::string row = name + std::string(24 - name.size(), ' ') + database;
  if (!title.empty()) row += std::string(16 - database.size(), ' ') + title;
  return row;
}

// Equal names in different databases are told apart by the database and title columns;
// a plain text file's entry names its file. A global search's match opens at the match
// with every occurrence marked, and the next topic change takes the marks away.
TEST(ResultLists, RowsSayWhereAndAGlobalMatchOpensAtTheMatch) {
  fs::path root = TestDirectory();
  BuildHelp(root / "a" / "first.hlp",
            Database("first", Topic("h.contents", "First contents", "Nothing") +
                                  Topic("print", "Print in first", "print the page")));
  std::string lines;
  for (int k = 1; k <= 40; ++k) lines += k == 30 ? "to print, then print again\n" : "line\n";
  BuildHelp(root / "b" / "second.hlp",
            Database("second", Topic("h.contents", "Second contents", "Nothing") +
                                   Topic("print", "Print in second", lines)));
  WriteText(root / "c" / "notes.txt", ">>jot\nopening\nprint closing\n");
  ViewerRun viewer;
  ResetSearchState();
  viewer.Start(((root / "a").string() + ":" + (root / "b").string() + ":" +
                (root / "c" / "notes.txt").string())
                   .c_str());
  ASSERT_EQ(DatabaseCount, 3);
  auto& h = viewer.Harness();

  h.Command(viewer.Window(), kGlobal, "type print\nkey Enter");
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  std::vector<std::string> rows = h.ListItems(kTopicList);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].find("notes.txt"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1], ListRow("print", "second", "Print in second"));
  EXPECT_EQ(rows[2], ListRow("print", "first", "Print in first"));

  // The match in second is on line 30: it is brought into view and both words marked.
  h.ChooseListItem(kTopicList, 1, /*doubleClick=*/true);
  ASSERT_STREQ(CurrentTopic.title, "Print in second");
  EXPECT_GT(TopicScroll.position, 0);
  int row = -1;
  for (int y = ViewerRun::kTopRow + 1; y < 25 && row < 0; ++y)
    if (viewer.Row(y) == "to print, then print again") row = y;
  ASSERT_GE(row, 0) << h.Text();
  std::string marks;
  for (int x = 0; x < 26; ++x) marks += h.Background(x, row) == RGB(0, 0, 0) ? '#' : '.';
  EXPECT_EQ(marks, "...#####.......#####......");
  // View Next List Item marks in the next topic too.
  viewer.Harness().Command(viewer.Window(), kNextItem);
  ASSERT_STREQ(CurrentTopic.title, "Print in first");
  int line0 = ViewerRun::RowOfLine(0);
  EXPECT_EQ(h.Background(0, line0), RGB(0, 0, 0));
  EXPECT_EQ(h.Background(5, line0), RGB(255, 255, 255));
  viewer.Harness().Command(viewer.Window(), kBacktrack);
  ASSERT_STREQ(CurrentTopic.title, "Print in second");
  for (int y = ViewerRun::kTopRow + 1; y < 24; ++y)
    for (int x = 0; x < kWindowColumns; ++x) {
      ASSERT_EQ(h.Background(x, y), RGB(255, 255, 255)) << x << "," << y;
    }

  // Duplicate Search lists its matches the same way; marks are the global search's alone.
  h.Command(viewer.Window(), kDuplicate, "type print\nkey Enter");
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  EXPECT_EQ(h.ListItems(kTopicList),
            (std::vector<std::string>{ListRow("print", "second", "Print in second"),
                                      ListRow("print", "first", "Print in first")}));
  h.ChooseListItem(kTopicList, 1, /*doubleClick=*/true);
  EXPECT_EQ(h.Background(0, ViewerRun::RowOfLine(0)), RGB(255, 255, 255));

  // All Table of Contents names each table's database beside its title.
  h.Command(viewer.Window(), kAllContents);
  ASSERT_EQ(h.OpenDialogName(), "ATOCDLG");
  EXPECT_EQ(h.ListItems(kTopicList),
            (std::vector<std::string>{ListRow("First contents", "first", ""),
                                      ListRow("Second contents", "second", "")}));
  h.PressButton(2);
  ResetSearchState();
}

// Closing a file drops its entries from the History, the back trace and the MatchList;
// the entries of the file whose slots moved down show their own database still.
TEST(ClosedDatabases, EntriesOfAClosedFileGoAndTheOthersKeepTheirDatabase) {
  SearchRun viewer({
      Database("zero", Topic("h.contents", "Zero contents", "In zero") +
                           Topic("print", "Zero print", "print zero")),
      Database("one", Topic("h.contents", "One contents", "In one") +
                          Topic("print", "One print", "print one")),
      Database("two", Topic("h.contents", "Two contents", "In two") +
                          Topic("print", "Two print", "print two")),
  });
  auto& h = viewer.Harness();
  // Visited: two's print, one's print, zero's contents (on screen).
  for (int slot : {2, 1}) {
    viewer.SetCurrentDatabase(slot);
    viewer.OnProgram([&] { ShowTopic(viewer.Window(), "print", 0, 0, 1); });
  }
  viewer.Command(int(kFirstDatabaseCommand));
  ASSERT_STREQ(CurrentTopic.title, "Zero contents");
  viewer.SearchWith(kGlobal, "print");
  ASSERT_EQ(h.OpenDialogName(), "DUPDLG");
  h.PressButton(2);
  ASSERT_EQ(MatchCount, 3);

  // Close one.hlp: slot 1; two moves down into it.
  viewer.Command(int(kCloseCommand));
  ASSERT_EQ(h.OpenDialogName(), "CLOSEDLG");
  h.ChooseListItem(kListControl, 1);
  h.PressButton(IDOK);
  ASSERT_EQ(DatabaseCount, 2);
  ASSERT_STREQ(OpenDatabaseTable[1].databaseName, "two");

  // History: one's entries are gone; two's shows two, in its new slot.
  std::vector<std::string> titles;
  for (const HistoryEntry& entry : HistoryList)
    if (entry.title[0]) titles.push_back(entry.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Zero contents", "Two print"}));
  viewer.Command(int(kHistoryCommand));
  h.ChooseListItem(kListControl, 1, /*doubleClick=*/true);
  EXPECT_STREQ(CurrentTopic.title, "Two print");
  EXPECT_EQ(CurrentDatabase, 1);
  char caption[128] = "";
  GetWindowText(viewer.Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "two: Two print");

  // View Next List Item walks the two entries left, each in its own database.
  viewer.SetCurrentDatabase(0);
  viewer.OnProgram([&] { MatchPosition = -1; });
  std::vector<std::string> walked;
  for (int n = 0; n < 2; ++n) {
    viewer.Command(kNextItem);
    walked.push_back(std::string(CurrentTopic.title) + "@" + std::to_string(CurrentDatabase));
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"Two print@1", "Zero print@0"}));
  EXPECT_EQ(MatchCount, 2);

  // Backtrack retraces every topic but one's, and then has nothing more.
  std::vector<std::string> back;
  for (int n = 0; n < 8 && !h.OpenMessageBox(); ++n) {
    viewer.Command(kBacktrack);
    if (!h.OpenMessageBox()) back.push_back(CurrentTopic.title);
  }
  EXPECT_EQ(viewer.TakeBox(), "Back...|No more back trace.|" + kExclamation);
  for (const std::string& title : back) {
    EXPECT_EQ(title.find("One"), std::string::npos) << title;
  }
  EXPECT_FALSE(back.empty());
}

// ---- Global Search shared among worker processes ------------------------------------

// Five databases of 250 topics: a search of them is shared among workers. "needle" is
// in a few topics of each; "ninth" in every ninth, past the MatchList's 100.
std::vector<std::string> ManyTopicSources() {
  std::vector<std::string> sources;
  for (int slot = 0; slot < 5; ++slot) {
    std::string topics = Topic("h.contents", "Contents " + std::to_string(slot), "nothing");
    for (int t = 1; t < 250; ++t) {
      std::string body = ":z1\nneedle in the frozen line\nplain text";
      if (t % 37 == slot + 1) body += "\nthe needle " + std::to_string(t);
      if (t % 9 == 0) body += "\nevery ninth";
      topics += Topic("s" + std::to_string(slot) + "t" + std::to_string(t),
                      "Title " + std::to_string(slot) + "." + std::to_string(t), body);
    }
    sources.push_back(Database("many" + std::to_string(slot), topics));
  }
  return sources;
}

struct GlobalRun {
  GlobalSearchResult result{};
  std::vector<std::string> entries;  // "name|context number|slot|title"
  ContextNumber lastMatch = 0;
};

// The global search for `text` over every slot with at most `jobs` workers; `procedure`,
// when given, is a probe window's, whose message waits on the queue for the search.
GlobalRun RunGlobalSearch(ViewerRun& viewer, const char* text, unsigned jobs,
                          WNDPROC procedure = nullptr) {
  GlobalRun run;
  unsigned savedJobs = GlobalSearchJobs;
  GlobalSearchJobs = jobs;
  viewer.OnProgram([&] {
    HWND probe = 0;
    if (procedure) {
      WNDCLASS probeClass{};
      probeClass.lpfnWndProc = procedure;
      probeClass.hInstance = GetWindowInstance(viewer.Window());
      probeClass.lpszClassName = "WorkersProbe";
      RegisterClass(&probeClass);
      probe = CreateWindow("WorkersProbe", "", WS_POPUP, 0, 0, 1, 1, 0, 0, probeClass.hInstance, 0);
      PostMessage(probe, kProbe, 0, 0);
    }
    std::strcpy(SearchString, text);
    SearchSlotList slots{};
    slots.count = DatabaseCount;
    for (int slot = 0; slot < DatabaseCount; ++slot) {
      slots.contextNumber[slot] = SlotContextNumber(slot);
      slots.databaseName[slot] = OpenDatabaseTable[slot].databaseName;
    }
    run.result = SearchEveryTopic(viewer.Window(), slots);
    run.lastMatch = LastMatch;
    for (int n = 0; n < run.result.matched; ++n) {
      const MatchEntry& entry = MatchList[n];
      const char* name = static_cast<const char*>(GlobalLock(entry.name));
      run.entries.push_back(std::string(name ? name : "") + "|" +
                            std::to_string(entry.contextNumber) + "|" + std::to_string(entry.slot) +
                            "|" + entry.title);
      GlobalUnlock(entry.name);
    }
    if (probe) DestroyWindow(probe);
  });
  GlobalSearchJobs = savedJobs;
  return run;
}

// Points the index cache where no folder can be made: no index narrows the searches and
// no indexer is left behind as a child.
class NoIndexCache {
 public:
  NoIndexCache() : blocker_(Blocker()), cache_("XDG_CACHE_HOME", (blocker_ / "cache").c_str()) {}

 private:
  static fs::path Blocker() {
    fs::path blocker = TestPath() / "no-cache";
    WriteText(blocker, "");
    return blocker;
  }
  fs::path blocker_;
  ScopedEnvironment cache_;
};

TEST(GlobalSearchWorkers, FindWhatTheWalkOnOneThreadFinds) {
  SearchRun viewer(ManyTopicSources());
  NoIndexCache noIndexes;
  ASSERT_EQ(DatabaseCount, 5);
  for (const char* text : {"needle", "ninth", "nowhere at all"}) {
    GlobalRun walked = RunGlobalSearch(viewer, text, 1);
    EXPECT_EQ(walked.result.workers, 0u);
    // Two workers walk whole slots; four share each slot's listed walk in pieces.
    for (unsigned jobs : {2u, 4u}) {
      SCOPED_TRACE(std::string(text) + " with jobs " + std::to_string(jobs));
      GlobalRun shared = RunGlobalSearch(viewer, text, jobs);
      // Workers that take whole slots as they come are forked only while some are left.
      EXPECT_GE(shared.result.workers, jobs == 2 ? 1u : jobs);
      EXPECT_LE(shared.result.workers, jobs);
      EXPECT_EQ(shared.entries, walked.entries);
      EXPECT_EQ(shared.lastMatch, walked.lastMatch);
      EXPECT_EQ(shared.result.cutSlots, walked.result.cutSlots);
    }
  }
  EXPECT_EQ(RunGlobalSearch(viewer, "needle", 1).entries.size(), 35u);
  EXPECT_EQ(RunGlobalSearch(viewer, "ninth", 1).entries.size(), 100u);
}

// The children of this process, zombies included.
std::set<std::string> Children() {
  std::set<std::string> children;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (std::string pid; list >> pid;) children.insert(pid);
  }
  return children;
}

// A clock that stands still until the search has stored its first match, and from then
// on finds the queue due at every look: the Escape waiting there is met while the
// workers search.
class ClockFromTheFirstMatch {
 public:
  ClockFromTheFirstMatch() {
    now_ = 0;
    platform_testing::SetTickSource([] { return MatchList[0].name ? now_ += 50 : now_; });
  }
  ~ClockFromTheFirstMatch() { platform_testing::SetTickSource(nullptr); }

 private:
  static inline DWORD now_ = 0;
};

TEST(GlobalSearchWorkers, EscapeStopsTheWorkersAndKeepsWhatWasFoundInOrder) {
  SearchRun viewer(ManyTopicSources());
  NoIndexCache noIndexes;
  std::vector<std::string> whole = RunGlobalSearch(viewer, "needle", 1).entries;
  std::set<std::string> before = Children();
  ClockFromTheFirstMatch clock;
  gStatusSeen.clear();
  GlobalRun stopped = RunGlobalSearch(viewer, "needle", 4, ProbeThenEscapeProc);
  EXPECT_TRUE(CancelSearch);
  EXPECT_EQ(stopped.result.workers, 4u);
  ASSERT_GE(stopped.entries.size(), 1u);
  // Most often a few pieces are in by then; a parent kept off the processors may find
  // every piece in at once.
  ASSERT_LE(stopped.entries.size(), whole.size());
  EXPECT_EQ(stopped.entries,
            std::vector<std::string>(whole.begin(), whole.begin() + stopped.entries.size()));
  // The counts on show when Escape was pressed are those of the list kept.
  ASSERT_EQ(gStatusSeen.size(), 5u);
  EXPECT_EQ(gStatusSeen[0], "needle");
  EXPECT_EQ(gStatusSeen[4], std::to_string(stopped.entries.size()));
  EXPECT_EQ(StatusDialog, HWND(0));
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
  EXPECT_EQ(Children(), before);  // the workers are reaped
}

// Workers that walk whole slots read the slots' indexes themselves: a sound one narrows
// the walk, a damaged one or none leaves it whole. The MatchList, where the walk ended and
// the counts shown at the end are those of the walk on one thread over the same indexes,
// and the files without a sound index are named for the indexer left behind.
TEST(GlobalSearchWorkers, WorkersWalkingWholeSlotsReadTheIndexesOfTheirSlots) {
  SearchRun viewer(ManyTopicSources());
  auto indexPath = [](int slot) {
    FileIdentity identity{};
    EXPECT_TRUE(GetDatabaseFileIdentity(SlotContextNumber(slot), &identity));
    char name[64];
    std::snprintf(name, sizeof name, "%llx-%llx.idx",
                  static_cast<unsigned long long>(identity.device),
                  static_cast<unsigned long long>(identity.inode));
    return fs::path(word_index::IndexFolder()) / name;
  };
  // Slots 0, 2 and 3 indexed, slot 1's index cut short, slot 4 without one.
  auto prepare = [&] {
    for (int slot = 0; slot < 4; ++slot)
      ASSERT_EQ(word_index::BuildIndex(SlotContextNumber(slot)), 0);
    std::ifstream in(indexPath(1), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(indexPath(1), std::ios::binary | std::ios::trunc)
        << whole.substr(0, whole.size() / 2);
    fs::remove(indexPath(4));
  };
  auto indexedAfterwards = [&] {
    for (int tries = 0; tries < 1000; ++tries) {
      if (word_index::HasIndex(SlotContextNumber(1)) && word_index::HasIndex(SlotContextNumber(4)))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  SteppingClock still(0);  // the counts are shown once, at the end
  for (const char* text : {"needle", "ninth", "nowhere at all"}) {
    SCOPED_TRACE(text);
    std::vector<std::string> seen[2];
    GlobalRun runs[2];
    for (unsigned jobs : {2u, 1u}) {
      prepare();
      gStatusSeen.clear();
      runs[jobs - 1] = RunGlobalSearch(viewer, text, jobs, ProbeProc);
      seen[jobs - 1] = gStatusSeen;
      EXPECT_TRUE(indexedAfterwards()) << "with jobs " << jobs;
    }
    EXPECT_GE(runs[1].result.workers, 1u);
    EXPECT_EQ(runs[1].entries, runs[0].entries);
    EXPECT_EQ(runs[1].lastMatch, runs[0].lastMatch);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[1].size(), 5u);
  }
}

}  // namespace
