// Paste Topic, Print Topic and Printer Setup, and the printer table.
#include <platform/locked_block.h>

#include "command_handlers.h"
#include "databases/databases.h"
#include "output/paste.h"
#include "output/print.h"
#include "output/printer_table.h"
#include "resources/colours.h"
#include "viewer/settings.h"
#include "viewer/topic.h"

namespace {

HGLOBAL DisplayLineBlock(int k) {
  if (k < 0 || k >= CurrentTopic.lineCount || !CurrentTopic.lines) return 0;
  LockedBlock<const DisplayLine> entries(CurrentTopic.lines);
  return entries.Count() > std::size_t(k) ? entries[k].text : 0;
}

COLORREF ColourOf(resources::Rgb rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

// Display line k's runs in the colours the screen gives their attributes.
int DisplayLineColours(int k, ColourRun* runs, int capacity) {
  BYTE entries[160];
  WORD written = 0;
  {
    LockedBlock<BYTE> bytes(CurrentTopic.topicBuffer);
    if (!bytes) return 0;
    TopicBuffer topic{bytes.get(), CurrentTopic.topicBufferSize};
    written = GetLineAttributes(TopicLineOf(k), sizeof entries, entries, &topic);
  }
  int count = 0;
  for (WORD at = 0; at + 4 <= written && count < capacity; at += 4) {
    WORD attribute = WORD(entries[at] | entries[at + 1] << 8);
    WORD length = WORD(entries[at + 2] | entries[at + 3] << 8);
    if (attribute == 0xFFFF) break;
    const resources::TopicColours& row = resources::kTopicColourTable[attribute % 8];
    runs[count++] = ColourRun{ColourOf(row.text), ColourOf(row.background),
                              length == 0xFFFF ? -1 : int(length)};
    if (length == 0xFFFF) break;
  }
  return count;
}

TopicText CurrentTopicText() {
  return TopicText{CurrentTopic.lines != 0 && CurrentTopic.topicBuffer != 0,
                   CurrentTopic.lineCount,
                   CurrentTopic.frozenLineCount,
                   CurrentTopic.title,
                   DisplayLineBlock,
                   DisplayLineColours};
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
  if (result.opened && result.error != 0)
    ReportPasteWriteFailure(window, ViewerSettings.pasteFile, result.error);
}

void PrintTopicCommand(HWND window, UINT) { PrintTopic(window, CurrentTopicText()); }

void PrinterSetupCommand(HWND window, UINT) { RunPrinterSetup(window); }

void OnWinIniChange(HWND window) { LoadPrinterTable(window); }
