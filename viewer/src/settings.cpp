#include "viewer/settings.h"

#include <cstring>

#include "platform/profile.h"
#include "resources/command_ids.h"

ViewerSettingsRecord ViewerSettings;
char StartTopic[kStartTopicLength + 1];
std::int16_t ExitCode = 0;
std::vector<std::string> StartFiles;

namespace {

const char* SetValue(const char* name) {
  const char* value = GetEnvironmentValue(name);
  return value && *value ? value : nullptr;
}

// A user's own temporary directory first: a shared /tmp/paste.kvx would collide.
void DefaultPasteFile(char* out, std::size_t capacity) {
  const char* directory = SetValue("TMP");
  if (!directory) directory = SetValue("TMPDIR");
  if (!directory) directory = SetValue("HOME");
  if (!directory) directory = "";
  std::size_t length = strnlen(directory, capacity);
  const char* separator = length > 0 && directory[length - 1] == '/' ? "" : "/";
  const char* name = "paste.kvx";
  if (length + std::strlen(separator) + std::strlen(name) + 1 > capacity) {
    // A directory too long for any path: the name alone, in the current directory.
    std::strcpy(out, name);
    return;
  }
  std::memcpy(out, directory, length);
  out[length] = '\0';
  std::strcat(out, separator);
  std::strcat(out, name);
}

std::int16_t ReadNumber(const char* key, int defaultValue) {
  return static_cast<std::int16_t>(
      GetPrivateProfileInt(kProfileSection, key, defaultValue, kProfileFile));
}

bool IsSwitch(const char* token) {
  return token[0] == '-' || (token[0] == '/' && token[1] != '\0' && token[2] == '\0');
}

// "~/" at the start stands for the home directory, as the shell would have it.
std::string ExpandHome(const char* token) {
  const char* home = SetValue("HOME");
  if (token[0] == '~' && token[1] == '/' && home) return std::string(home) + (token + 1);
  return token;
}

}  // namespace

void ReadViewerSettings() {
  ViewerSettingsRecord& settings = ViewerSettings;
  GetPrivateProfileString(kProfileSection, "PasteFile", "", settings.pasteFile,
                          sizeof settings.pasteFile, kProfileFile);
  if (settings.pasteFile[0] == '\0')
    DefaultPasteFile(settings.pasteFile, sizeof settings.pasteFile);
  settings.pasteMode = ReadNumber("PasteMode", kPasteOverwriteButton);
  settings.pasteDest = ReadNumber("PasteDest", kPasteFileButton);
  settings.rightButton = ReadNumber("RightButton", kRightDoubleClick);
  settings.underlineHotspots = ReadNumber("UnderlineHotspots", 1);
  settings.statusLine = ReadNumber("StatusLine", 1);
}

void ReadCommandLine(const CommandLine& commandLine) {
  StartTopic[0] = '\0';
  StartFiles.clear();
  for (int i = 0; i < commandLine.count; ++i) {
    const char* token = commandLine.tokens[i];
    if (!token || token[0] == '\0') continue;
    if (IsSwitch(token)) {
      ExitCode = (token[1] == 'u' || token[1] == 'U') ? 3 : 0;
      continue;
    }
    std::string path = ExpandHome(token);
    if (IsRegularFile(path.c_str())) {
      StartFiles.push_back(path);
      continue;
    }
    std::size_t length = strnlen(token, kStartTopicLength);
    std::memcpy(StartTopic, token, length);
    StartTopic[length] = '\0';
  }
}
