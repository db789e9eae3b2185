// SPDX-License-Identifier: MIT
// Print Topic: the pages, the Printing dialog and the abort procedure.
#include "output/print.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "line_text.h"
#include "output/printer_table.h"
#include "platform/kernel/module.h"
#include "platform/kernel/oem.h"
#include "platform/printer/printer.h"
#include "resources/command_ids.h"

int PrintAborted = 0;
HWND PrintDialog = 0;

namespace {

constexpr const char* kPrintCaption = "WinTarnview";

// Indexed by the complement of the code: -1 is row 0.
constexpr const char* kPrintErrorTexts[] = {
    "General Error",     "Print canceled by user", "Print canceled from Print Manager",
    "Out of disk space", "Out of memory",
};

// The mark that begins the rest of a line too wide for the page: "»".
constexpr char kContinuationMark = '\xAF';

// One row of a page: a print line, or the part of it that follows a wrap.
struct PrintRow {
  int printLine;  // 0 the head, 1 the empty line, then the display lines
  int start;      // the first character of the line on this row
  int length;
};

struct PageLayout {
  int lineHeight;
  int charWidth;
  int linesPerPage;
  std::vector<PrintRow> rows;  // the print lines, a line wider than the page on several
  int pages;
};

int PrintLineLength(const TopicText& topic, const char* head, int printLine) {
  if (printLine == 0) return lstrlen(head);
  if (printLine == 1) return 0;
  return LockedLine(topic, FirstOutputLine(topic) + printLine - 2).Length();
}

PageLayout LayOut(HDC dc, const TopicText& topic, const char* head) {
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  PageLayout layout{};
  layout.lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  if (layout.lineHeight <= 0) layout.lineHeight = 1;
  layout.linesPerPage = GetDeviceCaps(dc, VERTRES) / layout.lineHeight - 1;
  // A page too small for two lines still takes one, so that the job ends.
  if (layout.linesPerPage <= 0) layout.linesPerPage = 1;
  layout.charWidth = metrics.tmAveCharWidth;
  int columns =
      metrics.tmAveCharWidth > 0 ? GetDeviceCaps(dc, HORZRES) / metrics.tmAveCharWidth : 0;
  int total = topic.lineCount - FirstOutputLine(topic) + 2;
  for (int printLine = 0; printLine < total; ++printLine) {
    int length = PrintLineLength(topic, head, printLine);
    // A page narrower than two characters cannot wrap: its lines are cut by the device.
    if (columns < 2 || length <= columns) {
      layout.rows.push_back(PrintRow{printLine, 0, length});
      continue;
    }
    layout.rows.push_back(PrintRow{printLine, 0, columns});
    for (int start = columns; start < length; start += columns - 1)
      layout.rows.push_back(PrintRow{printLine, start, std::min(columns - 1, length - start)});
  }
  int count = int(layout.rows.size());
  layout.pages = (count + layout.linesPerPage - 1) / layout.linesPerPage;
  return layout;
}

constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr int kMaxColourRuns = 40;

struct CellColours {
  COLORREF text, background;
  bool operator==(const CellColours&) const = default;
};

// The colours of each character of display line k, black on white where it has none.
std::vector<CellColours> LineColours(const TopicText& topic, int k, int length) {
  std::vector<CellColours> cells(std::size_t(length), CellColours{kInk, kPaper});
  if (!topic.lineColours) return cells;
  ColourRun runs[kMaxColourRuns];
  int count = topic.lineColours(k, length, runs, kMaxColourRuns);
  int column = 0;
  for (int r = 0; r < count && column < length; ++r) {
    int end = std::min(length, column + std::max(runs[r].length, 0));
    for (; column < end; ++column) cells[std::size_t(column)] = {runs[r].text, runs[r].background};
  }
  return cells;
}

// Draws the row run by run in its characters' colours; a continued row begins with the mark.
void DrawRow(HDC dc, const TopicText& topic, const char* head, const PrintRow& row, int y,
             int charWidth) {
  if (row.printLine == 1) return;
  int column = 0;
  if (row.start > 0) {
    SetTextColor(dc, kInk);
    SetBkColor(dc, kPaper);
    TextOut(dc, 0, y, &kContinuationMark, 1);
    column = 1;
  }
  if (row.printLine == 0) {
    SetTextColor(dc, kInk);
    SetBkColor(dc, kPaper);
    TextOut(dc, column * charWidth, y, head + row.start, row.length);
    return;
  }
  int k = FirstOutputLine(topic) + row.printLine - 2;
  LockedLine line(topic, k);
  const char* text = line.Text() + row.start;
  std::vector<CellColours> cells = LineColours(topic, k, line.Length());
  for (int first = 0; first < row.length;) {
    CellColours colours = cells[std::size_t(row.start + first)];
    int last = first + 1;
    while (last < row.length && cells[std::size_t(row.start + last)] == colours) ++last;
    SetTextColor(dc, colours.text);
    SetBkColor(dc, colours.background);
    TextOut(dc, (column + first) * charWidth, y, text + first, last - first);
    first = last;
  }
}

// Returns the escape's code: above 0 when every page went out.
int PrintPages(HDC dc, const TopicText& topic, const PageLayout& layout, const char* head) {
  std::size_t next = 0;
  for (int page = 0; page < layout.pages; ++page) {
    for (int k = 0; k < layout.linesPerPage && next < layout.rows.size(); ++k, ++next)
      DrawRow(dc, topic, head, layout.rows[next], k * layout.lineHeight, layout.charWidth);
    int result = Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    if (result < 0) return result;
    if (PrintAborted) break;
  }
  return 1;
}

void ReportPrintError(HWND window, int code) {
  char message[80];
  wsprintf(message, "Error printing:\n%s", PrintErrorText(code));
  MessageBox(window, message, kPrintCaption, MB_ICONEXCLAMATION);
}

// No device context: a driver that is not there is named, with the ones that are.
void ReportNoPrinter(HWND window) {
  if (!PrinterName[0] || !PrinterDriver[0]) {
    MessageBox(window, "Printer not connected.", nullptr, MB_ICONHAND);
    return;
  }
  std::string message = std::string("Printer driver ") + PrinterDriver + " is not available; " +
                        PrinterDriverNames() + " are.";
  MessageBox(window, message.c_str(), nullptr, MB_ICONHAND);
}

}  // namespace

const char* PrintErrorText(int code) {
  if (code >= 0 || !(code & SP_NOTREPORTED)) return "";
  int row = ~code;
  return row < int(std::size(kPrintErrorTexts)) ? kPrintErrorTexts[row] : "";
}

BOOL PRINTDLGPROC(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // Only Cancel may end the dialog: the job has to learn of it.
      EnableMenuItem(GetSystemMenu(dialog, FALSE), UINT(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
      return TRUE;
    case WM_COMMAND:
      PrintAborted = 1;
      EnableWindow(GetParent(dialog), TRUE);
      if (IsWindow(dialog)) DestroyWindow(dialog);
      PrintDialog = 0;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL PrintAbortProc(HDC, int) {
  MSG message;
  while (!PrintAborted && PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
    // A quit request (after a hang-up every look at the queue gives one) ends the job as
    // Cancel does, and is asked again for the main loop.
    if (message.message == WM_QUIT) {
      if (PrintDialog) SendMessage(PrintDialog, WM_COMMAND, IDCANCEL, 0);
      PrintAborted = 1;
      PostQuitMessage(int(message.wParam));
      break;
    }
    if (PrintDialog && IsDialogMessage(PrintDialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return !PrintAborted;
}

void PrintTopic(HWND window, const TopicText& topic) {
  if (!topic.shown) return;
  HDC dc = CreateDC(PrinterDriver, PrinterName, PrinterPort, nullptr);
  if (!dc) {
    ReportNoPrinter(window);
    return;
  }
  const char* title = topic.title ? topic.title : "";
  char head[120];
  wsprintf(head, "%s%s", kTopicHeadPrefix, TitleOrDefault(topic));
  PageLayout layout = LayOut(dc, topic, head);
  SetPrintFileName(dc, TitleOrDefault(topic));

  EnableWindow(window, FALSE);
  PrintAborted = 0;
  HINSTANCE instance = GetWindowInstance(window);
  DLGPROC dialogProcedure = MakeProcInstance(&PRINTDLGPROC, instance);
  ABORTPROC abortProcedure = MakeProcInstance(&PrintAbortProc, instance);
  PrintDialog = CreateDialog(instance, "PRINTBOX", window, dialogProcedure);
  SetDlgItemText(PrintDialog, kPrintingTitle, title);
  Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(abortProcedure), nullptr);

  char documentName[120];
  int nameLength = wsprintf(documentName, "%s - %s", kPrintCaption, title);
  int result = Escape(dc, STARTDOC, nameLength, documentName, nullptr);
  if (result > 0) result = PrintPages(dc, topic, layout, head);
  // The job is handed over at ENDDOC (written out, or taken by the spooler), which can fail
  // too. After a Cancel it drops the job, and only "Could not print" follows.
  if (result > 0) {
    int ended = Escape(dc, ENDDOC, 0, nullptr, nullptr);
    if (!PrintAborted) result = ended;
  }
  bool failed = result <= 0;
  PrintJobReport report = GetPrintJobReport(dc);
  // A failure the layer can explain is one message: the title and the reason.
  bool explained = failed && !report.reason.empty();
  if (failed && !explained) ReportPrintError(window, result);

  if (!PrintAborted) {
    EnableWindow(window, TRUE);
    if (IsWindow(PrintDialog)) DestroyWindow(PrintDialog);
    PrintDialog = 0;
  }
  if (failed || PrintAborted) {
    std::string message = std::string("Could not print: ") + title;
    if (explained) message += "\n" + Utf8ToOem(report.reason);
    MessageBox(window, message.c_str(), kPrintCaption, MB_ICONEXCLAMATION);
  } else if (!report.outputFile.empty()) {
    std::string message = "Printed to " + Utf8ToOem(report.outputFile);
    MessageBox(window, message.c_str(), kPrintCaption, MB_ICONINFORMATION);
  }
  FreeProcInstance(dialogProcedure);
  FreeProcInstance(abortProcedure);
  DeleteDC(dc);
}
