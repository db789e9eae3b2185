// SPDX-License-Identifier: MIT
// The start-up scan: every help database that HELPFILES names, in the order named.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "databases/databases.h"

std::vector<std::string> FilesLeftOut;

namespace {

bool IsSeparator(char c) { return c == ';' || c == ':'; }
bool IsDirectorySeparator(char c) { return c == '/' || c == '\\'; }
bool EndsInDirectorySeparator(std::string_view text) {
  return !text.empty() && IsDirectorySeparator(text.back());
}

// Where an entry's matches are found and the directory their names are joined to.
struct EntrySearch {
  std::string pattern;
  std::string directory;
};

EntrySearch SearchOf(std::string_view entry) {
  if (entry.find_first_of("*?") != std::string_view::npos) {
    std::size_t slash = entry.find_last_of("/\\");
    return {std::string(entry),
            std::string(slash == std::string_view::npos ? std::string_view()
                                                        : entry.substr(0, slash + 1))};
  }
  std::string pattern(entry);
  if (!EndsInDirectorySeparator(entry)) pattern += '/';
  return {pattern + "*.hlp", std::string(entry)};
}

void BuildOpenPath(const std::string& directory, const char* name) {
  std::string path = directory;
  if (!path.empty() && !EndsInDirectorySeparator(path)) path += '/';
  path += name;
  std::size_t length = std::min(path.size(), sizeof OpenPath - 1);
  std::memcpy(OpenPath, path.data(), length);
  OpenPath[length] = '\0';
}

bool InTable(ContextNumber database) {
  for (int slot = 0; slot < DatabaseCount; ++slot)
    if (OpenDatabaseTable[slot].contextNumber == database) return true;
  return false;
}

// Opens the matches of one entry until the first that fails. Returns the ContextNumber of
// the last file entered, or 0; sets *full when the table is full. From then on the files
// are only listed in FilesLeftOut, not opened: every one would fail alike. An entry that
// names a file (it cannot then be a directory) opens that file.
ContextNumber ScanEntry(HWND window, std::string_view entry, bool* full) {
  std::string whole(entry);
  if (entry.find_first_of("*?") == std::string_view::npos && IsRegularFile(whole.c_str())) {
    if (*full) {
      FilesLeftOut.push_back(whole);
      return 0;
    }
    EnteredFile file = EnterHelpFile(window, whole.c_str());
    *full = file.status == EnteredFile::kTableFull;
    return file.status == EnteredFile::kEntered ? file.contextNumber : 0;
  }
  EntrySearch search = SearchOf(entry);
  find_t found;
  ContextNumber lastEntered = 0;
  for (unsigned status = _dos_findfirst(search.pattern.c_str(), _A_NORMAL, &found); status == 0;
       status = _dos_findnext(&found)) {
    BuildOpenPath(search.directory, found.name);
    if (*full) {
      FilesLeftOut.push_back(OpenPath);
      continue;
    }
    EnteredFile file = EnterOpenPath(window, found.name);
    *full = file.status == EnteredFile::kTableFull;
    if (file.status == EnteredFile::kFailed) break;
    if (file.status == EnteredFile::kEntered) lastEntered = file.contextNumber;
  }
  return lastEntered;
}

bool fullTableReported = false;

// A full table is said once, alone: the open error's text would call a file that is
// there "not found". The file joins those named when the viewer ends.
EnteredFile LeaveOutForFullTable(HWND window) {
  if (!fullTableReported) {
    char text[64];
    wsprintf(text, "Too many help files are open (at most %d)", kDatabaseSlots);
    MessageBox(window, text, nullptr, MB_OK | MB_ICONHAND);
    fullTableReported = true;
  }
  FilesLeftOut.push_back(OpenPath);
  return {EnteredFile::kTableFull, 0};
}

}  // namespace

EnteredFile EnterOpenPath(HWND window, const char* fileName) {
  ContextNumber result = OpenDatabase(OpenPath);
  if (IsOpenError(result) && OpenFailedOnFullTable()) return LeaveOutForFullTable(window);
  if (IsOpenError(result)) {
    ReportOpenError(window, result);
    return {EnteredFile::kFailed, 0};
  }
  // A file that an earlier entry matched is in the table already: entering it again would
  // give it two groups, and closing one would close the database the other still names.
  if (InTable(result)) return {EnteredFile::kAlreadyOpen, result};
  if (DatabaseCount >= kDatabaseSlots) {
    CloseDatabase(result);
    return LeaveOutForFullTable(window);
  }
  int slot = DatabaseCount;
  ++OpenFileCount;
  CurrentDatabase = static_cast<std::int16_t>(slot);
  EnterDatabaseGroup(window, slot, result, fileName);
  return {EnteredFile::kEntered, result};
}

int EnterFileOfTopic(HWND window, ContextNumber topic) {
  WORD database = DatabaseHandleOf(topic);
  for (int slot = 0; slot < DatabaseCount; ++slot)
    if (DatabaseHandleOf(OpenDatabaseTable[slot].contextNumber) == database) return slot;
  // Only a file's first database carries the file's name; an appended one alone is not
  // entered.
  char name[_MAX_FNAME];
  GetDatabaseFileName(topic, name, sizeof name);
  BYTE bytes[kDatabaseInfoSize];
  if (name[0] == '\0' || DatabaseCount >= kDatabaseSlots ||
      GetDatabaseInfo(topic, bytes, sizeof bytes) != 0)
    return -1;
  DatabaseRecord record;
  UnpackDatabaseRecord(bytes, &record);
  int slot = DatabaseCount;
  ++OpenFileCount;
  EnterDatabaseGroup(window, slot, record.firstTopic, name);
  return slot;
}

EnteredFile EnterHelpFile(HWND window, const char* path) {
  std::string_view whole(path);
  std::size_t slash = whole.find_last_of("/\\");
  std::string directory(slash == std::string_view::npos ? std::string_view()
                                                        : whole.substr(0, slash));
  std::string name(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
  if (slash != std::string_view::npos && directory.empty()) directory = "/";
  BuildOpenPath(directory, name.c_str());
  return EnterOpenPath(window, name.c_str());
}

ContextNumber ScanHelpFiles(HWND window, const char* helpFiles) {
  OpenFileCount = 0;
  fullTableReported = false;
  FilesLeftOut.clear();
  if (!helpFiles) return 0;
  std::string_view value(helpFiles);
  ContextNumber lastEntered = 0;
  std::size_t at = 0;
  bool full = false;
  while (at < value.size()) {
    if (IsSeparator(value[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < value.size() && !IsSeparator(value[end])) ++end;
    if (ContextNumber entered = ScanEntry(window, value.substr(at, end - at), &full))
      lastEntered = entered;
    at = end;
  }
  return lastEntered;
}
