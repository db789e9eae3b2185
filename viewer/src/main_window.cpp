// SPDX-License-Identifier: MIT
// The program's entry, the main window's creation and the routing of its messages and
// commands to the handlers of each part of the viewer.
#include <cstring>

#include "databases/databases.h"
#include "output/printer_table.h"
#include "search/topic_search.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/module.h"
#include "text/topic_patterns.h"
#include "command_handlers.h"
#include "find.h"
#include "plain_text.h"
#include "topic_window.h"
#include "viewer/help_folders.h"
#include "viewer/settings.h"
#include "viewer/topic.h"
#include "viewer/window.h"

namespace {

constexpr DWORD kMainWindowStyle = WS_OVERLAPPEDWINDOW | WS_VSCROLL;

// ---- Creation ---------------------------------------------------------------------

void MeasureFont(HWND window) {
  HDC dc = GetDC(window);
  // The class gives the window a context of its own, so the font stays selected.
  SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  // Both cell sizes are kept at 1 or more, so that a font reporting no size still gives cells with
  // an area; the find marks multiply columns and rows by them.
  CharWidth = metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : 1;
  int height = metrics.tmHeight + metrics.tmExternalLeading;
  LineHeight = height > 0 ? height : 1;
  ReleaseDC(window, dc);
}

// The slot whose databases name the start topic, looked for from the last slot down.
// A name with a database part ("file.hlp!topic") opens its file, even with no database
// open yet.
ContextNumber FindStartTopic(HWND window) {
  // One procedure instance serves every lookup below and is freed after the last of them.
  auto compare = MakeProcInstance(&CMPTOPIC, GetWindowInstance(window));
  ContextNumber match = 0;
  // With three databases open the slots are tried as 2, 1, 0, and the first match ends the loop.
  // CurrentDatabase moves to the slot that matched and is left alone when none does.
  for (int slot = DatabaseCount - 1; slot >= 0 && !match; --slot) {
    match = FindContextWith(StartTopic, SlotContextNumber(slot), compare);
    if (match) CurrentDatabase = static_cast<std::int16_t>(slot);
  }
  if (DatabaseCount == 0 && std::strchr(StartTopic, '!'))
    match = FindContextWith(StartTopic, 0, compare);
  FreeProcInstance(compare);
  return match;
}

// The files of the command line, entered after the scan; the last one becomes the
// CurrentDatabase. Returns the ContextNumber of that file, or `entered` when none is.
ContextNumber EnterStartFiles(HWND window, ContextNumber entered) {
  for (const std::string& path : StartFiles) {
    EnteredFile file = EnterHelpFile(window, path.c_str());
    if (file.status == EnteredFile::kAlreadyOpen) {
      for (int slot = 0; slot < DatabaseCount; ++slot)
        if (SlotContextNumber(slot) == file.contextNumber) CurrentDatabase = std::int16_t(slot);
    }
    if (file.status == EnteredFile::kEntered || file.status == EnteredFile::kAlreadyOpen)
      entered = file.contextNumber;
  }
  return entered;
}

// False when the program is to quit at once: -u and a start topic that no database has.
bool ShowFirstTopic(HWND window) {
  if (StartTopic[0] == '\0') {
    ShowTopic(window, "h.contents", 0, 0, 0);
    return true;
  }
  ContextNumber match = FindStartTopic(window);
  // Nothing open and nothing found: the start screen says how to open help.
  if (!match && DatabaseCount == 0 && ExitCode == 0) return true;
  // A nonzero ExitCode at this point means that -u was given. It is left set, so that EndViewer
  // returns it in place of the 0 posted below.
  if (!match && ExitCode != 0) {
    MessageBox(window, "Topic not found in any database.", "Search", MB_OK | MB_ICONINFORMATION);
    CloseDatabase(0);
    PostQuitMessage(0);
    return false;
  }
  // Reached with a match, or without one when -u was not given; after this the program ends with
  // the ordinary quit code.
  ExitCode = 0;
  if (match)
    ShowTopic(window, nullptr, 0, match, 1);
  else
    ShowTopic(window, "h.contents", 0, 0, 0);
  return true;
}

LRESULT OnCreate(HWND window) {
  MeasureFont(window);
  ContextNumber entered = ScanHelpFiles(window, HelpFilesValue().c_str());
  entered = EnterStartFiles(window, entered);
  if (entered) {
    CurrentTopic.contextNumber = entered;
    LastTopic = entered;
  }
  if (SlotContextNumber(0) != 0 || std::strchr(StartTopic, '!')) {
    if (!ShowFirstTopic(window)) return 0;
    ResetScrollState(window);
  }
  SendMessage(window, WM_WININICHANGE, 0, 0);
  CheckViewSwitches(window);
  return 0;
}

// ---- Commands -------------------------------------------------------------------------

void ExitCommand(HWND, UINT) {
  // WM_DESTROY comes here as well as the Exit command, so both ways of leaving close the databases
  // and end the message loop.
  CloseDatabase(0);
  PostQuitMessage(0);
}

// The range includes both ends, and a single command has the same number twice. The handler is
// given the command number, which is how the entries of the Databases menu can share one.
struct CommandRoute {
  UINT first, last;
  CommandHandler handler;
};

// Every command of the menu and the accelerators; anything else (the placeholder of the
// Databases menu among them) does nothing.
constexpr CommandRoute kCommands[] = {
    {kOpenCommand, kOpenCommand, OpenCommand},
    {kCloseCommand, kCloseCommand, CloseCommand},
    {kListCommand, kListCommand, ListCommand},
    {kAllContentsCommand, kAllContentsCommand, AllTablesOfContentsCommand},
    {kPasteTopicCommand, kPasteTopicCommand, PasteTopicCommand},
    {kPrintTopicCommand, kPrintTopicCommand, PrintTopicCommand},
    {kPrinterSetupCommand, kPrinterSetupCommand, PrinterSetupCommand},
    {kExitCommand, kExitCommand, ExitCommand},
    {kAboutCommand, kAboutCommand, AboutCommand},
    {kHistoryCommand, kHistoryCommand, HistoryCommand},
    {kLastCommand, kLastCommand, LastCommand},
    {kNextCommand, kNextCommand, NextCommand},
    {kBackCommand, kBackCommand, BackCommand},
    {kTableOfContentsCommand, kTableOfContentsCommand, TableOfContentsCommand},
    {kHideWindowCommand, kHideWindowCommand, HideWindowCommand},
    {kSearchCommand, kSearchCommand, SearchCommand},
    {kContinueSearchCommand, kContinueSearchCommand, ContinueSearchCommand},
    {kDuplicateSearchCommand, kDuplicateSearchCommand, DuplicateSearchCommand},
    {kViewNextListItemCommand, kViewNextListItemCommand, ViewNextListItemCommand},
    {kGlobalSearchCommand, kGlobalSearchCommand, GlobalSearchCommand},
    {kFirstDatabaseCommand, kLastDatabaseCommand, DatabaseEntryCommand},
    {kPasteModeCommand, kPasteModeCommand, PasteModeCommand},
    {kRightButtonCommand, kRightButtonCommand, RightButtonCommand},
    {kSaveOptionsCommand, kSaveOptionsCommand, SaveOptionsCommand},
    {kCodePageCommand, kCodePageCommand, CodePageCommand},
    {kBacktrackCommand, kBacktrackCommand, BacktrackCommand},
    {kHelpCommand, kHelpCommand, HelpCommand},
    {kFindForwardCommand, kFindForwardCommand, FindForwardCommand},
    {kFindBackwardCommand, kFindBackwardCommand, FindBackwardCommand},
    {kUnderlineHotspotsCommand, kUnderlineHotspotsCommand, UnderlineHotspotsCommand},
    {kStatusLineCommand, kStatusLineCommand, StatusLineCommand},
    {kLineDownCommand, kBottomCommand, ScrollCommand},
    {kColumnsLeftCommand, kColumnsRightCommand, ColumnsCommand},
    {kNextHotspotCommand, kFollowHotspotCommand, HotspotCommand},
    {kNextMatchCommand, kEndMatchesCommand, MatchCommand},
    {kKeysTopicCommand, kKeysTopicCommand, KeysTopicCommand},
};

BOOL RegisterMainClass(HINSTANCE instance) {
  WNDCLASS windowClass{};
  // CS_OWNDC is what keeps the font chosen in MeasureFont selected for later drawing, and without
  // CS_DBLCLKS no WM_LBUTTONDBLCLK would arrive. The two redraw styles repaint the whole window
  // when its size changes.
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
  windowClass.lpfnWndProc = TarnviewWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIcon(instance, kWindowClass);
  windowClass.hCursor = LoadCursor(0, IDC_ARROW);
  windowClass.hbrBackground = GetStockObject(WHITE_BRUSH);
  windowClass.lpszMenuName = "MainMenu";
  windowClass.lpszClassName = kWindowClass;
  return RegisterClass(&windowClass);
}

}  // namespace

bool TranslateViewerKey(HWND window, HACCEL accelerators, HACCEL matchAccelerators,
                        const MSG* message) {
  if (FindMatchesShown() && TranslateAccelerator(window, matchAccelerators, message)) return true;
  return TranslateAccelerator(window, accelerators, message) != 0;
}

// The first range that holds the number decides, so ranges in kCommands must not overlap. The null
// result for an unknown command has to be tested by the caller, as WM_COMMAND does.
CommandHandler RouteOfCommand(UINT command) {
  for (const CommandRoute& route : kCommands)
    if (command >= route.first && command <= route.last) return route.handler;
  return nullptr;
}

LRESULT TarnviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window);
    case WM_DESTROY:
      ExitCommand(window, 0);
      return 0;
    case WM_SIZE:
      OnSize(window, HIWORD(lParam));
      return 0;
    case WM_PAINT:
      if (OnPaint(window)) return 0;
      break;
    case WM_VSCROLL:
      DismissFindNote(window);
      OnVerticalScroll(window, wParam, LOWORD(lParam));
      return 0;
    case WM_WININICHANGE:
      OnWinIniChange(window);
      return 0;
    case WM_KEYDOWN:
      // The keys themselves are the accelerators' (resources/key_table.h).
      DismissFindNote(window);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (OnLeftButton(window, message, wParam, lParam)) return 0;
      break;
    case WM_RBUTTONDOWN:
      OnRightButton(window, wParam, lParam);
      return 0;
    case WM_COMMAND:
      // A key takes a find's note away, as every key does (the menu's commands do not).
      if (HIWORD(wParam) == 1) DismissFindNote(window);
      if (CommandHandler handler = RouteOfCommand(LOWORD(wParam))) handler(window, LOWORD(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

HWND CreateMainWindow(HINSTANCE instance, HINSTANCE previous, const CommandLine& commandLine,
                      int showState) {
  // The class is registered by the first instance only; a later one finds it in place.
  if (!previous) RegisterMainClass(instance);
  ReadViewerSettings();
  // Cleared before the command line is read, and both steps come before CreateWindow, which sends
  // WM_CREATE before it returns: OnCreate already needs StartFiles, StartTopic and ExitCode.
  ExitCode = 0;
  ReadCommandLine(commandLine);
  HWND window = CreateWindow(kWindowClass, kWindowTitle, kMainWindowStyle, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, instance, 0);
  if (!window) return 0;
  ShowWindow(window, showState);
  UpdateWindow(window);
  return window;
}

// A nonzero ExitCode wins over the argument: 3 and a quitCode of 0 give 3. In plain text mode the
// topic is written while the argument is worked out, so before FreeCurrentTopic releases it.
int EndViewer(int quitCode) {
  FreeCurrentTopic();
  ResetSearchState();
  FreePrinterTable();
  return ExitCode != 0 ? ExitCode : quitCode;
}

int TarnviewMain(HINSTANCE instance, HINSTANCE previous, const CommandLine& commandLine,
                 int showState) {
  HWND window = CreateMainWindow(instance, previous, commandLine, showState);
  if (!window) return EndViewer(1);
  // Without a screen the start topic is the output; -u's topic not found ends it first.
  if (commandLine.plainText)
    return EndViewer(ExitCode && !CurrentTopic.lines ? 0 : WriteTopicText(stdout));
  HACCEL accelerators = LoadAccelerators(instance, "KVXAccel");
  HACCEL matchAccelerators = LoadAccelerators(instance, "KVXMatchAccel");
  MSG message{};
  while (GetMessage(&message, 0, 0, 0)) {
    if (TranslateViewerKey(window, accelerators, matchAccelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return EndViewer(int(message.wParam));
}

void ResetViewerState() {
  CloseDatabase(0);
  ResetSearchState();
  FreePrinterTable();
  while (PopBackTrace() != 0) {
  }
  ClearTopicState();
  ResetFindState();
  ClearDatabaseTable();
  TopicScroll = ScrollState{};
  ExitCode = 0;
  StartTopic[0] = '\0';
}
