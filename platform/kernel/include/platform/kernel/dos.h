// SPDX-License-Identifier: MIT
// The DOS and run-time services: find-first and find-next, splitting and joining paths,
// the current drive and directory, and the environment.
//
// Paths may separate their parts with '/' or '\' alike. There is one drive, C:, which
// is the root of the file system; a leading drive letter and colon are accepted and
// dropped.
#pragma once

#include <platform/kernel/kernel.h>

constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;
constexpr unsigned _A_HIDDEN = 0x02;
constexpr unsigned _A_SYSTEM = 0x04;
constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

constexpr int _MAX_PATH = 4096;
constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 4096;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;

// One search. The matching names come sorted by name without regard to case (ties in
// byte order), so that the order is the same on every machine. A name is returned whole:
// name holds any name the file system allows.
struct find_t {
  unsigned attrib;
  DWORD size;
  char name[256];
  int searchSlot;  // which search this is; find_t is otherwise plain data
};

// Returns 0 and the first match, or nonzero when nothing matches. `*` matches any run,
// `?` one character; "*.*" matches every name. Attribute 0 finds ordinary files only;
// _A_SUBDIR adds directories (".." among them), _A_HIDDEN adds the hidden names (those
// beginning with "."). A search left unfinished is forgotten after eight newer ones.
unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* found);
// Returns 0 and the next match, or nonzero at the end.
unsigned _dos_findnext(find_t* found);
// True when the name (no directory) matches the pattern as find-first matches it.
bool DosNameMatches(const char* pattern, const char* name);
// True when the path names a regular file, a symbolic link followed.
bool IsRegularFile(const char* path);

// Each out buffer may be null; otherwise it must hold the _MAX_ size of its part.
// drive gets "C:" or "", dir ends with its separator, ext begins with '.'.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
// Joins the parts into out (of _MAX_PATH bytes), adding the separator after dir and the
// '.' before ext when they are missing.
void _makepath(char* out, const char* drive, const char* dir, const char* fname, const char* ext);

// 1 = A:, 3 = C:. Always 3.
unsigned _getdrive();
// 0 on success; only drive 3 exists.
int _chdrive(unsigned drive);
// The current directory written as "C:\..." with '\' separators, or null when it does
// not fit.
char* _getcwd(char* buffer, int size);
// 0 on success.
int _chdir(const char* path);
// The current directory in the operating system's form ("/home/..."), or null when it
// cannot be had or does not fit.
char* NativeCurrentDirectory(char* buffer, int size);
// 0 and the attributes of what the path names (_A_SUBDIR for a directory, _A_NORMAL for
// anything else), or the errno value that made the query fail.
unsigned _dos_getfileattr(const char* path, unsigned* attributes);
// The operating system's form of a DOS path: drive dropped, '\' turned to '/'.
void DosPathToNative(const char* path, char* out, int size);

// The value of an environment variable, or null when it is not set; a variable set to ""
// gives "".
const char* GetEnvironmentValue(const char* name);
