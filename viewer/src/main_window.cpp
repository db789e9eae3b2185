// The program's entry, the main window's creation and the routing of its messages and
// commands to the handlers of each part of the viewer.
#include "databases/databases.h"
#include "output/printer_table.h"
#include "search/topic_search.h"
#include "platform/dos.h"
#include "platform/module.h"
#include "search/topic_patterns.h"
#include "commands.h"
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
  CharWidth = metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : 1;
  int height = metrics.tmHeight + metrics.tmExternalLeading;
  LineHeight = height > 0 ? height : 1;
  ReleaseDC(window, dc);
}

void SizeToColumns(HWND window) {
  RECT frame;
  GetClientRect(window, &frame);
  frame.left = 0;
  frame.right = kWindowColumns * CharWidth;
  AdjustWindowRect(&frame, kMainWindowStyle, TRUE);
  RECT placed;
  GetWindowRect(window, &placed);
  MoveWindow(window, 0, placed.top, frame.right, frame.bottom, TRUE);
}

// The slot whose databases name the start topic, looked for from the last slot down.
ContextNumber FindStartTopic(HWND window) {
  auto compare = MakeProcInstance(&CMPTOPIC, GetWindowInstance(window));
  ContextNumber match = 0;
  for (int slot = DatabaseCount - 1; slot >= 0 && !match; --slot) {
    match = FindContextWith(StartTopic, SlotContextNumber(slot), compare);
    if (match) CurrentDatabase = static_cast<std::int16_t>(slot);
  }
  FreeProcInstance(compare);
  return match;
}

// False when the program is to quit at once: -u and a start topic that no database has.
bool ShowFirstTopic(HWND window) {
  if (StartTopic[0] == '\0') {
    ShowTopic(window, "h.contents", 0, 0, 0);
    return true;
  }
  ContextNumber match = FindStartTopic(window);
  if (!match && ExitCode != 0) {
    MessageBox(window, "Topic not found in any database.", "Search", MB_OK | MB_ICONINFORMATION);
    CloseDatabase(0);
    PostQuitMessage(0);
    return false;
  }
  ExitCode = 0;
  if (match)
    ShowTopic(window, nullptr, 0, match, 1);
  else
    ShowTopic(window, "h.contents", 0, 0, 0);
  return true;
}

LRESULT OnCreate(HWND window) {
  MeasureFont(window);
  SizeToColumns(window);
  if (ContextNumber entered = ScanHelpFiles(window, HelpFilesValue().c_str())) {
    CurrentTopic.contextNumber = entered;
    LastTopic = entered;
  }
  if (SlotContextNumber(0) != 0) {
    if (!ShowFirstTopic(window)) return 0;
    ResetScrollState(window);
  }
  SendMessage(window, WM_WININICHANGE, 0, 0);
  return 0;
}

// ---- Commands -------------------------------------------------------------------------

void ExitCommand(HWND, UINT) {
  CloseDatabase(0);
  PostQuitMessage(0);
}

struct CommandRoute {
  UINT first, last;
  CommandHandler handler;
};

// Every command of the menu and the accelerators; anything else (300 among them) does
// nothing.
constexpr CommandRoute kCommands[] = {
    {100, 100, OpenCommand},                 // Open
    {110, 110, CloseCommand},                // Close
    {120, 120, ListCommand},                 // List
    {130, 130, AllTablesOfContentsCommand},  // All Table of Contents
    {140, 140, PasteTopicCommand},           // Paste Topic
    {150, 150, PrintTopicCommand},           // Print Topic
    {160, 160, PrinterSetupCommand},         // Printer Setup
    {170, 170, ExitCommand},                 // Exit
    {180, 180, AboutCommand},                // About
    {200, 200, HistoryCommand},              // History
    {210, 210, LastCommand},                 // Last
    {220, 220, NextCommand},                 // Next
    {230, 230, BackCommand},                 // Back
    {240, 240, TableOfContentsCommand},      // Table of Contents
    {250, 250, HideWindowCommand},           // Hide Window
    {260, 260, SearchCommand},               // Search
    {270, 270, ContinueSearchCommand},       // Continue Search
    {280, 280, DuplicateSearchCommand},      // Duplicate Search
    {290, 290, ViewNextListItemCommand},     // View Next List Item
    {295, 295, GlobalSearchCommand},         // Global Search
    {301, 326, DatabaseEntryCommand},        // an entry of the Databases menu
    {400, 400, PasteModeCommand},            // Paste Mode
    {410, 410, RightButtonCommand},          // Right Mouse Button
    {420, 420, SaveOptionsCommand},          // Save Options
    {500, 500, BacktrackCommand},            // Backtrack
    {600, 600, HelpCommand},                 // Help
};

void OnCommand(HWND window, UINT command) {
  for (const CommandRoute& route : kCommands) {
    if (command >= route.first && command <= route.last) {
      route.handler(window, command);
      return;
    }
  }
}

BOOL RegisterMainClass(HINSTANCE instance) {
  WNDCLASS windowClass{};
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

LRESULT TarnviewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return OnCreate(window);
    case WM_DESTROY: ExitCommand(window, 0); return 0;
    case WM_SIZE: OnSize(window, HIWORD(lParam)); return 0;
    case WM_PAINT:
      if (OnPaint(window)) return 0;
      break;
    case WM_VSCROLL: OnVerticalScroll(window, wParam, LOWORD(lParam)); return 0;
    case WM_WININICHANGE: OnWinIniChange(window); return 0;
    case WM_KEYDOWN:
      if (!OnHotspotKey(window, wParam)) OnKeyDown(window, wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (OnLeftButton(window, message, wParam, lParam)) return 0;
      break;
    case WM_RBUTTONDOWN: OnRightButton(window, wParam, lParam); return 0;
    case WM_COMMAND: OnCommand(window, LOWORD(wParam)); return 0;
    default: break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

HWND CreateMainWindow(HINSTANCE instance, HINSTANCE previous, const CommandLine& commandLine,
                      int showState) {
  if (!previous) RegisterMainClass(instance);
  ReadViewerSettings();
  ExitCode = 0;
  ReadCommandLine(commandLine);
  HWND window = CreateWindow(kWindowClass, kWindowTitle, kMainWindowStyle, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, instance, 0);
  if (!window) return 0;
  ShowWindow(window, showState);
  UpdateWindow(window);
  return window;
}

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
  HACCEL accelerators = LoadAccelerators(instance, "KVXAccel");
  MSG message{};
  while (GetMessage(&message, 0, 0, 0)) {
    if (TranslateAccelerator(window, accelerators, &message)) continue;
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
  ClearDatabaseTable();
  Scroll = ScrollState{};
  ExitCode = 0;
  StartTopic[0] = '\0';
}
