// SPDX-License-Identifier: MIT
// Profiles: each call reads the whole file, and each write replaces it. The files are
// small, and reading afresh means a change made by another program is seen at once.
#include <platform/kernel/atomic_file.h>
#include <platform/kernel/link_policy.h>
#include <platform/kernel/profile.h>
#include <platform/kernel/profile_testing.h>
#include <platform/kernel/process.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ini.h"

namespace {

std::string gProfileDirectoryOverride;
std::string gWinIniOverride;

// Empty when there is none. A relative XDG_CONFIG_HOME is ignored, as the index cache's
// relative XDG_CACHE_HOME is, and without an absolute HOME there is no settings folder:
// the current folder, which may be anyone's, is never read or written as one.
std::string ConfigDirectory() {
  if (!gProfileDirectoryOverride.empty()) return gProfileDirectoryOverride;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tarnview";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/tarnview";
  return {};
}

// Empty for a bare name when there is no settings folder: it reads as a missing file and
// cannot be written.
std::string ResolveProfile(const char* fileName) {
  std::string name = fileName ? fileName : "";
  bool hasDirectory = name.find_first_of("/\\") != std::string::npos;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (hasDirectory) return name;
  std::string folder = ConfigDirectory();
  return folder.empty() ? std::string() : folder + "/" + name;
}

std::string WinIniPath() {
  if (!gWinIniOverride.empty()) return gWinIniOverride;
  const char* named = std::getenv("TARNVIEW_WININI");
  if (named && *named) return named;
  std::string folder = ConfigDirectory();
  return folder.empty() ? std::string() : folder + "/WIN.INI";
}

// 0 and the file's bytes; a missing file is empty. Anything else that keeps the bytes from
// being read (no permission, a directory, a FIFO or device, a read error) gives its errno
// value, so that a write never mistakes an unreadable profile for an empty one.
int failReadCountdown = 0;
int failReadError = 0;

int ReadProfile(const std::string& path, std::string* text) {
  text->clear();
  if (failReadCountdown > 0 && --failReadCountdown == 0) return failReadError;
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return errno == ENOENT ? 0 : errno;
  struct stat info {};
  int error = 0;
  if (::fstat(descriptor, &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;
  char chunk[4096];
  while (error == 0) {
    ssize_t got = ::read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    text->append(chunk, std::size_t(got));
  }
  ::close(descriptor);
  if (error != 0) text->clear();
  return error;
}

std::string ReadWhole(const std::string& path) {
  std::string text;
  ReadProfile(path, &text);
  return text;
}

bool MakeDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

int gLastWriteError = 0;

// How long a writer waits for another program's write of the same profile to end.
constexpr int kLockWaitMilliseconds = 5000;

// An advisory lock on "<profile>.lock" beside the file finally named, held from the read
// to the rename so that two writers never lose each other's change. The lock file stays:
// removing it would let a third writer lock a different file.
class ProfileLock {
 public:
  explicit ProfileLock(const std::string& profile) {
    std::string target;
    if ((error_ = link_policy::ResolveForWriting(profile, &target)) != 0) return;
    std::string path = target + ".lock";
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (descriptor_ < 0) {
      error_ = errno;
      return;
    }
    for (int waited = 0; ::flock(descriptor_, LOCK_EX | LOCK_NB) != 0; waited += 5) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMilliseconds) {
        error_ = errno == EINTR ? EWOULDBLOCK : errno;
        return;
      }
      ::usleep(5000);
    }
  }
  ~ProfileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);  // closing releases the lock
  }
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  int Error() const { return error_; }

 private:
  int descriptor_ = -1;
  int error_ = 0;
};

// Reads, changes and replaces the profile under its lock. A profile that exists but cannot
// be read is left as it is: the write fails with the reason.
template <class Change>
bool ChangeProfile(const std::string& path, Change change) {
  if (path.empty()) {
    gLastWriteError = ENOENT;
    return false;
  }
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash))) {
    gLastWriteError = errno;
    return false;
  }
  ProfileLock lock(path);
  if ((gLastWriteError = lock.Error()) != 0) return false;
  std::string text;
  if ((gLastWriteError = ReadProfile(path, &text)) != 0) return false;
  gLastWriteError = atomic_file::WriteFileAtomically(path, change(text));
  return gLastWriteError == 0;
}

// Copies a NUL-separated list, keeping the final double NUL inside the buffer.
int CopyList(const std::string& names, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  int count = std::min<int>(int(names.size()), size - 2);
  std::memcpy(buffer, names.data(), std::size_t(count));
  buffer[count] = '\0';
  buffer[count + 1] = '\0';
  return count;
}

int CopyText(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int count = std::min<int>(int(std::strlen(text.c_str())), size - 1);
  std::memcpy(buffer, text.data(), std::size_t(count));
  buffer[count] = '\0';
  return count;
}

int ReadString(const std::string& text, const char* section, const char* key,
               const char* defaultValue, char* buffer, int size) {
  if (!section) return CopyList(ini::ListNames(text, std::nullopt), buffer, size);
  if (!key) return CopyList(ini::ListNames(text, std::string_view(section)), buffer, size);
  std::optional<std::string> value = ini::FindValue(text, section, key);
  return CopyText(value ? *value : std::string(defaultValue ? defaultValue : ""), buffer, size);
}

UINT ReadInt(const std::string& path, const char* section, const char* key, int defaultValue) {
  if (!section || !key) return UINT(defaultValue);
  std::optional<std::string> value = ini::FindValue(ReadWhole(path), section, key);
  if (!value) return UINT(defaultValue);
  const char* p = value->c_str();
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) number = std::min(number * 10 + (*p - '0'), 0x7FFFFFFFL);
  return UINT(negative ? -number : number);
}

BOOL WriteString(const std::string& path, const char* section, const char* key, const char* value) {
  if (!section) return 0;
  std::optional<std::string_view> keyView, valueView;
  if (key) keyView = key;
  if (value) valueView = value;
  return ChangeProfile(path,
                       [&](const std::string& text) {
                         return ini::Replace(text, section, keyView, valueView);
                       })
             ? 1
             : 0;
}

// Without a WIN.INI, printing still works: the built-in printers and those that CUPS
// reports, the first of them the default.
std::string DefaultWinIni() {
  std::string devices =
      "PDF Printer=PDF,FILE:\nPostScript Printer=PSCRIPT,FILE:\n"
      "Text Printer=TEXT,FILE:\n";
  if (process::InPath("lpstat")) {
    process::Outcome listed = process::Run({"lpstat", "-e"}, "", true);
    std::size_t start = 0;
    const std::string& names = listed.output;
    while (listed.exitStatus == 0 && start < names.size()) {
      std::size_t end = names.find('\n', start);
      if (end == std::string::npos) end = names.size();
      std::string name = names.substr(start, end - start);
      start = end + 1;
      bool plain = !name.empty() && name.find_first_of("=,;[]\r\t ") == std::string::npos;
      if (plain) devices += name + "=PSCRIPT,LPT1:\n";
    }
  }
  return "[windows]\ndevice=PDF Printer,PDF,FILE:\n[devices]\n" + devices;
}

std::string WinIniText() {
  std::string path = WinIniPath();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return DefaultWinIni();
  return ReadWhole(path);
}

}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int size, const char* fileName) {
  return ReadString(ReadWhole(ResolveProfile(fileName)), section, key, defaultValue, buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* fileName) {
  return ReadInt(ResolveProfile(fileName), section, key, defaultValue);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
  return WriteString(ResolveProfile(fileName), section, key, value);
}

int GetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                     int size) {
  return ReadString(WinIniText(), section, key, defaultValue, buffer, size);
}

UINT GetProfileInt(const char* section, const char* key, int defaultValue) {
  return ReadInt(WinIniPath(), section, key, defaultValue);
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  return WriteString(WinIniPath(), section, key, value);
}

int LastProfileWriteError() { return gLastWriteError; }

std::string ProfileErrorText(const char* fileName, int error) {
  struct stat info {};
  if (ResolveProfile(fileName).empty())
    return "there is no settings folder, as HOME is not an absolute path";
  // ReadProfile gives EINVAL for what it refuses to read; the system's text would not say why.
  if (error == EINVAL && ::stat(ResolveProfile(fileName).c_str(), &info) == 0) {
    if (S_ISFIFO(info.st_mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(info.st_mode)) return "it is a socket, not a regular file";
  }
  return link_policy::ErrorText(ResolveProfile(fileName), error);
}

std::string PrivateProfilePath(const char* fileName) { return ResolveProfile(fileName); }

namespace platform_testing {

void SetProfileDirectory(const std::string& directory) { gProfileDirectoryOverride = directory; }
void SetWinIniPath(const std::string& path) { gWinIniOverride = path; }
void FailNthProfileRead(int countdown, int error) {
  failReadCountdown = countdown;
  failReadError = error;
}
std::string ProfilePath(const char* fileName) { return ResolveProfile(fileName); }

}  // namespace platform_testing
