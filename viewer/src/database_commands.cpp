// The Open, Close and List commands. The dialogs and the table's upkeep are in databases/;
// what is left here is the topic on screen.
#include "commands.h"
#include "databases/dialogs.h"
#include "viewer/topic.h"
#include "viewer/window.h"

void OpenCommand(HWND window, UINT) {
  OpenedDatabase opened = OpenDatabaseCommand(window, CurrentTopic.contextNumber);
  if (opened.database == 0) return;
  // A new file's own first topic stands as the topic being left, so that ShowTopic
  // records it in the back trace.
  if (opened.entered) CurrentTopic.contextNumber = opened.database;
  ShowTopic(window, "h.contents", 0, 0, 1);
  ResetView(window);
}

void CloseCommand(HWND window, UINT) { CloseDatabaseCommand(window); }

void ListCommand(HWND window, UINT) { ListDatabasesCommand(window); }
