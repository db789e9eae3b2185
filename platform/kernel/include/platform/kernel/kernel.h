// SPDX-License-Identifier: MIT
// The kernel services of our platform layer: movable memory blocks and files.
//
// Memory blocks are addressed by 16-bit handles; handle 0 is never valid. A block's
// contents stay at one address while it is locked; callers must not keep a pointer
// after the matching GlobalUnlock. Freed handles are reused round-robin (a freed handle
// is the last to be handed out again), so a stale handle rarely names a newer block.
//
// Files are reached through OpenFile, which fills an OFSTRUCT with the full absolute
// path it found, so that OF_REOPEN opens the same file later even after the working
// directory changed. A name without a directory is searched for only when opening for
// reading: the current directory, the directory of the program, then each of PATH.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using BOOL = int;
using HGLOBAL = std::uint16_t;
using HFILE = int;

// ---- Movable memory --------------------------------------------------------------
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// Returns 0 when the block cannot be had. Blocks are at most 1 MiB here; the help
// engine never asks for more than 64 KB.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// Null for handle 0, a freed handle or one never handed out. Locks nest.
void* GlobalLock(HGLOBAL block);
// True while the block is still locked after this call.
BOOL GlobalUnlock(HGLOBAL block);
// Resizes an unlocked block, keeping its bytes; new bytes are zero with GMEM_ZEROINIT.
// Returns the same handle, or 0 when it fails (the block is then unchanged).
HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags);
// Size in bytes, or 0 for an invalid handle.
DWORD GlobalSize(HGLOBAL block);
// Returns 0 on success, the handle itself when it was not a valid block.
HGLOBAL GlobalFree(HGLOBAL block);

// ---- Files -----------------------------------------------------------------------
constexpr HFILE HFILE_ERROR = -1;

constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT OF_EXIST = 0x4000;
constexpr UINT OF_REOPEN = 0x8000;
constexpr UINT OF_CREATE = 0x1000;

// The open-file record. szPathName holds the absolute path found by the first open;
// it fits any path the operating system can open.
constexpr std::size_t kOpenFilePathCapacity = 4096;
struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  char szPathName[kOpenFilePathCapacity];
};

// of->nErrCode for a name that exists but is neither a regular file nor a directory (a FIFO,
// a device, a socket): opening it for reading could block or never end. Other failures
// give the errno value (EISDIR for a directory).
constexpr WORD kErrorNotRegularFile = 0xFFFE;
// The text of an nErrCode: the operating system's ("Permission denied", "Is a directory")
// or "Not a regular file"; "" for 0.
const char* FileErrorText(WORD code);

// Returns a file handle, or HFILE_ERROR with of->nErrCode set. With OF_REOPEN the name is
// ignored and of->szPathName is opened. With OF_EXIST the file is found and closed again.
HFILE OpenFile(const char* name, OFSTRUCT* of, UINT style);
// Returns the new position, or -1. A position past 0x7FFFFFFF (a file of 2 GiB or more)
// is given as 0x7FFFFFFF: lengths saturate rather than wrap.
LONG _llseek(HFILE file, LONG offset, int origin);
// Returns the bytes read (short at the end of the file), or kFileIoError on failure.
UINT _lread(HFILE file, void* buffer, UINT count);
// _llseek to `offset` and _lread in one call, leaving the file's position where it was:
// the bytes read (short at the end of the file), or kFileIoError on failure.
UINT ReadFileAt(HFILE file, DWORD offset, void* buffer, UINT count);
UINT _lwrite(HFILE file, const void* buffer, UINT count);
HFILE _lclose(HFILE file);
constexpr UINT kFileIoError = 0xFFFFFFFFu;

// What tells one file from another and a changed file from its earlier self: a file
// replaced, rewritten or touched gets another identity.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  std::uint64_t size;
  std::int64_t modifiedNanoseconds;  // since the epoch
};
// False when the handle names no open file.
bool GetFileIdentity(HFILE file, FileIdentity* identity);
