// SPDX-License-Identifier: MIT
// Whether a file named on the command line can be shown, asked before the screen starts.
#include <cstring>

#include "databases/databases.h"

namespace {

constexpr UINT kFirstBlock = 512;

// A text file holds no NUL byte in its first block; a binary file (a program, an image)
// nearly always does, though its first two bytes may pass for text.
bool FirstBlockHoldsNul(const char* path) {
  OFSTRUCT record{};
  HFILE file = OpenFile(path, &record, OF_READ | OF_SHARE_DENY_NONE);
  if (file == HFILE_ERROR) return false;
  char block[kFirstBlock];
  UINT got = _lread(file, block, sizeof block);
  _lclose(file);
  return got != kFileIoError && std::memchr(block, 0, got) != nullptr;
}

}  // namespace

std::string HelpFileRefusal(const char* path) {
  constexpr const char* kNeither = "not a help file or a text file";
  ContextNumber first = OpenDatabase(path);
  if (IsOpenError(first)) {
    if (OpenFailureReason()[0] != '\0') return OpenFailureReason();
    if (first == kErrorHeaderRead) return "an empty file, not a help file";
    if (first == kErrorNotHelpFile) return kNeither;
    return OpenErrorText(first);
  }
  BYTE bytes[kDatabaseInfoSize];
  DatabaseRecord record{};
  if (GetDatabaseInfo(first, bytes, sizeof bytes) == 0) UnpackDatabaseRecord(bytes, &record);
  CloseDatabase(first);
  if (record.kind != kKindCompressed && FirstBlockHoldsNul(path)) return kNeither;
  return "";
}
