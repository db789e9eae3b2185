// SPDX-License-Identifier: MIT
// The open-database table and the Databases menu that mirrors it.
#include <cstring>
#include <string>

#include "databases/databases.h"

// Keeps the open-database slots and the Databases menu in step, so that the menu entry at position
// p stands for slot p. Entering a group reads each database's record from the engine, fills a slot
// from it and appends a menu entry, following the chain of appended databases. DatabaseCount is
// raised here for every slot filled, while OpenFileCount is left to the callers. Once slots have
// been removed elsewhere, the whole menu is rebuilt from the table.
DatabaseSlot OpenDatabaseTable[kDatabaseSlots];
std::int16_t DatabaseCount = 0;
std::int16_t OpenFileCount = 0;
std::int16_t CurrentDatabase = 0;
char OpenPath[_MAX_PATH + _MAX_FNAME];

namespace {

// Copies at most capacity - 1 bytes and a NUL.
void CopyCut(char* destination, std::size_t capacity, const char* source) {
  std::size_t length = strnlen(source, capacity - 1);
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

HMENU DatabasesMenu(HWND window) { return GetSubMenu(GetMenu(window), kDatabasesPopup); }

// "&" + the letter of position `index` (A for 0; past Z the characters that follow) + " " +
// the name.
void AddMenuEntry(HWND window, int index, const char* name) {
  char label[4 + sizeof DatabaseSlot::fullFileName];
  label[0] = '&';
  label[1] = static_cast<char>('A' + index);
  label[2] = ' ';
  CopyCut(label + 3, sizeof label - 3, name);
  // Position -1 appends at the end, so callers must pass entries in slot order for `index` to
  // match the real position.
  InsertMenu(DatabasesMenu(window), UINT(-1), MF_BYPOSITION | MF_STRING,
             kFirstDatabaseCommand + UINT(index), label);
}

// When `valid` is false the rest is zero and the name empty, so the slot is shown by its file
// name.
struct RecordCopy {
  bool valid;
  ContextNumber firstTopic;
  ContextNumber nextDatabase;
  char name[14];
};

RecordCopy ReadRecord(ContextNumber database) {
  RecordCopy copy{};
  BYTE bytes[kDatabaseInfoSize];
  if (GetDatabaseInfo(database, bytes, kDatabaseInfoSize) != 0) return copy;
  DatabaseRecord record;
  UnpackDatabaseRecord(bytes, &record);
  copy.valid = true;
  copy.firstTopic = record.firstTopic;
  copy.nextDatabase = record.nextDatabase;
  CopyCut(copy.name, sizeof copy.name, reinterpret_cast<const char*>(record.header + kHeaderName));
  return copy;
}

// "longfilename.hlp" gives the fileName "longfilename", while fullFileName keeps all 16
// characters.
void FillSlot(int slot, ContextNumber contextNumber, const char* fileName,
              const char* databaseName) {
  DatabaseSlot& entry = OpenDatabaseTable[slot];
  entry.contextNumber = contextNumber;
  CopyCut(entry.fileName, sizeof entry.fileName, fileName);
  CopyCut(entry.fullFileName, sizeof entry.fullFileName, fileName);
  CopyCut(entry.databaseName, sizeof entry.databaseName, databaseName);
}

}  // namespace

// The check is against the table size, not DatabaseCount: unused slots are zeroed and so give 0
// themselves.
ContextNumber SlotContextNumber(int slot) {
  if (slot < 0 || slot >= kDatabaseSlots) return 0;
  return OpenDatabaseTable[slot].contextNumber;
}

const char* SlotDisplayName(int slot) {
  if (slot < 0 || slot >= kDatabaseSlots) return "";
  const DatabaseSlot& entry = OpenDatabaseTable[slot];
  return entry.databaseName[0] != '\0' ? entry.databaseName : entry.fullFileName;
}

void EnterDatabaseGroup(HWND window, int slot, ContextNumber first, const char* fileName) {
  if (slot < 0 || slot >= kDatabaseSlots) return;
  if (AsciiTopicFileIsCut(first)) {
    char text[_MAX_FNAME + 80];
    wsprintf(text, "%s: only the first 256 KB of this ASCII topic file can be shown.", fileName);
    MessageBox(window, text, "Open Database", MB_OK | MB_ICONINFORMATION);
  }
  RecordCopy record = ReadRecord(first);
  FillSlot(slot, first, fileName, record.name);
  if (OpenFileCount == 1) DeleteMenu(DatabasesMenu(window), 0, MF_BYPOSITION);
  ++DatabaseCount;
  AddMenuEntry(window, DatabaseCount - 1, SlotDisplayName(slot));
  // The appended databases that find no slot stay open in the engine, unlisted.
  ContextNumber next = record.valid ? record.nextDatabase : 0;
  int listed = 1;
  for (int s = slot + 1; next != 0 && s < kDatabaseSlots; ++s, ++listed) {
    RecordCopy appended = ReadRecord(next);
    if (!appended.valid) break;
    FillSlot(s, appended.firstTopic, fileName, appended.name);
    ++DatabaseCount;
    AddMenuEntry(window, DatabaseCount - 1, SlotDisplayName(s));
    next = appended.nextDatabase;
  }
  // A chain longer than the tables hold is opened as far as it fits, and says so.
  if (unsigned stored = StoredDatabaseCount(first); stored > unsigned(listed)) {
    char text[_MAX_FNAME + 80];
    wsprintf(text, "%s: only the first %d of its %u databases are open.", fileName, listed, stored);
    MessageBox(window, text, "Open Database", MB_OK | MB_ICONINFORMATION);
  }
}

// Letters and command numbers follow position, so removing slots changes every later entry: with
// slots 1 and 2 gone, old slot 3 becomes "B".
void RebuildDatabaseMenu(HWND window) {
  HMENU menu = DatabasesMenu(window);
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
  if (OpenFileCount == 0) {
    InsertMenu(menu, UINT(-1), MF_BYPOSITION | MF_STRING, kNoOpenDatabasesCommand,
               "No Open Databases");
    return;
  }
  for (int p = 0; p < DatabaseCount; ++p)
    AddMenuEntry(window, p, OpenDatabaseTable[p].fullFileName);
}

void ReportOpenError(HWND window, ContextNumber result, const char* reason) {
  // A full table is said alone: the error code's text would call the file "not found".
  if (!reason && OpenFailedOnFullTable()) {
    MessageBox(window, OpenFailureReason(), nullptr, MB_OK | MB_ICONHAND);
    return;
  }
  if (!reason) reason = OpenFailureReason();
  char text[sizeof OpenPath + 64];
  wsprintf(text, "Cannot open %s: 0x%04lx, %s", OpenPath, result, OpenErrorText(result));
  std::string message = text;
  if (reason[0] != '\0') message += std::string("\n") + reason;
  MessageBox(window, message.c_str(), nullptr, MB_OK | MB_ICONHAND);
}

void ClearDatabaseTable() {
  std::memset(OpenDatabaseTable, 0, sizeof OpenDatabaseTable);
  DatabaseCount = 0;
  OpenFileCount = 0;
  CurrentDatabase = 0;
  OpenPath[0] = '\0';
  FilesLeftOut.clear();
}
