// SPDX-License-Identifier: MIT
// The Open, Close and List commands: their dialogs and their work on the open-database
// table and the Databases menu. The topic on screen belongs to the viewer: these take what
// they need of it as arguments and say what the viewer has to show.
#pragma once

#include "databases/databases.h"

// The Open Database dialog's state, kept for the life of the program so that the next
// opening starts where the last one left off.
extern char DirectoryPrefix[_MAX_PATH];   // put before FilePattern when the lists are filled
extern char FilePattern[_MAX_PATH];       // the file list's pattern, "*.hlp" at start
extern char DefaultExtension[_MAX_PATH];  // added to a typed name without any "."

// What the Open command leaves to the viewer.
struct OpenedDatabase {
  // The first database of the file opened, now the CurrentDatabase; 0 when nothing was
  // opened (cancelled, refused, or an open error that has been reported).
  ContextNumber database;
  // True when the file took new slots, false when it was open already.
  bool entered;
};

// The Open command up to the topic: a free slot, the Open Database dialog, OpenDatabase of
// the accepted path with its error message, the back-trace entry for `topicOnScreen` and
// the new slots and menu entries. The viewer then makes a newly entered database its
// topic on screen and shows "h.contents" with record = 1.
OpenedDatabase OpenDatabaseCommand(HWND window, ContextNumber topicOnScreen);

// The Open Database dialog alone: 1 with the accepted path in OpenPath, 0 when cancelled.
// Filling its lists changes the program's current directory.
int RunOpenDialog(HWND window);

// The Close command: the Close Database dialog, then the chosen file's group closed and
// removed from the table, and the Databases menu rebuilt. The group of the
// CurrentDatabase is refused, so the topic on screen stays as it is.
void CloseDatabaseCommand(HWND window);

// The List command: the List Databases dialog over the open files; nothing when none.
void ListDatabasesCommand(HWND window);

// The file names that the Close and List dialogs show, each group once, in table order:
// writes the first slot of each into `firstSlots` (room for kDatabaseSlots) and returns
// how many.
int ListedGroups(int* firstSlots);

// The dialog's state back to its start (tests).
void ResetOpenDialogState();
