// SPDX-License-Identifier: MIT
// The viewer's table of open databases, the Databases menu and the start-up scan.
//
// Up to 100 databases are open at once, one slot each, in the order they were opened. A
// file with databases appended to it takes a run of consecutive slots (a group): its own
// database, then the appended ones in chain order. Used slots form one unbroken run from
// slot 0, and slot p is shown by the Databases menu entry at position p (command kFirstDatabaseCommand + p).
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/kernel/dos.h"
#include "platform/user/user.h"
#include "resources/command_ids.h"

constexpr int kDatabaseSlots = 100;
constexpr int kDatabasesPopup = 2;  // File, View, Databases, Options

struct DatabaseSlot {
  // The file's first database: OpenDatabase's result; an appended one: its firstTopic.
  // 0 = the slot is empty.
  ContextNumber contextNumber;
  char fileName[13];      // the file's base name cut to 12 characters
  char databaseName[14];  // the database name of the header, at most 13 characters
  // The whole base name: what the menu shows, and by which groups are told apart.
  char fullFileName[_MAX_FNAME];
};

extern DatabaseSlot OpenDatabaseTable[kDatabaseSlots];
extern std::int16_t DatabaseCount;    // slots in use
extern std::int16_t OpenFileCount;    // groups in use; 0 = no database open
extern std::int16_t CurrentDatabase;  // slot where name lookups start
// The path of the file being opened (the scan builds it; the Open dialog leaves the
// user's choice in it).
extern char OpenPath[_MAX_PATH + _MAX_FNAME];

// The ContextNumber of a slot, 0 for an empty or out-of-range one.
ContextNumber SlotContextNumber(int slot);

// The name a slot is shown by: its database name, or for a database without one (a plain
// text file) its file's whole base name; "" for an empty or out-of-range slot.
const char* SlotDisplayName(int slot);

// Stores a freshly opened file in slot `slot` and its appended databases in the slots
// after it (never past the last slot), adding a Databases menu entry for each. The caller
// raises OpenFileCount first.
void EnterDatabaseGroup(HWND window, int slot, ContextNumber first, const char* fileName);
// Rewrites the Databases menu from the table, labelled by the slots' whole file names.
void RebuildDatabaseMenu(HWND window);
// "Cannot open <OpenPath>: 0x<result>, <error text>" with the stop icon, and on a second
// line the reason: `reason`, or when that is null the engine's (OpenFailureReason), which
// may be empty. When the engine's table was full, its reason is the whole message.
void ReportOpenError(HWND window, ContextNumber result, const char* reason = nullptr);

// Opens the databases that HELPFILES names: entries separated by ";" or ":", each a
// help file, a directory (its "*.hlp" files) or a pattern with "*" or "?". Leaves CurrentDatabase at the
// first slot of the last file entered and returns that file's ContextNumber (0 when
// nothing was entered), which the viewer makes its current and last topic. `helpFiles`
// is the variable's value; null or "" opens nothing.
ContextNumber ScanHelpFiles(HWND window, const char* helpFiles);

// The files that start-up left out because the table was full, in the order met; the
// full table itself is reported once, as "Too many help files are open (at most 100)".
extern std::vector<std::string> FilesLeftOut;

// What entering one file gave: kEntered with the file's ContextNumber (a new group, the
// CurrentDatabase), kAlreadyOpen with the ContextNumber of the group that holds it,
// kFailed after the open error was reported, or kTableFull after a full table was (the
// engine's or this one's).
struct EnteredFile {
  enum Status { kEntered, kAlreadyOpen, kFailed, kTableFull } status;
  ContextNumber contextNumber;
};
// Opens the file at OpenPath and enters it (steps 5 and 6 of the scan), labelled by
// `fileName`, its base name.
EnteredFile EnterOpenPath(HWND window, const char* fileName);
// The same for the file at `path` (OpenPath gets the path).
EnteredFile EnterHelpFile(HWND window, const char* path);
// The slot of the database that holds `topic`. A file that the engine opened for a link
// ("other.hlp!intro") is entered first, as a group of its own at the end of the table;
// -1 when there is no room or the database is an appended one of a file not entered.
int EnterFileOfTopic(HWND window, ContextNumber topic);

// Why the file at `path` cannot be shown, "" when it can: the reason it cannot be opened,
// or that it is neither a help database nor text (a NUL byte in its first 512 bytes). The
// file is opened and closed again; the table is not touched.
std::string HelpFileRefusal(const char* path);

// Empties the table and the counters, for a fresh start (tests; the engine is not told).
void ClearDatabaseTable();
