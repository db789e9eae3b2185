// SPDX-License-Identifier: MIT
// Profile files: the private profiles of the program and WIN.INI.
//
// A profile named without a directory lives in the configuration directory:
// $XDG_CONFIG_HOME/tarnview/, or ~/.config/tarnview/ when that variable is unset or empty.
// WIN.INI is the file named by $TARNVIEW_WININI, else WIN.INI in that directory.
// Section and key names compare without regard to case; a missing file reads as empty.
// Every read returns the number of bytes copied, the NUL not counted, and cuts at the
// buffer. Every write replaces the whole file atomically (a new file, then a rename), so a
// crash leaves either the old settings or the new ones, and holds an advisory lock on
// "<file>.lock" beside it from its read to its rename, so that two programs writing at once
// each keep the other's change. A file that exists but cannot be read (no permission, a
// directory, a FIFO) reads as empty and is never written over.
#pragma once

#include <platform/kernel/kernel.h>

#include <string>

// With key null, copies the section's key names, each with its NUL, and one NUL more.
// With section null, the same for the names of the sections.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int size, const char* fileName);
// An optional sign and the leading digits of the value; 0 when there are none; the default
// when the key is missing.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* fileName);
// Key null removes the section, value null removes the key. The directory is made when
// first written. Returns 0 when the file cannot be written (the old file then stands).
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

int GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                     int size);
UINT GetProfileInt(const char* section, const char* key, int defaultValue);
BOOL WriteProfileString(const char* section, const char* key, const char* value);

// The full path of the file that a private profile name stands for.
std::string PrivateProfilePath(const char* fileName);

// The errno value that made the last failed profile write fail (ENOENT, EACCES, ENOSPC...), so
// that a caller can say why; 0 after a write that succeeded.
int LastProfileWriteError();
// The reason for a message about that failure: what the profile is when it is not a file
// ("it is a FIFO, not a regular file"), else the system's text for the errno value.
std::string ProfileErrorText(const char* fileName, int error);
