// SPDX-License-Identifier: MIT
// Files: OpenFile with its open-file record, and the low-level read, write and seek.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/kernel/process.h"

// Implements OpenFile and the low-level read, write, seek and close calls directly on POSIX
// descriptors. OpenFile finds the file, opens it and records the absolute path and the error code
// in the caller's OFSTRUCT, so that a later OF_REOPEN can work from the record alone. The returned
// handle is the descriptor itself, which the other calls use and _lclose must end. openHandles
// counts the handles given out and not yet closed, and the test functions read it to find leaks.
bool IsRegularFile(const char* path) {
  struct stat info {};
  return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

int openHandles = 0;
int peakOpenHandles = 0;
int failOpenCountdown = 0;

bool InjectedOpenFailure() {
  if (failOpenCountdown <= 0) return false;
  return --failOpenCountdown == 0;
}

// The leading :: is needed: without it the call would find this overload, turn the pointer back
// into a string and recurse without end.
bool IsRegularFile(const std::string& path) { return ::IsRegularFile(path.c_str()); }

std::string ProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  // readlink writes no terminator, so the string is built from the returned length.
  std::string path(buffer, static_cast<std::size_t>(length));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The current directory, the program's directory, then PATH: the first regular file
// of that name wins. Returns the name unchanged when none is found.
std::string SearchForReading(const std::string& name) {
  if (name.find('/') != std::string::npos || IsRegularFile(name)) return name;
  std::string candidate = JoinPath(ProgramDirectory(), name);
  if (IsRegularFile(candidate)) return candidate;
  for (const std::string& directory : process::PathFolders()) {
    candidate = JoinPath(directory, name);
    if (IsRegularFile(candidate)) return candidate;
  }
  return name;
}

// realpath also resolves links but needs an existing file; otherwise the path is joined to the
// current directory. An absolute path keeps OF_REOPEN working after a change of directory.
std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return resolved;
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return JoinPath(cwd, path);
}

// The name the system gives the opened file, links resolved as realpath resolves them but in
// one call rather than one for each folder of the path; realpath where /proc cannot say.
std::string AbsoluteOfOpened(int fd, const std::string& path) {
  char link[32], resolved[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = ::readlink(link, resolved, sizeof resolved);
  constexpr std::string_view kDeleted = " (deleted)";
  if (length > 0 && length < static_cast<ssize_t>(sizeof resolved) && resolved[0] == '/') {
    std::string_view name(resolved, static_cast<std::size_t>(length));
    if (!name.ends_with(kDeleted)) return std::string(name);
  }
  return Absolute(path);
}

bool StorePath(OFSTRUCT* of, const std::string& path) {
  // Equal is too long as well, since the terminator needs a byte. A shortened path would make a
  // later reopen look for a different file.
  if (path.size() >= kOpenFilePathCapacity) return false;
  std::memcpy(of->szPathName, path.c_str(), path.size() + 1);
  return true;
}

// OF_CREATE wins over the other modes and empties an existing file. With none of the three flags
// the file is opened for reading.
int OpenFlags(UINT style) {
  int flags = O_CLOEXEC;
  if (style & OF_CREATE) return flags | O_WRONLY | O_CREAT | O_TRUNC;
  if (style & OF_READWRITE) return flags | O_RDWR;
  if (style & OF_WRITE) return flags | O_WRONLY;
  return flags | O_RDONLY;
}

HFILE Fail(OFSTRUCT* of, int error) {
  // Code 0 means success in the record, so a failure that arrives without an errno value is stored
  // as EIO.
  of->nErrCode = static_cast<WORD>(error == 0 ? EIO : error);
  return HFILE_ERROR;
}

}  // namespace

const char* FileErrorText(WORD code) {
  if (code == 0) return "";
  // This is the layer's own code and not an errno value, so it must be answered before strerror is
  // asked.
  if (code == kErrorNotRegularFile) return "Not a regular file";
  return std::strerror(code);
}

HFILE OpenFile(const char* name, OFSTRUCT* of, UINT style) {
  if (!of) return HFILE_ERROR;
  of->cBytes = sizeof(OFSTRUCT) > 255 ? 255 : static_cast<BYTE>(sizeof(OFSTRUCT));
  of->fFixedDisk = 1;
  std::string path;
  if (style & OF_REOPEN) {
    path.assign(of->szPathName, strnlen(of->szPathName, kOpenFilePathCapacity));
  } else {
    if (!name) return Fail(of, ENOENT);
    bool reading = (style & (OF_WRITE | OF_READWRITE | OF_CREATE)) == 0;
    path = reading ? SearchForReading(name) : std::string(name);
  }
  if (InjectedOpenFailure()) return Fail(of, EACCES);
  if ((style & (OF_WRITE | OF_READWRITE | OF_CREATE)) == 0) {
    // Directories and devices are not help files; opening a FIFO could block forever.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Fail(of, errno);
    if (S_ISDIR(info.st_mode)) return Fail(of, EISDIR);
    if (!S_ISREG(info.st_mode)) return Fail(of, kErrorNotRegularFile);
  }
  int fd = ::open(path.c_str(), OpenFlags(style), 0644);
  if (fd < 0) return Fail(of, errno);
  if (!(style & OF_REOPEN) && !StorePath(of, AbsoluteOfOpened(fd, path))) {
    ::close(fd);
    return Fail(of, ENAMETOOLONG);
  }
  of->nErrCode = 0;
  if (style & OF_EXIST) {
    ::close(fd);
    return 0;
  }
  ++openHandles;
  if (openHandles > peakOpenHandles) peakOpenHandles = openHandles;
  return fd;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  // Any origin other than 1 or 2 counts from the start of the file.
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t position = ::lseek(file, offset, whence);
  if (position < 0) return -1;
  // A file of 2 GiB or more reads as 2 GiB long rather than wrapping to a small length.
  return static_cast<LONG>(std::min<off_t>(position, INT32_MAX));
}

// Repeats short reads until the count is reached, so a smaller result means the end of the file.
// An error discards the count of bytes already read, and a read interrupted by a signal is tried
// again.
UINT _lread(HFILE file, void* buffer, UINT count) {
  auto* bytes = static_cast<char*>(buffer);
  UINT total = 0;
  while (total < count) {
    ssize_t got = ::read(file, bytes + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return kFileIoError;
    if (got == 0) break;
    total += static_cast<UINT>(got);
  }
  return total;
}

UINT ReadFileAt(HFILE file, DWORD offset, void* buffer, UINT count) {
  auto* bytes = static_cast<char*>(buffer);
  UINT total = 0;
  while (total < count) {
    ssize_t got = ::pread(file, bytes + total, count - total, off_t{offset} + total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return kFileIoError;
    if (got == 0) break;
    total += static_cast<UINT>(got);
  }
  return total;
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
  return process::WriteAll(file, buffer, count) == 0 ? count : kFileIoError;
}

// Only a successful close lowers the count, so pass only handles that OpenFile returned and
// counted.
HFILE _lclose(HFILE file) {
  if (file < 0 || ::close(file) != 0) return HFILE_ERROR;
  --openHandles;
  return 0;
}

namespace platform_testing {
void FailNthOpen(int countdown) { failOpenCountdown = countdown; }
int OpenFileHandles() { return openHandles; }
int PeakOpenFileHandles() { return peakOpenHandles; }
// Restarts from the current count, not from 0, because handles still open belong to the new peak
// too.
void ResetPeakOpenFileHandles() { peakOpenHandles = openHandles; }
}  // namespace platform_testing

// Device and inode tell which file it is, size and time whether it has changed since. On failure
// identity is left untouched.
bool GetFileIdentity(HFILE file, FileIdentity* identity) {
  struct stat info {};
  if (!identity || file == HFILE_ERROR || ::fstat(file, &info) != 0) return false;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
  identity->size = static_cast<std::uint64_t>(info.st_size);
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  identity->modifiedNanoseconds =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}
