// SPDX-License-Identifier: MIT
// Picking hotspots and words with the mouse and Tab, following them, the right button, and
// the navigation commands: History, Last, Next, Back, Table of Contents, Hide Window,
// Backtrack and Help.
#include <functional>

#include "fixture.h"
#include "viewer/help_folders.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr int kHistoryList = 101;

std::string ScrollingTopic() {
  std::string source = ".topic long\n:nLong\n:z 1\nFrozen [[top|one]] line\n";
  for (int k = 1; k <= 60; ++k) {
    source += "Line " + std::to_string(k);
    if (k == 10) source += " [[ten|two]]";
    if (k == 45) source += " [[far|two]]";
    source += "\n";
  }
  return source;
}

std::string NavigationHelp() {
  return ".database nav\n"
         ".topic h.contents\n"
         ":nContents\n"
         "Go [[first|one]] or [[second|two]] now\n"
         "plain words here_and_there\n"
         "[[back|!B]] and [[numbered|#32770]] and [[other|more!extra]]\n" +
         std::string(100, 'x') +
         "\n"
         ".topic one\n"
         ":nOne\n"
         "Topic one text\n"
         ".topic two\n"
         ":nTwo\n"
         "Topic two text\n"
         ".topic plain\n"
         ":nPlain\n"
         "The plain topic\n"
         ".topic bare\n"
         ":nBare\n"
         "no hotspots here\n" +
         ScrollingTopic();
}

const char* const kMore =
    ".database more\n"
    ".topic h.contents\n"
    ":nMore contents\n"
    "More contents\n"
    ".topic extra\n"
    ":nExtra\n"
    "The extra topic\n"
    ".topic Tarnview\n"
    ":nMore help\n"
    "Help of more\n";

// Two databases: "more" in slot 0 and "nav" in slot 1, the current one; the viewer starts
// on nav's contents, with nothing recorded, in a window of 20 client rows.
class Picking : public testing::Test {
 protected:
  Picking() : viewer_(80, 22) {
    fs::path root = TestDirectory();
    BuildHelp(root / "a" / "nav.hlp", NavigationHelp());
    BuildHelp(root / "b" / "more.hlp", kMore);
    viewer_.Start(((root / "b").string() + ":" + (root / "a").string()).c_str());
  }
  headless::Harness& Screen() { return viewer_.Harness(); }
  static int Y(int row) { return ViewerRun::kTopRow + row; }
  // Client row `row`, one mark per column: '#' for an inverted cell (black behind plain
  // text), '.' otherwise, trailing '.' removed.
  std::string Marks(int row) {
    std::string marks;
    for (int x = 0; x < kWindowColumns; ++x)
      marks += Screen().Background(x, Y(row)) == kBlack ? '#' : '.';
    return marks.substr(0, marks.find_last_not_of('.') + 1);
  }
  std::string FirstLine() { return viewer_.Row(ViewerRun::RowOfLine(0)); }
  std::string Title() { return CurrentTopic.title; }
  void Click(int column, int row) { Screen().Click(column, Y(row)); }
  void DoubleClick(int column, int row) { Screen().DoubleClick(column, Y(row)); }
  void Command(int id) { Screen().Command(viewer_.Window(), id); }
  ViewerRun viewer_;
};

TEST_F(Picking, ClickPicksAHotspotOrAWordAndDoubleClickFollowsIt) {
  ASSERT_EQ(FirstLine(), "Go first or second now");
  Click(5, 1);  // inside "first"
  EXPECT_EQ(Marks(1), "...#####");
  EXPECT_EQ(TopicScroll.selectionShown, 1);
  Click(12, 1);  // "second"; the first pick leaves the screen
  EXPECT_EQ(Marks(1), "............######");

  // Words outside hotspots: the last character of a word picks all of it.
  Click(25, 2);
  EXPECT_EQ(Marks(1), "");
  EXPECT_EQ(Marks(2), "............##############");
  // A blank between words, a click past the end of a line and row 0 pick nothing.
  for (auto [column, row] : {std::pair{5, 2}, std::pair{40, 2}, std::pair{3, 0}}) {
    Click(1, 2);
    ASSERT_EQ(Marks(2), "#####");
    Click(column, row);
    EXPECT_EQ(Marks(2), "") << column << "," << row;
    EXPECT_EQ(TopicScroll.selectionShown, 0);
  }
  // Enter with nothing picked does nothing.
  Screen().Key(VK_RETURN);
  EXPECT_EQ(Title(), "Contents");

  // A double-clicked word is looked up as a topic name.
  DoubleClick(2, 2);
  EXPECT_EQ(Title(), "Plain");
  EXPECT_EQ(Marks(1), "");
  EXPECT_EQ(TopicScroll.selectionShown, 0);
  Command(210);  // Last
  DoubleClick(4, 1);
  EXPECT_EQ(FirstLine(), "Topic one text");
  Command(210);
  // The number form of a cross-reference names topic 2.
  DoubleClick(12, 3);
  EXPECT_EQ(FirstLine(), "Topic two text");
  Command(210);

  // A word of 100 characters is picked whole and followed as it stands.
  Click(50, 4);
  EXPECT_EQ(Marks(4), std::string(kWindowColumns, '#'));
  Screen().Key(VK_RETURN);
  EXPECT_EQ(viewer_.OpenBoxText(), "Context Topic not Found: " + std::string(100, 'x'));
  Screen().AnswerMessageBox();
  EXPECT_EQ(Title(), "Contents");
}

TEST_F(Picking, DatabasePartAndBacktrackReferences) {
  ASSERT_EQ(CurrentDatabase, 1);
  // "more!extra" makes "more" the current database, then shows its topic.
  DoubleClick(24, 3);
  EXPECT_EQ(FirstLine(), "The extra topic");
  EXPECT_EQ(CurrentDatabase, 0);
  EXPECT_EQ(Screen().Title(), "more: Extra");  // the caption
  Command(210);
  EXPECT_EQ(Title(), "Contents");
  // "!B" runs Backtrack: back to where Last came from, recording nothing, and the
  // database of the topic it shows becomes the current one.
  viewer_.OnProgram([] { CurrentDatabase = 1; });
  DoubleClick(1, 3);
  EXPECT_EQ(FirstLine(), "The extra topic");
  EXPECT_EQ(CurrentDatabase, 0);
  EXPECT_EQ(Title(), "Extra");
  EXPECT_EQ(HistoryList[0].title, std::string("Contents"));
}

// A word that names no topic, followed by a double click, the right button or Enter: the
// box says so, and after OK the topic stays where it was scrolled, hotspots underlined.
TEST_F(Picking, AFailedLookupKeepsThePlace) {
  const struct {
    const char* how;
    std::function<void(int x, int y)> follow;
  } ways[] = {
      {"double click", [&](int x, int y) { Screen().DoubleClick(x, y); }},
      {"right button", [&](int x, int y) { Screen().RightClick(x, y); }},
      {"Enter",
       [&](int x, int y) {
         Screen().Click(x, y);
         Screen().Key(VK_RETURN);
       }},
  };
  for (const auto& way : ways) {
    viewer_.Show("long");
    viewer_.OnProgram([&] { SendMessage(viewer_.Window(), WM_VSCROLL, SB_THUMBTRACK, 30); });
    ASSERT_EQ(viewer_.Row(Y(5)), "Line 34") << way.how;
    way.follow(1, Y(5));
    EXPECT_EQ(viewer_.OpenBoxText(), "Context Topic not Found: Line") << way.how;
    Screen().AnswerMessageBox();
    EXPECT_EQ(TopicScroll.position, 30) << way.how;
    EXPECT_EQ(viewer_.Row(Y(5)), "Line 34") << way.how;
    EXPECT_EQ(Marks(5), "") << way.how;
    EXPECT_EQ(Title(), "Long") << way.how;
  }
  // The frozen line's hotspot is underlined, the text beside it not.
  EXPECT_TRUE(Screen().Underlined(7, Y(1)));
  EXPECT_FALSE(Screen().Underlined(6, Y(1)));
  Command(kUnderlineHotspotsCommand);
  EXPECT_FALSE(Screen().Underlined(7, Y(1)));
  Command(kUnderlineHotspotsCommand);
  EXPECT_TRUE(Screen().Underlined(7, Y(1)));
}

TEST_F(Picking, TabCyclesThroughTheHotspotsAndScrollsToThem) {
  viewer_.Show("long");
  // Rows: 0 blank, 1 the frozen line, 2 to 18 lines 1 to 17 of the scrolling part, 19 the
  // status line, which names the pick's target.
  const char* const picks[] = {"top", "ten", "far", "top"};
  for (const char* pick : picks) {
    Screen().Key(VK_TAB);
    ASSERT_EQ(TopicScroll.selectionShown, 1) << pick;
    int row = Selection.line;
    std::string text = viewer_.Row(Y(row));
    std::string marked =
        text.substr(Selection.firstColumn - 1, Selection.lastColumn - Selection.firstColumn + 1);
    EXPECT_EQ(marked, pick);
    EXPECT_EQ(Marks(row).find('#'), std::size_t(Selection.firstColumn - 1)) << pick;
    EXPECT_GE(row, 1);
    EXPECT_LE(row, 18);  // in the window
    EXPECT_EQ(viewer_.Row(Y(19)).rfind(" Link: ", 0), 0u) << viewer_.Row(Y(19));
    if (std::string(pick) == "far") {
      EXPECT_EQ(row, 18);  // scrolled just far enough
      EXPECT_EQ(text, "Line 45 far");
    }
  }
  // After the wrap to the frozen hotspot, the next one scrolls back up.
  Screen().Key(VK_TAB);
  EXPECT_EQ(viewer_.Row(Y(Selection.line)), "Line 10 ten");
  EXPECT_EQ(TopicScroll.position, 9);
  EXPECT_EQ(Selection.line, 2);  // the first scrolling row
  // Scrolling takes the pick off the screen; Tab goes on from its screen row.
  Screen().Key(VK_DOWN);
  EXPECT_EQ(TopicScroll.selectionShown, 0);
  EXPECT_EQ(Marks(1), "");
  EXPECT_EQ(Marks(2), "");
  Screen().Key(VK_TAB);
  EXPECT_EQ(viewer_.Row(Y(Selection.line)), "Line 45 far");
  Screen().Key(VK_RETURN);
  EXPECT_EQ(FirstLine(), "Topic two text");
  EXPECT_EQ(TopicScroll.position, 0);

  // A topic without hotspots: Tab picks nothing, and Enter then follows nothing.
  viewer_.Show("bare");
  Screen().Key(VK_TAB);
  EXPECT_EQ(TopicScroll.selectionShown, 0);
  Screen().Key(VK_RETURN);
  EXPECT_EQ(Title(), "Bare");
}

TEST_F(Picking, ClickInAScrolledTopicAndAfterAClickThatPickedNothing) {
  viewer_.Show("long");
  for (int i = 0; i < 5; ++i) Screen().Key(VK_DOWN);
  // Line 10 now stands on row 6.
  ASSERT_EQ(viewer_.Row(Y(6)), "Line 10 ten");
  Click(9, 6);
  EXPECT_EQ(Marks(6), "........###");
  // A click on the frozen line is not moved by the scrolling.
  Click(8, 1);
  EXPECT_EQ(Marks(1), ".......###");
  // Tab after a click on nothing goes on from the clicked cell.
  Click(20, 3);
  EXPECT_EQ(TopicScroll.selectionShown, 0);
  Screen().Key(VK_TAB);
  EXPECT_EQ(viewer_.Row(Y(Selection.line)), "Line 10 ten");
  DoubleClick(9, 6);
  EXPECT_EQ(FirstLine(), "Topic two text");
}

TEST_F(Picking, ATopicChangeWithoutResetViewTakesThePickOffTheScreen) {
  Click(5, 1);
  ASSERT_EQ(Marks(1), "...#####");
  // A search looks at another topic's title and shows the old one again, unpainted.
  viewer_.OnProgram([this] {
    ShowTopic(viewer_.Window(), "two", 0, 0, 0);
    ShowTopic(viewer_.Window(), "h.contents", 0, 0, 0);
  });
  EXPECT_EQ(Marks(1), "");
  EXPECT_EQ(TopicScroll.selectionShown, 0);
  Screen().Key(VK_RETURN);
  EXPECT_EQ(Title(), "Contents");
  EXPECT_TRUE(Screen().MessageBoxes().empty());
}

TEST_F(Picking, RightButtonRunsTheChosenAction) {
  // 100: a double click where the pointer is.
  ViewerSettings.rightButton = 100;
  Screen().RightClick(13, Y(1));
  EXPECT_EQ(FirstLine(), "Topic two text");
  ViewerSettings.rightButton = 101;  // Last Topic
  Screen().RightClick(0, Y(5));
  EXPECT_EQ(Title(), "Contents");
  ViewerSettings.rightButton = 104;  // Back Trace
  Screen().RightClick(0, Y(5));
  EXPECT_EQ(Title(), "Two");
  ViewerSettings.rightButton = 106;  // Table of Contents
  Screen().RightClick(0, Y(5));
  EXPECT_EQ(Title(), "Contents");
  ViewerSettings.rightButton = 102;  // History
  Screen().RightClick(0, Y(5));
  EXPECT_EQ(Screen().OpenDialogName(), "HISTDLG");
  Screen().Key(VK_ESCAPE);
  EXPECT_EQ(Screen().OpenDialogName(), "");
  for (int unused : {99, 107}) {
    ViewerSettings.rightButton = std::int16_t(unused);
    Screen().RightClick(13, Y(1));
    EXPECT_EQ(Title(), "Contents") << unused;
  }
  ViewerSettings.rightButton = 103;  // Minimize Window
  Screen().RightClick(0, Y(5));
  EXPECT_EQ(Screen().Row(1), "");
  EXPECT_TRUE(Screen().MessageBoxes().empty());
}

// ---- Navigation commands ------------------------------------------------------------------

TEST_F(Picking, HistoryDialogListsTitlesAndShowsTheChosenTopicAgain) {
  // Nothing recorded yet: an empty list, and OK with nothing selected changes nothing.
  Command(200);
  ASSERT_EQ(Screen().OpenDialogName(), "HISTDLG");
  EXPECT_TRUE(Screen().ListItems(kHistoryList).empty());
  Screen().PressButton(IDOK);
  EXPECT_EQ(Screen().OpenDialogName(), "");
  EXPECT_EQ(HistoryList[0].title[0], '\0');
  EXPECT_EQ(Title(), "Contents");

  viewer_.Show("extra");  // in "more", found by the lookup in every database
  viewer_.Show("one");
  viewer_.Show("two");
  ASSERT_EQ(CurrentDatabase, 1);
  Command(200);
  EXPECT_EQ(Screen().ListItems(kHistoryList), (std::vector<std::string>{"Two", "One", "Extra"}));
  Screen().ChooseListItem(kHistoryList, 2, /*doubleClick=*/true);
  EXPECT_EQ(FirstLine(), "The extra topic");
  EXPECT_EQ(CurrentDatabase, 0);
  Command(200);
  EXPECT_EQ(Screen().ListItems(kHistoryList),
            (std::vector<std::string>{"Extra", "Two", "One", "Extra"}));
  Screen().ChooseListItem(kHistoryList, 1);
  Screen().PressButton(2);  // Cancel
  EXPECT_EQ(Title(), "Extra");

  // An entry without a title hides itself and every older one.
  HistoryList[2].title[0] = '\0';
  Command(200);
  EXPECT_EQ(Screen().ListItems(kHistoryList), (std::vector<std::string>{"Extra", "Two"}));
  Screen().ChooseListItem(kHistoryList, 1);
  Screen().PressButton(IDOK);
  EXPECT_EQ(Title(), "Two");
  EXPECT_EQ(CurrentDatabase, 1);
}

TEST_F(Picking, LastNextAndBack) {
  Command(220);  // Next: topic one
  EXPECT_EQ(Title(), "One");
  Command(220);
  EXPECT_EQ(Title(), "Two");
  Command(230);  // Back
  EXPECT_EQ(Title(), "One");
  Command(210);
  EXPECT_EQ(Title(), "Two");
  Command(210);
  EXPECT_EQ(Title(), "One");
  EXPECT_EQ(HistoryList[0].title, std::string("One"));
  EXPECT_EQ(HistoryList[4].title, std::string("One"));
  // Back on the database's first topic stays there, silently.
  viewer_.Show("h.contents");
  Command(230);
  EXPECT_EQ(Title(), "Contents");
  EXPECT_TRUE(Screen().MessageBoxes().empty());
}

TEST_F(Picking, TableOfContentsHelpAndHideWindow) {
  viewer_.Show("two");
  Command(240);
  EXPECT_EQ(Title(), "Contents");
  EXPECT_EQ(HistoryList[0].title, std::string("Contents"));

  // Help: the "Tarnview" topic of the lowest slot that has one.
  Command(600);
  EXPECT_EQ(FirstLine(), "Help of more");
  EXPECT_EQ(CurrentDatabase, 0);

  Command(210);
  Command(210);
  ASSERT_EQ(FirstLine(), "Help of more");
  Command(230);
  Command(230);
  ASSERT_EQ(Title(), "More contents");

  Command(250);
  EXPECT_EQ(Screen().Row(1), "");
  Screen().Key(VK_SPACE);
  EXPECT_EQ(viewer_.Row(ViewerRun::RowOfLine(0)), "More contents");
}

TEST(Navigation, MessagesOfTableOfContentsAndHelp) {
  fs::path root = TestDirectory();
  BuildHelp(root / "first.hlp",
            ".database first\n.topic h.pg1\n:nPage one\nPage one\n.topic Tarnview\n:nFirst "
            "help\nFirst help\n");
  BuildHelp(root / "second.hlp",
            ".database second\n.topic start\n:nStart\nStart\n.topic Tarnview\n:nSecond "
            "help\nSecond help\n");
  ViewerRun viewer;
  viewer.Start(root.string().c_str());
  // Neither database has "h.contents", even though ShowTopic would fall back to a page.
  headless::Harness& screen = viewer.Harness();
  screen.Command(viewer.Window(), 240);
  const auto* box = screen.OpenMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "No Table of Contents found in this topic.");
  EXPECT_EQ(box->caption, "Error");  // the platform's default
  EXPECT_EQ(box->type, UINT(MB_OK | MB_ICONEXCLAMATION));
  screen.AnswerMessageBox();
  // Both have "Tarnview": the lower slot wins.
  screen.Command(viewer.Window(), 600);
  EXPECT_EQ(CurrentTopic.title, std::string("First help"));
  EXPECT_EQ(CurrentDatabase, 0);
}

TEST(Navigation, HelpWithoutATarnviewTopicAndCommandsWithoutDatabases) {
  // Without the bundled help to fall back on.
  struct MissingBundledHelp {
    MissingBundledHelp() { BundledHelpFile = "no-such-help.hlp"; }
    ~MissingBundledHelp() { BundledHelpFile = "tarnview.hlp"; }
  } missing;
  fs::path root = TestDirectory();
  BuildHelp(root / "plain.hlp", ".database plain\n.topic h.contents\n:nPlain\nPlain\n");
  {
    ViewerRun viewer;
    viewer.Start(root.string().c_str());
    viewer.Harness().Command(viewer.Window(), 600);
    EXPECT_EQ(viewer.OpenBoxText(), "No Tarnview topic found.");
    viewer.Harness().AnswerMessageBox();
  }
  ViewerRun empty;
  empty.Start("");
  for (int command : {210, 220, 230, 240, 500}) {
    empty.Harness().Command(empty.Window(), command);
    EXPECT_EQ(empty.Harness().OpenMessageBox(), nullptr) << command;
  }
  // Help always answers.
  empty.Harness().Command(empty.Window(), 600);
  EXPECT_EQ(empty.OpenBoxText(), "No Tarnview topic found.");
  empty.Harness().AnswerMessageBox();
  empty.Harness().Command(empty.Window(), 200);
  EXPECT_EQ(empty.Harness().OpenDialogName(), "HISTDLG");
  EXPECT_TRUE(empty.Harness().ListItems(kHistoryList).empty());
  empty.Harness().Key(VK_ESCAPE);
}

TEST_F(Picking, BacktrackRetracesFollowedHotspots) {
  // Following three hotspots from the contents, then Backtrack four times.
  DoubleClick(4, 1);   // one
  Command(210);        // back to the contents (Last records one)
  DoubleClick(13, 1);  // two
  viewer_.Show("long");
  Screen().Key(VK_TAB);
  Screen().Key(VK_RETURN);  // "top" leads to one
  ASSERT_EQ(Title(), "One");
  int historySize = 0;
  while (historySize < kHistoryLength && HistoryList[historySize].title[0]) ++historySize;
  const char* const expected[] = {"Long", "Two", "Contents", "One", "Contents"};
  for (const char* title : expected) {
    Command(500);
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(TopicScroll.position, 0);
  }
  Command(500);
  const auto* box = Screen().OpenMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "No more back trace.");
  EXPECT_EQ(box->caption, "Back...");
  Screen().AnswerMessageBox();
  int after = 0;
  while (after < kHistoryLength && HistoryList[after].title[0]) ++after;
  EXPECT_EQ(after, historySize);
}

}  // namespace

namespace {

// Two help files side by side in a folder, started from another one: a link and a start
// topic "guide.hlp!intro" find guide.hlp beside the file that names it.
TEST(LinksBetweenFiles, FindTheOtherFileBesideTheLinkingOne) {
  fs::path root = TestDirectory();
  BuildHelp(root / "x" / "xref.hlp",
            ".database xref\n.topic h.contents\nSee [[the guide|guide.hlp!intro]] there\n");
  BuildHelp(root / "x" / "guide.hlp", ".database guide\n.topic intro\nThe guide's intro\n");
  fs::create_directories(root / "elsewhere");
  fs::path before = fs::current_path();
  fs::current_path(root / "elsewhere");
  const std::string xref = (root / "x" / "xref.hlp").string();
  {
    ViewerRun viewer;
    viewer.Start(xref.c_str());
    viewer.Harness().Key(VK_TAB);
    viewer.Harness().Key(VK_RETURN);
    EXPECT_EQ(viewer.OpenBoxText(), "");
    EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "The guide's intro");
    // The file the link opened is entered, and is the current database.
    ASSERT_EQ(DatabaseCount, 2);
    EXPECT_STREQ(OpenDatabaseTable[1].databaseName, "guide");
    EXPECT_EQ(CurrentDatabase, 1);
    viewer.Harness().Key(VK_BACK);
    EXPECT_EQ(CurrentDatabase, 0);
  }
  {
    ViewerRun viewer;
    viewer.Start(xref.c_str(), {"guide.hlp!INTRO"});
    EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "The guide's intro");
  }
  fs::current_path(before);
}

}  // namespace
