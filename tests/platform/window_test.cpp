// SPDX-License-Identifier: MIT
// The window, message and paint core, menus, accelerators, the scroll bar and message
// boxes, driven through the headless harness.
#include <gtest/gtest.h>
#include <platform/headless/headless.h>
#include <platform/user/user.h>
#include <resources/resources.h>

#include <malloc.h>
#include <platform/user/user_testing.h>

#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// What the test window saw, in order.
std::vector<std::string> gLog;
// Set by the program while it starts and used by the tests afterwards to reach its window; 0 until
// then.
HWND gWindow = 0;

// Turns a message into its log entry. An empty text means that the message is not logged, so
// paints and mouse moves don't disturb the exact lists the tests compare.
std::string Describe(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return "create";
    // The low word of lParam is the width and the high word the height, both of the client area.
    case WM_SIZE:
      return "size " + std::to_string(LOWORD(WPARAM(lParam))) + "x" +
             std::to_string(HIWORD(WPARAM(lParam)));
    case WM_COMMAND:
      // A 1 in the high word of lParam marks a command that came from an accelerator, which tells
      // it from the same command chosen in a menu.
      return "command " + std::to_string(wParam) + (HIWORD(WPARAM(lParam)) == 1 ? " (key)" : "");
    case WM_VSCROLL:
      return "vscroll " + std::to_string(wParam) + " " + std::to_string(LOWORD(WPARAM(lParam)));
    case WM_CHAR:
      return std::string("char ") + char(wParam);
    case WM_LBUTTONDOWN:
      return "lbutton " + std::to_string(LOWORD(WPARAM(lParam))) + "," +
             std::to_string(HIWORD(WPARAM(lParam)));
    case WM_LBUTTONDBLCLK:
      return "dblclk";
    case WM_USER:
      return "user " + std::to_string(wParam);
    default:
      return "";
  }
}

// Logs a message before acting on it, so whatever a handler sends in turn is logged after the
// message that caused it.
LRESULT TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::string text = Describe(message, wParam, lParam);
  if (!text.empty()) gLog.push_back(text);
  if (message == WM_USER && wParam == 1) {
    // Posted before 2 is sent and still handled later: the post only joins the queue, while
    // SendMessage calls this procedure again before it returns.
    PostMessage(window, WM_USER, 3, 0);
    SendMessage(window, WM_USER, 2, 0);
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SetTextColor(dc, RGB(255, 0, 0));
    // Draws just the rows that need painting, each with its own client row number. The text thus
    // shows whether a row was painted in place or moved there by scrolling.
    for (int row = paint.rcPaint.top; row < paint.rcPaint.bottom; ++row) {
      std::string line = "line " + std::to_string(row);
      TextOut(dc, 0, row, line.c_str(), int(line.size()));
    }
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// A small program: the main window of the resources, a message loop with accelerators.
struct Program {
  // Must stay ahead of instance, whose initializer calls it; members are initialized in the order
  // they are declared.
  headless::Harness harness{80, 25};
  HINSTANCE instance = harness.Instance(resources::Program());

  // Start comes back once the program waits for input in its message loop, so each test begins
  // with a window that is shown and painted.
  Program() {
    gLog.clear();
    gWindow = 0;
    harness.Start([this] {
      // CS_DBLCLKS is what makes a second quick press arrive as WM_LBUTTONDBLCLK rather than as
      // another WM_LBUTTONDOWN. The menu named here gives the bar on screen row 1, so client row 0
      // is screen row 2.
      WNDCLASS wc{CS_DBLCLKS | CS_OWNDC,       TestProc,   0,           0, instance, 0, 0,
                  GetStockObject(WHITE_BRUSH), "MainMenu", "TestWindow"};
      RegisterClass(&wc);
      gWindow = CreateWindow("TestWindow", "Test", WS_OVERLAPPEDWINDOW | WS_VSCROLL, CW_USEDEFAULT,
                             0, CW_USEDEFAULT, 0, 0, 0, instance, 0);
      gLog.push_back(gWindow ? "created" : "failed");
      ShowWindow(gWindow, SW_SHOWNORMAL);
      UpdateWindow(gWindow);
      HACCEL accelerators = LoadAccelerators(instance, "KVXAccel");
      MSG message;
      while (GetMessage(&message, 0, 0, 0)) {
        // Comes before TranslateMessage, and a key that is an accelerator goes no further;
        // otherwise a typed b would give its command and a WM_CHAR as well.
        if (TranslateAccelerator(gWindow, accelerators, &message)) continue;
        TranslateMessage(&message);
        DispatchMessage(&message);
      }
      return int(message.wParam);
    });
    // Drops the entries made during startup, so a test compares only what it caused itself.
    gLog.clear();
  }
};

TEST(Window, CreateSendsCreateFirstAndMoveWindowSendsSize) {
  headless::Harness harness;
  gLog.clear();
  std::vector<std::string> seen;
  harness.Start([&] {
    WNDCLASS wc{0, TestProc, 0, 0, 0, 0, 0, GetStockObject(WHITE_BRUSH), nullptr, "Plain"};
    RegisterClass(&wc);
    HWND window = CreateWindow("Plain", "x", WS_OVERLAPPEDWINDOW | WS_VSCROLL, CW_USEDEFAULT, 0,
                               CW_USEDEFAULT, 0, 0, 0, 0, 0);
    // Marks the return from CreateWindow. "create" has to stand before it, and the size message
    // must not come until the window is moved.
    gLog.push_back("returned");
    RECT client;
    GetClientRect(window, &client);
    client.left = 0;
    client.right = 78;
    AdjustWindowRect(&client, WS_OVERLAPPEDWINDOW | WS_VSCROLL, TRUE);
    RECT frame;
    GetWindowRect(window, &frame);
    // The size message is sent from within this call, which is why it is logged ahead of "moved".
    MoveWindow(window, 0, frame.top, client.right, client.bottom, TRUE);
    gLog.push_back("moved");
    RECT after;
    GetClientRect(window, &after);
    gLog.push_back("client " + std::to_string(after.right) + "x" + std::to_string(after.bottom));
    return 0;
  });
  // 78 columns and the scroll column make a 79-column window; the caption row is above.
  EXPECT_EQ(gLog, (std::vector<std::string>{"create", "returned", "size 78x24", "moved",
                                            "client 78x24"}));
}

TEST(Window, SendRunsAtOnceAndPostWaitsItsTurn) {
  Program program;
  // The queue holds 1 and 4 when the program runs. Handling 1 posts 3 behind the 4 and sends 2 at
  // once, which gives 1, 2, 4, 3.
  PostMessage(gWindow, WM_USER, 1, 0);
  PostMessage(gWindow, WM_USER, 4, 0);
  program.harness.Run();
  EXPECT_EQ(gLog, (std::vector<std::string>{"user 1", "user 2", "user 4", "user 3"}));
}

TEST(Window, MainWindowFillsScreenAndKeepsHeightOnResize) {
  Program program;
  // The caption is centred: (80 - 4) / 2 = 38.
  EXPECT_EQ(program.harness.Row(0).find("Test"), 38u);
  EXPECT_EQ(program.harness.Row(1).substr(0, 18), " File  View  Datab");
  EXPECT_TRUE(program.harness.Underlined(1, 1));  // the F of &File
  EXPECT_EQ(program.harness.Row(2).substr(0, 6), "line 0");
  EXPECT_EQ(program.harness.TextColour(0, 2), RGB(255, 0, 0));
  EXPECT_EQ(program.harness.Background(0, 2), RGB(255, 255, 255));
  program.harness.Resize(80, 30);
  // The client area is the screen less the scroll column and the caption and menu rows: 80 - 1 =
  // 79 and 30 - 2 = 28.
  EXPECT_EQ(gLog.back(), "size 79x28");
  EXPECT_EQ(program.harness.Row(29).substr(0, 7), "line 27");
  program.harness.Resize(100, 30);
  EXPECT_EQ(gLog.back(), "size 99x28");  // it filled the width, so it fills it again

  // A narrower window cut by a small screen gets its own width back, not the screen's.
  MoveWindow(gWindow, 0, 0, 61, 30, TRUE);
  program.harness.Resize(40, 30);
  EXPECT_EQ(gLog.back(), "size 39x28");
  program.harness.Resize(100, 30);
  // The width of 61 set before the cut, less the scroll column.
  EXPECT_EQ(gLog.back(), "size 60x28");
}

TEST(Menu, KeyboardAndMouseChooseCommands) {
  Program program;
  program.harness.Key(VK_F10);
  // The popup's frame starts on row 2, right under the bar, so its first item is on row 3.
  EXPECT_NE(program.harness.Row(3).find("Open..."), std::string::npos);
  EXPECT_NE(program.harness.Row(8).find("Paste Topic"), std::string::npos);
  EXPECT_NE(program.harness.Row(8).find("Ctrl+Ins │"), std::string::npos)  // right-aligned
      << program.harness.Text();
  program.harness.Key(VK_DOWN);
  program.harness.Key(VK_RETURN);
  EXPECT_EQ(gLog, (std::vector<std::string>{"command 110"}));

  gLog.clear();
  program.harness.Key('V', 4);  // Alt+V opens View; 'l' chooses &Last
  program.harness.Type("l");
  program.harness.Key('B', 4);  // Alt+B: the bar's own command
  program.harness.Click(2, 1);  // File by mouse, then Exit
  program.harness.Click(4, 12);
  program.harness.Key(VK_F10);
  // Opening the menu and leaving it with Escape must add no command. Row 3 showing client row 1
  // again proves that the popup's cells were given back.
  program.harness.Key(VK_ESCAPE);
  EXPECT_EQ(gLog, (std::vector<std::string>{"command 210", "command 500", "command 170"}));
  EXPECT_EQ(program.harness.Row(3).substr(0, 6), "line 1");
}

TEST(Menu, InsertAndDeleteChangeThePopup) {
  Program program;
  HMENU databases = GetSubMenu(GetMenu(gWindow), 2);
  ASSERT_NE(databases, 0u);
  // Removes the "No Open Databases" entry, so the two new items take rows 3 and 4.
  EXPECT_TRUE(DeleteMenu(databases, 0, MF_BYPOSITION));
  // Position -1 appends, so the items keep the order of the calls.
  EXPECT_TRUE(InsertMenu(databases, UINT(-1), MF_BYPOSITION | MF_STRING, 301, "&A first.hlp"));
  EXPECT_TRUE(InsertMenu(databases, UINT(-1), MF_BYPOSITION | MF_STRING, 302, "&B second.hlp"));
  EXPECT_EQ(GetMenuItemCount(databases), 2);
  program.harness.Key('D', 4);
  EXPECT_EQ(program.harness.Text().find("No Open Databases"), std::string::npos);
  EXPECT_NE(program.harness.Row(4).find("B second.hlp"), std::string::npos)
      << program.harness.Text();
  program.harness.Type("b");
  EXPECT_EQ(gLog, (std::vector<std::string>{"command 302"}));
  // Here 301 is looked up as a command id, not as a position. A greyed item still has its letter,
  // but typing it must choose nothing.
  EnableMenuItem(databases, 301, MF_BYCOMMAND | MF_GRAYED);
  gLog.clear();
  program.harness.Key('D', 4);
  program.harness.Type("a");
  EXPECT_TRUE(gLog.empty());
}

// A popup with more items than the screen has rows scrolls to keep the highlight in
// view, and a click chooses the item shown where it lands.
TEST(Menu, APopupTallerThanTheScreenFollowsTheHighlight) {
  Program program;
  auto& h = program.harness;
  HMENU databases = GetSubMenu(GetMenu(gWindow), 2);
  DeleteMenu(databases, 0, MF_BYPOSITION);
  for (int n = 0; n < 40; ++n) {
    // The letters start again after Z, so file0 and file26 share A. That is why the test chooses
    // by highlight and click and not by letter.
    std::string label = "&" + std::string(1, char('A' + n % 26)) + " file" + std::to_string(n);
    InsertMenu(databases, UINT(-1), MF_BYPOSITION | MF_STRING, UINT(301 + n), label.c_str());
  }
  h.Key('D', 4);
  EXPECT_NE(h.Row(3).find("A file0"), std::string::npos);
  EXPECT_NE(h.Row(24).find("┘"), std::string::npos) << h.Text();  // the frame's bottom shows
  EXPECT_NE(h.Row(24).find("▼"), std::string::npos);
  // Rows 3 to 23 hold 21 items. Thirty steps down from item 0 reach item 30, so the popup shows
  // items 10 to 30 with the last on row 23. Its letter is 'A' + 30 % 26 = E and its id 301 + 30 =
  // 331.
  for (int n = 0; n < 30; ++n) h.Key(VK_DOWN);
  EXPECT_NE(h.Row(23).find("E file30"), std::string::npos) << h.Text();
  EXPECT_NE(h.Row(2).find("▲"), std::string::npos);
  h.Click(14, 23);
  EXPECT_EQ(gLog, (std::vector<std::string>{"command 331"}));
}

TEST(Accelerators, LettersInBothCasesAndVirtualKeys) {
  Program program;
  // A letter that missed its accelerator would show up in the log as "char b", since TestProc logs
  // WM_CHAR too.
  program.harness.Type("bB=x");
  program.harness.Key(VK_F1);
  program.harness.Key(VK_F2);
  program.harness.Key(VK_F3);
  // The 2 is Control, as 4 is Alt in the menu tests.
  program.harness.Key(VK_INSERT, 2);
  program.harness.Key(VK_INSERT);  // without Ctrl: no command
  program.harness.Type("z");       // no accelerator: reaches the window as a character
  EXPECT_EQ(gLog,
            (std::vector<std::string>{"command 230 (key)", "command 230 (key)", "command 150 (key)",
                                      "command 170 (key)", "command 600 (key)", "command 150 (key)",
                                      "command 170 (key)", "command 140 (key)", "char z"}));
}

TEST(ScrollBar, ClicksAndDragsGiveTheirCodes) {
  Program program;
  SetScrollRange(gWindow, SB_VERT, 0, 100, FALSE);
  SetScrollPos(gWindow, SB_VERT, 0, TRUE);
  program.harness.Run();
  // The bar is column 79 from row 2 (up arrow) to row 24 (down arrow).
  program.harness.Click(79, 2);
  program.harness.Click(79, 24);
  // TestProc never moves the thumb, so it is still at the top on row 3. Row 20 lies below it and
  // gives a page down, code 3.
  program.harness.Click(79, 20);
  // The thumb's track is rows 3 to 23, 20 steps for a range of 100, so each row is worth 5.
  // Passing rows 4 and 5 tracks 5 and 10 with code 5; letting go gives the final position with
  // code 4, then the end code 8.
  program.harness.Drag(79, 3, 79, 5);
  EXPECT_EQ(gLog,
            (std::vector<std::string>{"vscroll 0 0", "vscroll 1 0", "vscroll 3 0", "vscroll 5 5",
                                      "vscroll 5 10", "vscroll 4 10", "vscroll 8 0"}));
  gLog.clear();
  // An empty range must not change the client width, and one wheel step still logs three messages.
  SetScrollRange(gWindow, SB_VERT, 0, 0, TRUE);
  RECT client;
  GetClientRect(gWindow, &client);
  EXPECT_EQ(client.right, 79);
  program.harness.Wheel(10, 10, 1);
  EXPECT_EQ(gLog.size(), 3u);
}

TEST(Mouse, DoubleClickNeedsTheClassStyle) {
  Program program;
  // Screen row 7 is client row 5, under the caption and the menu. The second press must be logged
  // as "dblclk" alone, without another "lbutton".
  program.harness.DoubleClick(5, 7);
  EXPECT_EQ(gLog, (std::vector<std::string>{"lbutton 5,5", "dblclk"}));
}

TEST(Paint, ScrollWindowMovesCellsAndInvalidatesOnlyTheStrip) {
  Program program;
  RECT area{0, 3, 79, 23};
  // Forgets the paints of the startup, so the count below covers the scroll alone.
  platform_testing::ClearPaints();
  ScrollWindow(gWindow, 0, -2, &area, &area);
  // Read before UpdateWindow, which paints the strip and leaves nothing invalid. Moving rows 3 to
  // 22 up by two uncovers rows 21 and 22; the bottom of 23 is exclusive.
  RECT invalid = platform_testing::InvalidRectOf(gWindow);
  EXPECT_EQ(invalid.top, 21);
  EXPECT_EQ(invalid.bottom, 23);
  UpdateWindow(gWindow);
  program.harness.Run();
  EXPECT_EQ(program.harness.Row(2 + 2).substr(0, 6), "line 2");    // not moved: above area
  EXPECT_EQ(program.harness.Row(2 + 3).substr(0, 6), "line 5");    // moved up by two
  EXPECT_EQ(program.harness.Row(2 + 21).substr(0, 7), "line 21");  // repainted strip
  ASSERT_EQ(platform_testing::PaintsDone().size(), 1u);
  EXPECT_EQ(platform_testing::PaintsDone()[0].rect.top, 21);
}

// Bytes the program has allocated and not freed.
std::size_t HeapInUse() {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TARN_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The real program runs without a recorder: a long session's paints cost no memory.
TEST(Paint, NothingIsRecordedWithoutATestRecorder) {
  Program program;
  RECT row{0, 5, 79, 6};
  // UpdateWindow paints at once, so each round is one paint; without it the invalid areas would
  // merge into a single later paint.
  auto paint = [&](int times) {
    for (int i = 0; i < times; ++i) {
      InvalidateRect(gWindow, &row, FALSE);
      UpdateWindow(gWindow);
    }
  };
  platform_testing::ClearPaints();
  paint(10);
  EXPECT_EQ(platform_testing::PaintsDone().size(), 10u);

  platform_testing::RemoveTestRecorder();
  EXPECT_TRUE(platform_testing::PaintsDone().empty());
  // Lets buffers that grow on first use reach their size before the heap is measured.
  paint(1000);
  std::size_t before = HeapInUse();
  paint(100000);
  std::size_t after = HeapInUse();
  EXPECT_TRUE(platform_testing::PaintsDone().empty());
  // 65536 bytes over 100000 paints is less than one byte for each, so even the smallest record
  // kept per paint would fail this.
  EXPECT_LT(after, before + 64 * 1024) << "grew by " << after - before << " bytes";
  EXPECT_EQ(program.harness.Row(2 + 5).substr(0, 6), "line 5");

  // Puts the recorder back, and one more paint checks that recording works again.
  platform_testing::InstallTestRecorder();
  paint(1);
  EXPECT_EQ(platform_testing::PaintsDone().size(), 1u);
}

TEST(MessageBox, ShowsTextCaptionIconAndWaits) {
  headless::Harness harness(80, 25);
  int answer = 0;
  harness.Start([&] {
    // MessageBox doesn't return until it is answered, so the second box cannot open, nor answer be
    // set, before the test closes the first.
    answer = MessageBox(0,
                        "First line\nSecond line that is long enough to wrap somewhere "
                        "after sixty characters of text",
                        nullptr, MB_ICONHAND);
    MessageBox(0, "Topic not found in any database.", "Search", MB_ICONASTERISK);
    return 0;
  });
  const platform_testing::MessageBoxRecord* box = harness.OpenMessageBox();
  ASSERT_NE(box, nullptr);
  // The caption was null, which gives this default.
  EXPECT_EQ(box->caption, "Error");
  EXPECT_EQ(box->type, MB_ICONHAND);
  std::string text = harness.Text();
  EXPECT_NE(text.find(" Error "), std::string::npos);
  EXPECT_NE(text.find("(X) Stop"), std::string::npos);
  EXPECT_NE(text.find("│  First line"), std::string::npos);
  // The line breaks before the word that would make it too long: it has 55 characters up to
  // "after", and a space and "sixty" would make 61.
  EXPECT_NE(text.find("│  Second line that is long enough to wrap somewhere after"),
            std::string::npos);
  EXPECT_NE(text.find("│  sixty characters of text"), std::string::npos);
  harness.AnswerMessageBox();
  EXPECT_EQ(answer, IDOK);
  // The open box is asked for again, because the earlier pointer was taken for the first one.
  ASSERT_NE(harness.OpenMessageBox(), nullptr);
  EXPECT_EQ(harness.OpenMessageBox()->caption, "Search");
  EXPECT_NE(harness.Text().find("(i) Information"), std::string::npos);
  harness.Click(39, 14);  // the OK button
  // The click answers the last box, so the program's function returns. Both records are still
  // there after their boxes have closed.
  EXPECT_TRUE(harness.Finished());
  EXPECT_EQ(harness.MessageBoxes().size(), 2u);
}

TEST(Window, MinimizeShowsOneLineAndAKeyRestores) {
  Program program;
  ShowWindow(gWindow, SW_MINIMIZE);
  program.harness.Run();
  EXPECT_EQ(gLog.back(), "size 0x0");
  EXPECT_EQ(program.harness.Row(24).substr(0, 10), "[■] Test");
  // Row gives an empty text for a blank line, so this shows that the client area is gone from the
  // screen.
  EXPECT_EQ(program.harness.Row(2), "");
  program.harness.Type("x");
  // In the usual window x is an accelerator; here the last thing logged must be the restored size,
  // 80 - 1 by 25 - 2.
  EXPECT_EQ(gLog.back(), "size 79x23");
  EXPECT_EQ(program.harness.Row(2).substr(0, 6), "line 0");
}

}  // namespace
