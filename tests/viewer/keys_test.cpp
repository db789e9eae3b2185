// SPDX-License-Identifier: MIT
// The keys of the terminal pagers (q, Ctrl+C, Space, Ctrl+F, Ctrl+B, j, k, Backspace,
// Alt+Left, Shift+Tab) and find in the topic with / and ?.
#include "fixture.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

// A topic of one frozen line and 60 scrolling ones, "mark" on a few of them.
std::string FindHelp() {
  std::string source = ".database keys\n.topic h.contents\n:nKeys\n:z 1\nHead mark\n";
  for (int k = 1; k <= 60; ++k) {
    source += "row " + std::to_string(k);
    if (k == 5 || k == 30 || k == 50) source += " a mark here";
    if (k == 40) source += " Mark";
    if (k == 3) source += " [[first|one]] and [[second|two]]";
    if (k == 58) source += " [[last|one]]";
    source += "\n";
  }
  return source + ".topic one\n:nOne\nTopic one\n.topic two\n:nTwo\nTopic two\n";
}

// The viewer on FindHelp in a window of 20 client rows: row 0 blank, row 1 the frozen line,
// rows 2 to 19 the scrolling lines (the bottom one also the prompt's: the status line is
// off here, as a user may turn it off; KeysWithStatusLine has it).
class Keys : public testing::Test {
 protected:
  explicit Keys(const char* settings = "[WinTarnview]\nStatusLine=0\n") : viewer_(80, 22) {
    fs::path root = TestDirectory();
    BuildHelp(root / "keys.hlp", FindHelp());
    WriteText(viewer_.ProfileDirectory() / "KVX.INI", settings);
    viewer_.Start(root.string().c_str());
  }
  headless::Harness& Screen() { return viewer_.Harness(); }
  static int Y(int row) { return ViewerRun::kTopRow + row; }
  std::string Row(int row) { return viewer_.Row(Y(row)); }
  // '#' for each inverted cell of client row `row`, '.' otherwise, trailing '.' removed.
  std::string Marks(int row) {
    std::string marks;
    for (int x = 0; x < kWindowColumns; ++x)
      marks += Screen().Background(x, Y(row)) == kBlack ? '#' : '.';
    return marks.substr(0, marks.find_last_not_of('.') + 1);
  }
  // The rows before row `end` that show a mark.
  std::vector<int> MarkedRows(int end = 20) {
    std::vector<int> rows;
    for (int row = 1; row < end; ++row)
      if (!Marks(row).empty()) rows.push_back(row);
    return rows;
  }
  void ScrollTo(int position) {
    viewer_.OnProgram(
        [&] { SendMessage(viewer_.Window(), WM_VSCROLL, SB_THUMBTRACK, MAKELONG(position, 0)); });
  }
  ViewerRun viewer_;
};

TEST_F(Keys, PagerKeysScrollAsTheirScrollBarCodes) {
  const struct {
    const char* name;
    int key, modifiers;
    int reference;  // the key whose scrolling it repeats
  } cases[] = {
      {"Space", VK_SPACE, 0, VK_NEXT},
      {"Ctrl+F", 'F', backend::kControl, VK_NEXT},
      {"Ctrl+B", 'B', backend::kControl, VK_PRIOR},
      {"j", 'j', 0, VK_DOWN},
      {"k", 'k', 0, VK_UP},
  };
  for (const auto& c : cases) {
    ScrollTo(30);
    Screen().Key(c.reference);
    int expected = TopicScroll.position;
    ScrollTo(30);
    if (c.key == 'j' || c.key == 'k')
      Screen().Type(std::string(1, char(c.key)));
    else
      Screen().Key(c.key, c.modifiers);
    EXPECT_EQ(TopicScroll.position, expected) << c.name;
    EXPECT_NE(TopicScroll.position, 30) << c.name;
  }
  // Shifted, the letters are not the pager's.
  ScrollTo(30);
  Screen().Type("JK");
  EXPECT_EQ(TopicScroll.position, 30);
}

TEST_F(Keys, ShiftTabCyclesBackThroughTheHotspots) {
  std::vector<std::string> picks;
  for (int n = 0; n < 4; ++n) {
    Screen().Key(VK_TAB, backend::kShift);
    ASSERT_EQ(TopicScroll.selectionShown, 1);
    std::string text = Row(Selection.line);
    picks.push_back(
        text.substr(Selection.firstColumn - 1, Selection.lastColumn - Selection.firstColumn + 1));
    EXPECT_LE(Selection.line, 19);
  }
  EXPECT_EQ(picks, (std::vector<std::string>{"last", "second", "first", "last"}));
  // Tab goes forward again from the pick, round to the first; Shift+Tab back round.
  Screen().Key(VK_TAB);
  EXPECT_EQ(Row(Selection.line).substr(Selection.firstColumn - 1, 5), "first");
  Screen().Key(VK_TAB, backend::kShift);
  Screen().Key(VK_TAB, backend::kShift);
  EXPECT_EQ(Row(Selection.line).substr(Selection.firstColumn - 1, 6), "second");
}

TEST_F(Keys, BackspaceAndAltLeftBacktrack) {
  for (int modifiers : {0, backend::kAlt}) {
    Screen().Key(VK_TAB);
    Screen().Key(VK_RETURN);
    ASSERT_STREQ(CurrentTopic.title, "One");
    if (modifiers)
      Screen().Key(VK_LEFT, modifiers);
    else
      Screen().Key(VK_BACK);
    EXPECT_STREQ(CurrentTopic.title, "Keys") << modifiers;
  }
}

TEST(QuitKeys, QAndCtrlCEndTheProgramWithZero) {
  fs::path root = TestDirectory();
  BuildHelp(root / "keys.hlp", FindHelp());
  for (int key : {'q', 'Q', 'C'}) {
    ViewerRun viewer;
    viewer.Start(root.string().c_str());
    if (key == 'C')
      viewer.Harness().Key('C', backend::kControl);
    else
      viewer.Harness().Type(std::string(1, char(key)));
    EXPECT_TRUE(viewer.Finished()) << char(key);
    EXPECT_EQ(viewer.ExitCode(), 0) << char(key);
  }
}

TEST_F(Keys, FindMarksEveryOccurrenceAndScrollsToTheFirst) {
  Screen().Type("/");
  EXPECT_EQ(Row(19), "/");
  Screen().Type("mark");
  // The frozen line is on screen: nothing scrolls; row 5 is on screen too.
  EXPECT_EQ(Row(19), "/mark");
  EXPECT_EQ(TopicScroll.position, 0);
  EXPECT_EQ(Marks(1), ".....####");
  EXPECT_EQ(Marks(6), "........####");
  EXPECT_EQ(MarkedRows(), (std::vector<int>{1, 6}));
  // Typed letters are the prompt's, not the accelerators': "t" did not show the contents.
  Screen().Type(" h");
  EXPECT_EQ(Row(19), "/mark h");
  EXPECT_EQ(Marks(1), "");
  EXPECT_EQ(Marks(6), "........######");
  Screen().Key(VK_BACK);
  Screen().Key(VK_BACK);
  Screen().Key(VK_RETURN);
  // Enter keeps the marks and gives the bottom row back to the topic.
  EXPECT_EQ(Row(19), "row 18");
  EXPECT_EQ(MarkedRows(), (std::vector<int>{1, 6}));

  // "/" and Enter alone: the next match each time, scrolled into view, round the end.
  // The last scroll position is 43: row 50 is then on row 8, row 60 on row 18.
  const struct {
    int position;  // TopicScroll.position after the step
    int row;       // the row of the match
    const char* bottom;
  } steps[] = {
      {0, 6, "row 18"},
      {29, 2, "row 47"},
      {29, 12, "row 47"},
      {43, 8, ""},
      {43, 1, "Search went round to the top"},
  };
  for (const auto& step : steps) {
    Screen().Type("/");
    Screen().Key(VK_RETURN);
    EXPECT_EQ(TopicScroll.position, step.position) << step.row;
    EXPECT_FALSE(Marks(step.row).empty()) << step.row;
    EXPECT_EQ(Row(19), step.bottom);
  }
  // Any key takes the note away.
  Screen().Key(VK_SHIFT);
  EXPECT_EQ(Row(19), "");
  // "?" and Enter: the previous match, round the top to the bottom.
  Screen().Type("?");
  Screen().Key(VK_RETURN);
  EXPECT_EQ(Row(19), "Search went round to the bottom");
  EXPECT_EQ(Row(8), "row 50 a mark here");
  EXPECT_EQ(Marks(8), ".........####");
  Screen().Type("?");
  Screen().Key(VK_RETURN);
  EXPECT_EQ(TopicScroll.position, 39);
  EXPECT_EQ(Marks(2), ".......####");  // "row 40 Mark"

  // The next topic change clears the marks.
  viewer_.Show("one");
  EXPECT_TRUE(MarkedRows().empty());
}

TEST_F(Keys, FindCaseRuleEscapeAndBackwardTyping) {
  // A capital asks for the case: only "Mark" on row 40.
  Screen().Type("/Mark");
  EXPECT_EQ(TopicScroll.position, 39);
  EXPECT_EQ(MarkedRows(), (std::vector<int>{2}));
  Screen().Type("x");
  EXPECT_EQ(Row(19), "/Markx  Not found: Markx");
  // Escape closes the prompt and takes every mark away; the view stays.
  Screen().Key(VK_ESCAPE);
  EXPECT_TRUE(MarkedRows().empty());
  EXPECT_EQ(Row(19), "row 57");
  EXPECT_EQ(TopicScroll.position, 39);
  // "?" looks up from the top of the screen: row 30 before row 40.
  Screen().Type("?MARK");
  EXPECT_EQ(Row(19), "?MARK  Not found: MARK");
  Screen().Key(VK_ESCAPE);
  Screen().Type("?mark");
  EXPECT_EQ(TopicScroll.position, 29);
  EXPECT_EQ(Row(2), "row 30 a mark here");
  // Backspace on an empty prompt closes it as Escape does.
  for (int n = 0; n < 5; ++n) Screen().Key(VK_BACK);
  EXPECT_TRUE(MarkedRows().empty());
  EXPECT_EQ(Row(19), "row 47");
  Screen().Type("n");  // the accelerators are back: Next
  EXPECT_STREQ(CurrentTopic.title, "One");
}

// A wrap that scrolls still leaves its note; the wheel takes the note away, and while the
// prompt is open the wheel scrolls under it without carrying it up.
TEST_F(Keys, NoteAndPromptStayOnTheBottomRowWhenTheViewScrolls) {
  Screen().Type("/here");
  Screen().Key(VK_RETURN);
  for (int n = 0; n < 3; ++n) {
    Screen().Type("/");
    Screen().Key(VK_RETURN);
  }
  EXPECT_EQ(TopicScroll.position, 4);
  EXPECT_EQ(Row(2), "row 5 a mark here");
  EXPECT_EQ(Row(19), "Search went round to the top");
  Screen().Wheel(10, Y(5), 1);
  EXPECT_NE(TopicScroll.position, 4);
  EXPECT_EQ(Screen().Text().find("Search went round"), std::string::npos) << Screen().Text();

  Screen().Type("/xyz");
  Screen().Wheel(10, Y(5), 1);
  Screen().Wheel(10, Y(5), -1);
  Screen().Wheel(10, Y(5), -1);
  std::string text = Screen().Text();
  EXPECT_EQ(text.find("/xyz"), text.rfind("/xyz")) << text;
  EXPECT_EQ(Row(19), "/xyz  Not found: xyz");
  Screen().Key(VK_ESCAPE);
}

}  // namespace

namespace {

constexpr COLORREF kYellow = RGB(255, 255, 0);

// The same viewer with the status line on, as it starts by default: the text rows end on
// row 18 and row 19 is the status line, where the prompt and the notes go too.
class KeysWithStatusLine : public Keys {
 protected:
  KeysWithStatusLine() : Keys("") {}
  std::string Status() { return Row(19); }
  // The match the view is on: the cells in yellow on black, as "row:column" from 0.
  std::string Current() {
    for (int row = 1; row < 19; ++row)
      for (int x = 0; x < kWindowColumns; ++x)
        if (Screen().TextColour(x, Y(row)) == kYellow && Screen().Background(x, Y(row)) == kBlack)
          return std::to_string(row) + ":" + std::to_string(x);
    return "";
  }
};

TEST_F(KeysWithStatusLine, NAndNStepThroughTheMatchesUntilEscape) {
  EXPECT_EQ(Status().substr(0, 28), " keys  lines 1-18 of 61  29%");
  Screen().Type("/mark");
  EXPECT_EQ(Status(), "/mark");
  Screen().Key(VK_RETURN);
  EXPECT_EQ(Current(), "1:5");  // the frozen line's, on screen already
  // n: the next match each time, round the end with the note on the status line; N back.
  const struct {
    const char* key;
    int position;
    const char* current;
    const char* note;  // "" when the status line shows the position
  } steps[] = {
      {"n", 0, "6:8", ""},
      {"n", 29, "2:9", ""},
      {"n", 29, "12:7", ""},
      {"n", 44, "7:9", ""},
      {"n", 44, "1:5", "Search went round to the top"},
      {"N", 44, "7:9", "Search went round to the bottom"},
      {"N", 39, "2:7", ""},
      {"N", 29, "2:9", ""},
  };
  for (const auto& step : steps) {
    Screen().Type(step.key);
    EXPECT_STREQ(CurrentTopic.title, "Keys") << step.key << " " << step.current;
    EXPECT_EQ(TopicScroll.position, step.position) << step.current;
    EXPECT_EQ(Current(), step.current);
    if (step.note[0]) {
      EXPECT_EQ(Status(), step.note);
    } else {
      EXPECT_NE(Status().find("%"), std::string::npos) << Status();
    }
  }
  // The other matches stay inverted: "row 40 Mark" among them.
  EXPECT_EQ(Marks(12), ".......####");
  // Escape ends the matches' keys: the marks go, and n is Next again.
  Screen().Key(VK_ESCAPE);
  EXPECT_EQ(Current(), "");
  EXPECT_TRUE(MarkedRows(19).empty());
  Screen().Type("n");
  EXPECT_STREQ(CurrentTopic.title, "One");
}

TEST_F(KeysWithStatusLine, HalfPagesEndsAndTheKeysTopic) {
  // 19 text rows, one frozen: 17 scrolling rows, half of them 8.
  const struct {
    const char* name;
    int key, modifiers;
    const char* typed;
    int position;
  } steps[] = {
      {"Ctrl+D", 'D', backend::kControl, nullptr, 8},
      {"Ctrl+D", 'D', backend::kControl, nullptr, 16},
      {"Ctrl+U", 'U', backend::kControl, nullptr, 8},
      {">", 0, 0, ">", 44},
      {"Ctrl+D at the end", 'D', backend::kControl, nullptr, 44},
      {"<", 0, 0, "<", 0},
      {"Ctrl+U at the top", 'U', backend::kControl, nullptr, 0},
      {"End", VK_END, 0, nullptr, 44},
      {"Home", VK_HOME, 0, nullptr, 0},
  };
  for (const auto& step : steps) {
    if (step.typed)
      Screen().Type(step.typed);
    else
      Screen().Key(step.key, step.modifiers);
    EXPECT_EQ(TopicScroll.position, step.position) << step.name;
  }
  // At the end the last line is on the last text row but one, and the status says 100%.
  Screen().Type(">");
  EXPECT_EQ(Row(17), "row 60");
  EXPECT_EQ(Status().substr(0, 30), " keys  lines 46-61 of 61  100%");
  // h: the Keys topic of the bundled help, which the viewer opens for it.
  Screen().Type("h");
  EXPECT_EQ(Screen().Title(), "tarnview: Keys");
  EXPECT_NE(Screen().Text().find("Ctrl+D"), std::string::npos) << Screen().Text();
}

TEST_F(KeysWithStatusLine, UpAndDownInThePromptBringBackEarlierTexts) {
  for (const char* text : {"row 5", "Mark", "row 5", "here"}) {
    Screen().Type(std::string("/") + text);
    Screen().Key(VK_RETURN);
  }
  Screen().Type("/he");
  const struct {
    int key;
    const char* prompt;
  } steps[] = {
      {VK_UP, "/here"},    {VK_UP, "/row 5"},  {VK_UP, "/Mark"}, {VK_UP, "/Mark"},  // the oldest
      {VK_DOWN, "/row 5"}, {VK_DOWN, "/here"}, {VK_DOWN, "/he"},                    // the new one
      {VK_DOWN, "/he"},
  };
  for (const auto& step : steps) {
    Screen().Key(step.key);
    EXPECT_EQ(Status().substr(0, std::strlen(step.prompt)), step.prompt);
  }
  Screen().Key(VK_UP);
  Screen().Key(VK_UP);
  Screen().Key(VK_RETURN);  // an earlier text found again: Mark on row 40
  EXPECT_EQ(TopicScroll.position, 39);
  EXPECT_FALSE(MarkedRows(19).empty());
  // A text not found says so on the status line.
  Screen().Type("/nothing");
  EXPECT_EQ(Status(), "/nothing  Not found: nothing");
  Screen().Key(VK_ESCAPE);
  EXPECT_NE(Status().find("%"), std::string::npos);
}

// Off, the status line gives its row back to the text; on again, it takes it.
TEST_F(KeysWithStatusLine, TheViewMenuSwitchesTheStatusLine) {
  Screen().Command(viewer_.Window(), kStatusLineCommand);
  EXPECT_EQ(TopicScroll.clientHeight, 20);
  EXPECT_EQ(Status(), "row 18");
  Screen().Command(viewer_.Window(), kStatusLineCommand);
  EXPECT_EQ(TopicScroll.clientHeight, 19);
  EXPECT_EQ(Status().substr(0, 6), " keys ");
}

}  // namespace
