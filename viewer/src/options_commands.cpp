// SPDX-License-Identifier: MIT
// The Paste Mode, Right Mouse Button and Code Page dialogs, Save Options, About and the View menu's
// switches. The dialogs work on copies of the ViewerSettings and hand back what the user
// chose; the changes, the switches' included, last for the run until Save Options writes
// them.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <platform/kernel/ascii.h>

#include "command_handlers.h"
#include "topic_window.h"
#include "options/options.h"
#include "viewer/settings.h"
#include "viewer/topic.h"

static_assert(sizeof(options::PasteOptions{}.file) == sizeof ViewerSettings.pasteFile);

void AboutCommand(HWND window, UINT) { options::RunAbout(window); }

void PasteModeCommand(HWND window, UINT) {
  options::PasteOptions paste{};
  std::memcpy(paste.file, ViewerSettings.pasteFile, sizeof paste.file);
  paste.file[sizeof paste.file - 1] = '\0';
  paste.mode = ViewerSettings.pasteMode;
  paste.dest = ViewerSettings.pasteDest;
  options::RunPasteOptions(window, &paste);
  std::memcpy(ViewerSettings.pasteFile, paste.file, sizeof paste.file);
  ViewerSettings.pasteMode = paste.mode;
  ViewerSettings.pasteDest = paste.dest;
}

void RightButtonCommand(HWND window, UINT) {
  options::RunRightButtonOptions(window, &ViewerSettings.rightButton);
}

namespace {
// The pages chosen in the Code Page dialog this run, by help file base name, for Save
// Options.
std::vector<std::pair<std::string, CodePage>> chosenCodePages;
}  // namespace

void SaveOptionsCommand(HWND window, UINT) {
  options::SaveOptions(
      window, {ViewerSettings.pasteFile, ViewerSettings.pasteMode, ViewerSettings.pasteDest,
               ViewerSettings.rightButton, ViewerSettings.underlineHotspots,
               ViewerSettings.statusLine, chosenCodePages});
}

void CodePageCommand(HWND window, UINT) {
  ContextNumber cn = CurrentTopic.contextNumber;
  if (!CurrentTopic.lines || !cn) return;
  std::string sample;
  for (int k = 0; k < CurrentTopic.lineCount; ++k) {
    char line[kLineTextCapacity];
    sample.append(line, std::size_t(std::max(CopyDisplayLine(k, line, sizeof line), 0)));
    sample += '\n';
  }
  CodePage page = GetDatabaseCodePage(cn);
  if (!options::RunCodePageOptions(window, &page, sample)) return;
  SetDatabaseCodePage(cn, page);
  // By the base name of the file, which an appended database shares.
  std::string path = GetDatabaseFilePath(cn);
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::erase_if(chosenCodePages,
                [&](const auto& entry) { return ascii::Equal(entry.first, name); });
  if (!name.empty()) chosenCodePages.push_back({name, page});
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

namespace {

void Toggle(HWND window, std::int16_t* setting) {
  *setting = *setting ? 0 : 1;
  CheckViewSwitches(window);
  ApplyViewSettings(window);
}

}  // namespace

void UnderlineHotspotsCommand(HWND window, UINT) {
  Toggle(window, &ViewerSettings.underlineHotspots);
}

void StatusLineCommand(HWND window, UINT) { Toggle(window, &ViewerSettings.statusLine); }

void CheckViewSwitches(HWND window) {
  HMENU menu = GetMenu(window);
  CheckMenuItem(menu, kUnderlineHotspotsCommand,
                MF_BYCOMMAND | (ViewerSettings.underlineHotspots ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(menu, kStatusLineCommand,
                MF_BYCOMMAND | (ViewerSettings.statusLine ? MF_CHECKED : MF_UNCHECKED));
}
