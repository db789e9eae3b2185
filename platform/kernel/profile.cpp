// Profiles: each call reads the whole file, and each write replaces it. The files are
// small, and reading afresh means a change made by another program is seen at once.
#include <platform/atomic_file.h>
#include <platform/profile.h>
#include <platform/profile_testing.h>
#include <platform/process.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ini.h"

namespace {

std::string gProfileDirectoryOverride;
std::string gWinIniOverride;

std::string ConfigDirectory() {
  if (!gProfileDirectoryOverride.empty()) return gProfileDirectoryOverride;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/tarnview";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/tarnview";
}

std::string ResolveProfile(const char* fileName) {
  std::string name = fileName ? fileName : "";
  bool hasDirectory = name.find_first_of("/\\") != std::string::npos;
  for (char& c : name)
    if (c == '\\') c = '/';
  return hasDirectory ? name : ConfigDirectory() + "/" + name;
}

std::string WinIniPath() {
  if (!gWinIniOverride.empty()) return gWinIniOverride;
  const char* named = std::getenv("TARNVIEW_WININI");
  if (named && *named) return named;
  return ConfigDirectory() + "/WIN.INI";
}

std::string ReadWhole(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  std::fclose(file);
  return text;
}

bool MakeDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

int gLastWriteError = 0;

bool ReplaceWhole(const std::string& path, const std::string& text) {
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash))) {
    gLastWriteError = errno;
    return false;
  }
  gLastWriteError = atomic_file::WriteFileAtomically(path, text);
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

BOOL WriteString(const std::string& path, const char* section, const char* key,
                 const char* value) {
  if (!section) return 0;
  std::optional<std::string_view> keyView, valueView;
  if (key) keyView = key;
  if (value) valueView = value;
  return ReplaceWhole(path, ini::Replace(ReadWhole(path), section, keyView, valueView)) ? 1 : 0;
}

// Without a WIN.INI, printing still works: the built-in printers and those that CUPS
// reports, the first of them the default.
std::string DefaultWinIni() {
  std::string devices = "PDF Printer=PDF,FILE:\nPostScript Printer=PSCRIPT,FILE:\n"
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

int GetProfileString(const char* section, const char* key, const char* defaultValue,
                     char* buffer, int size) {
  return ReadString(WinIniText(), section, key, defaultValue, buffer, size);
}

UINT GetProfileInt(const char* section, const char* key, int defaultValue) {
  return ReadInt(WinIniPath(), section, key, defaultValue);
}

BOOL WriteProfileString(const char* section, const char* key, const char* value) {
  return WriteString(WinIniPath(), section, key, value);
}

int LastProfileWriteError() { return gLastWriteError; }

std::string PrivateProfilePath(const char* fileName) { return ResolveProfile(fileName); }

namespace platform_testing {

void SetProfileDirectory(const std::string& directory) { gProfileDirectoryOverride = directory; }
void SetWinIniPath(const std::string& path) { gWinIniOverride = path; }
std::string ProfilePath(const char* fileName) { return ResolveProfile(fileName); }

}  // namespace platform_testing
