// SPDX-License-Identifier: MIT
// Paste Topic, Print Topic and Printer Setup, and the printer table.
#include <platform/kernel/locked_block.h>

#include <algorithm>

#include "command_handlers.h"
#include "databases/databases.h"
#include "output/paste.h"
#include "output/print.h"
#include "output/printer_table.h"
#include "screen_colours.h"
#include "viewer/settings.h"
#include "viewer/topic.h"

namespace {

// Bounds k from 0 and yields 0 for a line that does not exist or when no topic is loaded. The lock
// covers only the table of lines and ends on return; the caller gets the handle of the line's text
// block and must lock it itself.
HGLOBAL DisplayLineBlock(int k) {
  if (k < 0 || k >= CurrentTopic.lineCount || !CurrentTopic.lines) return 0;
  LockedBlock<const DisplayLine> entries(CurrentTopic.lines);
  return entries.Count() > std::size_t(k) ? entries[k].text : 0;
}

// Display line k's runs in the colours the screen gives them.
int DisplayLineColours(int k, int length, ColourRun* runs, int capacity) {
  LockedBlock<BYTE> bytes(CurrentTopic.topicBuffer);
  if (!bytes) return 0;
  TopicBuffer topic{bytes.get(), CurrentTopic.topicBufferSize};
  int count = 0;
  ForEachRun(
      &topic, TopicLineOf(k), std::size_t(std::max(length, 0)),
      [&](BYTE colour, std::size_t, std::size_t runLength) {
        ColourPair colours = ColourPairOf(colour);
        if (count < capacity) runs[count++] = {colours.text, colours.background, int(runLength)};
      },
      kPaintedRuns);
  return count;
}

TopicText CurrentTopicText() {
  return TopicText{CurrentTopic.lines != 0 && CurrentTopic.topicBuffer != 0,
                   CurrentTopic.lineCount,
                   CurrentTopic.frozenLineCount,
                   CurrentTopic.title,
                   DisplayLineBlock,
                   DisplayLineColours,
                   GetDatabaseCodePage(CurrentTopic.contextNumber)};
}

}  // namespace

void PasteTopicCommand(HWND window, UINT) {
  if (OpenFileCount == 0) return;
  if (ViewerSettings.pasteDest == kPasteToClipboard) {
    PasteTopicToClipboard(window, CurrentTopicText());
    return;
  }
  PasteFileResult result = PasteTopicToFile(window, CurrentTopicText(), ViewerSettings.pasteFile,
                                            ViewerSettings.pasteMode);
  // Only an error after the file was opened is reported here.
  if (result.opened && result.error != 0)
    ReportPasteWriteFailure(window, ViewerSettings.pasteFile, result.error);
}

void PrintTopicCommand(HWND window, UINT) { PrintTopic(window, CurrentTopicText()); }

void PrinterSetupCommand(HWND window, UINT) { RunPrinterSetup(window); }

void OnWinIniChange(HWND window) { LoadPrinterTable(window); }
