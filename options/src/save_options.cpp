// SPDX-License-Identifier: MIT
// Save Options and the check of the paste file name's form.
#include <cstring>
#include <string>
#include <vector>

#include "options/options.h"
#include "platform/kernel/oem.h"
#include "platform/kernel/profile.h"

namespace options {
namespace {

constexpr const char* kProfileFile = "KVX.INI";
constexpr const char* kProfileSection = "WinTarnview";
constexpr const char* kCodePagesSection = "CodePages";

std::string Decimal(std::int16_t value) {
  char text[8];
  wsprintf(text, "%d", int(value));
  return text;
}

}  // namespace

bool SaveOptions(HWND owner, const SavedOptions& saved) {
  struct Entry {
    const char* section;
    std::string key, value;
  };
  std::vector<Entry> entries = {
      {kProfileSection, "PasteFile", saved.pasteFile ? saved.pasteFile : ""},
      {kProfileSection, "PasteMode", Decimal(saved.pasteMode)},
      {kProfileSection, "PasteDest", Decimal(saved.pasteDest)},
      {kProfileSection, "RightButton", Decimal(saved.rightButton)},
      {kProfileSection, "UnderlineHotspots", Decimal(saved.underlineHotspots)},
      {kProfileSection, "StatusLine", Decimal(saved.statusLine)},
  };
  for (const auto& [file, page] : saved.codePages)
    entries.push_back({kCodePagesSection, file, std::to_string(CodePageNumber(page))});
  // Each write replaces the whole file, so stopping at the first failure leaves the file
  // as the last good write made it, and one failure gives one message.
  for (const Entry& entry : entries) {
    if (WritePrivateProfileString(entry.section, entry.key.c_str(), entry.value.c_str(),
                                  kProfileFile))
      continue;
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
