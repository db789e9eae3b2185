// SPDX-License-Identifier: MIT
// ShowTopic: requests, "!" commands, the contents fall-backs, history and back trace,
// control lines, and a topic that cannot be read into memory.
#include "fixture.h"

namespace {

// Drives ShowTopic through a ViewerRun: each test builds small help files, starts the viewer on
// them, sends requests with Show and compares the outcome with the globals CurrentTopic,
// LastTopic, HistoryList and CurrentDatabase and with the rows on screen. Requests within a test
// build on each other, because each recorded one changes the history and the back trace that later
// expectations count on. A request that fails leaves a message box, which the tests answer before
// they go on.
const char* const kGuide =
    ".database guide\n"
    ".topic h.contents\n"
    ":n Guide contents\n"
    "Contents line\n"
    ".topic t1\n"
    ":n One\n"
    "Topic one\n"
    ".topic t2\n"
    ":n Two\n"
    "Topic two\n"
    ".topic target\n"
    ":n Target\n"
    "The target\n"
    ".topic b q\n"
    "Named b and q\n";

// Looks the number up at run time, so expectations name topics instead of fixing numbers that
// depend on how the help file was built.
ContextNumber InSlot(int slot, const char* name) {
  return FindContext(name, SlotContextNumber(slot));
}

std::string FirstLine(const ViewerRun& viewer) { return viewer.Row(ViewerRun::RowOfLine(0)); }

TEST(ShowTopic, BangCommands) {
  fs::path root = TestDirectory();
  BuildHelp(root / "guide.hlp", kGuide);
  ViewerRun viewer;
  viewer.Start(root.string().c_str());
  ASSERT_EQ(FirstLine(viewer), "Contents line");

  // Inert commands change nothing and say nothing, even where a topic "b" or "q" exists.
  viewer.Show("t1");
  ContextNumber one = CurrentTopic.contextNumber;
  // kGuide gives one topic the names "b" and "q", so a viewer that looked up the text after '!'
  // would leave t1 on "!b" or "!q" and fail here.
  for (const char* inert :
       {"!b", "!q", "! ", "!!", "!>", "!D", "!H", "!K", "!M", "!P", "!c", "!d", "!m"}) {
    viewer.Show(inert);
    EXPECT_EQ(CurrentTopic.contextNumber, one) << inert;
  }
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());

  // After "!C" the rest is a topic name. This is a recorded request, so t1 goes onto the back
  // trace.
  viewer.Show("!Ctarget");
  EXPECT_EQ(FirstLine(viewer), "The target");
  // '!' and any other command character: the whole text is looked up, here in vain.
  for (const char* whole : {"!", "!x", "!target"}) {
    // "!target" shows that the mark is not stripped: a topic "target" exists, yet the lookup
    // fails.
    viewer.Show(whole);
    EXPECT_EQ(viewer.OpenBoxText(), std::string("Context Topic not Found: ") + whole);
    EXPECT_EQ(FindContext(whole, SlotContextNumber(0)), 0u) << whole;
    viewer.Harness().AnswerMessageBox();
  }

  // The back trace now holds h.contents, t1 and target, newest last; each pop form takes
  // one and records nothing.
  viewer.Show("t2");
  // Text after "!B" is ignored. Showing t2 pushed target, so this pops target, the next request
  // pops t1 and the third pops h.contents.
  viewer.Show("!Bwhatever");
  EXPECT_EQ(FirstLine(viewer), "The target");
  viewer.Show("!CQ.HB");
  EXPECT_EQ(CurrentTopic.contextNumber, InSlot(0, "t1"));
  viewer.Show("!B");
  EXPECT_EQ(CurrentTopic.contextNumber, InSlot(0, "h.contents"));
  // The three boxes are those of the failed lookups above, already answered but still counted; the
  // pops added none.
  EXPECT_EQ(viewer.Harness().MessageBoxes().size(), 3u);

  viewer.Show("!B");
  const auto* box = viewer.Harness().OpenMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "No more back trace.");
  EXPECT_EQ(box->caption, "Back...");
  // The mask keeps the icon bits of the box type, so the button flags do not matter.
  EXPECT_EQ(box->type & 0xF0, MB_ICONEXCLAMATION);
  viewer.Harness().AnswerMessageBox();
  // With the trace empty the two pop forms differ: "!B" has its own warning, while "!CQ.HB" falls
  // through to a lookup of its whole text.
  viewer.Show("!CQ.HB");
  EXPECT_EQ(viewer.OpenBoxText(), "Context Topic not Found: !CQ.HB");
  viewer.Harness().AnswerMessageBox();
  EXPECT_EQ(CurrentTopic.contextNumber, InSlot(0, "h.contents"));

  // A name too long for the message is cut to fit it.
  std::string longName(150, 'z');
  viewer.Show(longName.c_str());
  std::string text = viewer.OpenBoxText();
  // The prefix takes 25 characters, so 102 of the 150 z's remain.
  EXPECT_EQ(text.size(), 127u);
  EXPECT_EQ(text.rfind("Context Topic not Found: zzz", 0), 0u);
  viewer.Harness().AnswerMessageBox();
}

TEST(ShowTopic, NamesMissingHereComeFromTheHighestSlot) {
  fs::path root = TestDirectory();
  BuildHelp(root / "a" / "first.hlp", ".database first\n.topic h.contents\nFirst\n");
  BuildHelp(root / "b" / "second.hlp",
            ".database second\n.topic h.contents\nSecond\n.topic dup\nDup in second\n");
  BuildHelp(root / "c" / "third.hlp",
            ".database third\n.topic h.contents\nThird\n.topic dup\nDup in third\n");
  ViewerRun viewer;
  viewer.Start(
      ((root / "a").string() + ";" + (root / "b").string() + ";" + (root / "c").string()).c_str());
  viewer.OnProgram([] { CurrentDatabase = 0; });
  viewer.Show("dup");
  EXPECT_EQ(FirstLine(viewer), "Dup in third");
  EXPECT_EQ(CurrentDatabase, 2);  // the database on screen is the current one
  // ... but "h.contents" never leaves the current database.
  viewer.OnProgram([] { CurrentDatabase = 1; });
  viewer.Show("h.contents");
  EXPECT_EQ(FirstLine(viewer), "Second");
}

struct ContentsCase {
  const char* source;
  const char* firstLine;
};

TEST(ShowTopic, ContentsFallBacks) {
  // Each case sets a preferred name against a lesser one: h.contents beats the file's first topic,
  // h.pg1 beats a bare "contents", and so does the database name's stem plus ".contents" (Man.ual
  // gives Man.contents). Leading dots belong to the stem, so ..dots.x gives ..dots.contents. A
  // name of dots alone passes over even the bare "contents" and ends at the first topic.
  const ContentsCase cases[] = {
      {".database plain\n.topic first\nFirst topic\n.topic h.contents\nContents\n", "Contents"},
      {".database plain\n.topic first\nFirst topic\n.topic contents\nBare\n.topic h.pg1\nPage "
       "one\n",
       "Page one"},
      {".database Man.ual\n.topic first\nFirst topic\n.topic contents\nBare\n.topic "
       "Man.contents\nStem\n",
       "Stem"},
      {".database ..dots.x\n.topic first\nFirst topic\n.topic ..dots.contents\nDotted stem\n",
       "Dotted stem"},
      {".database plain\n.topic first\nFirst topic\n.topic contents\nBare\n", "Bare"},
      {".database ...\n.topic first\nFirst topic\n.topic contents\nBare\n", "First topic"},
      {".database plain\n.topic first\nFirst topic\n.topic other\nOther\n", "First topic"},
  };
  for (const ContentsCase& c : cases) {
    fs::path root = TestDirectory();
    // Slot 0 has an "h.contents" of its own, which is never taken for slot 1's.
    BuildHelp(root / "a" / "other.hlp", ".database other\n.topic h.contents\nElsewhere\n");
    BuildHelp(root / "b" / "case.hlp", c.source);
    ViewerRun viewer;
    viewer.Start(((root / "a").string() + ":" + (root / "b").string()).c_str());
    // The last slot opened is current after the start, so the fall-backs run on slot 1, the case
    // under test.
    EXPECT_EQ(CurrentDatabase, 1);
    EXPECT_EQ(FirstLine(viewer), c.firstLine) << c.source;
    EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
  }
}

TEST(ShowTopic, HistoryAndBackTrace) {
  std::string source = ".database hist\n.topic h.contents\n:n Start\nStart\n";
  // The history check below reads topic 25 - i for every entry, so there must be at least
  // kHistoryLength topics here.
  for (int k = 0; k < 26; ++k)
    source += ".topic t" + std::to_string(k) + "\n:n Title " + std::to_string(k) + "\nText " +
              std::to_string(k) + "\n";
  source += ".topic untitled\nNo title line\n";
  fs::path root = TestDirectory();
  BuildHelp(root / "hist.hlp", source);
  ViewerRun viewer;
  viewer.Start(root.string().c_str());
  auto topic = [](int k) { return InSlot(0, ("t" + std::to_string(k)).c_str()); };

  std::vector<std::string> names;
  for (int k = 0; k < 26; ++k) names.push_back("t" + std::to_string(k));
  for (const std::string& name : names) viewer.Show(name.c_str());
  for (int i = 0; i < kHistoryLength; ++i) {
    EXPECT_EQ(HistoryList[i].contextNumber, topic(25 - i)) << i;
    // The title keeps the space that follows ":n".
    EXPECT_EQ(HistoryList[i].title, " Title " + std::to_string(25 - i)) << i;
    EXPECT_EQ(HistoryList[i].databaseIndex, 0);
  }
  EXPECT_EQ(LastTopic, topic(24));

  // Not recorded: LastTopic moves, the history does not.
  viewer.Show("t3", 0, 0, 0);
  EXPECT_EQ(LastTopic, topic(25));
  EXPECT_EQ(HistoryList[0].contextNumber, topic(25));
  // A topic without ':n' keeps the title before it, in the caption and the history.
  viewer.Show("untitled");
  EXPECT_STREQ(CurrentTopic.title, " Title 3");
  EXPECT_EQ(HistoryList[0].title, std::string(" Title 3"));
  // The same topic twice: two entries, and LastTopic is the topic itself.
  viewer.Show("untitled");
  EXPECT_EQ(HistoryList[0].contextNumber, HistoryList[1].contextNumber);
  EXPECT_EQ(LastTopic, CurrentTopic.contextNumber);

  // A failed request leaves all of it as it was.
  HistoryEntry before[kHistoryLength];
  std::memcpy(before, HistoryList, sizeof before);
  ContextNumber last = LastTopic;
  viewer.Show("nosuch");
  viewer.Harness().AnswerMessageBox();
  EXPECT_EQ(std::memcmp(before, HistoryList, sizeof before), 0);
  EXPECT_EQ(LastTopic, last);

  // Newest first: untitled and t3 were recorded when left; t25 was left unrecorded.
  EXPECT_EQ(PopBackTrace(), InSlot(0, "untitled"));
  EXPECT_EQ(PopBackTrace(), topic(3));
  EXPECT_EQ(PopBackTrace(), topic(24));
  EXPECT_EQ(PopBackTrace(), topic(23));

  // Last (direction 0) shows LastTopic; Back at the database's own first topic is silent.
  viewer.Show(nullptr, 0);
  EXPECT_EQ(CurrentTopic.contextNumber, last);
  viewer.Show(nullptr, 0, SlotContextNumber(0));
  // The box for "nosuch" is already in the list, so silence is checked against this count and not
  // against zero.
  std::size_t boxes = viewer.Harness().MessageBoxes().size();
  viewer.Show(nullptr, -1);
  EXPECT_EQ(CurrentTopic.contextNumber, SlotContextNumber(0));
  EXPECT_EQ(viewer.Harness().MessageBoxes().size(), boxes);
  viewer.Show(nullptr, 1);
  EXPECT_EQ(CurrentTopic.contextNumber, NextTopic(SlotContextNumber(0)));
}

TEST(ShowTopic, ControlLines) {
  const std::string longTitle(90, 'T');
  std::string source =
      ".database ctl\n"
      ".topic h.contents\nFirst\n"
      ".topic z3\n:z  3\n:n Frozen three\nA\n"
      ".topic tab\n:z\t+4x\nA\n"
      ".topic zx\n:zx\nA\n"
      ".topic zneg\n:z-1\nA\n"
      ".topic zbig\n:z 99999\nA\n"
      ".topic zsmall\n:z -99999\nA\n"
      ".topic long\n:n " +
      longTitle + "\n:g ignored\nA\n:z 2\nB\n";
  fs::path root = TestDirectory();
  BuildHelp(root / "ctl.hlp", source);
  ViewerRun viewer;
  viewer.Start(root.string().c_str());
  // The number after ":z" may follow blanks, a tab or a plus sign and ends at the first non-digit:
  // "+4x" gives 4 and "x" gives 0. Values are held to the 16-bit range, so 99999 becomes 32767.
  // Control lines are not counted as text, even between text lines: "long" keeps only A and B.
  const struct {
    const char* topic;
    int frozen;
    int lines;
  } cases[] = {
      {"z3", 3, 1},       {"tab", 4, 1},         {"zx", 0, 1},   {"zneg", -1, 1},
      {"zbig", 32767, 1}, {"zsmall", -32768, 1}, {"long", 2, 2},
  };
  for (const auto& c : cases) {
    viewer.Show(c.topic);
    EXPECT_EQ(CurrentTopic.frozenLineCount, c.frozen) << c.topic;
    EXPECT_EQ(CurrentTopic.lineCount, c.lines) << c.topic;
  }
  // Relies on "long" being the last case shown. The kept space counts towards the limit, leaving
  // room for kTitleLength - 1 of the T's.
  EXPECT_EQ(CurrentTopic.title, " " + longTitle.substr(0, kTitleLength - 1));
  EXPECT_EQ(FirstLine(viewer), "A");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(1)), "B");
}

TEST(ShowTopic, AsciiTopicFileKeepsEveryLine) {
  fs::path root = TestDirectory();
  WriteText(root / "notes.txt",
            ">>intro First steps\nLine one\n:n Notes\nLine two\n>>second\nSecond\n");
  ViewerRun viewer;
  viewer.Start((root / "*.txt").string().c_str(), {"intro"});
  ASSERT_EQ(DatabaseCount, 1);
  // The ">>intro" line counts as text, while ":n Notes" only sets the title; the next ">>" line
  // ends the topic.
  EXPECT_EQ(CurrentTopic.lineCount, 3);
  EXPECT_EQ(FirstLine(viewer), ">>intro First steps");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(1)), "Line one");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(2)), "Line two");
  EXPECT_STREQ(CurrentTopic.title, " Notes");
}

TEST(ShowTopic, TopicStaysWhenMemoryCannotBeHad) {
  fs::path root = TestDirectory();
  BuildHelp(root / "guide.hlp", kGuide);
  ViewerRun viewer;
  viewer.Start(root.string().c_str());
  viewer.Show("t1");
  ContextNumber one = CurrentTopic.contextNumber;
  ContextNumber last = LastTopic;
  HistoryEntry before[kHistoryLength];
  std::memcpy(before, HistoryList, sizeof before);
  // The stored block, the decoded topic, the lines block.
  for (int failing = 1; failing <= 3; ++failing) {
    // An equal count afterwards shows that whatever was allocated before the failing step was
    // released again.
    int blocks = platform_testing::LiveBlocks();
    platform_testing::FailNthAlloc(failing);
    viewer.Show("t2");
    // Zero turns the failure off, so that the checks and the next request can allocate.
    platform_testing::FailNthAlloc(0);
    EXPECT_EQ(CurrentTopic.contextNumber, one) << failing;
    EXPECT_EQ(LastTopic, last) << failing;
    EXPECT_EQ(FirstLine(viewer), "Topic one") << failing;
    EXPECT_EQ(std::memcmp(before, HistoryList, sizeof before), 0) << failing;
    EXPECT_EQ(platform_testing::LiveBlocks(), blocks) << failing;
  }
  // A line block that cannot be had: the line shows empty, the others stay.
  platform_testing::FailNthAlloc(4);
  viewer.Show("t2");
  platform_testing::FailNthAlloc(0);
  EXPECT_EQ(CurrentTopic.contextNumber, InSlot(0, "t2"));
  EXPECT_EQ(CurrentTopic.lineCount, 1);
  EXPECT_EQ(FirstLine(viewer), "");
  // Despite the empty line, the request for t2 counted as shown and recorded t1, so going back
  // finds it.
  viewer.Show("!B");
  EXPECT_EQ(FirstLine(viewer), "Topic one");
}

}  // namespace
