// SPDX-License-Identifier: MIT
// A fresh window manager for each test.
#include <platform/user/user_testing.h>

#include "wm.h"

namespace wm {
// Puts the window manager back to an empty state for the next test by calling the reset of each
// part in turn, and switches the recording of paints and message boxes on and off.
void ResetMessages();
void ResetMenus();
void ResetInput();
void ResetMessageBoxes();
void ResetControls();
void ResetDialogs();
void ResetClipboard();
void ClearDialogRecords();
}  // namespace wm
namespace wm {
bool gTestRecorder = false;
}  // namespace wm

namespace platform_testing {
void ResetWindowManagerWindows();

void InstallTestRecorder() { wm::gTestRecorder = true; }

// Also drops what was recorded so far.
void RemoveTestRecorder() {
  wm::gTestRecorder = false;
  ClearPaints();
  ClearMessageBoxes();
  wm::ClearDialogRecords();
}

void ResetWindowManager() {
  wm::ResetMenus();
  ResetWindowManagerWindows();
  wm::ResetMessages();
  wm::ResetInput();
  wm::ResetMessageBoxes();
  wm::ResetControls();
  wm::ResetDialogs();
  wm::ResetClipboard();
  SetScreenCodePage(CodePage::k437);
  ClearPaints();
}
}  // namespace platform_testing
