// Print Topic: the pages, the Printing dialog and the abort procedure.
#include "output/print.h"

#include <iterator>

#include "line_text.h"
#include "output/printer_table.h"
#include "platform/module.h"
#include "resources/commands.h"

int PrintAborted = 0;
HWND PrintDialog = 0;

namespace {

constexpr const char* kPrintCaption = "WinTarnview";

// Indexed by the complement of the code: -1 is row 0.
constexpr const char* kPrintErrorTexts[] = {
    "General Error",
    "Print canceled by user",
    "Print canceled from Print Manager",
    "Out of disk space",
    "Out of memory",
};

struct PageLayout {
  int lineHeight;
  int linesPerPage;
  int total;  // print lines: the head, the empty line and the display lines
  int pages;
};

PageLayout LayOut(HDC dc, const TopicText& topic) {
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  PageLayout layout{};
  layout.lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  if (layout.lineHeight <= 0) layout.lineHeight = 1;
  layout.linesPerPage = GetDeviceCaps(dc, VERTRES) / layout.lineHeight - 1;
  // A page too small for two lines still takes one, so that the job ends.
  if (layout.linesPerPage <= 0) layout.linesPerPage = 1;
  layout.total = topic.lineCount - FirstOutputLine(topic) + 2;
  layout.pages = (layout.total + layout.linesPerPage - 1) / layout.linesPerPage;
  return layout;
}

void DrawPrintLine(HDC dc, const TopicText& topic, const char* head, int printLine, int y) {
  if (printLine == 0) {
    TextOut(dc, 0, y, head, lstrlen(head));
  } else if (printLine >= 2) {
    LockedLine line(topic, FirstOutputLine(topic) + printLine - 2);
    if (line.Length() > 0) TextOut(dc, 0, y, line.Text(), line.Length());
  }
}

// Returns the escape's code: above 0 when every page went out.
int PrintPages(HDC dc, const TopicText& topic, const PageLayout& layout, const char* head) {
  int printLine = 0;
  for (int page = 0; page < layout.pages; ++page) {
    for (int k = 0; k < layout.linesPerPage && printLine < layout.total; ++k, ++printLine)
      DrawPrintLine(dc, topic, head, printLine, k * layout.lineHeight);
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
    default: return FALSE;
  }
}

BOOL PrintAbortProc(HDC, int) {
  MSG message;
  while (!PrintAborted && PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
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
    MessageBox(window, "Printer not connected.", nullptr, MB_ICONHAND);
    return;
  }
  PageLayout layout = LayOut(dc, topic);
  const char* title = topic.title ? topic.title : "";
  char head[120];
  wsprintf(head, "%s%s", kTopicHeadPrefix, TitleOrDefault(topic));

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
  bool failed = result <= 0;
  if (failed)
    ReportPrintError(window, result);
  else
    Escape(dc, ENDDOC, 0, nullptr, nullptr);

  if (!PrintAborted) {
    EnableWindow(window, TRUE);
    if (IsWindow(PrintDialog)) DestroyWindow(PrintDialog);
    PrintDialog = 0;
  }
  if (failed || PrintAborted) {
    char message[120];
    wsprintf(message, "Could not print: %s", title);
    MessageBox(window, message, kPrintCaption, MB_ICONEXCLAMATION);
  }
  FreeProcInstance(dialogProcedure);
  FreeProcInstance(abortProcedure);
  DeleteDC(dc);
}
