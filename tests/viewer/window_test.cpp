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
  // 22 screen rows: a caption, a menu bar and a client area of 20 rows.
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
  // 80 lines, 20 rows: the scroll range ends at 80 - 20 + 2.
  ASSERT_EQ(Scroll.max, 62);
  const struct {
    WPARAM code;
    int thumb;
    int position;
  } steps[] = {
      {SB_PAGEDOWN, 0, 17},  // rows - frozen
      {SB_LINEDOWN, 0, 18},     {SB_LINEUP, 0, 17},
      {SB_PAGEUP, 0, 0},  // rows + frozen, held at the top
      {SB_BOTTOM, 0, 62},       {SB_PAGEDOWN, 0, 62},
      {SB_LINEDOWN, 0, 62},     {SB_PAGEUP, 0, 39},  // 62 - 23
      {SB_THUMBTRACK, 50, 50},  {SB_THUMBPOSITION, 10, 50},
      {SB_THUMBTRACK, 900, 62}, {SB_TOP, 0, 0},
      {SB_LINEUP, 0, 0},        {SB_ENDSCROLL, 0, 0},
  };
  for (const auto& step : steps) {
    SendScroll(step.code, step.thumb);
    EXPECT_EQ(Scroll.position, step.position) << "code " << step.code;
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(LineOnRow(row), row - 1) << "code " << step.code;
    }
    EXPECT_EQ(LineOnRow(4), 3 + step.position) << "code " << step.code;
    EXPECT_EQ(LineOnRow(19), 18 + step.position <= 79 ? 18 + step.position : -1);
  }
  // At the end of the range the last line stands on row rows - 2, and one row stays blank.
  SendScroll(SB_BOTTOM);
  EXPECT_EQ(LineOnRow(18), 79);
  EXPECT_EQ(viewer_.Harness().Row(ViewerRun::kTopRow + 19), std::string(79, ' ') + "\xE2\x96\xBC");
}

TEST_F(TopicWindow, KeysBarAndWheelScroll) {
  viewer_.Show("three");
  headless::Harness& input = viewer_.Harness();
  const struct {
    int key;
    int position;
  } keys[] = {{VK_NEXT, 17}, {VK_DOWN, 18},  {VK_UP, 17},
              {VK_END, 62},  {VK_PRIOR, 39}, {VK_HOME, 0}};
  for (const auto& key : keys) {
    input.Key(key.key);
    EXPECT_EQ(Scroll.position, key.position) << key.key;
    EXPECT_EQ(LineOnRow(4), 3 + key.position) << key.key;
  }
  input.Wheel(10, 10, 1);
  EXPECT_EQ(Scroll.position, 3);
  input.Wheel(10, 10, -1);
  EXPECT_EQ(Scroll.position, 0);
  // The scroll bar in the last column: its lower arrow on the last row.
  input.Click(79, 21);
  EXPECT_EQ(Scroll.position, 1);
  EXPECT_EQ(LineOnRow(4), 4);
}

TEST_F(TopicWindow, PagingWithMoreFrozenLinesThanRows) {
  const struct {
    const char* topic;
    int pageDown;
  } cases[] = {
      {"many", 2},       // 30 frozen of 20 rows: 18 stay on screen
      {"beyond", 1},     // 500 frozen lines of a 5-line topic count as 5; it fits: max 0
      {"negative", 20},  // below 0 counts as 0
      {"short", 0},      // fits the window
  };
  for (const auto& c : cases) {
    viewer_.Show(c.topic);
    SendScroll(SB_PAGEDOWN);
    EXPECT_EQ(Scroll.position, std::min(c.pageDown, Scroll.max)) << c.topic;
  }
  viewer_.Show("negative");
  EXPECT_EQ(LineOnRow(1), 0);
  SendScroll(SB_LINEDOWN);
  EXPECT_EQ(LineOnRow(1), 1);
}

TEST_F(TopicWindow, FrozenLinesNeverTakeTheWholeWindow) {
  viewer_.Show("many");
  EXPECT_EQ(CurrentTopic.frozenLineCount, 30);  // the topic's count is kept
  // 20 rows: row 0 is blank, 18 frozen lines, and row 19 scrolls.
  for (int row = 1; row <= 18; ++row) {
    EXPECT_EQ(LineOnRow(row), row - 1);
  }
  EXPECT_EQ(LineOnRow(19), 18);
  SendScroll(SB_LINEDOWN);
  EXPECT_EQ(LineOnRow(18), 17);
  EXPECT_EQ(LineOnRow(19), 19);
  // Every line can be brought into view, the last one included.
  SendScroll(SB_THUMBTRACK, 79 - 18);
  EXPECT_EQ(LineOnRow(19), 79);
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
  EXPECT_EQ(Scroll.column, 39);
  EXPECT_EQ(viewer_.Row(y), std::string(79, '-'));
  EXPECT_EQ(viewer_.Row(ViewerRun::RowOfLine(0)), "");  // the frozen heading moves too
  input.Key(VK_RIGHT);
  input.Key(VK_RIGHT);
  input.Key(VK_RIGHT);  // held where the widest line ends at the right edge
  EXPECT_EQ(Scroll.column, 195 - 79);
  EXPECT_EQ(viewer_.Row(y), std::string(74, '-') + "right");
  input.Key(VK_LEFT);
  EXPECT_EQ(Scroll.column, 195 - 79 - 39);
  // Tab picks the heading's hotspot and brings it into view, then the far one.
  input.Key(VK_TAB);
  EXPECT_EQ(Scroll.column, 8);
  EXPECT_EQ(input.Background(0, y - 1), kBlack) << "the pick is shown at the left edge";
  input.Key(VK_TAB);
  EXPECT_EQ(Scroll.column, 195 - 79);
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
  ASSERT_EQ(Scroll.column, 0);
  input.Type("/right");
  input.Key(VK_RETURN);
  EXPECT_EQ(Scroll.column, 195 - 79);
  for (int x = 74; x < 79; ++x) {
    EXPECT_EQ(input.Background(x, y), kBlack) << x;
  }
  EXPECT_EQ(input.Background(73, y), kWhite);
  input.Key(VK_ESCAPE);
  input.Resize(160, 22);  // wider: the view moves back so the widest line ends at the edge
  EXPECT_EQ(Scroll.column, 195 - 159);
  input.Resize(80, 22);
  viewer_.Show("short");
  EXPECT_EQ(Scroll.column, 0);
  input.Key(VK_RIGHT);  // nothing is wider than the window
  EXPECT_EQ(Scroll.column, 0);
}

TEST_F(TopicWindow, SizeChangesHoldThePositionInRange) {
  viewer_.Show("three");
  SendScroll(SB_BOTTOM);
  ASSERT_EQ(Scroll.position, 62);
  viewer_.Harness().Resize(80, 40);  // 38 rows: the range ends at 80 - 38 + 2
  EXPECT_EQ(Scroll.clientHeight, 38);
  EXPECT_EQ(Scroll.max, 44);
  EXPECT_EQ(Scroll.position, 44);
  EXPECT_EQ(LineOnRow(3), 2);
  EXPECT_EQ(LineOnRow(4), 3 + 44);
  int minimum = -1, maximum = -1;
  GetScrollRange(viewer_.Window(), SB_VERT, &minimum, &maximum);
  EXPECT_EQ(maximum, 44);
  EXPECT_EQ(GetScrollPos(viewer_.Window(), SB_VERT), 44);
  viewer_.Harness().Resize(80, 22);  // smaller again: the position stays where it was
  EXPECT_EQ(Scroll.max, 62);
  EXPECT_EQ(Scroll.position, 44);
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
