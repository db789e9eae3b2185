// SPDX-License-Identifier: MIT
// The open-database table, the Databases menu, the open-error message and the scan.
#include <cstdio>

#include "viewer/help_folders.h"
#include "fixture.h"

#include <set>

namespace {

// Entry numbers and access keys both come from the slot: slot n has number 700 + n and the key 'A'
// + n. Slot 25 gives 725 and 'Z', slot 26 gives '[' and slot 27 a backslash, so the keys simply
// run on through ASCII past the letters. The text after the key is the database name following the
// scan and the file name following a rebuild.
TEST(DatabasesMenu, EntriesAfterTheScanAndAfterARebuild) {
  fs::path root = TestDirectory();
  std::string chain;
  // One source with 27 ".database" sections compiles into one file, so the scan adds 27 slots but
  // counts a single file. 27 is also one more than the alphabet has letters.
  for (int n = 1; n <= 27; ++n) chain += OneTopic("base" + std::to_string(n));
  BuildHelp(root / "a" / "chain.hlp", chain);
  BuildHelp(root / "b" / "a-rather-long-name.hlp", OneTopic("last"));
  ViewerRun viewer;
  viewer.Start(((root / "a").string() + ";" + (root / "b").string()).c_str());

  EXPECT_EQ(DatabaseCount, 28);
  EXPECT_EQ(OpenFileCount, 2);
  // The scan leaves the database it entered last as the current one, here slot 27 of 0 to 27.
  EXPECT_EQ(CurrentDatabase, 27);
  std::vector<std::string> labels = DatabasesMenuLabels(viewer.Window());
  ASSERT_EQ(labels.size(), 28u);
  EXPECT_EQ(labels[0], "700 &A base1");
  EXPECT_EQ(labels[25], "725 &Z base26");
  EXPECT_EQ(labels[26], "726 &[ base27");
  EXPECT_EQ(labels[27], "727 &\\ last");
  for (int slot = 0; slot < 27; ++slot) {
    EXPECT_STREQ(OpenDatabaseTable[slot].fileName, "chain.hlp") << slot;
    EXPECT_NE(OpenDatabaseTable[slot].contextNumber, 0u) << slot;
  }
  // fileName holds only the first 12 characters, while fullFileName keeps the whole name. Labels
  // made from fileName would be cut for long names.
  EXPECT_STREQ(OpenDatabaseTable[27].fileName, "a-rather-lon");
  EXPECT_STREQ(OpenDatabaseTable[27].fullFileName, "a-rather-long-name.hlp");
  EXPECT_EQ(CurrentTopic.contextNumber, SlotContextNumber(27));
  // The appended databases are reached through their own first topics.
  EXPECT_EQ(FindContext("h.contents", SlotContextNumber(26)) >> 16, SlotContextNumber(26) >> 16);

  // The rebuild touches the window's menu, so it runs as a task on the program's thread. Slots 0
  // to 26 now all carry the label text "chain.hlp", since they share a file.
  viewer.OnProgram([&] { RebuildDatabaseMenu(viewer.Window()); });
  labels = DatabasesMenuLabels(viewer.Window());
  ASSERT_EQ(labels.size(), 28u);
  EXPECT_EQ(labels[0], "700 &A chain.hlp");
  EXPECT_EQ(labels[27], "727 &\\ a-rather-long-name.hlp");  // file names are not cut

  // Only the file count is cleared and the 28 slots stay filled, which shows that the placeholder
  // depends on OpenFileCount and not on DatabaseCount. Nothing is restored here, because
  // ViewerRun's destructor resets the viewer's state.
  viewer.OnProgram([&] {
    OpenFileCount = 0;
    RebuildDatabaseMenu(viewer.Window());
  });
  EXPECT_EQ(DatabasesMenuLabels(viewer.Window()),
            std::vector<std::string>{"300 No Open Databases"});
}

// Every slot's entry shows its own database, the last one too, and no entry's number is
// taken by another command of the menu.
TEST(DatabasesMenu, AllHundredEntriesOpenTheirDatabases) {
  fs::path root = TestDirectory();
  std::string chain;
  // Numbering from 0 makes the name match the slot, so slot p must show "In db" followed by p.
  for (int n = 0; n < kDatabaseSlots; ++n) chain += OneTopic("db" + std::to_string(n));
  BuildHelp(root / "hundred.hlp", chain);
  ViewerRun viewer;
  viewer.Start(root.string().c_str());
  ASSERT_EQ(DatabaseCount, kDatabaseSlots);

  HMENU bar = GetMenu(viewer.Window());
  std::set<UINT> others;
  for (int popup = 0; popup < GetMenuItemCount(bar); ++popup) {
    if (popup == kDatabasesPopup) continue;
    HMENU menu = GetSubMenu(bar, popup);
    // An entry of the bar without a popup is a command itself, so its own number has to be
    // collected too.
    if (!menu) others.insert(GetMenuItemID(bar, popup));
    for (int p = 0; menu && p < GetMenuItemCount(menu); ++p) others.insert(GetMenuItemID(menu, p));
  }
  std::vector<std::string> labels = DatabasesMenuLabels(viewer.Window());
  ASSERT_EQ(labels.size(), std::size_t(kDatabaseSlots));
  HMENU databases = GetSubMenu(bar, kDatabasesPopup);
  for (int p = kDatabaseSlots - 1; p >= 0; --p) {
    UINT id = GetMenuItemID(databases, p);
    EXPECT_EQ(others.count(id), 0u) << "slot " << p << " shares " << id;
    // SendMessage returns only after the command has been handled, so the current slot and the
    // screen can be checked as soon as the task ends.
    viewer.OnProgram([&] { SendMessage(viewer.Window(), WM_COMMAND, id, 0); });
    ASSERT_EQ(CurrentDatabase, p) << labels[std::size_t(p)];
    EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "In db" + std::to_string(p));
  }
  // An entry whose number reached some other command could have raised a box or opened a dialog
  // instead.
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
  EXPECT_EQ(viewer.Harness().OpenDialogName(), "");
}

TEST(DatabasesMenu, PlaceholderWithoutDatabases) {
  ViewerRun viewer;
  viewer.Start("");
  EXPECT_EQ(DatabasesMenuLabels(viewer.Window()),
            std::vector<std::string>{"300 No Open Databases"});
  EXPECT_EQ(OpenFileCount, 0);
}

// The files of a folder are taken in name order, so a.hlp is open when b.hlp fails. The failure
// drops the rest of that HELPFILES entry, c.hlp included, and the scan goes on with the next
// entry, which gives "a" and "d".
TEST(StartupScan, AnUnopenableFileEndsItsEntryWithTheMessage) {
  fs::path root = TestDirectory();
  BuildHelp(root / "one" / "a.hlp", OneTopic("a"));
  WriteText(root / "one" / "b.hlp", "\xC8\xC8 not a help file");
  BuildHelp(root / "one" / "c.hlp", OneTopic("c"));
  BuildHelp(root / "two" / "d.hlp", OneTopic("d"));
  ViewerRun viewer;
  viewer.Start(((root / "one").string() + ":" + (root / "two").string()).c_str());
  // Start comes back while the scan still waits in this box. The table is complete only after the
  // answer, so the counts are checked below it.
  const auto* box = viewer.Harness().OpenMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text,
            "Cannot open " + (root / "one" / "b.hlp").string() + ": 0x0005, " + OpenErrorText(5));
  // The mask 0xF0 keeps the icon bits of the box's type and drops its buttons.
  EXPECT_EQ(box->type & 0xF0, MB_ICONHAND);
  EXPECT_EQ(box->caption, "Error");  // the platform's default caption
  viewer.Harness().AnswerMessageBox();
  EXPECT_EQ(DatabaseCount, 2);
  EXPECT_STREQ(OpenDatabaseTable[0].databaseName, "a");
  EXPECT_STREQ(OpenDatabaseTable[1].databaseName, "d");
  EXPECT_EQ(CurrentDatabase, 1);
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "In d");
}

TEST(StartupScan, UnsetHelpFilesOpensTheInstalledHelpFirst) {
  fs::path root = TestDirectory();
  BuildHelp(root / "data" / "tarnview" / "mine.hlp", OneTopic("mine"));
  ScopedEnvironment data("XDG_DATA_HOME", (root / "data").c_str());
  ViewerRun viewer;
  // Null removes HELPFILES from the environment, which is not the same as the empty value that
  // opens nothing.
  viewer.Start(nullptr);
  // XDG_DATA_DIRS is left as it is on the machine, so help installed there may add databases. Only
  // the first slot is certain.
  ASSERT_GE(DatabaseCount, 1);
  EXPECT_STREQ(OpenDatabaseTable[0].databaseName, "mine");
}

TEST(StartupScan, InstalledHelpFoldersInTheirOrder) {
  ScopedEnvironment data("XDG_DATA_HOME", "/data/home");
  // Each folder gets "/tarnview" appended. The relative one is dropped, the slash after "/two" is
  // not doubled, and the second "/one" is ignored.
  ScopedEnvironment dirs("XDG_DATA_DIRS", "/one:relative:/two/:/one");
  std::string folders = InstalledHelpFolders();
  EXPECT_EQ(folders.rfind("/data/home/tarnview:/one/tarnview:/two/tarnview:", 0), 0u) << folders;
  EXPECT_EQ(folders.find("relative"), std::string::npos);
  // The second search starts one character past the first hit, so finding nothing proves the
  // folder is listed once.
  EXPECT_EQ(folders.find("/one/tarnview", folders.find("/one/tarnview") + 1), std::string::npos);
  {
    ScopedEnvironment unsetDirs("XDG_DATA_DIRS", nullptr);
    EXPECT_NE(InstalledHelpFolders().find(":/usr/local/share/tarnview:/usr/share/tarnview"),
              std::string::npos);
  }
  ScopedEnvironment helpFiles("HELPFILES", "");
  EXPECT_EQ(HelpFilesValue(), "");  // set, even empty, is used as it is
}

TEST(StartupScan, EntriesOfHelpFiles) {
  fs::path root = TestDirectory();
  // The mixed case is deliberate: "Avocado" between "apple" and "berry" needs an order that
  // ignores case, as byte order would put the capital first. The pattern "A*.HLP" likewise has to
  // match apple.hlp.
  for (const char* name : {"apple", "Avocado", "berry"})
    BuildHelp(root / "one" / (std::string(name) + ".hlp"), OneTopic(name));
  BuildHelp(root / "two" / "zed.HLP", OneTopic("zed"));
  WriteText(root / "two" / "notes.txt", "plain text\n");
  const std::string one = (root / "one").string(), two = (root / "two").string();
  const struct {
    std::string helpFiles;
    std::vector<std::string> databases;
  } cases[] = {
      {one, {"apple", "Avocado", "berry"}},
      {one + "/", {"apple", "Avocado", "berry"}},
      {one + "/A*.HLP;" + two, {"apple", "Avocado", "zed"}},
      {";;" + two + "::" + one + "/b*;", {"zed", "berry"}},
      // A file that two entries match is entered once.
      {one + "/b*:" + one + "/berry.hlp:" + two, {"berry", "zed"}},
      // Nothing at all, nothing matching, and a plain text file, which has no name.
      {root.string() + "/nowhere:" + two + "/nothing*.hlp:" + two + "/*.txt", {""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // A new ViewerRun for each case resets the table, so no slots carry over from the case before.
    ViewerRun viewer;
    viewer.Start(c.helpFiles.c_str());
    std::vector<std::string> names;
    for (int slot = 0; slot < DatabaseCount; ++slot)
      names.push_back(OpenDatabaseTable[slot].databaseName);
    EXPECT_EQ(names, c.databases) << c.helpFiles;
    // Each file here holds one database, so the files and the slots must agree in number, the
    // nameless text file included.
    EXPECT_EQ(OpenFileCount, int(c.databases.size())) << c.helpFiles;
    EXPECT_TRUE(viewer.Harness().MessageBoxes().empty()) << c.helpFiles;
  }
}

}  // namespace

// Open errors say why on a second line; a full table is reported once and ends the scan.
TEST(StartupScan, OpenErrorsSayWhyAndAFullTableEndsTheScan) {
  fs::path root = TestDirectory();
  WriteText(root / "locked" / "a.hlp", "plain text\n");
  {
    ViewerRun viewer;
    platform_testing::FailNthOpen(1);
    viewer.Start((root / "locked").string().c_str());
    platform_testing::FailNthOpen(0);
    EXPECT_EQ(viewer.OpenBoxText(), "Cannot open " + (root / "locked" / "a.hlp").string() +
                                        ": 0x0001, Help file not found\nPermission denied");
    viewer.Harness().AnswerMessageBox();
  }
  // 102 plain text files, then a folder and a file never opened, and a file on the
  // command line: the full table is said once, and every file left out is listed.
  for (int i = 0; i <= kDatabaseSlots + 1; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%03d.hlp", i);
    WriteText(root / "many" / name, "plain text " + std::to_string(i) + "\n");
  }
  WriteText(root / "later" / "z.hlp", "never opened\n");
  WriteText(root / "named.hlp", "never opened either\n");
  ViewerRun viewer;
  viewer.Start(((root / "many").string() + ":" + (root / "later").string() + ":" +
                (root / "later" / "z.hlp").string())
                   .c_str(),
               {(root / "named.hlp").string()});
  EXPECT_EQ(viewer.OpenBoxText(), "Too many help files are open (at most 100)");
  viewer.Harness().AnswerMessageBox();
  EXPECT_EQ(viewer.OpenBoxText(), "");
  EXPECT_EQ(viewer.Harness().MessageBoxes().size(), 1u);
  EXPECT_EQ(DatabaseCount, kDatabaseSlots);
  EXPECT_EQ(FilesLeftOut,
            (std::vector<std::string>{
                (root / "many" / "t100.hlp").string(), (root / "many" / "t101.hlp").string(),
                (root / "later" / "z.hlp").string(), (root / "later" / "z.hlp").string(),
                (root / "named.hlp").string()}));
}

// A compressed database over 256 KB is not an ASCII topic file: no notice when it opens,
// and a global search over it says nothing of a rest not searched.
TEST(StartupScan, ALargeCompressedDatabaseOpensWithoutANotice) {
  fs::path root = TestDirectory();
  fs::path large = root / "help" / "large.hlp";
  BuildHelp(large,
            ".database large\n.topic h.contents\nFirst topic\n.topic second\nSecond topic\n");
  fs::resize_file(large, 600 * 1024);
  ViewerRun viewer;
  viewer.Start((root / "help").string().c_str());
  EXPECT_EQ(viewer.OpenBoxText(), "");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), "First topic");
  viewer.Harness().Command(viewer.Window(), 295, "type Second\nkey Enter");
  ASSERT_EQ(viewer.Harness().OpenDialogName(), "DUPDLG");
  EXPECT_EQ(viewer.Harness().MessageBoxes().size(), 0u);
  viewer.Harness().PressButton(2);
}

// A file that chains more databases than the tables hold lists the first 100 and says
// how many it stores.
TEST(StartupScan, ALongChainOpensItsFirstDatabasesWithANotice) {
  fs::path root = TestDirectory();
  // A help file holds 100 databases at most, so the chain is two files end to end.
  std::string chain;
  for (int part = 0; part < 2; ++part) {
    std::string source;
    for (int d = 1; d <= 65; ++d)
      source += ".database d" + std::to_string(part * 65 + d) + "\n.topic t\nText\n";
    fs::path built = root / "parts" / (std::to_string(part) + ".hlp");
    BuildHelp(built, source);
    std::ifstream in(built, std::ios::binary);
    chain += std::string(std::istreambuf_iterator<char>(in), {});
  }
  WriteText(root / "help" / "chain.hlp", chain);
  ViewerRun viewer;
  viewer.Start((root / "help").string().c_str());
  const auto* box = viewer.Harness().OpenMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "chain.hlp: only the first 100 of its 130 databases are open.");
  EXPECT_EQ(box->caption, "Open Database");
  viewer.Harness().AnswerMessageBox();
  EXPECT_EQ(viewer.Harness().MessageBoxes().size(), 1u);
  EXPECT_EQ(DatabaseCount, kDatabaseSlots);
}

// An ASCII topic file of 3 GiB opens at once with a notice, and a global search over it
// says that the rest of it was not searched.
TEST(StartupScan, AHugeAsciiTopicFileShowsItsFirst256KB) {
  fs::path root = TestDirectory();
  fs::path huge = root / "help" / "huge.hlp";
  WriteText(huge, ">>intro\nFirst topic\n>>second\nSecond topic\n");
  // Growing the file this way fills it with zeros without writing 3 GiB of text. The "ull" is
  // needed because 3 << 30 does not fit in a 32-bit int.
  fs::resize_file(huge, 3ull << 30);
  ViewerRun viewer;
  viewer.Start((root / "help").string().c_str());
  const auto* box = viewer.Harness().OpenMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "huge.hlp: only the first 256 KB of this ASCII topic file can be shown.");
  EXPECT_EQ(box->caption, "Open Database");
  EXPECT_EQ(box->type & 0xF0, MB_ICONINFORMATION);
  viewer.Harness().AnswerMessageBox();
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(0)), ">>intro");
  EXPECT_EQ(viewer.Row(ViewerRun::RowOfLine(1)), "First topic");

  // The script answers the search dialog. "Second" occurs within the first 256 KB, so the search
  // has a result to list as well as a notice to give.
  viewer.Harness().Command(viewer.Window(), 295, "type Second\nkey Enter");
  EXPECT_EQ(
      viewer.OpenBoxText(),
      "huge.hlp: only the first 256 KB of this ASCII topic file was searched; the rest was not.");
  // The notice comes before the results, and the list opens only once it is answered.
  viewer.Harness().AnswerMessageBox();
  ASSERT_EQ(viewer.Harness().OpenDialogName(), "DUPDLG");
  std::vector<std::string> rows = viewer.Harness().ListItems(101);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, rows[0].find(' ')), "second");
  viewer.Harness().PressButton(2);
}
