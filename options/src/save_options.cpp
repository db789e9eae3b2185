// Save Options and the check of the paste file name's form.
#include <cstring>
#include <string>

#include "options/options.h"
#include "platform/oem.h"
#include "platform/profile.h"

namespace options {
namespace {

constexpr const char* kProfileFile = "KVX.INI";
constexpr const char* kProfileSection = "WinTarnview";

std::string Decimal(std::int16_t value) {
  char text[8];
  wsprintf(text, "%d", int(value));
  return text;
}

}  // namespace

bool SaveOptions(HWND owner, const SavedOptions& saved) {
  const std::pair<const char*, std::string> keys[] = {
      {"PasteFile", saved.pasteFile ? saved.pasteFile : ""},
      {"PasteMode", Decimal(saved.pasteMode)},
      {"PasteDest", Decimal(saved.pasteDest)},
      {"RightButton", Decimal(saved.rightButton)},
      {"UnderlineHotspots", Decimal(saved.underlineHotspots)},
      {"StatusLine", Decimal(saved.statusLine)},
  };
  // Each write replaces the whole file, so stopping at the first failure leaves the file
  // as the last good write made it, and one failure gives one message.
  for (const auto& [key, value] : keys) {
    if (WritePrivateProfileString(kProfileSection, key, value.c_str(), kProfileFile)) continue;
    int error = LastProfileWriteError();
    std::string message =
        "Cannot save settings to " + Utf8ToOem(PrivateProfilePath(kProfileFile)) + ": " +
        (error ? ProfileErrorText(kProfileFile, error) : "the file could not be written") + ".";
    MessageBox(owner, message.c_str(), nullptr, MB_ICONHAND);
    return false;
  }
  return true;
}

bool CheckPathForm(const char* text) {
  if (!text) return false;
  char drive[_MAX_DRIVE];
  char directory[_MAX_DIR];
  char baseName[_MAX_FNAME];
  char extension[_MAX_EXT];
  char joined[_MAX_PATH];
  _splitpath(text, drive, directory, baseName, extension);
  _makepath(joined, drive, directory, baseName, extension);
  return std::strcmp(joined, text) == 0;
}

}  // namespace options
