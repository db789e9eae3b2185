// SPDX-License-Identifier: MIT
// The built-in modules (the printer drivers) and the drivers' set-up dialog.
#include <platform/kernel/ascii.h>
#include <platform/user/backend.h>
#include <platform/kernel/oem.h>
#include <platform/kernel/profile.h>

#include <cstring>
#include <string>

#include "drivers.h"

namespace printer {
namespace {

// ---- The set-up dialog -----------------------------------------------------------

constexpr int kDeviceText = 20;
// The label has an id of its own so that it can be disabled together with its field.
constexpr int kOutputLabel = 21;
constexpr int kOutput = 10;
// The two paper buttons need neighbouring ids, because CheckRadioButton is given them as the ends
// of a range.
constexpr int kA4 = 11;
constexpr int kLetter = 12;
constexpr int kFontSize = 13;
constexpr int kColours = 14;

constexpr DWORD kEdit = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
// WS_GROUP on the A4 button starts the radio group and the one on the font size field ends it, so
// choosing one paper size clears only the other.
constexpr ControlTemplate kSetupControls[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Printer:", 2, 1, 14, 1},
    {"STATIC", SS_LEFT, kDeviceText, "", 16, 1, 38, 1},
    {"STATIC", SS_LEFT, kOutputLabel, "&Output folder:", 2, 3, 14, 1},
    {"EDIT", kEdit, kOutput, "", 16, 3, 38, 1},
    {"BUTTON", BS_GROUPBOX, IDC_STATIC, "Paper size", 2, 5, 20, 4},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, kA4, "A&4", 4, 6, 16, 1},
    {"BUTTON", BS_AUTORADIOBUTTON, kLetter, "&Letter", 4, 7, 16, 1},
    {"STATIC", SS_LEFT, IDC_STATIC, "&Font size:", 25, 6, 11, 1},
    {"EDIT", kEdit | WS_GROUP, kFontSize, "", 37, 6, 4, 1},
    {"STATIC", SS_LEFT, IDC_STATIC, "points", 42, 6, 8, 1},
    {"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kColours, "&Colours", 25, 8, 16, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, "OK", 14, 10, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 30, 10, 10, 1},
};
constexpr DialogTemplate kSetupDialogs[] = {
    {"PRINTERSETUP", "Printer Driver Set-up", WS_POPUP | WS_DLGFRAME | WS_CAPTION | WS_SYSMENU, 56,
     11, kSetupControls},
};
constexpr ResourceTable kSetupResources{{}, {}, {}, kSetupDialogs};

// The set-up being edited; one at a time, as the dialog is modal.
struct Editing {
  // Null until DeviceMode fills the structure in, which it does before it opens the dialog.
  const DriverInfo* driver = nullptr;
  std::string device, port;
  Settings settings;
};
// DialogBox hands no data to SetupProc, so DeviceMode leaves it here.
Editing gEditing;

// Ignores case, as the printer device does when it decides where a job goes.
bool ToFile(const std::string& port) { return ascii::Equal(port, "FILE:"); }

// A font size typed as digits within the range, else 0.
int ReadFontSize(HWND dialog) {
  char text[16];
  GetDlgItemText(dialog, kFontSize, text, sizeof text);
  int value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    // Stopping above 1000 keeps the value from overflowing: the largest that can arise is 10009.
    // An empty field leaves 0, which is out of range and so reads as invalid.
    if (*p < '0' || *p > '9' || value > 1000) return 0;
    value = value * 10 + (*p - '0');
  }
  return value >= kMinFontSize && value <= kMaxFontSize ? value : 0;
}

BOOL SetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    std::string where =
        gEditing.device + " on " + gEditing.port + " (" + gEditing.driver->name + ")";
    SetDlgItemText(dialog, kDeviceText, where.c_str());
    const std::string& folder = gEditing.settings.folder;
    SetDlgItemText(dialog, kOutput, (folder.empty() ? DefaultFolder() : folder).c_str());
    SendDlgItemMessage(dialog, kOutput, EM_LIMITTEXT, 255, 0);
    CheckRadioButton(dialog, kA4, kLetter, gEditing.settings.letter ? kLetter : kA4);
    SetDlgItemInt(dialog, kFontSize, UINT(gEditing.settings.fontSize), FALSE);
    SendDlgItemMessage(dialog, kFontSize, EM_LIMITTEXT, 2, 0);
    // Jobs on other ports go to CUPS: the output folder is not used there.
    bool toFile = ToFile(gEditing.port);
    EnableWindow(GetDlgItem(dialog, kOutput), toFile);
    EnableWindow(GetDlgItem(dialog, kOutputLabel), toFile);
    // Plain text has no colours.
    CheckDlgButton(dialog, kColours, gEditing.settings.colours ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(dialog, kColours), gEditing.driver->format != Format::kText);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (wParam == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (wParam != IDOK) return TRUE;
  char output[256];
  GetDlgItemText(dialog, kOutput, output, sizeof output);
  int fontSize = ReadFontSize(dialog);
  if (ToFile(gEditing.port) && output[0] == '\0') {
    MessageBox(dialog, "Please enter the folder for the printouts.", nullptr, MB_ICONHAND);
    return TRUE;
  }
  if (fontSize == 0) {
    MessageBox(dialog, "The font size must be a number from 6 to 24.", nullptr, MB_ICONHAND);
    return TRUE;
  }
  // The documents folder is kept as "not set", so that it follows the user's own setting.
  if (output[0] && output != DefaultFolder()) gEditing.settings.folder = output;
  gEditing.settings.letter = IsDlgButtonChecked(dialog, kLetter) != 0;
  gEditing.settings.fontSize = fontSize;
  gEditing.settings.colours = IsDlgButtonChecked(dialog, kColours) == BST_CHECKED;
  if (int error = SaveSettings(gEditing.device.c_str(), gEditing.settings)) {
    std::string text = "Cannot save the printer settings to " +
                       Utf8ToOem(PrivateProfilePath(kSettingsFile)) + ": " +
                       ProfileErrorText(kSettingsFile, error) + ".";
    MessageBox(dialog, text.c_str(), nullptr, MB_ICONHAND);
    return TRUE;
  }
  EndDialog(dialog, 1);
  return TRUE;
}

// Declared ahead because the two depend on each other: kModules holds the address of each
// instance, and the body reads kModules.
template <std::size_t kDriver>
void DeviceMode(HWND owner, HMODULE, const char* device, const char* port);

// ---- The module registry ---------------------------------------------------------

struct Module {
  const char* file;
  const char* driver;
  DEVICEMODEPROC deviceMode;
};
// The number given to DeviceMode must be the entry's own index, as it looks up its driver through
// that index. A new entry in the middle means renumbering those after it.
constexpr Module kModules[] = {
    {"PDF.DRV", "PDF", DeviceMode<0>},
    {"PSCRIPT.DRV", "PSCRIPT", DeviceMode<1>},
    {"TEXT.DRV", "TEXT", DeviceMode<2>},
};
// A handle is this base plus the index, so PSCRIPT.DRV gets 0x101. That keeps handles well clear
// of the small values that LoadLibrary returns as errors.
constexpr HINSTANCE kModuleBase = 0x100;
// One count for each entry of kModules; a handle is valid only while its count is above zero.
int gLoadCounts[std::size(kModules)] = {};

template <std::size_t kDriver>
void DeviceMode(HWND owner, HMODULE, const char* device, const char* port) {
  const DriverInfo* driver = FindDriver(kModules[kDriver].driver);
  if (!driver || !device) return;
  // The settings are read anew each time the dialog opens, so changes dropped with Cancel do not
  // come back.
  gEditing = Editing{driver, device, port && *port ? port : "FILE:", LoadSettings(*driver, device)};
  HINSTANCE instance = backend::RegisterInstance(kSetupResources);
  DialogBox(instance, "PRINTERSETUP", owner, SetupProc);
}

bool SameWithoutCase(const char* a, const char* b) { return ascii::Equal(a, b); }

// Checks the range before the index is used, then the load count, so a handle that was freed for
// the last time gives null.
const Module* ModuleOf(HINSTANCE handle) {
  if (handle < kModuleBase || handle >= kModuleBase + std::size(kModules)) return nullptr;
  std::size_t index = handle - kModuleBase;
  return gLoadCounts[index] > 0 ? &kModules[index] : nullptr;
}

}  // namespace
}  // namespace printer

using namespace printer;

constexpr HINSTANCE kFileNotFound = 2;

// Only the part after the last slash, backslash or colon counts, so a full path to PDF.DRV finds
// the built-in driver. The extension is required. Each successful call must be matched by a
// FreeLibrary.
HINSTANCE LoadLibrary(const char* name) {
  if (!name) return kFileNotFound;
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  for (std::size_t i = 0; i < std::size(kModules); ++i)
    if (SameWithoutCase(base, kModules[i].file)) {
      ++gLoadCounts[i];
      return kModuleBase + HINSTANCE(i);
    }
  return kFileNotFound;
}

// DEVICEMODE is the one name known here, in upper or lower case. The caller must cast the result
// back to DEVICEMODEPROC before calling it.
FARPROC GetProcAddress(HINSTANCE handle, const char* name) {
  const Module* module = ModuleOf(handle);
  if (!module || !name || !SameWithoutCase(name, "DEVICEMODE")) return nullptr;
  return reinterpret_cast<FARPROC>(module->deviceMode);
}

void FreeLibrary(HINSTANCE handle) {
  // A handle that is not loaded is ignored, so the count cannot fall below zero.
  if (ModuleOf(handle)) --gLoadCounts[handle - kModuleBase];
}
