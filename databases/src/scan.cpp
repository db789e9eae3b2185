// The start-up scan: every help database that HELPFILES names, in the order named.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "databases/databases.h"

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
// the last file entered, or 0; sets *full when the table is full.
ContextNumber ScanEntry(HWND window, std::string_view entry, bool* full) {
  EntrySearch search = SearchOf(entry);
  find_t found;
  ContextNumber lastEntered = 0;
  for (unsigned status = _dos_findfirst(search.pattern.c_str(), _A_NORMAL, &found); status == 0;
       status = _dos_findnext(&found)) {
    BuildOpenPath(search.directory, found.name);
    ContextNumber result = OpenDatabase(OpenPath);
    if (IsOpenError(result)) {
      ReportOpenError(window, result);
      // A full table ends the whole scan, reported once: every later file would fail alike.
      *full = OpenFailedOnFullTable();
      break;
    }
    // A file that an earlier entry matched is in the table already: entering it again would
    // give it two groups, and closing one would close the database the other still names.
    if (InTable(result)) continue;
    if (DatabaseCount >= kDatabaseSlots) {
      CloseDatabase(result);
      char reason[64];
      wsprintf(reason, "Too many help files are open (at most %d)", kDatabaseSlots);
      ReportOpenError(window, kErrorTooManyFiles, reason);
      *full = true;
      break;
    }
    int slot = DatabaseCount;
    ++OpenFileCount;
    CurrentDatabase = static_cast<std::int16_t>(slot);
    lastEntered = result;
    EnterDatabaseGroup(window, slot, result, found.name);
  }
  return lastEntered;
}

}  // namespace

ContextNumber ScanHelpFiles(HWND window, const char* helpFiles) {
  OpenFileCount = 0;
  if (!helpFiles) return 0;
  std::string_view value(helpFiles);
  ContextNumber lastEntered = 0;
  std::size_t at = 0;
  bool full = false;
  while (at < value.size() && !full) {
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
