// SPDX-License-Identifier: MIT
// The main window: the caption, painting in the ColourTable's colours, frozen lines,
// scrolling by codes, keys, the scroll bar and the wheel, and size changes.
#include "fixture.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 196, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

std::string LinesTopic(const char* name, const char* frozen, int count) {
  std::string source = std::string(".topic ") + name + "\n:n Lines\n" + frozen;
  for (int k = 0; k < count; ++k) source += "Line " + std::to_string(k) + "\n";
  return source;
}

// A 200-column line with a hotspot at its end, and a frozen heading with one too.
std::string WideTopic() {
  return ".topic wide\n:n Wide\n:z 1\nHeading [[far|short]]\n" + std::string(190, '-') +
         "[[right|short]]\nNarrow line\n";
}

std::string WindowHelp() {
  return ".database paint\n"
         ".topic h.contents\n"
         "Untitled first topic\n"
         ".topic colours\n"
         ":n Colours\n"
         "{{0:a}}{{1:b}}{{2:c}}{{3:d}}{{4:e}}{{5:f}}{{6:g}}{{7:h}} tail\n"
         "abcdefgh\n"
         ".attrs 0 5 1 10 2 4\n"
         "{{9:nine}}{{12:twelve}}\n"
         "only the end entry\n" +
         LinesTopic("three", ":z 3\n", 80) + LinesTopic("many", ":z 30\n", 80) +
         LinesTopic("beyond", ":z 500\n", 5) + LinesTopic("negative", ":z -4\n", 80) +
         LinesTopic("short", "", 5) + WideTopic();
}

class TopicWindow : public testing::Test {
 protected:
  // 22 screen rows: a caption, a menu bar and a client area of 20 rows, the last of them
  // the status line's: 19 text rows.
  TopicWindow() : viewer_(80, 22) {
    fs::path root = TestDirectory();
    BuildHelp(root / "paint.hlp", WindowHelp());
    viewer_.Start(root.string().c_str());
  }
  std::string Caption() {
    char text[128] = "";
    GetWindowText(viewer_.Window(), text, sizeof text);
    return text;
  }
  // The display line on screen row `row` of the client area, from "Line N".
  int LineOnRow(int row) {
    std::string text = viewer_.Row(ViewerRun::kTopRow + row);
    return text.rfind("Line ", 0) == 0 ? std::stoi(text.substr(5)) : -1;
  }
  void SendScroll(WPARAM code, int thumb = 0) {
    viewer_.OnProgram(
        [this, code, thumb] { SendMessage(viewer_.Window(), WM_VSCROLL, code, thumb); });
  }
  ViewerRun viewer_;
};

TEST_F(TopicWindow, CaptionNamesTheDatabaseOnceATitleIsSet) {
  EXPECT_EQ(Caption(), "Tarnview for Windows");
  EXPECT_NE(viewer_.Harness().Row(0).find("Tarnview for Windows"), std::string::npos);
  EXPECT_NE(viewer_.Harness().Row(1).find("Databases"), std::string::npos);
  viewer_.Show("colours");
  EXPECT_EQ(Caption(), "paint:  Colours");
  EXPECT_EQ(viewer_.Harness().Title(), "paint:  Colours");
}

TEST_F(TopicWindow, PaintsEachRunInItsColours) {
  viewer_.Show("colours");
  headless::Harness& screen = viewer_.Harness();
  int y = ViewerRun::RowOfLine(0);
  EXPECT_EQ(viewer_.Row(y), "abcdefgh tail");
  const COLORREF expected[8][2] = {{kBlack, kWhite},  {kRed, kWhite},   {kGreen, kWhite},
                                   {kYellow, kWhite}, {kWhite, kBlack}, {kRed, kBlack},
                                   {kGreen, kBlack},  {kYellow, kBlack}};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(screen.TextColour(x, y), expected[x][0]) << "attribute " << x;
    EXPECT_EQ(screen.Background(x, y), expected[x][1]) << "attribute " << x;
  }
  for (int x = 8; x < 20; ++x) {  // text after the last run, then no text
    EXPECT_EQ(screen.TextColour(x, y), kBlack) << x;
    EXPECT_EQ(screen.Background(x, y), kWhite) << x;
  }

  // Runs 0:5, 1:10, 2:4 over eight characters: the red run draws three, the green none.
  y = ViewerRun::RowOfLine(1);
  EXPECT_EQ(viewer_.Row(y), "abcdefgh");
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(screen.TextColour(x, y), kBlack) << x;
  }
  for (int x = 5; x < 8; ++x) {
    EXPECT_EQ(screen.TextColour(x, y), kRed) << x;
  }
  for (int x = 8; x < 20; ++x) {
    EXPECT_EQ(screen.Background(x, y), kWhite) << x;
  }

  // Attributes past the table take row attribute mod 8: 9 is red on white, 12 white on black.
  y = ViewerRun::RowOfLine(2);
  EXPECT_EQ(viewer_.Row(y), "ninetwelve");
  EXPECT_EQ(screen.TextColour(0, y), kRed);
  EXPECT_EQ(screen.Background(0, y), kWhite);
  EXPECT_EQ(screen.TextColour(4, y), kWhite);
  EXPECT_EQ(screen.Background(9, y), kBlack);
  EXPECT_EQ(screen.Background(10, y), kWhite);

  y = ViewerRun::RowOfLine(3);
  for (int x = 0; x < 18; ++x) {
    EXPECT_EQ(screen.TextColour(x, y), kBlack) << x;
  }
  EXPECT_EQ(viewer_.Row(ViewerRun::kTopRow), "");  // row 0 stays blank
}

TEST_F(TopicWindow, FrozenLinesStayWhileTheRestScrolls) {
  viewer_.Show("three");
  // 80 lines, 19 text rows: the scroll range ends at 80 - 19 + 2.
  ASSERT_EQ(TopicScroll.max, 63);
  const struct {
    WPARAM code;
    int thumb;
    int position;
  } steps[] = {
      {SB_PAGEDOWN, 0, 15},  // the 15 scrolling lines on screen
      {SB_LINEDOWN, 0, 16},     {SB_LINEUP, 0, 15},
      {SB_PAGEUP, 0, 0},  // as far back, held at the top
      {SB_BOTTOM, 0, 63},       {SB_PAGEDOWN, 0, 63},
      {SB_LINEDOWN, 0, 63},     {SB_PAGEUP, 0, 48},  // 63 - 15
      {SB_THUMBTRACK, 50, 50},  {SB_THUMBPOSITION, 10, 50},
      {SB_THUMBTRACK, 900, 63}, {SB_TOP, 0, 0},
      {SB_LINEUP, 0, 0},        {SB_ENDSCROLL, 0, 0},
  };
  for (const auto& step : steps) {
    SendScroll(step.code, step.thumb);
    EXPECT_EQ(TopicScroll.position, step.position) << "code " << step.code;
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(LineOnRow(row), row - 1) << "code " << step.code;
    }
    EXPECT_EQ(LineOnRow(4), 3 + step.position) << "code " << step.code;
    EXPECT_EQ(LineOnRow(18), 17 + step.position <= 79 ? 17 + step.position : -1);
  }
  // At the end of the range the last line stands on row rows - 2, and one row stays blank
  // above the status line.
  SendScroll(SB_BOTTOM);
  EXPECT_EQ(LineOnRow(17), 79);
  EXPECT_EQ(viewer_.Row(ViewerRun::kTopRow + 18), "");
  EXPECT_EQ(viewer_.Row(ViewerRun::kTopRow + 19).substr(0, 31), " paint  lines 67-80 of 80  100%");
}

// Page Up goes back exactly as far as Page Down went, with frozen lines too; a pair of
// them clamped at an end stays at that end.
TEST_F(TopicWindow, PageUpUndoesPageDown) {
  for (const char* topic : {"three", "many", "negative"}) {
    viewer_.Show(topic);
    std::vector<int> down;
    for (int page = 0; page < 3; ++page) {
      down.push_back(TopicScroll.position);
      SendScroll(SB_PAGEDOWN);
    }
    ASSERT_LT(TopicScroll.position, TopicScroll.max) << topic;
    for (int k = int(down.size()) - 1; k >= 0; --k) {
      SendScroll(SB_PAGEUP);
      EXPECT_EQ(TopicScroll.position, down[std::size_t(k)]) << topic << " page " << k;
    }
  }
}

TEST_F(TopicWindow, KeysBarAndWheelScroll) {
  viewer_.Show("three");
  headless::Harness& input = viewer_.Harness();
  const struct {
    int key;
    int position;
  } keys[] = {{VK_NEXT, 15}, {VK_DOWN, 16},  {VK_UP, 15},
              {VK_END, 63},  {VK_PRIOR, 48}, {VK_HOME, 0}};
  for (const auto& key : keys) {
    input.Key(key.key);
    EXPECT_EQ(TopicScroll.position, key.position) << key.key;
    EXPECT_EQ(LineOnRow(4), 3 + key.position) << key.key;
  }
  input.Wheel(10, 10, 1);
  EXPECT_EQ(TopicScroll.position, 3);
  input.Wheel(10, 10, -1);
  EXPECT_EQ(TopicScroll.position, 0);
  // The scroll bar in the last column: its lower arrow on the last row.
  input.Click(79, 21);
  EXPECT_EQ(TopicScroll.position, 1);
  EXPECT_EQ(LineOnRow(4), 4);
}

TEST_F(TopicWindow, PagingWithMoreFrozenLinesThanRows) {
  const struct {
    const char* topic;
    int pageDown;
  } cases[] = {
      {"many", 1},       // 30 frozen of 19 rows: 17 stay on screen, one line scrolls
      {"beyond", 1},     // 500 frozen lines of a 5-line topic count as 5; it fits: max 0
      {"negative", 18},  // below 0 counts as 0
      {"short", 0},      // fits the window
  };
  for (const auto& c : cases) {
    viewer_.Show(c.topic);
    SendScroll(SB_PAGEDOWN);
    EXPECT_EQ(TopicScroll.position, std::min(c.pageDown, TopicScroll.max)) << c.topic;
  }
  viewer_.Show("negative");
  EXPECT_EQ(LineOnRow(1), 0);
  SendScroll(SB_LINEDOWN);
  EXPECT_EQ(LineOnRow(1), 1);
}

TEST_F(TopicWindow, FrozenLinesNeverTakeTheWholeWindow) {
  viewer_.Show("many");
  EXPECT_EQ(CurrentTopic.frozenLineCount, 30);  // the topic's count is kept
  // 19 text rows: row 0 is blank, 17 frozen lines, and row 18 scrolls.
  for (int row = 1; row <= 17; ++row) {
    EXPECT_EQ(LineOnRow(row), row - 1);
  }
  EXPECT_EQ(LineOnRow(18), 17);
  SendScroll(SB_LINEDOWN);
  EXPECT_EQ(LineOnRow(17), 16);
  EXPECT_EQ(LineOnRow(18), 18);
  // Every line can be brought into view, the last one included, and End shows it.
  SendScroll(SB_THUMBTRACK, 79 - 17);
  EXPECT_EQ(LineOnRow(18), 79);
  SendScroll(SB_TOP);
  SendScroll(SB_BOTTOM);
  EXPECT_EQ(LineOnRow(18), 79);
  EXPECT_EQ(TopicScroll.max, 79 - 17);
  // A terminal that grows shows more of the frozen lines again.
  viewer_.Harness().Resize(80, 40);
  for (int row = 1; row <= 30; ++row) {
    EXPECT_EQ(LineOnRow(row), row - 1);
  }
}

TEST_F(TopicWindow, LeftAndRightScrollWideLinesAndATopicChangeReturnsToColumnZero) {
  viewer_.Show("wide");
  headless::Harness& input = viewer_.Harness();
  int y = ViewerRun::RowOfLine(1);
  // The window fills the terminal: 79 columns beside the scroll bar.
  EXPECT_EQ(viewer_.Row(y), std::string(79, '-'));
  input.Key(VK_RIGHT);  // half the width: 39 columns
  EXPECT_EQ(TopicScroll.column, 39);
  EXPECT_EQ(viewer_.Row(y), std::string(79, '-'));
  EXPECT_EQ(viewer_.Row(ViewerRun::RowOfLine(0)), "");  // the frozen heading moves too
  input.Key(VK_RIGHT);
  input.Key(VK_RIGHT);
  input.Key(VK_RIGHT);  // held where the widest line ends at the right edge
  EXPECT_EQ(TopicScroll.column, 195 - 79);
  EXPECT_EQ(viewer_.Row(y), std::string(74, '-') + "right");
  input.Key(VK_LEFT);
  EXPECT_EQ(TopicScroll.column, 195 - 79 - 39);
  // Tab picks the heading's hotspot and brings it into view, then the far one.
  input.Key(VK_TAB);
  EXPECT_EQ(TopicScroll.column, 8);
  EXPECT_EQ(input.Background(0, y - 1), kBlack) << "the pick is shown at the left edge";
  input.Key(VK_TAB);
  EXPECT_EQ(TopicScroll.column, 195 - 79);
  EXPECT_EQ(input.Background(78, y), kBlack);
  // A click picks by the column of the line, not of the window.
  input.Key(VK_LEFT);
  input.Click(195 - 5 - (195 - 79 - 39), y);
  EXPECT_EQ(Selection.firstColumn, 191);
  // Find brings a match past the right edge into view and marks it where it is drawn.
  input.Key(VK_HOME);
  input.Key(VK_LEFT);
  input.Key(VK_LEFT);
  input.Key(VK_LEFT);
  ASSERT_EQ(TopicScroll.column, 0);
  input.Type("/right");
  input.Key(VK_RETURN);
  EXPECT_EQ(TopicScroll.column, 195 - 79);
  for (int x = 74; x < 79; ++x) {
    EXPECT_EQ(input.Background(x, y), kBlack) << x;
  }
  EXPECT_EQ(input.Background(73, y), kWhite);
  input.Key(VK_ESCAPE);
  input.Resize(160, 22);  // wider: the view moves back so the widest line ends at the edge
  EXPECT_EQ(TopicScroll.column, 195 - 159);
  input.Resize(80, 22);
  viewer_.Show("short");
  EXPECT_EQ(TopicScroll.column, 0);
  input.Key(VK_RIGHT);  // nothing is wider than the window
  EXPECT_EQ(TopicScroll.column, 0);
}

TEST_F(TopicWindow, SizeChangesHoldThePositionInRange) {
  viewer_.Show("three");
  SendScroll(SB_BOTTOM);
  ASSERT_EQ(TopicScroll.position, 63);
  viewer_.Harness().Resize(80, 40);  // 37 text rows: the range ends at 80 - 37 + 2
  EXPECT_EQ(TopicScroll.clientHeight, 37);
  EXPECT_EQ(TopicScroll.max, 45);
  EXPECT_EQ(TopicScroll.position, 45);
  EXPECT_EQ(LineOnRow(3), 2);
  EXPECT_EQ(LineOnRow(4), 3 + 45);
  int minimum = -1, maximum = -1;
  GetScrollRange(viewer_.Window(), SB_VERT, &minimum, &maximum);
  EXPECT_EQ(maximum, 45);
  EXPECT_EQ(GetScrollPos(viewer_.Window(), SB_VERT), 45);
  viewer_.Harness().Resize(80, 22);  // smaller again: the position stays where it was
  EXPECT_EQ(TopicScroll.max, 63);
  EXPECT_EQ(TopicScroll.position, 45);
}

// In small and usual terminals, with the frozen lines leaving one scrolling row or many:
// End shows the last line on the last scrolling row, and Page Up undoes Page Down.
TEST(SmallWindows, EndShowsTheLastLineAndPageUpUndoesPageDown) {
  fs::path root = TestDirectory();
  BuildHelp(root / "paint.hlp", WindowHelp());
  const struct {
    int height;
    const char* topic;
    int frozen;   // as shown
    int lastRow;  // of the last line at the end
  } cases[] = {
      {12, "many", 7, 8},    // 9 text rows: 7 frozen lines, one scrolling row
      {12, "three", 3, 7},   // the last line on row rows - 2
      {25, "many", 20, 21},  // 22 text rows
      {25, "three", 3, 20},
  };
  for (const auto& c : cases) {
    ViewerRun viewer(80, c.height);
    viewer.Start(root.string().c_str(), {c.topic});
    auto lineOnRow = [&](int row) {
      std::string text = viewer.Row(ViewerRun::kTopRow + row);
      return text.rfind("Line ", 0) == 0 ? std::stoi(text.substr(5)) : -1;
    };
    std::string name = std::to_string(c.height) + " rows, " + c.topic;
    ASSERT_EQ(lineOnRow(c.frozen), c.frozen - 1) << name;
    viewer.Harness().Key(VK_END);
    EXPECT_EQ(lineOnRow(c.lastRow), 79) << name;
    EXPECT_EQ(lineOnRow(c.frozen), c.frozen - 1) << name;  // the frozen lines stay
    EXPECT_NE(viewer.Row(ViewerRun::kTopRow + c.height - 3).find("100%"), std::string::npos)
        << name << ": " << viewer.Harness().Text();
    viewer.Harness().Key(VK_HOME);
    viewer.Harness().Key(VK_NEXT);
    int first = TopicScroll.position;
    viewer.Harness().Key(VK_NEXT);
    viewer.Harness().Key(VK_PRIOR);
    EXPECT_EQ(TopicScroll.position, first) << name;
    EXPECT_GT(first, 0) << name;
  }
}

// Terminals of a few rows: the status line only where a text row stays beside it, and
// every key still safe.
TEST(SmallWindows, AFewRowsKeepEveryKeySafe) {
  fs::path root = TestDirectory();
  BuildHelp(root / "paint.hlp", WindowHelp());
  for (int height = 3; height <= 9; ++height) {
    ViewerRun viewer(80, height);
    viewer.Start(root.string().c_str(), {"many"});
    headless::Harness& input = viewer.Harness();
    for (int key : {VK_END, VK_PRIOR, VK_NEXT, VK_HOME, VK_TAB, VK_RETURN}) input.Key(key);
    input.Key('D', backend::kControl);
    input.Type("/Line");
    input.Key(VK_RETURN);
    input.Type("nN");
    input.Key(VK_ESCAPE);
    std::string screen = input.Text();
    if (screen.find("Window too small") == std::string::npos) {
      EXPECT_EQ(screen.find(" paint  lines ") != std::string::npos, height - 2 >= 3) << screen;
    }
    input.Type("q");
    EXPECT_TRUE(viewer.Finished()) << height;
  }
}

TEST(TopicColours, LinesKeepTheirColoursWhateverTheControlCharacter) {
  fs::path root = TestDirectory();
  BuildHelp(root / "hash.hlp",
            ".database hashy\n.control-char #\n.topic h.contents\n#hash line\n{{1:red line}}\n"
            ":n Title\n{{2:green line}}\n");
  ViewerRun viewer;
  viewer.Start(root.string().c_str());
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "#hash line");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(1)), "red line");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(2)), "green line");
  EXPECT_EQ(viewer.Harness().TextColour(0, ViewerRun::RowOfLine(0)), kBlack);
  EXPECT_EQ(viewer.Harness().TextColour(0, ViewerRun::RowOfLine(1)), kRed);
  EXPECT_EQ(viewer.Harness().TextColour(0, ViewerRun::RowOfLine(2)), kGreen);
}

// The painter's attribute list holds 40 entries: a line of 41 runs shows 40 characters.
TEST(TopicColours, ALineShowsNothingAfterItsFortiethRun) {
  fs::path root = TestDirectory();
  std::string attrs;
  for (int run = 0; run < 41; ++run) attrs += run % 2 ? " 1 1" : " 2 1";
  BuildHelp(root / "runs.hlp", ".database runs\n.topic h.contents\n" + std::string(45, 'x') +
                                   "\n.attrs" + attrs + "\nshort\n.attrs" + attrs + "\n");
  ViewerRun viewer;
  viewer.Start(root.string().c_str());
  int y = ViewerRun::RowOfLine(0);
  EXPECT_EQ(viewer.Row(y), std::string(40, 'x'));
  EXPECT_EQ(viewer.Harness().TextColour(0, y), kGreen);
  EXPECT_EQ(viewer.Harness().TextColour(39, y), kRed);
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(1)), "short");
}

}  // namespace

namespace {

// Damaged copies of a good file: the viewer shows what the engine can read of them and
// scrolls through it, whatever the bytes.
TEST(DamagedFiles, AreShownAndScrolledWithoutHarm) {
  fs::path root = TestDirectory();
  BuildHelp(root / "good" / "good.hlp", WindowHelp());
  std::ifstream in(root / "good" / "good.hlp", std::ios::binary);
  std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> damaged;
  for (std::size_t cut : {good.size() / 10, good.size() / 2, good.size() - 3})
    damaged.push_back(good.substr(0, cut));
  for (std::size_t stride : {7u, 13u, 61u}) {
    std::string garbled = good;
    for (std::size_t at = 70; at < garbled.size(); at += stride)
      garbled[at] = char(garbled[at] ^ 0x5A);
    damaged.push_back(garbled);
  }
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    fs::path folder = root / ("damaged" + std::to_string(i));
    WriteText(folder / "x.hlp", damaged[i]);
    ViewerRun viewer;
    viewer.Start(folder.string().c_str(), {"colours"});
    while (viewer.Harness().OpenMessageBox()) viewer.Harness().AnswerMessageBox();
    for (int key : {VK_END, VK_PRIOR, VK_NEXT, VK_HOME}) viewer.Harness().Key(key);
    viewer.Harness().Type("x");
    EXPECT_TRUE(viewer.Finished()) << i;
  }
}

}  // namespace
