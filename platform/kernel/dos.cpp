// SPDX-License-Identifier: MIT
// Find-first reads the whole directory at once, keeps the sorted matches in one of a few
// search slots, and find-next walks them.
#include <platform/kernel/ascii.h>
#include <platform/kernel/dos.h>
#include <platform/kernel/module.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <array>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Offers DOS-style file calls on a POSIX file system: directory search, path splitting and
// joining, the current directory and file attributes. _dos_findfirst takes a slot in gSearches,
// fills it with the sorted matches and stores the slot number in the caller's find_t;
// _dos_findnext continues from that number, so the same find_t must be passed along. Paths handed
// to the system lose their drive and get forward slashes, and _getcwd does the reverse, as if
// everything lay on drive C. The slots and the failure countdown are plain globals shared by all
// callers.
struct Match {
  std::string name;
  unsigned attrib;
  DWORD size;
};

struct Search {
  std::vector<Match> matches;
  std::size_t next = 0;
  unsigned generation = 0;
};

// Slots are handed out in turn, so the eighth find-first after a search takes over that search's
// slot.
constexpr int kSearchSlots = 8;
std::array<Search, kSearchSlots> gSearches;
int gNextSlot = 0;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

int failQueryCountdown = 0;
int failQueryError = 0;

// With a countdown of 3, two queries pass, the third fails and the countdown then rests at 0,
// which means off. It sets errno because the callers report errno as they would after a real
// failure.
bool InjectedQueryFailure() {
  if (failQueryCountdown <= 0 || --failQueryCountdown != 0) return false;
  errno = failQueryError;
  return true;
}

// On a mismatch the latest star swallows one more character and matching resumes after it. For
// "*.c" and "a.b.c", the dot first matches before "b", c fails against b, and the star then grows
// to "a.b". Earlier stars need no retry, since the latest one can absorb whatever they would have.
bool Wildcard(const char* p, const char* n) {
  // Iterative matching with one backtrack point: linear in practice, never exponential.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*n) {
    if (*p == '*') {
      starP = ++p;
      starN = n;
    } else if (*p && (*p == '?' || ascii::Lower(*p) == ascii::Lower(*n))) {
      ++p;
      ++n;
    } else if (starP) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

const char* SkipDrive(const char* path) {
  if (path[0] && path[1] == ':' && ascii::IsLetter(path[0])) return path + 2;
  return path;
}

// Cuts the text to size - 1 bytes to leave room for the terminator. A null output is skipped, so a
// caller of _splitpath can leave out parts it does not want.
void CopyBounded(char* out, int size, const std::string& text) {
  if (!out || size <= 0) return;
  std::size_t count = std::min<std::size_t>(text.size(), std::size_t(size - 1));
  std::memcpy(out, text.data(), count);
  out[count] = '\0';
}

// Names that compare equal are ordered by their bytes, so the result does not depend on the order
// in which readdir returned them.
bool LessByName(const Match& a, const Match& b) {
  if (int order = ascii::Compare(a.name, b.name)) return order < 0;
  return a.name < b.name;
}

// Past the last match the list is emptied and found stays untouched; the index is kept, so further
// calls go on returning false.
bool Deliver(Search& search, find_t* found) {
  if (search.next >= search.matches.size()) {
    search.matches.clear();
    return false;
  }
  const Match& match = search.matches[search.next++];
  found->attrib = match.attrib;
  found->size = match.size;
  CopyBounded(found->name, sizeof found->name, match.name);
  return true;
}

}  // namespace

bool DosNameMatches(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  // In DOS this pattern means every file, but Wildcard would insist on a dot and miss a name such
  // as "README".
  if (std::strcmp(pattern, "*.*") == 0) return true;
  return Wildcard(pattern, name);
}

void DosPathToNative(const char* path, char* out, int size) {
  std::string native = SkipDrive(path ? path : "");
  for (char& c : native)
    if (c == '\\') c = '/';
  CopyBounded(out, size, native);
}

unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* found) {
  if (!pattern || !found) return 1;
  std::string native = SkipDrive(pattern);
  for (char& c : native)
    if (c == '\\') c = '/';
  std::size_t slash = native.rfind('/');
  // The slash stays on the folder, so a pattern in the root searches "/" and not an empty name:
  // "C:\docs\*.txt" becomes "/docs/" and "*.txt".
  std::string directory = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  std::string filePattern = slash == std::string::npos ? native : native.substr(slash + 1);

  int slot = gNextSlot;
  gNextSlot = (gNextSlot + 1) % kSearchSlots;
  Search& search = gSearches[std::size_t(slot)];
  search.matches.clear();
  search.next = 0;
  // Set before the folder is opened: after a failed find-first, find-next meets an empty slot and
  // reports no more files.
  found->searchSlot = slot;

  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return 1;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == ".") continue;
    struct stat info;
    std::string full = directory + (directory.back() == '/' ? "" : "/") + name;
    // stat follows links, so a link is listed as what it points to and a dangling one is left out.
    if (::stat(full.c_str(), &info) != 0) continue;
    bool isDirectory = S_ISDIR(info.st_mode);
    bool isHidden = name[0] == '.' && name != "..";
    if (!isDirectory && !S_ISREG(info.st_mode)) continue;
    // Folders and dot names appear only when their attribute bit is asked for, and a hidden folder
    // needs both bits; plain files need none. The parent entry ".." counts as a folder but not as
    // hidden.
    if (isDirectory && !(attributes & _A_SUBDIR)) continue;
    if (isHidden && !(attributes & _A_HIDDEN)) continue;
    if (!DosNameMatches(filePattern.c_str(), name.c_str())) continue;
    unsigned attrib = (isDirectory ? _A_SUBDIR : _A_ARCH) | (isHidden ? _A_HIDDEN : 0);
    if (::access(full.c_str(), W_OK) != 0) attrib |= _A_RDONLY;
    // The size field has 32 bits: a file of 5 GiB is reported as 0xFFFFFFFF instead of wrapping to
    // 1 GiB.
    search.matches.push_back({name, attrib, DWORD(std::min<off_t>(info.st_size, 0xFFFFFFFF))});
  }
  ::closedir(dir);
  std::sort(search.matches.begin(), search.matches.end(), LessByName);
  return Deliver(search, found) ? 0 : 1;
}

unsigned _dos_findnext(find_t* found) {
  if (!found || found->searchSlot < 0 || found->searchSlot >= kSearchSlots) return 1;
  return Deliver(gSearches[std::size_t(found->searchSlot)], found) ? 0 : 1;
}

// "C:\dir\a.tar.gz" gives "C:", "\dir\", "a.tar" and ".gz". The separators and the dot stay with
// their parts, so joining the parts restores the path. A name whose only dot comes first, such as
// ".profile", has no extension.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  const char* p = path ? path : "";
  const char* rest = SkipDrive(p);
  CopyBounded(drive, _MAX_DRIVE, std::string(p, rest));
  const char* lastSeparator = nullptr;
  for (const char* q = rest; *q; ++q)
    if (IsSeparator(*q)) lastSeparator = q;
  const char* name = lastSeparator ? lastSeparator + 1 : rest;
  CopyBounded(dir, _MAX_DIR, std::string(rest, name));
  const char* dot = std::strrchr(name, '.');
  if (!dot || dot == name) dot = name + std::strlen(name);
  CopyBounded(fname, _MAX_FNAME, std::string(name, dot));
  CopyBounded(ext, _MAX_EXT, std::string(dot));
}

// Adds the colon, the backslash and the dot only where they are missing, so parts from _splitpath
// and bare ones like "C" and "txt" both work.
void _makepath(char* out, const char* drive, const char* dir, const char* fname, const char* ext) {
  std::string path;
  if (drive && *drive) {
    path += drive[0];
    path += ':';
  }
  if (dir && *dir) {
    path += dir;
    if (!IsSeparator(path.back())) path += '\\';
  }
  if (fname) path += fname;
  if (ext && *ext) {
    if (*ext != '.') path += '.';
    path += ext;
  }
  CopyBounded(out, _MAX_PATH, path);
}

// Drives count from A as 1, so 3 is C, the one drive there is.
unsigned _getdrive() { return 3; }
int _chdrive(unsigned drive) { return drive == 3 ? 0 : -1; }

char* NativeCurrentDirectory(char* buffer, int size) {
  if (!buffer || size <= 0) return nullptr;
  if (InjectedQueryFailure()) return nullptr;
  return ::getcwd(buffer, std::size_t(size));
}

// Returns 0 or the errno value. The attributes pointer may be null when only existence matters.
unsigned _dos_getfileattr(const char* path, unsigned* attributes) {
  if (InjectedQueryFailure()) return unsigned(errno);
  std::vector<char> native(_MAX_PATH);
  DosPathToNative(path ? path : "", native.data(), int(native.size()));
  struct stat info;
  if (::stat(native.data(), &info) != 0) return unsigned(errno);
  if (attributes) *attributes = S_ISDIR(info.st_mode) ? _A_SUBDIR : _A_NORMAL;
  return 0;
}

char* _getcwd(char* buffer, int size) {
  std::vector<char> native(_MAX_PATH);
  if (!buffer || size <= 0 || !NativeCurrentDirectory(native.data(), int(native.size())))
    return nullptr;
  std::string dos = std::string("C:") + native.data();
  for (char& c : dos)
    if (c == '/') c = '\\';
  if (int(dos.size()) >= size) return nullptr;
  CopyBounded(buffer, size, dos);
  return buffer;
}

int _chdir(const char* path) {
  std::vector<char> native(_MAX_PATH);
  DosPathToNative(path, native.data(), int(native.size()));
  // A null path or a bare drive such as "C:" leaves nothing to change to.
  if (native[0] == '\0') return -1;
  return ::chdir(native.data()) == 0 ? 0 : -1;
}

const char* GetEnvironmentValue(const char* name) {
  // The result points into the environment: the caller must not free it, and a later change to the
  // variable may invalidate it.
  if (!name) return nullptr;
  return std::getenv(name);
}

namespace platform_testing {

void FailNthFileQuery(int countdown, int error) {
  failQueryCountdown = countdown;
  failQueryError = error;
}

}  // namespace platform_testing
