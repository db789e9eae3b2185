// The Options menu on the headless harness: the Paste Options and Right Button Commands
// dialogs, Save Options and the About box.
#include <string>

#include "fixture.h"
#include "options/options.h"
#include "platform/profile.h"

namespace {

constexpr int kPasteMode = 400, kRightMouseButton = 410, kSaveOptions = 420, kAbout = 180;
constexpr int kFileControls[] = {104, 105, 106, 100, 101};

// The viewer with no database and the settings of this profile text.
class OptionsRun : public ViewerRun {
 public:
  explicit OptionsRun(const std::string& profile) {
    fs::remove_all(ProfileDirectory());
    if (!profile.empty()) WriteText(ProfileDirectory() / "KVX.INI", profile);
    Start("");
  }
  void Command(int id) { Harness().Command(Window(), id); }
  // The edit field's selection, as EM_GETSEL answers it.
  LRESULT FileNameSelection() {
    return SendDlgItemMessage(Harness().OpenDialog(), 101, EM_GETSEL, 0, 0);
  }
  std::string ProfileValue(const char* key) {
    char value[300] = "";
    GetPrivateProfileString("WinTarnview", key, "(missing)", value, sizeof value, "KVX.INI");
    return value;
  }
};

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
  for (int id : kFileControls) EXPECT_FALSE(h.ItemEnabled(id)) << id;

  h.PressButton(103);
  EXPECT_TRUE(h.Checked(103));
  EXPECT_FALSE(h.Checked(102));
  for (int id : kFileControls) EXPECT_TRUE(h.ItemEnabled(id)) << id;
  EXPECT_EQ(viewer.FileNameSelection(), MAKELONG(0, 17));

  h.PressButton(102);
  for (int id : kFileControls) EXPECT_FALSE(h.ItemEnabled(id)) << id;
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
    SetDlgItemText(h.OpenDialog(), 101, "");
    h.TypeInto(101, "C:notes.txt");
    h.Key(VK_RETURN);  // the default button
    EXPECT_EQ(h.OpenDialogName(), "");
    EXPECT_EQ(ViewerSettings.pasteDest, 103);
    EXPECT_EQ(ViewerSettings.pasteMode, 106);
    EXPECT_STREQ(ViewerSettings.pasteFile, "C:notes.txt");
  }
}

TEST(PasteOptions, RefusedNamesKeepTheDialogOpenWithTheValuesAlreadyTaken) {
  struct Case {
    std::string name;
    const char* message;
  };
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
    h.PressButton(103);
    h.PressButton(106);
    SetDlgItemText(dialog, 101, c.name.c_str());
    h.PressButton(1);
    const auto* box = h.OpenMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, c.message);
    EXPECT_EQ(box->type & 0xF0, MB_ICONHAND);
    EXPECT_EQ(box->caption, "Error");  // the platform's default caption
    EXPECT_EQ(box->owner, dialog);     // the dialog waits behind its message
    h.AnswerMessageBox();
    EXPECT_EQ(h.OpenDialogName(), "OPASTEDLG");
    EXPECT_EQ(h.FocusedItem(), 101);
    h.PressButton(2);
    EXPECT_EQ(h.OpenDialogName(), "");
    EXPECT_EQ(ViewerSettings.pasteDest, 103);
    EXPECT_EQ(ViewerSettings.pasteMode, 106);
    EXPECT_EQ(ViewerSettings.pasteFile, c.name);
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
  for (const Case& c : cases)
    EXPECT_EQ(options::CheckPathForm(c.name.c_str()), c.passes) << c.name.substr(0, 40);
}

TEST(RightButtonOptions, OkTakesTheChoiceAndCancelDropsIt) {
  OptionsRun viewer("[WinTarnview]\nRightButton=102\n");
  auto& h = viewer.Harness();
  viewer.Command(kRightMouseButton);
  ASSERT_EQ(h.OpenDialogName(), "RBUTDLG");
  EXPECT_EQ(h.Dialogs().back().caption, "Right Button Commands");
  for (int id = 100; id <= 106; ++id) EXPECT_EQ(h.Checked(id), id == 102) << id;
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

TEST(SaveOptions, WritesTheFourKeysAndKeepsValuesOutOfRange) {
  OptionsRun viewer(
      "[Other]\nKeep=1\n[WinTarnview]\nPasteFile=a.kvx\nPasteMode=107\nPasteDest=-3\n"
      "RightButton=999\n");
  auto& h = viewer.Harness();
  viewer.Command(kRightMouseButton);
  for (int id = 100; id <= 106; ++id) EXPECT_FALSE(h.Checked(id)) << id;
  h.PressButton(1);
  viewer.Command(kPasteMode);
  for (int id : {102, 103, 105, 106}) EXPECT_FALSE(h.Checked(id)) << id;
  h.PressButton(1);  // a destination that is not "File": the name is not examined
  EXPECT_EQ(h.OpenDialogName(), "");

  viewer.Command(kSaveOptions);
  EXPECT_EQ(viewer.ProfileValue("PasteFile"), "a.kvx");
  EXPECT_EQ(viewer.ProfileValue("PasteMode"), "107");
  EXPECT_EQ(viewer.ProfileValue("PasteDest"), "-3");
  EXPECT_EQ(viewer.ProfileValue("RightButton"), "999");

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
  // A later start reads them back.
  ReadViewerSettings();
  EXPECT_STREQ(ViewerSettings.pasteFile, "/var/tmp/out.kvx");
  EXPECT_EQ(ViewerSettings.rightButton, 101);
}

TEST(About, ShowsTheIconAndTextsAndClosesWithOkOrEscape) {
  OptionsRun viewer("");
  auto& h = viewer.Harness();
  for (bool escape : {false, true}) {
    viewer.Command(kAbout);
    ASSERT_EQ(h.OpenDialogName(), "ABOUTDLG");
    EXPECT_EQ(h.Dialogs().back().caption, "About Windows Tarnview");
    EXPECT_EQ(h.ItemText(100), "Windows Tarnview - V1.11");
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
