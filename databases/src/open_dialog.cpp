// SPDX-License-Identifier: MIT
// The Open command and its Open Database dialog ("OPENDLG").
//
// The dialog keeps a directory prefix, a file pattern and a default extension for the life
// of the program. Filling its lists makes the directory they show the program's current
// one (the DlgDirList side effect), so typed names are taken from there.
#include <cstring>

#include "databases/dialogs.h"
#include "modal_dialog.h"

char DirectoryPrefix[_MAX_PATH];
char FilePattern[_MAX_PATH] = "*.hlp";
char DefaultExtension[_MAX_PATH] = ".hlp";

namespace {

constexpr UINT kDirectoriesOnly = DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE;

// Copies at most capacity - 1 bytes and a NUL.
void CopyCut(char* destination, std::size_t capacity, const char* source) {
  std::size_t length = strnlen(source, capacity - 1);
  std::memmove(destination, source, length);
  destination[length] = '\0';
}

void AppendCut(char* destination, std::size_t capacity, const char* source) {
  std::size_t length = strnlen(destination, capacity - 1);
  CopyCut(destination + length, capacity - length, source);
}

bool HasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The text after the last directory separator or drive colon: all of it without either.
const char* FilePartOf(const char* path) {
  const char* part = path;
  for (const char* c = path; *c; ++c)
    if (IsPathSeparator(*c)) part = c + 1;
  return part;
}

// Splits `text` after its last separator: the directory part (possibly empty) and the
// pattern part, each into a buffer of _MAX_PATH bytes.
void SplitPattern(const char* text, char* directory, char* pattern) {
  const char* filePart = FilePartOf(text);
  std::size_t directoryLength = std::size_t(filePart - text);
  if (directoryLength >= _MAX_PATH) directoryLength = _MAX_PATH - 1;
  std::memcpy(directory, text, directoryLength);
  directory[directoryLength] = '\0';
  CopyCut(pattern, _MAX_PATH, filePart);
}

// An extension written in the pattern (".txt" of "*.txt") becomes the one added to typed
// names; one with a wildcard ("*.*") changes nothing.
void TakeDefaultExtension() {
  const char* dot = std::strchr(FilePattern, '.');
  if (dot && !HasWildcard(dot)) CopyCut(DefaultExtension, sizeof DefaultExtension, dot);
}

// Takes a pattern accepted in the dialog, or built from the directory list.
void TakePattern(const char* text) {
  char directory[_MAX_PATH];
  char pattern[_MAX_PATH];
  SplitPattern(text, directory, pattern);
  CopyCut(FilePattern, sizeof FilePattern, pattern);
  if (directory[0] != '\0') CopyCut(DirectoryPrefix, sizeof DirectoryPrefix, directory);
  TakeDefaultExtension();
}

void SelectAllOfName(HWND dialog) {
  SendDlgItemMessage(dialog, kOpenNameEdit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
}

void SetName(HWND dialog, const char* text) {
  SetDlgItemText(dialog, kOpenNameEdit, text);
  SelectAllOfName(dialog);
}

// Fills both lists from DirectoryPrefix and FilePattern, entering the directory first.
// A directory that cannot be entered leaves the lists as they were.
void RefreshFileLists(HWND dialog) {
  char pathSpec[_MAX_PATH];
  CopyCut(pathSpec, sizeof pathSpec, DirectoryPrefix);
  AppendCut(pathSpec, sizeof pathSpec, FilePattern);
  if (DlgDirList(dialog, pathSpec, kOpenFileList, 0, 0)) {
    DlgDirList(dialog, pathSpec, kOpenDirectoryList, kOpenDirectoryPath, kDirectoriesOnly);
    if (!std::strchr(DirectoryPrefix, ':')) {
      char pattern[_MAX_PATH];
      CopyCut(pattern, sizeof pattern, FilePattern);
      DlgDirList(dialog, pattern, kOpenFileList, 0, 0);
    }
  }
  // The lists have made the prefix's directory the current one, so a relative prefix
  // (".." among them) would lead one level further at every refresh, and the next opening
  // of the dialog would find nothing; only a prefix from the root keeps its meaning.
  if (std::strstr(DirectoryPrefix, "..") ||
      (DirectoryPrefix[0] != '/' && DirectoryPrefix[0] != '\\'))
    DirectoryPrefix[0] = '\0';
  SetDlgItemText(dialog, kOpenNameEdit, FilePattern);
}

// "&Open" or a double click in the file list: a pattern refills the lists, a name ends the
// dialog with the path in OpenPath.
void AcceptName(HWND dialog) {
  char text[_MAX_PATH];
  GetDlgItemText(dialog, kOpenNameEdit, text, sizeof text);
  if (HasWildcard(text)) {
    TakePattern(text);
    RefreshFileLists(dialog);
    SelectAllOfName(dialog);
    return;
  }
  if (text[0] == '\0') {
    MessageBox(dialog, "No filename specified.", nullptr, MB_OK | MB_ICONHAND);
    SetFocus(GetDlgItem(dialog, kOpenNameEdit));
    return;
  }
  CopyCut(OpenPath, sizeof OpenPath, text);
  if (!std::strchr(text, '.')) AppendCut(OpenPath, sizeof OpenPath, DefaultExtension);
  EndDialog(dialog, 1);
}

void FileSelected(HWND dialog) {
  char name[_MAX_PATH];
  if (DlgDirSelect(dialog, name, kOpenFileList)) AppendCut(name, sizeof name, FilePattern);
  SetName(dialog, name);
}

// A directory chosen in the list goes into the name field with the pattern after it; the
// lists follow only on a double click.
void DirectorySelected(HWND dialog) {
  char present[_MAX_PATH];
  GetDlgItemText(dialog, kOpenNameEdit, present, sizeof present);
  char piece[_MAX_PATH];
  if (!DlgDirSelect(dialog, piece, kOpenDirectoryList)) {
    SetDlgItemText(dialog, kOpenNameEdit, piece);
    return;
  }
  const char* filePart = FilePartOf(present);
  if (HasWildcard(filePart)) {
    AppendCut(piece, sizeof piece, filePart);
    TakePattern(piece);
  } else {
    AppendCut(piece, sizeof piece, FilePattern);
  }
  SetName(dialog, piece);
}

BOOL OpenDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SendDlgItemMessage(dialog, kOpenNameEdit, EM_LIMITTEXT, _MAX_PATH - 1, 0);
    RefreshFileLists(dialog);
    SetName(dialog, FilePattern);
    SetFocus(GetDlgItem(dialog, kOpenNameEdit));
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  WORD code = HIWORD(WPARAM(lParam));
  switch (wParam) {
    case IDOK:
      AcceptName(dialog);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case kOpenFileList:
      if (code == LBN_SELCHANGE) FileSelected(dialog);
      if (code == LBN_DBLCLK) AcceptName(dialog);
      return TRUE;
    case kOpenDirectoryList:
      if (code == LBN_SELCHANGE) DirectorySelected(dialog);
      if (code == LBN_DBLCLK) {
        RefreshFileLists(dialog);
        SelectAllOfName(dialog);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

int FirstEmptySlot() {
  for (int slot = 0; slot < kDatabaseSlots; ++slot)
    if (OpenDatabaseTable[slot].contextNumber == 0) return slot;
  return -1;
}

// The slot that holds `database` already, or else the first empty one.
int SlotFor(ContextNumber database) {
  for (int slot = 0; slot < kDatabaseSlots; ++slot) {
    ContextNumber held = OpenDatabaseTable[slot].contextNumber;
    if (held == 0 || held == database) return slot;
  }
  return -1;
}

}  // namespace

int RunOpenDialog(HWND window) {
  return RunModalDialog(window, "OPENDLG", &OpenDialogProcedure) == 1 ? 1 : 0;
}

OpenedDatabase OpenDatabaseCommand(HWND window, ContextNumber topicOnScreen) {
  if (FirstEmptySlot() < 0) {
    MessageBox(window, "Cannot open any more files. Limit reached", nullptr,
               MB_OK | MB_ICONEXCLAMATION);
    return {};
  }
  if (!RunOpenDialog(window)) return {};
  ContextNumber result = OpenDatabase(OpenPath);
  if (IsOpenError(result)) {
    ReportOpenError(window, result);
    return {};
  }
  if (topicOnScreen != 0) RecordBackTrace(topicOnScreen);
  int slot = SlotFor(result);
  if (slot < 0) return {};  // cannot happen: a free slot was found above
  CurrentDatabase = static_cast<std::int16_t>(slot);
  if (OpenDatabaseTable[slot].contextNumber == result) return {result, false};
  ++OpenFileCount;
  EnterDatabaseGroup(window, slot, result, FilePartOf(OpenPath));
  return {result, true};
}

void ResetOpenDialogState() {
  DirectoryPrefix[0] = '\0';
  CopyCut(FilePattern, sizeof FilePattern, "*.hlp");
  CopyCut(DefaultExtension, sizeof DefaultExtension, ".hlp");
}
