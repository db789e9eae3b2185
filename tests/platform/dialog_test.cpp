// SPDX-License-Identifier: MIT
// Dialogs and their controls, the directory lists, the system menu's Close and the
// clipboard, driven through the headless harness with the program's own dialogs.
#include <gtest/gtest.h>
#include <platform/headless/headless.h>
#include <platform/kernel/kernel_testing.h>
#include <platform/user/user.h>
#include <resources/resources.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> gLog;
HWND gWindow = 0;
HWND gModeless = 0;
HINSTANCE gInstance = 0;
std::function<void(HWND)> gCommand;             // what the main window does on a command
std::function<BOOL(HWND)> gInit;                // the dialog procedure's WM_INITDIALOG
std::function<void(HWND, int)> gDialogCommand;  // and its WM_COMMAND, after the log

std::string Code(WORD code) {
  switch (code) {
    case BN_CLICKED:
      return "clicked";
    case LBN_SELCHANGE:
      return "selchange";
    case LBN_DBLCLK:
      return "dblclk";
    case EN_SETFOCUS:
      return "setfocus";
    case EN_KILLFOCUS:
      return "killfocus";
    case EN_CHANGE:
      return "change";
    default:
      return std::to_string(code);
  }
}

BOOL TestDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return gInit ? gInit(dialog) : TRUE;
  if (message == WM_COMMAND) {
    gLog.push_back(std::to_string(wParam) + " " + Code(HIWORD(WPARAM(lParam))));
    if (gDialogCommand)
      gDialogCommand(dialog, int(wParam));
    else if (wParam == IDOK || wParam == IDCANCEL)
      EndDialog(dialog, int(wParam) == IDOK ? 7 : 0);
    return TRUE;
  }
  return FALSE;
}

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && gCommand) {
    gCommand(window);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(window, message, wParam, lParam);
}

// The main window of a program whose loop also feeds a modeless dialog.
struct Program {
  headless::Harness harness{80, 25};

  Program() {
    gLog.clear();
    gCommand = nullptr;
    gInit = nullptr;
    gDialogCommand = nullptr;
    gModeless = 0;
    gInstance = harness.Instance(resources::Program());
    harness.Start([] {
      WNDCLASS wc{0,          MainProc,    0, 0, gInstance, 0, 0, GetStockObject(WHITE_BRUSH),
                  "MainMenu", "DialogTest"};
      RegisterClass(&wc);
      gWindow = CreateWindow("DialogTest", "Main", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                             CW_USEDEFAULT, 0, 0, 0, gInstance, 0);
      ShowWindow(gWindow, SW_SHOWNORMAL);
      MSG message;
      while (GetMessage(&message, 0, 0, 0)) {
        if (IsWindow(gModeless) && IsDialogMessage(gModeless, &message)) continue;
        TranslateMessage(&message);
        DispatchMessage(&message);
      }
      return int(message.wParam);
    });
  }

  // Runs the dialog modally from a command of the main window; its result is logged.
  void Open(const char* name) {
    gCommand = [name](HWND window) {
      int result = DialogBox(gInstance, name, window, TestDialog);
      gLog.push_back("result " + std::to_string(result));
    };
    harness.Command(gWindow, 1000);
    gLog.clear();
  }
};

TEST(Dialog, ModalLoopDisablesTheOwnerAndEndsWithTheResult) {
  Program program;
  auto& h = program.harness;
  program.Open("SRCHDLG");
  EXPECT_EQ(h.OpenDialogName(), "SRCHDLG");
  EXPECT_FALSE(IsWindowEnabled(gWindow));
  EXPECT_NE(h.Text().find("Search for Topic"), std::string::npos);
  EXPECT_NE(h.Text().find("Topic to find:"), std::string::npos);
  h.Key(VK_RETURN);  // the default button
  EXPECT_EQ(gLog, (std::vector<std::string>{"1 clicked", "result 7"}));
  EXPECT_EQ(h.OpenDialog(), HWND(0));
  EXPECT_TRUE(IsWindowEnabled(gWindow));
  EXPECT_EQ(GetFocus(), gWindow);

  program.Open("SRCHDLG");
  h.Key(VK_ESCAPE);  // control 2
  EXPECT_EQ(gLog, (std::vector<std::string>{"2 clicked", "result 0"}));
  gLog.clear();
  gCommand = [](HWND window) {
    gLog.push_back("result " +
                   std::to_string(DialogBox(gInstance, "NOSUCHDLG", window, TestDialog)));
  };
  h.Command(gWindow, 1000);
  EXPECT_EQ(gLog, std::vector<std::string>{"result -1"});
  EXPECT_TRUE(IsWindowEnabled(gWindow));
}

TEST(Dialog, InitDialogResultDecidesTheFocus) {
  Program program;
  auto& h = program.harness;
  gInit = [](HWND) { return TRUE; };
  program.Open("SRCHDLG");
  EXPECT_EQ(h.FocusedItem(), 100);  // the first control that takes the focus
  h.Key(VK_ESCAPE);

  gInit = [](HWND dialog) {
    EnableWindow(GetDlgItem(dialog, 100), FALSE);
    return TRUE;
  };
  program.Open("SRCHDLG");
  EXPECT_NE(h.FocusedItem(), 100);  // one the procedure disabled is passed over
  EXPECT_NE(h.FocusedItem(), 0);
  h.Key(VK_ESCAPE);
  EXPECT_EQ(h.OpenDialog(), HWND(0));

  gInit = [](HWND dialog) {
    SetFocus(GetDlgItem(dialog, 2));
    return FALSE;
  };
  program.Open("SRCHDLG");
  EXPECT_EQ(h.FocusedItem(), 2);
  h.Key(VK_RETURN);  // Enter on a push button presses that button
  EXPECT_EQ(gLog.front(), "2 clicked");

  gInit = [](HWND) { return FALSE; };
  program.Open("HISTDLG");
  EXPECT_EQ(h.FocusedItem(), 0);  // left on the dialog itself; its keys still work
  h.Key(VK_TAB);
  EXPECT_EQ(h.FocusedItem(), 101);
}

TEST(Dialog, EditFieldLimitSelectionTypingAndNotifications) {
  Program program;
  auto& h = program.harness;
  gInit = [](HWND dialog) {
    SetDlgItemText(dialog, 100, "old");
    SendDlgItemMessage(dialog, 100, EM_LIMITTEXT, 6, 0);
    return TRUE;  // focus to the field, all its text selected
  };
  program.Open("SRCHDLG");
  HWND field = GetDlgItem(h.OpenDialog(), 100);
  EXPECT_EQ(SendMessage(field, EM_GETSEL, 0, 0), MAKELONG(0, 3));
  h.Type("abcdefgh");  // replaces the selection, stops at the limit
  EXPECT_EQ(h.ItemText(100), "abcdef");
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "100 change"), 6);
  h.Key(VK_HOME);
  h.Key(VK_RIGHT, backend::kShift);
  h.Key(VK_RIGHT, backend::kShift);
  EXPECT_EQ(SendMessage(field, EM_GETSEL, 0, 0), MAKELONG(0, 2));
  h.Type("Z");
  h.Key(VK_END);
  h.Key(VK_BACK);
  EXPECT_EQ(h.ItemText(100), "Zcde");
  SendMessage(field, EM_SETSEL, 0, MAKELONG(1, 0x7FFF));
  h.Key(VK_DELETE);
  EXPECT_EQ(h.ItemText(100), "Z");
  gLog.clear();
  h.Key(VK_TAB);
  h.Key(VK_TAB, backend::kShift);
  EXPECT_EQ(gLog, (std::vector<std::string>{"100 killfocus", "100 setfocus"}));
  EXPECT_EQ(SendMessage(field, EM_GETSEL, 0, 0), MAKELONG(0, 1));  // tabbing in selects all
  h.Key(VK_ESCAPE);
}

TEST(Dialog, TabOrderMnemonicsAndRadioButtons) {
  Program program;
  auto& h = program.harness;
  gInit = [](HWND dialog) {
    CheckRadioButton(dialog, 102, 103, 103);
    CheckRadioButton(dialog, 105, 106, 105);
    return TRUE;
  };
  gDialogCommand = [](HWND dialog, int id) {
    if (id == 102 || id == 103) CheckRadioButton(dialog, 102, 103, id);
    if (id == IDOK || id == IDCANCEL) EndDialog(dialog, 0);
  };
  program.Open("OPASTEDLG");
  EXPECT_EQ(h.FocusedItem(), 103);  // a radio group is entered at its checked button
  EXPECT_TRUE(h.Checked(103));
  EXPECT_FALSE(h.Checked(102));
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    h.Key(VK_TAB);
    order.push_back(h.FocusedItem());
  }
  EXPECT_EQ(order, (std::vector<int>{105, 101, 1, 2, 103}));
  h.Key(VK_TAB, backend::kShift);
  EXPECT_EQ(h.FocusedItem(), 2);

  gLog.clear();
  h.Key(VK_TAB);
  h.Key(VK_UP);  // within the group: to "Clipboard", which is clicked
  EXPECT_EQ(h.FocusedItem(), 102);
  EXPECT_EQ(gLog, std::vector<std::string>{"102 clicked"});
  EXPECT_TRUE(h.Checked(102));
  EXPECT_FALSE(h.Checked(103));
  h.PressButton(103);  // the mouse
  EXPECT_TRUE(h.Checked(103));
  EXPECT_EQ(h.FocusedItem(), 103);
  h.ClickItem(100);  // a static never takes the focus
  EXPECT_EQ(h.FocusedItem(), 103);
  h.Key('C', backend::kAlt);  // "Clipboard" has no mnemonic: nothing
  EXPECT_TRUE(h.Checked(103));
  h.Key(VK_ESCAPE);

  gInit = nullptr;
  gDialogCommand = [](HWND dialog, int id) {
    if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
  };
  program.Open("OPENDLG");
  EXPECT_EQ(h.FocusedItem(), 401);
  h.Key('D', backend::kAlt);  // a static hands its mnemonic on to the next control
  EXPECT_EQ(h.FocusedItem(), 405);
  h.Key('N', backend::kAlt);
  EXPECT_EQ(h.FocusedItem(), 401);
  h.Key('F', backend::kAlt);
  EXPECT_EQ(h.FocusedItem(), 404);
  h.Key('O', backend::kAlt);  // "&Open" is pressed
  EXPECT_EQ(gLog, (std::vector<std::string>{"401 killfocus", "401 setfocus", "401 killfocus",
                                            "1 clicked", "result 1"}));
}

TEST(Dialog, ListBoxesSelectNotifyScrollAndJump) {
  Program program;
  auto& h = program.harness;
  gInit = [](HWND dialog) {
    for (const char* name : {"delta", "Alpha", "charlie", "bravo"})
      SendDlgItemMessage(dialog, 101, LB_ADDSTRING, 0, LPARAM(name));
    for (int i = 0; i < 20; ++i) {
      std::string text = "entry " + std::to_string(i);
      SendDlgItemMessage(dialog, 101, LB_ADDSTRING, 0, LPARAM(text.c_str()));
    }
    return FALSE;
  };
  gDialogCommand = [](HWND dialog, int id) {
    if (id == IDOK) EndDialog(dialog, int(SendDlgItemMessage(dialog, 101, LB_GETCURSEL, 0, 0)) + 1);
    if (id == IDCANCEL) EndDialog(dialog, 0);
  };
  program.Open("HISTDLG");
  std::vector<std::string> items = h.ListItems(101);
  ASSERT_EQ(items.size(), 24u);
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 4),
            (std::vector<std::string>{"delta", "Alpha", "charlie", "bravo"}));  // unsorted
  EXPECT_EQ(h.ListSelection(101), LB_ERR);
  HWND list = GetDlgItem(h.OpenDialog(), 101);
  char text[32];
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 99, LPARAM(text)), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 2, LPARAM(text)), 7);
  EXPECT_STREQ(text, "charlie");
  EXPECT_TRUE(gLog.empty());  // setting the selection by message notifies nothing

  h.ChooseListItem(101, 1);
  EXPECT_EQ(gLog, std::vector<std::string>{"101 selchange"});
  h.Type("e");  // the next entry that starts with the letter
  EXPECT_EQ(h.ListSelection(101), 4);
  h.Key(VK_END);
  EXPECT_EQ(h.ListSelection(101), 23);
  EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);  // scrolled to show it
  h.Key(VK_HOME);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
  gLog.clear();
  h.ChooseListItem(101, 3, true);
  EXPECT_EQ(gLog, (std::vector<std::string>{"101 selchange", "101 dblclk"}));
  h.Key(VK_RETURN);
  EXPECT_EQ(gLog.back(), "result 4");

  gInit = [](HWND dialog) {
    for (const char* name : {"delta", "Alpha", "charlie", "bravo"})
      SendDlgItemMessage(dialog, 404, LB_ADDSTRING, 0, LPARAM(name));
    return TRUE;
  };
  program.Open("OPENDLG");  // its lists are sorted
  EXPECT_EQ(h.ListItems(404), (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
  SendDlgItemMessage(h.OpenDialog(), 404, LB_RESETCONTENT, 0, 0);
  EXPECT_TRUE(h.ListItems(404).empty());
  h.Key(VK_ESCAPE);
}

// A dialog cut at its right by a narrow screen keeps its frame while its buttons show: the
// controls that reach past it are clipped, their own frames included. One that a screen
// cuts so far that its buttons go says so in one line, answers only Escape, and gets its
// size back when the screen grows.
TEST(Dialog, ADialogCutDownKeepsItsFrameOrSaysSoAndGrowsBack) {
  Program program;
  auto& h = program.harness;
  program.Open("HISTDLG");
  h.Resize(40, 25);
  std::string edge;
  for (int i = 0; i < 38; ++i) edge += "─";
  auto trimmed = [&](int y) {
    std::string row = h.Row(y);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(trimmed(21), "└" + edge + "┘");
  EXPECT_NE(h.Text().find("Cancel"), std::string::npos);

  h.Resize(40, 10);
  EXPECT_EQ(trimmed(0), "Terminal too small; Escape closes it");
  EXPECT_EQ(h.Text().find("Cancel"), std::string::npos);
  h.Key(VK_RETURN);  // not for a dialog that cannot be seen
  EXPECT_EQ(h.OpenDialogName(), "HISTDLG");

  h.Resize(80, 25);
  EXPECT_NE(h.Text().find("Topic History"), std::string::npos);
  EXPECT_NE(h.Text().find("Cancel"), std::string::npos);
  EXPECT_EQ(h.Text().find("too small"), std::string::npos);
  h.Resize(1, 1);
  h.Key(VK_ESCAPE);
  EXPECT_EQ(h.OpenDialogName(), "");
}

TEST(Dialog, ModelessDialogRunsBesideTheProgramsLoop) {
  Program program;
  auto& h = program.harness;
  gDialogCommand = [](HWND dialog, int id) {
    if (id == IDCANCEL) DestroyWindow(dialog);
  };
  gCommand = [](HWND window) {
    gModeless = CreateDialog(gInstance, "GSTATUS", window, TestDialog);
    SetDlgItemText(gModeless, 103, "needle");
  };
  h.Command(gWindow, 1000);
  ASSERT_TRUE(IsWindow(gModeless));
  EXPECT_EQ(h.OpenDialogName(), "GSTATUS");
  EXPECT_NE(h.Text().find("needle"), std::string::npos);
  EXPECT_TRUE(IsWindowEnabled(gWindow));  // modeless: the owner stays enabled
  EXPECT_EQ(h.FocusedItem(), 2);
  h.Key(VK_ESCAPE);  // through IsDialogMessage in the program's loop
  EXPECT_EQ(gLog, std::vector<std::string>{"2 clicked"});
  EXPECT_FALSE(IsWindow(gModeless));
  EXPECT_FALSE(h.Finished());
}

TEST(Dialog, SystemMenuCloseAndItsGreying) {
  Program program;
  auto& h = program.harness;
  program.Open("SRCHDLG");
  h.Key(VK_F4, backend::kAlt);  // SC_CLOSE, WM_CLOSE, then command 2
  EXPECT_EQ(gLog, (std::vector<std::string>{"2 clicked", "result 0"}));

  program.Open("SRCHDLG");
  RECT frame;
  GetWindowRect(h.OpenDialog(), &frame);
  EXPECT_NE(h.Row(frame.top).find("[×]┐"), std::string::npos);
  h.Click(frame.right - 3, frame.top);
  EXPECT_EQ(gLog, (std::vector<std::string>{"2 clicked", "result 0"}));

  gInit = [](HWND dialog) {
    EnableMenuItem(GetSystemMenu(dialog, FALSE), UINT(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
    return TRUE;
  };
  program.Open("PRINTBOX");
  GetWindowRect(h.OpenDialog(), &frame);
  h.Key(VK_F4, backend::kAlt);
  h.Click(frame.right - 3, frame.top);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(h.OpenDialogName(), "PRINTBOX");
  EXPECT_EQ(h.TextColour(frame.right - 3, frame.top), RGB(128, 128, 128));
  h.PressButton(2);
  EXPECT_EQ(gLog, (std::vector<std::string>{"2 clicked", "result 0"}));
}

TEST(Dialog, MessageBoxClosesWithAltF4) {
  Program program;
  auto& h = program.harness;
  gCommand = [](HWND window) {
    gLog.push_back(std::to_string(MessageBox(window, "Sure?", "Ask", MB_OKCANCEL)));
  };
  h.Command(gWindow, 1000);
  ASSERT_NE(h.OpenMessageBox(), nullptr);
  h.Key(VK_F4, backend::kAlt);
  EXPECT_EQ(h.OpenMessageBox(), nullptr);
  EXPECT_EQ(gLog, std::vector<std::string>{std::to_string(IDCANCEL)});
}

// A folder tree with files of mixed case, a hidden file and subdirectories.
struct FolderTree {
  std::filesystem::path root;
  std::filesystem::path before = std::filesystem::current_path();
  FolderTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-dirlist-XXXXXX").string();
    root = mkdtemp(pattern.data());
    for (const char* name : {"b.HLP", "A.hlp", "c.txt", ".hidden.hlp", "Sub/inner.hlp"}) {
      std::filesystem::create_directories((root / name).parent_path());
      std::ofstream(root / name) << "x";
    }
    std::filesystem::create_directories(root / "other");
  }
  ~FolderTree() {
    std::filesystem::current_path(before);
    std::filesystem::remove_all(root);
  }
};

TEST(Dialog, DirectoryListsChangeTheDirectoryAndTellFilesFromFolders) {
  FolderTree tree;
  Program program;
  auto& h = program.harness;
  static std::string pathSpec;
  static std::string selected;
  pathSpec = (tree.root / "*.hlp").string();
  gInit = [](HWND dialog) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", pathSpec.c_str());
    DlgDirList(dialog, buffer, 404, 0, 0);
    pathSpec = buffer;
    DlgDirList(dialog, buffer, 405, 403, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE);
    return TRUE;
  };
  gDialogCommand = [](HWND dialog, int id) {
    char buffer[64];
    if (id == 404 || id == 405) {
      BOOL folder = DlgDirSelect(dialog, buffer, id);
      selected = std::string(buffer) + (folder ? " folder" : " file");
    }
    if (id == IDCANCEL) EndDialog(dialog, 0);
  };
  program.Open("OPENDLG");
  EXPECT_EQ(pathSpec, "*.hlp");  // rewritten to its file part
  EXPECT_EQ(std::filesystem::current_path(), tree.root);
  EXPECT_EQ(h.ListItems(404), (std::vector<std::string>{"A.hlp", "b.HLP"}));
  EXPECT_EQ(h.ListItems(405), (std::vector<std::string>{"[..]", "[other]", "[Sub]"}));
  EXPECT_EQ(h.ItemText(403), tree.root.string());
  h.ChooseListItem(405, 2);
  EXPECT_EQ(selected, "Sub/ folder");
  h.ChooseListItem(404, 1);
  EXPECT_EQ(selected, "b.HLP file");

  char missing[] = "no-such-folder/*.hlp";
  EXPECT_FALSE(DlgDirList(h.OpenDialog(), missing, 404, 403, 0));
  EXPECT_EQ(h.ListItems(404).size(), 2u);  // left as they were
  char down[] = "Sub\\*.*";
  EXPECT_TRUE(DlgDirList(h.OpenDialog(), down, 404, 403, 0));
  EXPECT_STREQ(down, "*.*");
  EXPECT_EQ(h.ListItems(404), std::vector<std::string>{"inner.hlp"});
  EXPECT_EQ(h.ItemText(403), (tree.root / "Sub").string());
  char up[] = "..";  // a pathSpec that names a directory lists it
  EXPECT_TRUE(DlgDirList(h.OpenDialog(), up, 404, 403, 0));
  EXPECT_STREQ(up, "");  // "*.*" would not fit the pathSpec's place
  EXPECT_EQ(h.ListItems(404), (std::vector<std::string>{"A.hlp", "b.HLP", "c.txt"}));

  // When the file system cannot be asked, "Sub" is taken as a file's name, and the shown
  // folder stays as it was.
  platform_testing::FailNthFileQuery(1, EACCES);
  char sub[] = "Sub";
  EXPECT_TRUE(DlgDirList(h.OpenDialog(), sub, 404, 0, 0));
  EXPECT_TRUE(h.ListItems(404).empty());
  SetDlgItemText(h.OpenDialog(), 403, "kept");
  platform_testing::FailNthFileQuery(1, EIO);
  char all[] = "*.*";
  EXPECT_TRUE(DlgDirList(h.OpenDialog(), all, 404, 403, 0));
  EXPECT_EQ(h.ItemText(403), "kept");
  EXPECT_EQ(h.ListItems(404), (std::vector<std::string>{"A.hlp", "b.HLP", "c.txt"}));
  platform_testing::FailNthFileQuery(0, 0);
  h.Key(VK_ESCAPE);
}

// Environment variables set for one test and put back after it.
struct Environment {
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<std::string> unset;
  void Set(const std::string& name, const char* value) {
    if (const char* old = std::getenv(name.c_str()))
      saved.emplace_back(name, old);
    else
      unset.push_back(name);
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
  ~Environment() {
    for (auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    for (auto& name : unset) unsetenv(name.c_str());
  }
};

void Copy(const std::string& oem) {
  gCommand = [oem](HWND window) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(oem.size() + 1));
    std::memcpy(GlobalLock(block), oem.c_str(), oem.size() + 1);
    GlobalUnlock(block);
    OpenClipboard(window);
    EmptyClipboard();
    SetClipboardData(CF_OEMTEXT, block);
    gLog.push_back(CloseClipboard() ? "closed" : "failed");
  };
}

TEST(Clipboard, KeepsTheTextAndHandsItToTheDesktop) {
  Environment environment;
  environment.Set("WAYLAND_DISPLAY", nullptr);
  environment.Set("DISPLAY", nullptr);
  Program program;
  auto& h = program.harness;
  const std::string text = "Topic: Box\r\n\r\n\xC9\xCD\xBB caf\x82\r\n";
  Copy(text);
  h.Command(gWindow, 1000);
  EXPECT_EQ(gLog, std::vector<std::string>{"closed"});
  EXPECT_EQ(h.ClipboardText(), text);
  // No desktop clipboard program: the terminal's own, as UTF-8 with LF lines.
  EXPECT_EQ(h.DesktopClipboardText(), "Topic: Box\n\n╔═╗ café\n");

  // A helper program gets the text on its input and its arguments as a vector.
  std::string folder = (std::filesystem::temp_directory_path() / "tarn-clip-XXXXXX").string();
  std::filesystem::path bin = mkdtemp(folder.data());
  std::ofstream(bin / "xclip") << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\ncat > \"$0.in\"\n"
                                  "[ \"$FAIL\" = 1 ] && exit 3\nexit 0\n";
  std::filesystem::permissions(bin / "xclip", std::filesystem::perms::owner_all);
  environment.Set("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
  environment.Set("DISPLAY", ":99");
  gLog.clear();
  h.Command(gWindow, 1000);
  EXPECT_EQ(gLog, std::vector<std::string>{"closed"});
  std::ifstream args(bin / "xclip.args"), input(bin / "xclip.in");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(args), {}), "-selection|clipboard|");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input), {}), "Topic: Box\n\n╔═╗ café\n");

  environment.Set("FAIL", "1");
  gLog.clear();
  h.Command(gWindow, 1000);
  ASSERT_NE(h.OpenMessageBox(), nullptr);  // the failure is reported
  EXPECT_NE(h.OpenMessageBox()->text.find("exit status 3"), std::string::npos);
  h.AnswerMessageBox();
  EXPECT_EQ(gLog, std::vector<std::string>{"failed"});
  EXPECT_EQ(h.ClipboardText(), text);  // the layer keeps it all the same
  std::filesystem::remove_all(bin);
}

TEST(Clipboard, ReachesTheXClipboardWhenThereIsOne) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || std::system("command -v xclip >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no X display with xclip";
  Environment environment;
  environment.Set("WAYLAND_DISPLAY", nullptr);
  Program program;
  Copy("from the layer\r\n");
  program.harness.Command(gWindow, 1000);
  EXPECT_EQ(gLog, std::vector<std::string>{"closed"});
  FILE* pipe = popen("xclip -o -selection clipboard", "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[64] = {};
  std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(buffer, got), "from the layer\n");
}

}  // namespace
