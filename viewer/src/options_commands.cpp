// The Paste Mode and Right Mouse Button dialogs, Save Options, About and the View menu's
// switches. The dialogs work on copies of the ViewerSettings and hand back what the user
// chose; the changes, the switches' included, last for the run until Save Options writes
// them.
#include <cstring>

#include "command_handlers.h"
#include "topic_window.h"
#include "options/options.h"
#include "viewer/settings.h"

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

void SaveOptionsCommand(HWND window, UINT) {
  options::SaveOptions(window, {ViewerSettings.pasteFile, ViewerSettings.pasteMode,
                                ViewerSettings.pasteDest, ViewerSettings.rightButton,
                                ViewerSettings.underlineHotspots, ViewerSettings.statusLine});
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
