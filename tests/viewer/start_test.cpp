// Start-up: the command line, the settings, the start topic and the exit codes.
#include "fixture.h"
#include "platform/profile.h"
#include "platform/profile_testing.h"

namespace {

const char* const kAlpha =
    ".database alpha\n"
    ".topic h.contents\n"
    ":n Alpha contents\n"
    "The contents of alpha\n"
    ".topic dup\n"
    ":n Alpha dup\n"
    "Alpha has dup too\n";
const char* const kBeta =
    ".database beta\n"
    ".topic h.contents\n"
    ":n Beta contents\n"
    "The contents of beta\n"
    ".topic dup\n"
    ":n Beta dup\n"
    "Beta has dup\n"
    ".topic only.beta\n"
    "Only in beta\n";

// alpha.hlp in one directory, beta.hlp in another: slots 0 and 1.
std::string TwoDirectories() {
  fs::path root = TestDirectory();
  BuildHelp(root / "one" / "alpha.hlp", kAlpha);
  BuildHelp(root / "two" / "beta.hlp", kBeta);
  return (root / "one").string() + ":" + (root / "two").string();
}

struct CommandLineCase {
  std::vector<const char*> tokens;
  const char* startTopic;
  int exitCode;
};

TEST(CommandLine, SwitchesAndTopicNames) {
  const std::string longName(100, 'n');
  const std::string cutName(kStartTopicLength, 'n');
  const CommandLineCase cases[] = {
      {{}, "", 0},
      {{"intro"}, "intro", 0},
      {{"-u", "intro"}, "intro", 3},
      {{"/U", "intro"}, "intro", 3},
      {{"-u", "-x"}, "", 0},  // the last switch decides
      {{"-x", "-U"}, "", 3},
      {{"first", "second"}, "second", 0},
      {{"notes.txt!intro First steps"}, "notes.txt!intro First steps", 0},
      {{"/usr/share/help/x.hlp!intro"}, "/usr/share/help/x.hlp!intro", 0},  // a path, not a switch
      {{"/u"}, "", 3},
      {{"/x", "/uu"}, "/uu", 0},  // three characters: a topic
      {{"-"}, "", 0},
      {{longName.c_str()}, cutName.c_str(), 0},
  };
  for (const CommandLineCase& c : cases) {
    ExitCode = 0;
    ReadCommandLine({int(c.tokens.size()), c.tokens.data()});
    EXPECT_STREQ(StartTopic, c.startTopic) << (c.tokens.empty() ? "(none)" : c.tokens.back());
    EXPECT_EQ(ExitCode, c.exitCode) << (c.tokens.empty() ? "(none)" : c.tokens.back());
  }
}

TEST(Settings, DefaultsAndStoredValues) {
  fs::path profiles = TestDirectory();
  platform_testing::SetProfileDirectory(profiles.string());
  struct {
    const char* tmp;
    const char* tmpdir;
    const char* home;
    const char* pasteFile;
  } defaults[] = {
      {"/scratch", "/other", "/home/u", "/scratch/paste.kvx"},
      {"/scratch/", nullptr, "/home/u", "/scratch/paste.kvx"},
      {"", "/other", "/home/u", "/other/paste.kvx"},
      {nullptr, nullptr, "/home/u", "/home/u/paste.kvx"},
      {nullptr, nullptr, nullptr, "/paste.kvx"},
  };
  for (const auto& c : defaults) {
    ScopedEnvironment tmp("TMP", c.tmp), tmpdir("TMPDIR", c.tmpdir), home("HOME", c.home);
    ReadViewerSettings();
    EXPECT_STREQ(ViewerSettings.pasteFile, c.pasteFile);
    EXPECT_EQ(ViewerSettings.pasteMode, 105);
    EXPECT_EQ(ViewerSettings.pasteDest, 103);
    EXPECT_EQ(ViewerSettings.rightButton, 100);
  }

  WritePrivateProfileString("WinTarnview", "PasteFile", "/keep/here.txt", "KVX.INI");
  WritePrivateProfileString("WinTarnview", "PasteMode", "999", "KVX.INI");  // taken unchanged
  WritePrivateProfileString("WinTarnview", "PasteDest", "102", "KVX.INI");
  WritePrivateProfileString("WinTarnview", "RightButton", "junk", "KVX.INI");  // no digits: 0
  ReadViewerSettings();
  EXPECT_STREQ(ViewerSettings.pasteFile, "/keep/here.txt");
  EXPECT_EQ(ViewerSettings.pasteMode, 999);
  EXPECT_EQ(ViewerSettings.pasteDest, 102);
  EXPECT_EQ(ViewerSettings.rightButton, 0);

  WritePrivateProfileString("WinTarnview", "PasteFile", "", "KVX.INI");  // empty: the default
  ScopedEnvironment tmp("TMP", "/t");
  ReadViewerSettings();
  EXPECT_STREQ(ViewerSettings.pasteFile, "/t/paste.kvx");
  platform_testing::SetProfileDirectory("");
}

TEST(StartTopic, FoundInTheHigherSlotAndRecorded) {
  ViewerRun viewer;
  viewer.Start(TwoDirectories().c_str(), {"-u", "du?"});
  ASSERT_FALSE(viewer.Finished());
  EXPECT_EQ(CurrentDatabase, 1);
  EXPECT_STREQ(CurrentTopic.title, " Beta dup");  // the text after ":n"
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "Beta has dup");
  // The back trace starts with the topic the scan made current: beta's first topic.
  EXPECT_EQ(PopBackTrace(), SlotContextNumber(1));
  EXPECT_EQ(HistoryList[0].contextNumber, CurrentTopic.contextNumber);
  EXPECT_EQ(HistoryList[0].databaseIndex, 1);
  viewer.Harness().Key(VK_F3);
  EXPECT_TRUE(viewer.Finished());
  EXPECT_EQ(viewer.ExitCode(), 0);  // -u, but the named topic was shown
}

TEST(StartTopic, MissingWithSwitchQuitsWithCodeThree) {
  ViewerRun viewer;
  viewer.Start(TwoDirectories().c_str(), {"nosuch", "-u"});
  const auto* box = viewer.Harness().OpenMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "Topic not found in any database.");
  EXPECT_EQ(box->caption, "Search");
  EXPECT_EQ(box->type & 0xF0, MB_ICONINFORMATION);
  viewer.Harness().AnswerMessageBox();
  EXPECT_TRUE(viewer.Finished());
  EXPECT_EQ(viewer.ExitCode(), 3);
}

TEST(StartTopic, MissingWithoutSwitchShowsTheContentsOfTheLastDatabase) {
  ViewerRun viewer;
  viewer.Start(TwoDirectories().c_str(), {"only.alpha"});
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "The contents of beta");
  EXPECT_EQ(HistoryList[0].contextNumber, 0u);  // shown without recording
  viewer.Harness().Type("X");
  EXPECT_EQ(viewer.ExitCode(), 0);
}

TEST(StartTopic, SwitchWithoutTopicRunsAndEndsWithCodeThree) {
  ViewerRun viewer;
  viewer.Start(TwoDirectories().c_str(), {"/u"});
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "The contents of beta");
  viewer.Harness().Type("x");
  EXPECT_TRUE(viewer.Finished());
  EXPECT_EQ(viewer.ExitCode(), 3);
}

TEST(StartTopic, NoDatabaseLeavesTheWindowEmpty) {
  ViewerRun viewer;
  viewer.Start("", {"-u", "anything"});
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
  char caption[64] = "";
  GetWindowText(viewer.Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Tarnview for Windows");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "");
  EXPECT_EQ(CurrentTopic.topicBuffer, 0);
  viewer.Harness().Key(VK_F3);
  EXPECT_EQ(viewer.ExitCode(), 3);
}

}  // namespace
