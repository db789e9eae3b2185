// SPDX-License-Identifier: MIT
// The Options menu on the headless harness: the Paste Options and Right Button Commands
// dialogs, Save Options and the About box.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <string>

#include "fixture.h"
#include "options/options.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/profile_testing.h"

namespace {

// Menu command ids, followed by the Paste Options controls that are expected to be enabled only
// while destination 103, the file, is checked. Among them are the name field, 101, and the two
// mode buttons, 105 and 106.
constexpr int kPasteMode = 400, kRightMouseButton = 410, kSaveOptions = 420, kAbout = 180;
constexpr int kFileControls[] = {104, 105, 106, 100, 101};

// The viewer with no database and the settings of this profile text.
class OptionsRun : public ViewerRun {
 public:
  // The profile has to be in place before Start, since the tests expect its values in
  // ViewerSettings straight afterwards. Clearing the directory first keeps one run's KVX.INI out
  // of the next, and an empty `profile` leaves no file at all rather than an empty one.
  explicit OptionsRun(const std::string& profile) {
    fs::remove_all(ProfileDirectory());
    if (!profile.empty()) WriteText(ProfileDirectory() / "KVX.INI", profile);
    Start("");
  }
  void Command(int id) { Harness().Command(Window(), id); }
  // The edit field's selection, as EM_GETSEL answers it.
  LRESULT FileNameSelection() {
    // The answer packs both ends of the selection into one value, the start in the low word and
    // the end in the high word, so tests compare it with MAKELONG(start, end).
    return SendDlgItemMessage(Harness().OpenDialog(), 101, EM_GETSEL, 0, 0);
  }
  // Reads through the profile API instead of ViewerSettings, so it sees what was saved and not
  // what is in memory. The default "(missing)" tells an absent key from one with an empty value; a
  // value over 299 characters would be cut.
  std::string ProfileValue(const char* key) {
    char value[300] = "";
    GetPrivateProfileString("WinTarnview", key, "(missing)", value, sizeof value, "KVX.INI");
    return value;
  }
};

// Starts with the file destination, so the dialog opens with its file controls already enabled.
constexpr const char* kFileProfile =
    "[WinTarnview]\nPasteFile=/home/u/paste.kvx\nPasteMode=105\nPasteDest=103\n";

TEST(PasteOptions, OpensWithTheSettingsAndEnablesTheFileControlsOnlyForFile) {
  OptionsRun viewer("[WinTarnview]\nPasteFile=/home/u/paste.kvx\nPasteMode=106\nPasteDest=102\n");
  auto& h = viewer.Harness();
  viewer.Command(kPasteMode);
  ASSERT_EQ(h.OpenDialogName(), "OPASTEDLG");
  EXPECT_EQ(h.Dialogs().back().caption, "Paste Options");
  EXPECT_TRUE(h.Checked(102));
  EXPECT_FALSE(h.Checked(103));
  EXPECT_TRUE(h.Checked(106));
  EXPECT_EQ(h.ItemText(101), "/home/u/paste.kvx");
  for (int id : kFileControls) {
    EXPECT_FALSE(h.ItemEnabled(id)) << id;
  }

  h.PressButton(103);
  EXPECT_TRUE(h.Checked(103));
  EXPECT_FALSE(h.Checked(102));
  for (int id : kFileControls) {
    EXPECT_TRUE(h.ItemEnabled(id)) << id;
  }
  EXPECT_EQ(viewer.FileNameSelection(), MAKELONG(0, 17));

  h.PressButton(102);
  for (int id : kFileControls) {
    EXPECT_FALSE(h.ItemEnabled(id)) << id;
  }
  h.PressButton(2);
  EXPECT_EQ(h.OpenDialogName(), "");
  EXPECT_EQ(ViewerSettings.pasteDest, 102);  // Cancel: nothing taken
}

TEST(PasteOptions, OkTakesTheFileModeAndNameOnlyWithTheFileDestination) {
  {
    OptionsRun viewer(kFileProfile);
    auto& h = viewer.Harness();
    viewer.Command(kPasteMode);
    EXPECT_EQ(viewer.FileNameSelection(), MAKELONG(0, 17));  // file destination: selected
    // Mode and name are edited while the file controls are enabled, then the destination changes
    // to 102 before OK. Only the destination may be taken: the mode stays 105 and the name loses
    // nothing to the edit.
    h.PressButton(106);
    h.TypeInto(101, ".bak");
    h.PressButton(102);
    h.PressButton(1);
    EXPECT_EQ(h.OpenDialogName(), "");
    EXPECT_EQ(ViewerSettings.pasteDest, 102);
    EXPECT_EQ(ViewerSettings.pasteMode, 105);
    EXPECT_STREQ(ViewerSettings.pasteFile, "/home/u/paste.kvx");
  }
  {
    OptionsRun viewer(kFileProfile);
    auto& h = viewer.Harness();
    viewer.Command(kPasteMode);
    h.PressButton(106);
    // Emptied first, so that the field holds just the typed text whatever was selected before.
    SetDlgItemText(h.OpenDialog(), 101, "");
    h.TypeInto(101, "C:notes.txt");
    h.Key(VK_RETURN);  // the default button
    EXPECT_EQ(h.OpenDialogName(), "");
    EXPECT_EQ(ViewerSettings.pasteDest, 103);
    EXPECT_EQ(ViewerSettings.pasteMode, 106);
    // The name is stored as typed; the drive without a directory is neither refused nor expanded.
    EXPECT_STREQ(ViewerSettings.pasteFile, "C:notes.txt");
  }
}

TEST(PasteOptions, RefusedNamesKeepTheDialogOpenAndCancelRestoresTheSettings) {
  struct Case {
    std::string name;
    const char* message;
  };
  // One case for no name and one for each part that can be too long: a base name of 256
  // characters, then an extension of 257 with its dot. Both exceed the limit of 255.
  const Case cases[] = {
      {"", "No paste file name entered."},
      {"/tmp/" + std::string(256, 'n') + ".kvx", "Invalid file name format."},
      {"/tmp/paste." + std::string(256, 'e'), "Invalid file name format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    OptionsRun viewer("[WinTarnview]\nPasteFile=old.kvx\nPasteMode=105\nPasteDest=102\n");
    auto& h = viewer.Harness();
    viewer.Command(kPasteMode);
    HWND dialog = h.OpenDialog();
    // The settings start with destination 102, for which OK does not examine the name, so the file
    // has to be chosen before a bad name can be refused.
    h.PressButton(103);
    h.PressButton(106);
    SetDlgItemText(dialog, 101, c.name.c_str());
    h.PressButton(1);
    const auto* box = h.OpenMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, c.message);
    // The mask 0xF0 keeps only the icon bits of the message box type, leaving the button set out
    // of the comparison.
    EXPECT_EQ(box->type & 0xF0, MB_ICONHAND);
    EXPECT_EQ(box->caption, "Error");  // the platform's default caption
    EXPECT_EQ(box->owner, dialog);     // the dialog waits behind its message
    h.AnswerMessageBox();
    EXPECT_EQ(h.OpenDialogName(), "OPASTEDLG");
    EXPECT_EQ(h.FocusedItem(), 101);
    // The refused OK must not have stored anything on the way: after Cancel the destination, mode
    // and name are still those of the profile, although 103 and 106 were checked in the dialog.
    h.PressButton(2);
    EXPECT_EQ(h.OpenDialogName(), "");
    EXPECT_EQ(ViewerSettings.pasteDest, 102);
    EXPECT_EQ(ViewerSettings.pasteMode, 105);
    EXPECT_STREQ(ViewerSettings.pasteFile, "old.kvx");
  }
}

TEST(PasteOptions, CheckPathFormFailsOnlyPartsTooLongForTheirBuffers) {
  struct Case {
    std::string name;
    bool passes;
  };
  const Case cases[] = {
      {"/home/u/paste.kvx", true},
      {"C:\\TMP\\PASTE.KVX", true},
      {"dir/sub\\mixed/paste.kvx", true},
      {"C:paste.kvx", true},  // a drive and no directory
      {"paste.", true},       // ending in "."
      {".kvxrc", true},
      {"/tmp/", true},
      {"paste", true},
      {"/" + std::string(300, 'd') + "/paste.kvx", true},  // long directories are fine here
      {std::string(255, 'b') + ".kvx", true},
      {std::string(256, 'b') + ".kvx", false},
      {"paste." + std::string(254, 'e'), true},  // the extension's 255 with its "."
      {"paste." + std::string(255, 'e'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(options::CheckPathForm(c.name.c_str()), c.passes) << c.name.substr(0, 40);
  }
}

TEST(RightButtonOptions, OkTakesTheChoiceAndCancelDropsIt) {
  OptionsRun viewer("[WinTarnview]\nRightButton=102\n");
  auto& h = viewer.Harness();
  viewer.Command(kRightMouseButton);
  ASSERT_EQ(h.OpenDialogName(), "RBUTDLG");
  EXPECT_EQ(h.Dialogs().back().caption, "Right Button Commands");
  for (int id = 100; id <= 106; ++id) {
    EXPECT_EQ(h.Checked(id), id == 102) << id;
  }
  h.PressButton(104);
  EXPECT_TRUE(h.Checked(104));
  EXPECT_FALSE(h.Checked(102));
  h.Key(VK_ESCAPE);
  EXPECT_EQ(h.OpenDialogName(), "");
  EXPECT_EQ(ViewerSettings.rightButton, 102);

  viewer.Command(kRightMouseButton);
  EXPECT_TRUE(h.Checked(102));
  h.PressButton(106);
  h.PressButton(1);
  EXPECT_EQ(ViewerSettings.rightButton, 106);
}

TEST(SaveOptions, WritesTheSixKeysAndKeepsValuesOutOfRange) {
  OptionsRun viewer(
      "[Other]\nKeep=1\n[WinTarnview]\nPasteFile=a.kvx\nPasteMode=107\nPasteDest=-3\n"
      "RightButton=999\n");
  auto& h = viewer.Harness();
  viewer.Command(kRightMouseButton);
  for (int id = 100; id <= 106; ++id) {
    EXPECT_FALSE(h.Checked(id)) << id;
  }
  h.PressButton(1);
  viewer.Command(kPasteMode);
  for (int id : {102, 103, 105, 106}) {
    EXPECT_FALSE(h.Checked(id)) << id;
  }
  h.PressButton(1);  // a destination that is not "File": the name is not examined
  EXPECT_EQ(h.OpenDialogName(), "");

  viewer.Command(kSaveOptions);
  EXPECT_EQ(viewer.ProfileValue("PasteFile"), "a.kvx");
  EXPECT_EQ(viewer.ProfileValue("PasteMode"), "107");
  EXPECT_EQ(viewer.ProfileValue("PasteDest"), "-3");
  EXPECT_EQ(viewer.ProfileValue("RightButton"), "999");
  // The View menu's switches are on unless the file says otherwise.
  EXPECT_EQ(viewer.ProfileValue("UnderlineHotspots"), "1");
  EXPECT_EQ(viewer.ProfileValue("StatusLine"), "1");
  HMENU menu = GetMenu(viewer.Window());
  EXPECT_EQ(GetMenuState(menu, kStatusLineCommand, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);

  viewer.Command(kStatusLineCommand);
  viewer.Command(kUnderlineHotspotsCommand);
  EXPECT_EQ(GetMenuState(menu, kStatusLineCommand, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(menu, kUnderlineHotspotsCommand, MF_BYCOMMAND) & MF_CHECKED, 0u);
  viewer.Command(kRightMouseButton);
  h.PressButton(101);
  h.PressButton(1);
  viewer.Command(kPasteMode);
  h.PressButton(103);
  h.PressButton(105);
  SetDlgItemText(h.OpenDialog(), 101, "/var/tmp/out.kvx");
  h.PressButton(1);
  viewer.Command(kSaveOptions);
  std::string text;
  {
    std::ifstream file(viewer.ProfileDirectory() / "KVX.INI");
    text.assign(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_NE(text.find("Keep=1"), std::string::npos) << text;
  EXPECT_EQ(viewer.ProfileValue("PasteFile"), "/var/tmp/out.kvx");
  EXPECT_EQ(viewer.ProfileValue("PasteMode"), "105");
  EXPECT_EQ(viewer.ProfileValue("PasteDest"), "103");
  EXPECT_EQ(viewer.ProfileValue("RightButton"), "101");
  EXPECT_EQ(viewer.ProfileValue("UnderlineHotspots"), "0");
  EXPECT_EQ(viewer.ProfileValue("StatusLine"), "0");
  // A later start reads them back.
  ReadViewerSettings();
  EXPECT_STREQ(ViewerSettings.pasteFile, "/var/tmp/out.kvx");
  EXPECT_EQ(ViewerSettings.rightButton, 101);
  EXPECT_EQ(ViewerSettings.underlineHotspots, 0);
  EXPECT_EQ(ViewerSettings.statusLine, 0);
}

// A small tmpfs at `folder` for the life of the object, when this process may mount one.
class ScopedTmpfs {
 public:
  // The folder must exist to serve as a mount point. Mounting needs privileges the process may
  // lack; that is no error here, and callers ask Mounted() before relying on the file system.
  ScopedTmpfs(const fs::path& folder, const char* options) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
  }
  ~ScopedTmpfs() {
    if (mounted_) ::umount(folder_.c_str());
  }
  bool Mounted() const { return mounted_; }
  // MS_REMOUNT changes the flags of the existing mount and keeps its files, so a KVX.INI written
  // earlier can still be read.
  void MakeReadOnly() {
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path folder_;
  bool mounted_;
};

// A file that cannot be opened gives an empty string, so a lost KVX.INI shows up as a difference
// from the expected text.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Save Options that cannot write says so once, with the file and the reason, and the old
// KVX.INI stays as it was: a folder that cannot be written, a full file system, and a write
// that fails half-way (the fault hook).
TEST(SaveOptions, AFailureIsReportedWithTheReasonAndTheOldFileStays) {
  const std::string old = "[WinTarnview]\nPasteFile=old.kvx\nPasteMode=105\nPasteDest=103\n";
  OptionsRun viewer("");
  auto& h = viewer.Harness();
  ViewerSettings.rightButton = 104;
  auto expectRefused = [&](const fs::path& folder, int error) {
    viewer.Harness().SetProfileDirectory(folder.string());
    viewer.Command(kSaveOptions);
    ASSERT_NE(h.OpenMessageBox(), nullptr);
    EXPECT_EQ(h.OpenMessageBox()->text, "Cannot save settings to " + (folder / "KVX.INI").string() +
                                            ": " + std::strerror(error) + ".");
    EXPECT_EQ(h.OpenMessageBox()->type & 0xF0, MB_ICONHAND);
    h.AnswerMessageBox();
    EXPECT_EQ(h.OpenMessageBox(), nullptr);  // one message for one failure
    EXPECT_EQ(Slurp(folder / "KVX.INI"), old);
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_NE(entry.path().filename().string().rfind(".KVX.INI", 0), 0u)
          << "a temporary file left";
    }
  };

  fs::path hooked = TestPath() / "hooked";
  WriteText(hooked / "KVX.INI", old);
  platform_testing::FailNthAtomicWrite(1, ENOSPC);
  expectRefused(hooked, ENOSPC);
  platform_testing::FailNthAtomicWrite(0, 0);

  fs::path full = TestPath() / "full";
  ScopedTmpfs small(full, "size=32k");
  if (small.Mounted()) {
    WriteText(full / "KVX.INI", old);
    std::ofstream filler(full / "filler", std::ios::binary);
    std::string block(1024, 'x');
    for (int k = 0; k < 64 && filler; ++k)
      filler.write(block.data(), std::streamsize(block.size())).flush();
    filler.close();
    expectRefused(full, ENOSPC);
    fs::remove(full / "filler");
    // A folder that cannot be written: read-only here, since root writes through modes.
    small.MakeReadOnly();
    if (small.Mounted()) expectRefused(full, EROFS);
  } else if (geteuid() != 0) {
    fs::path locked = TestPath() / "locked";
    WriteText(locked / "KVX.INI", old);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    expectRefused(locked, EACCES);
    fs::permissions(locked, fs::perms::owner_all);
  }
}

// A KVX.INI that is there but cannot be read is not taken for an empty one: Save Options
// says why and every other section of the file stays.
TEST(SaveOptions, AnUnreadableProfileIsLeftAsItWas) {
  // The [Other] section is the witness: if the failed read passed for an empty file, saving would
  // write a new one without Key=kept.
  const std::string old = "[Other]\nKey=kept\n[WinTarnview]\nPasteMode=106\n";
  OptionsRun viewer("");
  auto& h = viewer.Harness();
  fs::path folder = TestPath() / "unreadable";
  WriteText(folder / "KVX.INI", old);
  h.SetProfileDirectory(folder.string());
  platform_testing::FailNthProfileRead(1, EIO);
  viewer.Command(kSaveOptions);
  // Switched off before the first ASSERT, which returns from the test on failure and would leave
  // the fault set for later tests.
  platform_testing::FailNthProfileRead(0, 0);
  ASSERT_NE(h.OpenMessageBox(), nullptr);
  EXPECT_EQ(h.OpenMessageBox()->text, "Cannot save settings to " + (folder / "KVX.INI").string() +
                                          ": " + std::strerror(EIO) + ".");
  h.AnswerMessageBox();
  EXPECT_EQ(Slurp(folder / "KVX.INI"), old);
}

// A KVX.INI that is a FIFO or a device reads as empty at once (nothing waits for a writer)
// and Save Options says what it is, leaving it as it was.
TEST(SaveOptions, AFifoOrDeviceAsTheProfileSaysWhatItIs) {
  const struct {
    const char* what;
    const char* reason;
  } cases[] = {{"fifo", "it is a FIFO, not a regular file"},
               {"device", "it is a device, not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path folder = TestPath() / c.what;
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::path profile = folder / "KVX.INI";
    if (std::string(c.what) == "fifo")
      ASSERT_EQ(::mkfifo(profile.c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/null", profile);
    OptionsRun viewer("");
    auto& h = viewer.Harness();
    h.SetProfileDirectory(folder.string());
    viewer.Command(kSaveOptions);
    ASSERT_NE(h.OpenMessageBox(), nullptr);
    EXPECT_EQ(h.OpenMessageBox()->text,
              "Cannot save settings to " + profile.string() + ": " + c.reason + ".");
    h.AnswerMessageBox();
    EXPECT_EQ(fs::status(profile).type(),
              std::string(c.what) == "fifo" ? fs::file_type::fifo : fs::file_type::character);
  }
}

TEST(About, ShowsTheIconAndTextsAndClosesWithOkOrEscape) {
  OptionsRun viewer("");
  auto& h = viewer.Harness();
  // The second round also shows that the box opens again after it has been closed.
  for (bool escape : {false, true}) {
    viewer.Command(kAbout);
    ASSERT_EQ(h.OpenDialogName(), "ABOUTDLG");
    EXPECT_EQ(h.Dialogs().back().caption, "About Windows Tarnview");
    // TARN_VERSION is joined to the text by the compiler, so it has to be a string literal.
    EXPECT_EQ(h.ItemText(100), "Windows Tarnview - V" TARN_VERSION);
    EXPECT_EQ(h.ItemText(101), "Help File Viewer");
    EXPECT_NE(h.Text().find("Help File Viewer"), std::string::npos);
    EXPECT_NE(h.Text().find("║?║"), std::string::npos);  // the icon "WinTarnview"
    if (escape)
      h.Key(VK_ESCAPE);
    else
      h.PressButton(1);
    EXPECT_EQ(h.OpenDialogName(), "");
  }
}

}  // namespace

namespace {

// The Code Page dialog on a file written in 866: it opens on the file's page, Guess picks
// the page its letters are written in, OK makes it the file's page, and Save Options
// keeps it in [CodePages] by the file's base name.
TEST(CodePageOptions, GuessOkAndSaveOptions) {
  ViewerRun viewer;
  fs::path file = TestDirectory() / "help" / "ru.hlp";
  BuildHelp(file,
            ".codepage 866\n.database ru\n.topic h.contents\n:nПривет\nСъешь же ещё этих мягких "
            "французских булок, да выпей чаю.\n");
  viewer.Start(file.string().c_str());
  auto& h = viewer.Harness();
  auto selected = [&] { return SendDlgItemMessage(h.OpenDialog(), 101, LB_GETCURSEL, 0, 0); };
  auto rowOf = [](CodePage page) {
    return LRESULT(std::find(std::begin(kCodePages), std::end(kCodePages), page) -
                   std::begin(kCodePages));
  };
  h.Command(viewer.Window(), 430);
  ASSERT_NE(h.OpenDialog(), HWND(0));
  EXPECT_EQ(selected(), rowOf(CodePage::k437));
  h.PressButton(102);
  EXPECT_EQ(selected(), rowOf(CodePage::k866));
  h.PressButton(2);  // Cancel keeps the page
  EXPECT_EQ(GetDatabaseCodePage(CurrentTopic.contextNumber), CodePage::k437);
  h.Command(viewer.Window(), 430);
  h.PressButton(102);
  h.PressButton(1);
  EXPECT_EQ(GetDatabaseCodePage(CurrentTopic.contextNumber), CodePage::k866);
  h.Command(viewer.Window(), kSaveOptions);
  char value[16] = "";
  GetPrivateProfileString("CodePages", "RU.HLP", "", value, sizeof value, "KVX.INI");
  EXPECT_STREQ(value, "866");
}

}  // namespace
