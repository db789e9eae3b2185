// Save Options and the check of the paste file name's form.
#include <cstring>

#include "options/options.h"
#include "platform/profile.h"

namespace options {
namespace {

constexpr const char* kProfileFile = "KVX.INI";
constexpr const char* kProfileSection = "WinTarnview";

void WriteNumber(const char* key, std::int16_t value) {
  char text[8];
  wsprintf(text, "%d", int(value));
  WritePrivateProfileString(kProfileSection, key, text, kProfileFile);
}

}  // namespace

void SaveOptions(const SavedOptions& saved) {
  WritePrivateProfileString(kProfileSection, "PasteFile", saved.pasteFile ? saved.pasteFile : "",
                            kProfileFile);
  WriteNumber("PasteMode", saved.pasteMode);
  WriteNumber("PasteDest", saved.pasteDest);
  WriteNumber("RightButton", saved.rightButton);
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
