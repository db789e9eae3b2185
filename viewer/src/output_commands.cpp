// Paste Topic, Print Topic and Printer Setup, and the printer table.
#include <platform/locked_block.h>

#include "commands.h"
#include "databases/databases.h"
#include "output/paste.h"
#include "output/print.h"
#include "output/printer_table.h"
#include "viewer/settings.h"
#include "viewer/topic.h"

namespace {

HGLOBAL DisplayLineBlock(int k) {
  if (k < 0 || k >= CurrentTopic.lineCount || !CurrentTopic.lines) return 0;
  LockedBlock<const DisplayLine> entries(CurrentTopic.lines);
  return entries.Count() > std::size_t(k) ? entries[k].text : 0;
}

TopicText CurrentTopicText() {
  return TopicText{CurrentTopic.lines != 0 && CurrentTopic.topicBuffer != 0,
                   CurrentTopic.lineCount, CurrentTopic.frozenLineCount, CurrentTopic.title,
                   DisplayLineBlock};
}

}  // namespace

void PasteTopicCommand(HWND window, UINT) {
  if (OpenFileCount == 0) return;
  if (ViewerSettings.pasteDest == kPasteToClipboard)
    PasteTopicToClipboard(window, CurrentTopicText());
  else
    PasteTopicToFile(window, CurrentTopicText(), ViewerSettings.pasteFile,
                     ViewerSettings.pasteMode);
}

void PrintTopicCommand(HWND window, UINT) { PrintTopic(window, CurrentTopicText()); }

void PrinterSetupCommand(HWND window, UINT) { RunPrinterSetup(window); }

void OnWinIniChange(HWND window) { LoadPrinterTable(window); }
