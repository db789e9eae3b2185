// SPDX-License-Identifier: MIT
#include "viewer/settings.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <platform/kernel/ascii.h>

#include "engine/engine.h"
#include "platform/kernel/profile.h"
#include "resources/command_ids.h"

ViewerSettingsRecord ViewerSettings;
char StartTopic[kStartTopicLength + 1];
std::int16_t ExitCode = 0;
std::vector<std::string> StartFiles;

namespace {

std::optional<CodePage> commandLinePage;
bool commandLineGuess = false;

// A variable set to nothing counts as unset, so the search moves on to the next one.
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
  // For /tmp the sum is 4 + 1 + 9 + 1 = 15 bytes, the last for the terminator. A directory that
  // fills the whole capacity also ends up here, as strnlen stops there.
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

// "~/" at the start stands for the home directory, as the shell would have it.
std::string ExpandHome(const char* token) {
  const char* home = SetValue("HOME");
  // Skipping only the tilde keeps the slash: ~/a.hlp becomes $HOME/a.hlp.
  if (token[0] == '~' && token[1] == '/' && home) return std::string(home) + (token + 1);
  return token;
}

bool EndsInHelpExtension(std::string_view token) {
  constexpr std::string_view kExtension = ".hlp";
  return token.size() >= kExtension.size() &&
         ascii::Equal(token.substr(token.size() - kExtension.size()), kExtension);
}

// A token that is an existing file, or has the look of a path or a help file's name.
bool NamesFile(std::string_view token, const std::string& path) {
  return IsRegularFile(path.c_str()) || token.find('/') != std::string_view::npos ||
         EndsInHelpExtension(token);
}

struct Switch {
  const char* token;
  CommandLineRequest::Action action;
};
constexpr Switch kSwitches[] = {
    {"-h", CommandLineRequest::kShowHelp},
    {"--help", CommandLineRequest::kShowHelp},
    {"-V", CommandLineRequest::kShowVersion},
    {"--version", CommandLineRequest::kShowVersion},
};

bool IsExitSwitch(std::string_view token) {
  return token == "-u" || token == "-U" || token == "/u" || token == "/U";
}

// Reads one token that is not a switch into the request.
void AddFileOrTopic(const char* token, CommandLineRequest* request) {
  std::string path = ExpandHome(token);
  std::string_view text(token);
  std::size_t bang = text.find('!');
  // "FILE!topic" with a file that is there, or given by an absolute path, opens the file
  // and looks the topic up by the file's base name. A relative one that is not here is
  // left to the lookup, which looks for it beside the open databases' files first.
  if (bang != std::string_view::npos && bang > 0 && !IsRegularFile(path.c_str())) {
    std::string_view file = text.substr(0, bang);
    std::string filePath = ExpandHome(std::string(file).c_str());
    if (IsRegularFile(filePath.c_str()) || filePath[0] == '/') {
      request->files.push_back(filePath);
      std::size_t slash = file.find_last_of('/');
      request->startTopic =
          std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
    } else {
      request->startTopic = token;
    }
    return;
  }
  if (NamesFile(text, path))
    request->files.push_back(path);
  else
    request->startTopic = token;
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

CommandLineRequest ParseCommandLine(const CommandLine& commandLine) {
  CommandLineRequest request;
  bool switchesEnded = false;
  for (int i = 0; i < commandLine.count; ++i) {
    const char* token = commandLine.tokens[i];
    if (!token || token[0] == '\0') continue;
    std::string_view text(token);
    if (!switchesEnded && text == "--") {
      switchesEnded = true;
      continue;
    }
    if (!switchesEnded && IsExitSwitch(text)) {
      request.exitSwitch = true;
      continue;
    }
    if (!switchesEnded && (text == "--codepage" || text.starts_with("--codepage="))) {
      const char* value = text == "--codepage"
                              ? (i + 1 < commandLine.count ? commandLine.tokens[++i] : "")
                              : token + std::strlen("--codepage=");
      CodePage page;
      if (value && std::string_view(value) == "auto") {
        request.guessCodePage = true;
        continue;
      }
      if (!value || !ParseCodePage(value, &page)) {
        request.action = CommandLineRequest::kBadCodePage;
        request.unknownSwitch = value ? value : "";
        return request;
      }
      request.codePage = page;
      continue;
    }
    if (!switchesEnded && token[0] == '-') {
      request.action = CommandLineRequest::kUnknownSwitch;
      request.unknownSwitch = token;
      for (const Switch& known : kSwitches)
        if (text == known.token) request.action = known.action;
      return request;
    }
    AddFileOrTopic(token, &request);
  }
  return request;
}

void ReadCommandLine(const CommandLine& commandLine) {
  CommandLineRequest request = ParseCommandLine(commandLine);
  std::size_t length = std::min<std::size_t>(request.startTopic.size(), kStartTopicLength);
  std::memcpy(StartTopic, request.startTopic.data(), length);
  StartTopic[length] = '\0';
  StartFiles = request.files;
  ExitCode = request.exitSwitch ? 3 : 0;
  commandLinePage = request.codePage;
  commandLineGuess = request.guessCodePage;
  SetCodePageRule(CodePageForFile);
}

std::optional<CodePage> CodePageForFile(const std::string& path) {
  if (commandLinePage) return *commandLinePage;
  CodePage page = CodePage::k437;
  std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char value[16] = "";
  GetPrivateProfileString("CodePages", base.c_str(), "", value, sizeof value, kProfileFile);
  if (ParseCodePage(value, &page)) return page;
  if (commandLineGuess) return std::nullopt;
  if (const char* fromEnvironment = SetValue("TARNVIEW_CODEPAGE")) {
    if (std::string_view(fromEnvironment) == "auto") return std::nullopt;
    if (ParseCodePage(fromEnvironment, &page)) return page;
  }
  return CodePage::k437;
}
