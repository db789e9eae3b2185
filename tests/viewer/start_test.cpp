// SPDX-License-Identifier: MIT
// Start-up: the command line, the settings, the start topic and the exit codes.
#include "fixture.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/profile_testing.h"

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
  std::vector<std::string> files;
  CommandLineRequest::Action action = CommandLineRequest::kRun;
};

TEST(CommandLine, SwitchesFilesAndTopicNames) {
  fs::path root = TestDirectory();
  WriteText(root / "notes", "plain text\n");
  std::string notes = (root / "notes").string();
  std::string notesTopic = notes + "!intro";
  const std::string longName(100, 'n');
  const std::string cutName(kStartTopicLength, 'n');
  using Request = CommandLineRequest;
  const CommandLineCase cases[] = {
      {{}, "", 0, {}},
      {{"intro"}, "intro", 0, {}},
      {{"-u", "intro"}, "intro", 3, {}},
      {{"/U", "intro"}, "intro", 3, {}},
      {{"first", "second"}, "second", 0, {}},
      {{"/u"}, "", 3, {}},
      {{longName.c_str()}, cutName.c_str(), 0, {}},
      // Files: an existing one, a path, a name ending in ".hlp" in any case.
      {{notes.c_str(), "intro"}, "intro", 0, {notes}},
      {{"nothere.hlp"}, "", 0, {"nothere.hlp"}},
      {{"NOTHERE.HLP"}, "", 0, {"NOTHERE.HLP"}},
      {{"sub/x", "/x"}, "", 0, {"sub/x", "/x"}},
      {{"/uu"}, "", 0, {"/uu"}},
      // FILE!topic with a file that is there opens it and looks the topic up by its name.
      {{"/usr/share/help/x.hlp!intro"}, "x.hlp!intro", 0, {"/usr/share/help/x.hlp"}},
      {{"~/x.hlp!intro"}, "x.hlp!intro", 0, {"/home/u/x.hlp"}},
      {{"man.hlp!nosuch"}, "man.hlp!nosuch", 0, {}},  // looked for beside the open files
      {{notesTopic.c_str()}, "notes!intro", 0, {notes}},
      {{"notes.txt!intro First steps"}, "notes.txt!intro First steps", 0, {}},
      {{"guide!intro"}, "guide!intro", 0, {}},
      {{"!B"}, "!B", 0, {}},
      // Switches as other programs have them; "--" ends them.
      {{"-h", "intro"}, "", 0, {}, Request::kShowHelp},
      {{"--help"}, "", 0, {}, Request::kShowHelp},
      {{"-V"}, "", 0, {}, Request::kShowVersion},
      {{"--version"}, "", 0, {}, Request::kShowVersion},
      {{"-u", "-x"}, "", 3, {}, Request::kUnknownSwitch},
      {{"--foo", "--help"}, "", 0, {}, Request::kUnknownSwitch},
      {{"-"}, "", 0, {}, Request::kUnknownSwitch},
      {{"--", "-u", "--help"}, "--help", 0, {}},
      {{"-u", "--", "-x.hlp"}, "", 3, {"-x.hlp"}},
  };
  ScopedEnvironment home("HOME", "/home/u");
  for (const CommandLineCase& c : cases) {
    std::string label;
    for (const char* token : c.tokens) label += std::string(token) + " ";
    CommandLineRequest request = ParseCommandLine({int(c.tokens.size()), c.tokens.data()});
    EXPECT_EQ(request.action, c.action) << label;
    if (request.action != Request::kRun) continue;
    ReadCommandLine({int(c.tokens.size()), c.tokens.data()});
    EXPECT_STREQ(StartTopic, c.startTopic) << label;
    EXPECT_EQ(ExitCode, c.exitCode) << label;
    EXPECT_EQ(StartFiles, c.files) << label;
  }
}

// Why a file named on the command line cannot be shown, told before the screen starts.
TEST(CommandLine, FilesThatCannotBeShownSayWhy) {
  fs::path root = TestDirectory();
  BuildHelp(root / "good.hlp", OneTopic("good"));
  WriteText(root / "notes.txt", "plain text\n");
  WriteText(root / "empty.hlp", "");
  WriteText(root / "program", std::string("\x7f"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10));
  WriteText(root / "high.bin", "\xC4\x80 bytes");
  fs::create_directory(root / "folder.hlp");
  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {
      {"good.hlp", ""},
      {"notes.txt", ""},
      {"nothere.hlp", "No such file or directory"},
      {"folder.hlp", "Is a directory"},
      {"empty.hlp", "an empty file, not a help file"},
      {"program", "not a help file or a text file"},
      {"high.bin", "not a help file or a text file"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HelpFileRefusal((root / c.name).c_str()), c.refusal) << c.name;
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

// With no database open the window says how to open help; Help opens the bundled help,
// and the start screen goes with the first topic.
TEST(StartScreen, ShownWithoutDatabasesUntilHelpShowsATopic) {
  ViewerRun viewer;
  viewer.Start("", {"-u", "anything"});
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
  char caption[64] = "";
  GetWindowText(viewer.Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Tarnview for Windows");
  EXPECT_EQ(CurrentTopic.topicBuffer, 0);
  std::string screen = viewer.Harness().Text();
  for (const char* says : {"No help file is open.", "tarnview FILE...", "File > Open...",
                           "(Alt+F, then O)", "HELPFILES", "F1"})
    EXPECT_NE(screen.find(says), std::string::npos) << says << "\n" << screen;

  viewer.Harness().Key(VK_F1);
  EXPECT_EQ(viewer.OpenBoxText(), "");
  EXPECT_EQ(OpenFileCount, 1);
  EXPECT_STREQ(OpenDatabaseTable[0].fullFileName, "tarnview.hlp");
  EXPECT_STREQ(CurrentTopic.title, "About Tarnview");
  EXPECT_EQ(viewer.Harness().Text().find("No help file is open."), std::string::npos);
  // Help again finds the topic in the file now open, and enters nothing more.
  viewer.Harness().Key(VK_F1);
  EXPECT_EQ(DatabaseCount, 1);
  viewer.Harness().Key(VK_F3);
  EXPECT_EQ(viewer.ExitCode(), 3);
}

// Help files named on the command line open after the scan, the last becomes current, and
// the last token that names no file is the start topic.
TEST(CommandLineFiles, OpenAfterTheScanAndTheLastIsCurrent) {
  fs::path root = TestDirectory();
  BuildHelp(root / "scanned" / "alpha.hlp", kAlpha);
  BuildHelp(root / "files" / "beta.hlp", kBeta);
  BuildHelp(root / "files" / "gamma.hlp",
            ".database gamma\n.topic h.contents\n:n Gamma contents\nThe contents of gamma\n");
  const std::string scanned = (root / "scanned").string();
  const std::string beta = (root / "files" / "beta.hlp").string();
  const std::string gamma = (root / "files" / "gamma.hlp").string();
  ScopedEnvironment home("HOME", (root / "files").c_str());
  // However long its path, the file part is opened and the topic looked for by its name.
  const std::string bang = beta + "!only.beta";
  const struct {
    const char* helpFiles;
    std::vector<std::string> tokens;
    std::vector<std::string> databases;  // by slot
    int current;
    const char* firstLine;
  } cases[] = {
      {"", {beta}, {"beta"}, 0, "The contents of beta"},
      {"", {"~/beta.hlp"}, {"beta"}, 0, "The contents of beta"},
      {scanned.c_str(), {beta, gamma}, {"alpha", "beta", "gamma"}, 2, "The contents of gamma"},
      {scanned.c_str(), {gamma, "only.beta", beta}, {"alpha", "gamma", "beta"}, 2, "Only in beta"},
      // "dup" is looked for from the last slot down: gamma has none, beta has it.
      {scanned.c_str(), {beta, "dup", gamma}, {"alpha", "beta", "gamma"}, 1, "Beta has dup"},
      // A file the scan opened already is not entered again; it becomes current.
      {scanned.c_str(),
       {(root / "scanned" / "alpha.hlp").string()},
       {"alpha"},
       0,
       "The contents of alpha"},
      // A database part that is a FILE is opened as one, with or without databases open.
      {"", {bang}, {"beta"}, 0, "Only in beta"},
      {scanned.c_str(), {bang}, {"alpha", "beta"}, 1, "Only in beta"},
      // A token that names no file and has not the look of one stays a topic name.
      {"", {"missing"}, {}, 0, ""},
  };
  for (const auto& c : cases) {
    ViewerRun viewer;
    viewer.Start(c.helpFiles, c.tokens);
    std::string label = c.tokens[0];
    EXPECT_EQ(viewer.OpenBoxText(), "") << label;
    std::vector<std::string> names;
    for (int slot = 0; slot < DatabaseCount; ++slot)
      names.push_back(OpenDatabaseTable[slot].databaseName);
    EXPECT_EQ(names, c.databases) << label;
    EXPECT_EQ(CurrentDatabase, c.current) << label;
    if (c.firstLine[0]) {
      EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), c.firstLine) << label;
    } else {
      EXPECT_NE(viewer.Harness().Text().find("No help file is open."), std::string::npos) << label;
    }
  }
}

// A HELPFILES entry that names a file opens it, beside the entries that name folders.
TEST(StartupScan, AnEntryThatNamesAFileOpensIt) {
  fs::path root = TestDirectory();
  BuildHelp(root / "one" / "alpha.hlp", kAlpha);
  BuildHelp(root / "two" / "beta.hlp", kBeta);
  BuildHelp(root / "two" / "zeta.hlp", ".database zeta\n.topic h.contents\nZeta\n");
  ViewerRun viewer;
  viewer.Start(((root / "two" / "zeta.hlp").string() + ":" + (root / "one").string()).c_str());
  ASSERT_EQ(DatabaseCount, 2);
  EXPECT_STREQ(OpenDatabaseTable[0].databaseName, "zeta");
  EXPECT_STREQ(OpenDatabaseTable[1].databaseName, "alpha");
  EXPECT_EQ(CurrentDatabase, 1);
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "The contents of alpha");
}

// A database without a name (a plain text file) is shown by its file's name.
TEST(Caption, ADatabaseWithoutANameShowsItsFileName) {
  fs::path root = TestDirectory();
  WriteText(root / "notes.txt", ".topic h.contents\n:nIntroduction\nSome notes\n");
  ViewerRun viewer;
  viewer.Start((root / "notes.txt").string().c_str());
  ASSERT_EQ(DatabaseCount, 1);
  EXPECT_STREQ(OpenDatabaseTable[0].databaseName, "");
  char caption[64] = "";
  GetWindowText(viewer.Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "notes.txt: Introduction");
  EXPECT_EQ(DatabasesMenuLabels(viewer.Window()), std::vector<std::string>{"700 &A notes.txt"});
}

}  // namespace
