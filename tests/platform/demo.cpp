// SPDX-License-Identifier: MIT
// A small program written only on the platform layer: the main window with the
// "MainMenu" menu, a scroll bar, the accelerators and message boxes, one dialog of each
// kind of control, a modeless dialog, the clipboard and printing.
//
// File: Open... (edit field, list boxes, the directory lists), Paste Topic (the lines on
// screen to the clipboard), Print Topic and Printer Setup...; View: Search... (edit
// field), History (a list box to jump to a line), Global Search... (a modeless dialog);
// Options: Paste Mode... (group boxes, radio buttons); About... (an icon).
#include <platform/start/program.h>
#include <platform/kernel/profile.h>
#include <resources/resources.h>

#include <string>

namespace {

// Runs a scrolling window of numbered lines and opens a dialog for most of its commands. DemoMain
// registers and creates the window, then pumps messages. DemoProc turns sizes, keys and scroll
// codes into calls of Scroll, and hands menu commands to Command, which starts a dialog, a paste
// or a print run. The dialog procedures take no data of their own, so they pass choices on through
// the globals below. gStatus and gPrinting must be zero whenever their window is gone, because the
// message loops test them before routing input to a dialog.
constexpr int kLines = 100;
// Zero-based index of the line in the window's top row. Scroll alone changes it.
int gTop = 0;
int gRows = 1;
HINSTANCE gInstance = 0;
HWND gMain = 0;
HWND gStatus = 0;  // the modeless dialog while it is open
HWND gPrinting = 0;
bool gPrintAborted = false;
// Both hold the control ID of the checked radio button, so PasteProc can hand them straight to
// CheckRadioButton.
int gPasteDestination = 102;
int gPasteMode = 105;
char gPasteFile[260] = "paste.txt";
char gSearch[81] = "";
// While empty, CurrentPrinter falls back on the default from the profile.
char gPrinter[80] = "";  // the chosen printer's name, driver and port, comma-separated

std::string LineText(int index) {
  char line[80];
  wsprintf(line, "Line %d of the demonstration", index + 1);
  return line;
}

// Moves by a relative number of lines, clamped to the text. With 25 rows the last top line is 75,
// so a page down from 70 asks for 95, gets 75, and shifts the screen up by 5 rows.
void Scroll(HWND window, int change) {
  int maximum = kLines - gRows > 0 ? kLines - gRows : 0;
  int next = std::max(0, std::min(gTop + change, maximum));
  if (next == gTop) return;
  ScrollWindow(window, 0, gTop - next, nullptr, nullptr);
  // Must change before UpdateWindow, whose WM_PAINT reads gTop to draw the rows that ScrollWindow
  // uncovered.
  gTop = next;
  SetScrollPos(window, SB_VERT, gTop, TRUE);
  UpdateWindow(window);
}

// `format` must hold exactly one %s, which `text` fills.
void Report(HWND owner, const char* format, const char* text) {
  char message[400];
  wsprintf(message, wsprintf_format::Unchecked{format}, text);
  MessageBox(owner, message, "Demonstration", MB_ICONASTERISK);
}

// ---- Dialogs ---------------------------------------------------------------------

BOOL OpenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // An array rather than a literal, since DlgDirList may write to its path argument.
    char pathSpec[16] = "*.*";
    DlgDirList(dialog, pathSpec, 404, 0, 0);
    DlgDirList(dialog, pathSpec, 405, 403, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE);
    SetDlgItemText(dialog, 401, "*.*");
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // wParam carries the control's ID, and the high word of lParam the notification code.
  WORD code = HIWORD(WPARAM(lParam));
  char name[128];
  if ((wParam == 404 || wParam == 405) && code == LBN_SELCHANGE) {
    DlgDirSelect(dialog, name, int(wParam));
    SetDlgItemText(dialog, 401, name);
  }
  if (wParam == 405 && code == LBN_DBLCLK) {
    DlgDirSelect(dialog, name, 405);
    // Listing the chosen directory also makes it the current one, so the "*.*" below lists its
    // subdirectories. The other way round, the old directory's would be listed.
    DlgDirList(dialog, name, 404, 0, 0);
    char pathSpec[16] = "*.*";
    DlgDirList(dialog, pathSpec, 405, 403, DDL_DIRECTORY | DDL_EXCLUSIVE);
  }
  // A double-click on a file counts as OK. The name is read from the edit field, which the
  // selection change fills, so typed and picked names take the same path.
  if (wParam == IDOK || (wParam == 404 && code == LBN_DBLCLK)) {
    GetDlgItemText(dialog, 401, name, sizeof name);
    Report(dialog, "Open: %s", name);
    EndDialog(dialog, 1);
  }
  if (wParam == IDCANCEL) EndDialog(dialog, 0);
  return TRUE;
}

BOOL SearchProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetDlgItemText(dialog, 100, gSearch);
    // One less than the size of gSearch, which leaves room for the terminating zero.
    SendDlgItemMessage(dialog, 100, EM_LIMITTEXT, 80, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (wParam == IDOK) {
    GetDlgItemText(dialog, 100, gSearch, sizeof gSearch);
    if (gSearch[0] == '\0') {
      MessageBox(dialog, "No search string entered.", nullptr, MB_ICONHAND);
      // Returning without EndDialog keeps the dialog open for another try.
      return TRUE;
    }
    EndDialog(dialog, 1);
  }
  if (wParam == IDCANCEL) EndDialog(dialog, 0);
  return TRUE;
}

BOOL HistoryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    for (int i = 0; i < kLines; i += 5)
      SendDlgItemMessage(dialog, 101, LB_ADDSTRING, 0, LPARAM(LineText(i).c_str()));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (wParam == IDOK || (wParam == 101 && HIWORD(WPARAM(lParam)) == LBN_DBLCLK)) {
    LRESULT chosen = SendDlgItemMessage(dialog, 101, LB_GETCURSEL, 0, 0);
    EndDialog(dialog, chosen == LB_ERR ? 0 : int(chosen) + 1);
  }
  if (wParam == IDCANCEL) EndDialog(dialog, 0);
  return TRUE;
}

void EnableFileControls(HWND dialog, BOOL enable) {
  for (int id : {104, 105, 106, 100, 101}) EnableWindow(GetDlgItem(dialog, id), enable);
}

BOOL PasteProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetDlgItemText(dialog, 101, gPasteFile);
    SendDlgItemMessage(dialog, 101, EM_LIMITTEXT, 259, 0);
    CheckRadioButton(dialog, 102, 103, gPasteDestination);
    CheckRadioButton(dialog, 105, 106, gPasteMode);
    // The file controls are usable only while button 103 is checked; the same rule is applied
    // again on each click below.
    EnableFileControls(dialog, gPasteDestination == 103);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (wParam == 102 || wParam == 103) {
    CheckRadioButton(dialog, 102, 103, int(wParam));
    EnableFileControls(dialog, wParam == 103);
  }
  if (wParam == 105 || wParam == 106) CheckRadioButton(dialog, 105, 106, int(wParam));
  if (wParam == IDOK) {
    // The globals change only on OK, so after Cancel the dialog opens again with the last accepted
    // choice.
    gPasteDestination = IsDlgButtonChecked(dialog, 102) ? 102 : 103;
    gPasteMode = IsDlgButtonChecked(dialog, 106) ? 106 : 105;
    GetDlgItemText(dialog, 101, gPasteFile, sizeof gPasteFile);
    EndDialog(dialog, 1);
  }
  if (wParam == IDCANCEL) EndDialog(dialog, 0);
  return TRUE;
}

BOOL AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(dialog, 0);
  return message == WM_COMMAND || message == WM_INITDIALOG;
}

BOOL StatusProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetDlgItemText(dialog, 103, gSearch[0] ? gSearch : "(nothing)");
    SetDlgItemText(dialog, 104, "the demonstration");
    return TRUE;
  }
  if (message == WM_COMMAND && wParam == IDCANCEL) {
    // A modeless dialog is ended by DestroyWindow, not EndDialog. Clearing gStatus stops the main
    // loop from routing messages to it and lets Command open a new one.
    DestroyWindow(dialog);
    gStatus = 0;
    return TRUE;
  }
  return message == WM_COMMAND;
}

// The current printer: the one chosen in Printer Setup, else WIN.INI's default.
void CurrentPrinter(char* name, char** driver, char** port) {
  // Splits the text in place: "Text Printer,TEXT,FILE:" becomes the name "Text Printer", the
  // driver "TEXT" and the port "FILE:". `driver` and `port` point into the caller's buffer, which
  // must hold at least 80 bytes and outlive them.
  if (gPrinter[0])
    lstrcpy(name, gPrinter);
  else
    GetProfileString("windows", "device", ",,,", name, 80);
  *driver = name;
  *port = name;
  for (char* p = name; *p; ++p)
    if (*p == ',') {
      *p = '\0';
      // The first comma starts the driver, each later one moves the port on. The default ",,,"
      // thus leaves all three parts empty.
      if (*driver == name)
        *driver = p + 1;
      else
        *port = p + 1;
    }
  // With fewer than two commas no port was found, so it is pointed at a terminating zero and reads
  // as empty.
  if (*port == name) *port = name + lstrlen(name);
}

BOOL SetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  char names[2048], name[80], value[64];
  if (message == WM_INITDIALOG) {
    // Without a key name the call returns all keys of the section, each ended by a zero, with an
    // empty string after the last; that empty string stops the loop.
    GetProfileString("devices", nullptr, "", names, sizeof names);
    for (const char* p = names; *p; p += lstrlen(p) + 1)
      SendDlgItemMessage(dialog, 100, LB_ADDSTRING, 0, LPARAM(p));
    SendDlgItemMessage(dialog, 100, LB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // With no selection, `name` and `value` stay unset, so each use below tests `chosen` first.
  LRESULT chosen = SendDlgItemMessage(dialog, 100, LB_GETCURSEL, 0, 0);
  if (chosen != LB_ERR) SendDlgItemMessage(dialog, 100, LB_GETTEXT, WPARAM(chosen), LPARAM(name));
  if (chosen != LB_ERR) GetProfileString("devices", name, "", value, sizeof value);
  // The value already holds driver and port, so "Text Printer" and "TEXT,FILE:" join into the
  // three-part form that CurrentPrinter splits.
  if (wParam == IDOK && chosen != LB_ERR) wsprintf(gPrinter, "%s,%s", name, value);
  if (wParam == 101 && chosen != LB_ERR) {
    // Cuts "TEXT,FILE:" into "TEXT", which gives the module TEXT.DRV, and the port "FILE:".
    // Without a comma the port is empty.
    char* port = value;
    while (*port && *port != ',') ++port;
    if (*port) *port++ = '\0';
    char module[80];
    wsprintf(module, "%s.DRV", value);
    HINSTANCE driver = LoadLibrary(module);
    // Values below 32 are error codes, not handles.
    if (driver >= 32) {
      if (FARPROC entry = GetProcAddress(driver, "DEVICEMODE"))
        reinterpret_cast<DEVICEMODEPROC>(entry)(dialog, driver, name, port);
      FreeLibrary(driver);
    }
    return TRUE;
  }
  if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dialog, 0);
  return TRUE;
}

// ---- Printing and pasting --------------------------------------------------------

BOOL PrintingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    EnableMenuItem(GetSystemMenu(dialog, FALSE), UINT(SC_CLOSE), MF_GRAYED | MF_BYCOMMAND);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  // Any command from this box cancels the printing. The parent is enabled before the box goes,
  // since a disabled window could not take the activation back.
  gPrintAborted = true;
  EnableWindow(GetParent(dialog), TRUE);
  DestroyWindow(dialog);
  gPrinting = 0;
  return TRUE;
}

// Pumps messages during a print run, while DemoMain's loop is not running; without it the cancel
// button would get no input. It stops as soon as PrintingProc sets the flag, and its FALSE result
// then cancels the job.
BOOL AbortProc(HDC, int) {
  MSG message;
  while (!gPrintAborted && PeekMessage(&message, 0, 0, 0, PM_REMOVE))
    if (!gPrinting || !IsDialogMessage(gPrinting, &message)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  return !gPrintAborted;
}

void Print(HWND window) {
  char device[80];
  char *driver, *port;
  CurrentPrinter(device, &driver, &port);
  HDC dc = CreateDC(driver, device, port, nullptr);
  if (!dc) {
    MessageBox(window, "Printer not connected.", nullptr, MB_ICONHAND);
    return;
  }
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);
  int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  // Leaves one line of the page free, and allows at least one row so that the printing loop always
  // advances.
  int perPage = std::max(1, GetDeviceCaps(dc, VERTRES) / lineHeight - 1);
  EnableWindow(window, FALSE);
  gPrintAborted = false;
  gPrinting = CreateDialog(gInstance, "PRINTBOX", window, PrintingProc);
  SetDlgItemText(gPrinting, 100, "the demonstration");
  SetAbortProc(dc, AbortProc);
  const char title[] = "WinTarnview - the demonstration";
  int result = Escape(dc, STARTDOC, int(sizeof title - 1), title, nullptr);
  const std::string rule(18, '\xCD');
  // All three strings are 20 characters wide: an edge, 18 characters and an edge.
  const std::string box[] = {"\xC9" + rule + "\xBB", "\xBA Platform demo \xB0\xB1\xB2\xBA",
                             "\xC8" + rule + "\xBC"};
  // Lines -3 to -1 are the box, found at `line + 3`, and the text starts at 0. That makes 103
  // rows: at 65 per page, one page of 65 and one of 38. A failed NEWFRAME ends the loop.
  for (int line = -3; result > 0 && line < kLines && !gPrintAborted;) {
    for (int row = 0; row < perPage && line < kLines; ++row, ++line) {
      std::string text = line < 0 ? box[line + 3] : LineText(line);
      TextOut(dc, 0, row * lineHeight, text.c_str(), int(text.size()));
    }
    result = Escape(dc, NEWFRAME, 0, nullptr, nullptr);
  }
  if (result > 0) result = Escape(dc, ENDDOC, 0, nullptr, nullptr);
  // After a cancel PrintingProc has already enabled the window and destroyed the box, so this is
  // done here only for a run that was not cancelled.
  if (!gPrintAborted) {
    EnableWindow(window, TRUE);
    if (IsWindow(gPrinting)) DestroyWindow(gPrinting);
    gPrinting = 0;
  }
  if (result > 0 && !gPrintAborted)
    Report(window, "Printed on %s.", device);
  else
    MessageBox(window, "The demonstration was not printed.", "WinTarnview", MB_ICONEXCLAMATION);
  DeleteDC(dc);
}

void Paste(HWND window) {
  std::string text = "Topic: the demonstration\r\n\r\n";
  for (int row = 0; row < gRows; ++row) text += LineText(gTop + row) + "\r\n";
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(text.size() + 1));
  if (!block) return;
  lstrcpy(static_cast<char*>(GlobalLock(block)), text.c_str());
  // Unlocked before it is handed over. Once SetClipboardData accepts the block, the clipboard owns
  // it, so it is not freed here.
  GlobalUnlock(block);
  OpenClipboard(window);
  EmptyClipboard();
  SetClipboardData(CF_OEMTEXT, block);
  CloseClipboard();
}

void Command(HWND window, WPARAM command) {
  switch (command) {
    case 100:
      DialogBox(gInstance, "OPENDLG", window, OpenProc);
      return;
    case 140:
      Paste(window);
      return;
    case 150:
      Print(window);
      return;
    case 160:
      DialogBox(gInstance, "SETUPDLG", window, SetupProc);
      return;
    case 170:
      DestroyWindow(window);
      return;
    case 180:
      DialogBox(gInstance, "ABOUTDLG", window, AboutProc);
      return;
    case 200: {
      int chosen = DialogBox(gInstance, "HISTDLG", window, HistoryProc);
      // Scroll takes a difference, so the current top is subtracted from the wanted line. A
      // cancelled or failed dialog gives 0 or less and moves nothing.
      if (chosen > 0) Scroll(window, (chosen - 1) * 5 - gTop);
      return;
    }
    case 260:
      if (DialogBox(gInstance, "SRCHDLG", window, SearchProc) > 0)
        Report(window, "Search for: %s", gSearch);
      return;
    case 295:
      if (!gStatus) gStatus = CreateDialog(gInstance, "GSTATUS", window, StatusProc);
      return;
    case 400:
      DialogBox(gInstance, "OPASTEDLG", window, PasteProc);
      return;
    default: {
      char text[64];
      wsprintf(text, "Command %u chosen.", unsigned(command));
      MessageBox(window, text, "Demonstration", MB_ICONEXCLAMATION);
    }
  }
}

LRESULT DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // The height is used directly as a count of text rows. At least 1, so that paging always has
      // a distance to move.
      gRows = std::max(1, int(HIWORD(WPARAM(lParam))));
      SetScrollRange(window, SB_VERT, 0, std::max(0, kLines - gRows), FALSE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      for (int row = paint.rcPaint.top; row < paint.rcPaint.bottom; ++row) {
        std::string line = LineText(gTop + row);
        // Coloured by the line's index, not its screen row, so that rows moved by ScrollWindow
        // keep the right colour.
        SetTextColor(dc, (gTop + row) % 2 ? RGB(0, 0, 0) : RGB(0, 0, 255));
        TextOut(dc, 1, row, line.c_str(), int(line.size()));
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_VSCROLL: {
      // Indexed by scroll code, in the order SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN; the
      // test below keeps other codes out of the array.
      int codes[] = {-1, 1, -gRows, gRows};
      if (wParam <= SB_PAGEDOWN) Scroll(window, codes[wParam]);
      if (wParam == SB_THUMBTRACK) Scroll(window, LOWORD(WPARAM(lParam)) - gTop);
      if (wParam == SB_TOP) Scroll(window, -gTop);
      // Deliberately too far: Scroll clamps it to the last full screen.
      if (wParam == SB_BOTTOM) Scroll(window, kLines);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_DOWN) Scroll(window, 1);
      if (wParam == VK_UP) Scroll(window, -1);
      if (wParam == VK_NEXT) Scroll(window, gRows);
      if (wParam == VK_PRIOR) Scroll(window, -gRows);
      return 0;
    case WM_COMMAND:
      Command(window, wParam);
      return 0;
    case WM_DESTROY:
      // Makes GetMessage return 0, which ends the loop in DemoMain; the 0 becomes the exit code.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

int DemoMain(HINSTANCE instance, HINSTANCE, const CommandLine&, int show) {
  gInstance = instance;
  WNDCLASS wc{CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC,
              DemoProc,
              0,
              0,
              instance,
              LoadIcon(instance, "WinTarnview"),
              LoadCursor(0, IDC_ARROW),
              GetStockObject(WHITE_BRUSH),
              "MainMenu",
              "TarnDemo"};
  RegisterClass(&wc);
  gMain = CreateWindow("TarnDemo", "Platform demonstration", WS_OVERLAPPEDWINDOW | WS_VSCROLL,
                       CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, 0, 0, instance, 0);
  ShowWindow(gMain, show);
  UpdateWindow(gMain);
  HACCEL accelerators = LoadAccelerators(instance, "KVXAccel");
  MSG message;
  while (GetMessage(&message, 0, 0, 0)) {
    // The modeless dialog comes first, so that keys typed into it are not taken as accelerators.
    // Accelerators come before TranslateMessage, or their keys would also arrive as characters.
    if (gStatus && IsDialogMessage(gStatus, &message)) continue;
    if (TranslateAccelerator(gMain, accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return int(message.wParam);
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, resources::Program(), DemoMain); }
