// SPDX-License-Identifier: MIT
// The Open, Close and List commands, driven through their dialogs.
#include "databases/dialogs.h"
#include "fixture.h"

namespace {

constexpr int kOpen = 100, kClose = 110, kList = 120;

std::vector<std::string> SlotFileNames() {
  std::vector<std::string> names;
  for (int slot = 0; slot < DatabaseCount; ++slot)
    names.push_back(OpenDatabaseTable[slot].fullFileName);
  return names;
}

// The open message box as "caption|text|icon", then answered; "" when none is open.
std::string AnswerBox(headless::Harness& h) {
  const auto* box = h.OpenMessageBox();
  if (!box) return "";
  UINT icon = box->type & 0xF0;
  std::string seen = box->caption + "|" + box->text + "|" +
                     (icon == MB_ICONHAND          ? "stop"
                      : icon == MB_ICONEXCLAMATION ? "exclamation"
                                                   : std::to_string(icon));
  h.AnswerMessageBox();
  return seen;
}

// Each test runs in a folder of its own, which the dialog's lists make current, with the
// dialog's state as at the program's start.
class DatabaseDialogs : public testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    root_ = TestDirectory();
    fs::current_path(root_);
    ResetOpenDialogState();
  }
  void TearDown() override {
    fs::current_path(before_);
    ResetOpenDialogState();
  }

  // Puts the text in the name field and presses "&Open".
  static void Accept(ViewerRun& viewer, const std::string& text) {
    SetDlgItemText(viewer.Harness().OpenDialog(), 401, text.c_str());
    viewer.Harness().PressButton(1);
  }
  // The Open command with the name typed over the selected pattern and Enter.
  static void OpenByTyping(ViewerRun& viewer, const std::string& name) {
    viewer.Harness().Command(viewer.Window(), kOpen);
    ASSERT_EQ(viewer.Harness().OpenDialogName(), "OPENDLG");
    viewer.Harness().Type(name);
    viewer.Harness().Key(VK_RETURN);
  }

  fs::path before_, root_;
};

TEST_F(DatabaseDialogs, OpenTakesTypedNamesAndShowsTheirContents) {
  BuildHelp(root_ / "start" / "start.hlp", OneTopic("start"));
  BuildHelp(root_ / "sample.hlp", OneTopic("sample"));
  WriteText(root_ / "sample.txt", "Sample as text\n");
  WriteText(root_ / "v1.0" / "readme", "Read me first\n");
  ViewerRun viewer;
  viewer.Start((root_ / "start").c_str());
  ContextNumber startTopic = CurrentTopic.contextNumber;

  viewer.Harness().Command(viewer.Window(), kOpen);
  EXPECT_EQ(viewer.Harness().OpenDialogName(), "OPENDLG");
  EXPECT_EQ(viewer.Harness().ItemText(401), "*.hlp");
  EXPECT_EQ(viewer.Harness().FocusedItem(), 401);
  EXPECT_EQ(viewer.Harness().ListItems(404), std::vector<std::string>{"sample.hlp"});
  EXPECT_EQ(viewer.Harness().ListItems(405),
            (std::vector<std::string>{"[..]", "[sources]", "[start]", "[v1.0]"}));
  EXPECT_EQ(viewer.Harness().ItemText(403), root_.string());
  viewer.Harness().Type("sample");  // replaces the selected pattern
  viewer.Harness().Key(VK_RETURN);
  EXPECT_EQ(viewer.Harness().OpenDialogName(), "");
  EXPECT_STREQ(OpenPath, "sample.hlp");
  EXPECT_EQ(SlotFileNames(), (std::vector<std::string>{"start.hlp", "sample.hlp"}));
  EXPECT_EQ(OpenFileCount, 2);
  EXPECT_EQ(CurrentDatabase, 1);
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "In sample");
  EXPECT_EQ(DatabasesMenuLabels(viewer.Window()),
            (std::vector<std::string>{"700 &A start", "701 &B sample"}));
  // The topic left and the new file's own first topic, most recent first.
  EXPECT_EQ(PopBackTrace(), SlotContextNumber(1));
  EXPECT_EQ(PopBackTrace(), startTopic);
  EXPECT_EQ(PopBackTrace(), 0u);

  // A name with an extension keeps it; a "." in a directory's name counts as one too.
  const struct {
    const char* typed;
    const char* fileName;
    const char* firstLine;
  } cases[] = {
      {"sample.txt", "sample.txt", "Sample as text"},
      {"v1.0/readme", "readme", "Read me first"},
  };
  for (const auto& c : cases) {
    OpenByTyping(viewer, c.typed);
    EXPECT_STREQ(OpenPath, c.typed);
    EXPECT_EQ(SlotFileNames().back(), c.fileName);
    EXPECT_EQ(CurrentDatabase, DatabaseCount - 1);
    EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), c.firstLine) << c.typed;
  }

  // A file open already takes no slot: its database becomes current and shows its contents.
  OpenByTyping(viewer, "sample");
  EXPECT_EQ(DatabaseCount, 4);
  EXPECT_EQ(OpenFileCount, 4);
  EXPECT_EQ(DatabasesMenuLabels(viewer.Window()).size(), 4u);
  EXPECT_EQ(CurrentDatabase, 1);
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "In sample");
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
}

TEST_F(DatabaseDialogs, OpenRefusalsAndErrorsChangeNothing) {
  BuildHelp(root_ / "start" / "start.hlp", OneTopic("start"));
  WriteText(root_ / "broken.hlp", "\xC8\xC8 not a help file");
  ViewerRun viewer;
  viewer.Start((root_ / "start").c_str());
  ContextNumber shown = CurrentTopic.contextNumber;
  auto unchanged = [&](const char* step) {
    EXPECT_EQ(DatabaseCount, 1) << step;
    EXPECT_EQ(OpenFileCount, 1) << step;
    EXPECT_EQ(CurrentDatabase, 0) << step;
    EXPECT_EQ(CurrentTopic.contextNumber, shown) << step;
    EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "In start") << step;
    EXPECT_EQ(DatabasesMenuLabels(viewer.Window()), std::vector<std::string>{"700 &A start"});
  };

  viewer.Harness().Command(viewer.Window(), kOpen);
  Accept(viewer, "");
  EXPECT_EQ(AnswerBox(viewer.Harness()), "Error|No filename specified.|stop");
  EXPECT_EQ(viewer.Harness().OpenDialogName(), "OPENDLG");

  Accept(viewer, "broken.hlp");
  EXPECT_EQ(AnswerBox(viewer.Harness()),
            std::string("Error|Cannot open broken.hlp: 0x0005, ") + OpenErrorText(5) + "|stop");
  unchanged("open error");
  // A directory, named with a "." so that no extension is added.
  fs::create_directories(root_ / "v1.0");
  viewer.Harness().Command(viewer.Window(), kOpen);
  Accept(viewer, "v1.0");
  EXPECT_EQ(AnswerBox(viewer.Harness()).substr(0, 27), "Error|Cannot open v1.0: 0x0");
  unchanged("a directory");
  EXPECT_EQ(PopBackTrace(), 0u);

  viewer.Harness().Command(viewer.Window(), kOpen);
  viewer.Harness().PressButton(2);
  EXPECT_EQ(viewer.Harness().OpenDialogName(), "");
  unchanged("cancelled");
  EXPECT_EQ(viewer.Harness().MessageBoxes().size(), 3u);
}

TEST_F(DatabaseDialogs, OpenWithEverySlotUsedShowsNoDialog) {
  std::string chain;
  for (int n = 1; n <= kDatabaseSlots; ++n) chain += OneTopic("base" + std::to_string(n));
  BuildHelp(root_ / "full" / "full.hlp", chain);
  ViewerRun viewer;
  viewer.Start((root_ / "full").c_str());
  ASSERT_EQ(DatabaseCount, kDatabaseSlots);
  viewer.Harness().Command(viewer.Window(), kOpen);
  EXPECT_EQ(AnswerBox(viewer.Harness()),
            "Error|Cannot open any more files. Limit reached|exclamation");
  EXPECT_TRUE(viewer.Harness().Dialogs().empty());
}

TEST_F(DatabaseDialogs, PatternsAndDirectoriesInTheOpenDialog) {
  fs::path work = root_ / "work";
  BuildHelp(work / "a.hlp", OneTopic("a"));
  BuildHelp(work / "sub" / "inner.hlp", OneTopic("inner"));
  BuildHelp(root_ / "up.hlp", OneTopic("up"));
  WriteText(work / "notes.txt", "Notes\n");
  WriteText(work / "sample.txt", "Sample as text\n");
  fs::current_path(work);
  ViewerRun viewer;
  viewer.Start("");
  headless::Harness& h = viewer.Harness();

  h.Command(viewer.Window(), kOpen);
  EXPECT_EQ(h.ListItems(404), std::vector<std::string>{"a.hlp"});
  EXPECT_EQ(h.ListItems(405), (std::vector<std::string>{"[..]", "[sub]"}));
  // A pattern refills the file list and its extension becomes the default one; "*.*" has
  // none to give.
  Accept(viewer, "*.txt");
  EXPECT_EQ(h.OpenDialogName(), "OPENDLG");
  EXPECT_EQ(h.ListItems(404), (std::vector<std::string>{"notes.txt", "sample.txt"}));
  EXPECT_EQ(h.ItemText(401), "*.txt");
  EXPECT_STREQ(DefaultExtension, ".txt");
  Accept(viewer, "*.*");
  EXPECT_EQ(h.ListItems(404), (std::vector<std::string>{"a.hlp", "notes.txt", "sample.txt"}));
  EXPECT_STREQ(FilePattern, "*.*");
  EXPECT_STREQ(DefaultExtension, ".txt");
  Accept(viewer, "sample");
  EXPECT_STREQ(OpenPath, "sample.txt");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "Sample as text");
  // Closing the last file brings the placeholder back (the current slot lies past the
  // table here, as a history entry of a closed database can leave it).
  viewer.OnProgram([] { CurrentDatabase = 1; });
  h.Command(viewer.Window(), kClose);
  h.ChooseListItem(101, 0, true);
  EXPECT_EQ(DatabaseCount, 0);
  EXPECT_EQ(OpenFileCount, 0);
  EXPECT_EQ(DatabasesMenuLabels(viewer.Window()),
            std::vector<std::string>{"300 No Open Databases"});

  // The next opening starts from the pattern left; a directory in the pattern is entered.
  h.Command(viewer.Window(), kOpen);
  EXPECT_EQ(h.ItemText(401), "*.*");
  Accept(viewer, "../*.hlp");
  EXPECT_EQ(h.ListItems(404), std::vector<std::string>{"up.hlp"});
  EXPECT_EQ(h.ItemText(403), root_.string());
  EXPECT_EQ(fs::current_path(), root_);
  EXPECT_STREQ(DirectoryPrefix, "");
  EXPECT_STREQ(DefaultExtension, ".hlp");

  // Choosing a directory puts it before the pattern; a double click enters it.
  std::vector<std::string> directories = h.ListItems(405);
  auto workEntry = std::find(directories.begin(), directories.end(), "[work]");
  ASSERT_NE(workEntry, directories.end());
  int workIndex = int(workEntry - directories.begin());
  h.ChooseListItem(405, workIndex);
  EXPECT_EQ(h.ItemText(401), "work/*.hlp");
  EXPECT_EQ(h.ListItems(404), std::vector<std::string>{"up.hlp"});  // not refilled yet
  h.ChooseListItem(405, workIndex, true);
  EXPECT_EQ(h.ListItems(404), std::vector<std::string>{"a.hlp"});
  EXPECT_EQ(h.ItemText(403), work.string());
  EXPECT_EQ(h.ItemText(401), "*.hlp");
  // With a name in the field, the pattern is put after the directory and nothing is kept.
  SetDlgItemText(h.OpenDialog(), 401, "a.hlp");
  h.ChooseListItem(405, 1);
  EXPECT_EQ(h.ItemText(401), "sub/*.hlp");
  EXPECT_STREQ(DirectoryPrefix, "");
  h.PressButton(2);

  // The directory entered stays the dialog's, and is not entered again from inside it.
  h.Command(viewer.Window(), kOpen);
  EXPECT_EQ(h.ItemText(403), work.string());
  EXPECT_EQ(h.ListItems(404), std::vector<std::string>{"a.hlp"});
  h.ChooseListItem(404, 0);
  EXPECT_EQ(h.ItemText(401), "a.hlp");
  h.ChooseListItem(404, 0, true);
  EXPECT_EQ(h.OpenDialogName(), "");
  EXPECT_STREQ(OpenPath, "a.hlp");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "In a");
  EXPECT_TRUE(h.MessageBoxes().empty());
}

TEST_F(DatabaseDialogs, CloseRemovesAGroupAndListShowsEachFileOnce) {
  BuildHelp(root_ / "one" / "a.hlp", OneTopic("alpha"));
  BuildHelp(root_ / "b.hlp", OneTopic("b1") + OneTopic("b2") + OneTopic("b3"));
  BuildHelp(root_ / "c.hlp", OneTopic("gamma"));
  ViewerRun viewer;
  viewer.Start((root_ / "one").c_str());
  headless::Harness& h = viewer.Harness();
  OpenByTyping(viewer, "b");
  EXPECT_EQ(OpenFileCount, 2);
  EXPECT_EQ(DatabasesMenuLabels(viewer.Window()),
            (std::vector<std::string>{"700 &A alpha", "701 &B b1", "702 &C b2", "703 &D b3"}));
  OpenByTyping(viewer, "c");
  ASSERT_EQ(SlotFileNames(),
            (std::vector<std::string>{"a.hlp", "b.hlp", "b.hlp", "b.hlp", "c.hlp"}));
  ContextNumber gamma = SlotContextNumber(4);
  const std::vector<std::string> files{"a.hlp", "b.hlp", "c.hlp"};

  // List: only OK ends it.
  h.Command(viewer.Window(), kList);
  EXPECT_EQ(h.OpenDialogName(), "LISTDLG");
  EXPECT_EQ(h.ListItems(101), files);
  h.Key(VK_ESCAPE);
  EXPECT_EQ(h.OpenDialogName(), "LISTDLG");
  h.PressButton(1);
  EXPECT_EQ(h.OpenDialogName(), "");

  // Close: cancelled, nothing chosen, and the current file's group, change nothing.
  h.Command(viewer.Window(), kClose);
  EXPECT_EQ(h.OpenDialogName(), "CLOSEDLG");
  EXPECT_EQ(h.ListItems(101), files);
  h.PressButton(2);
  h.Command(viewer.Window(), kClose);
  h.PressButton(1);
  h.Command(viewer.Window(), kClose);
  h.ChooseListItem(101, 2);
  h.PressButton(1);
  EXPECT_EQ(AnswerBox(h), "Error|Cannot close database containing the current topic.|exclamation");
  EXPECT_EQ(DatabaseCount, 5);
  EXPECT_EQ(h.MessageBoxes().size(), 1u);

  ContextNumber b = SlotContextNumber(1);
  h.Command(viewer.Window(), kClose);
  h.ChooseListItem(101, 1);
  h.PressButton(1);
  EXPECT_EQ(SlotFileNames(), (std::vector<std::string>{"a.hlp", "c.hlp"}));
  EXPECT_EQ(SlotContextNumber(1), gamma);
  for (int slot = 2; slot < 5; ++slot) {
    EXPECT_EQ(OpenDatabaseTable[slot].contextNumber, 0u);
    EXPECT_STREQ(OpenDatabaseTable[slot].fileName, "");
    EXPECT_STREQ(OpenDatabaseTable[slot].databaseName, "");
  }
  EXPECT_EQ(DatabaseCount, 2);
  EXPECT_EQ(OpenFileCount, 2);
  EXPECT_EQ(CurrentDatabase, 1);
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "In gamma");
  EXPECT_EQ(DatabasesMenuLabels(viewer.Window()),
            (std::vector<std::string>{"700 &A a.hlp", "701 &B c.hlp"}));
  BYTE record[kDatabaseInfoSize];
  EXPECT_NE(GetDatabaseInfo(b, record, kDatabaseInfoSize), 0);  // closed in the engine

  // The group before the current one: the current slot moves down with it.
  h.Command(viewer.Window(), kClose);
  h.ChooseListItem(101, 0, true);
  EXPECT_EQ(SlotFileNames(), std::vector<std::string>{"c.hlp"});
  EXPECT_EQ(CurrentDatabase, 0);
  EXPECT_EQ(OpenFileCount, 1);
}

TEST_F(DatabaseDialogs, AFileNameMatchedTwiceIsEnteredOnce) {
  // The engine takes two/x.hlp for the x.hlp already open, so the scan enters it once.
  BuildHelp(root_ / "one" / "x.hlp", OneTopic("x"));
  BuildHelp(root_ / "two" / "x.hlp", OneTopic("other x"));
  BuildHelp(root_ / "three" / "c.hlp", OneTopic("c"));
  ViewerRun viewer;
  viewer.Start(
      ((root_ / "one").string() + ":" + (root_ / "two").string() + ":" + (root_ / "three").string())
          .c_str());
  ASSERT_EQ(SlotFileNames(), (std::vector<std::string>{"x.hlp", "c.hlp"}));
  EXPECT_EQ(OpenFileCount, 2);
  headless::Harness& h = viewer.Harness();
  h.Command(viewer.Window(), kClose);
  EXPECT_EQ(h.ListItems(101), (std::vector<std::string>{"x.hlp", "c.hlp"}));
  h.ChooseListItem(101, 0);
  h.PressButton(1);
  EXPECT_EQ(SlotFileNames(), std::vector<std::string>{"c.hlp"});
  EXPECT_EQ(OpenFileCount, 1);
  EXPECT_EQ(CurrentDatabase, 0);
}

TEST_F(DatabaseDialogs, NothingOpen) {
  ViewerRun viewer;
  viewer.Start("");
  headless::Harness& h = viewer.Harness();
  h.Command(viewer.Window(), kList);
  EXPECT_EQ(h.OpenDialogName(), "");
  h.Command(viewer.Window(), kClose);
  EXPECT_EQ(AnswerBox(h), "Error|No open databases to close.|stop");
  EXPECT_TRUE(h.Dialogs().empty());
}

}  // namespace
