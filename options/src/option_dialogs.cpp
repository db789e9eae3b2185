// SPDX-License-Identifier: MIT
// The dialog procedures of Paste Options, Right Button Commands, Code Page and About. Each modal
// dialog works on module state set up by its Run function: the caller's values and the
// working copies that only OK hands back.
#include <cstring>
#include <iterator>
#include <string>

#include "options/options.h"
#include "platform/kernel/module.h"
#include "resources/command_ids.h"

namespace options {
namespace {

// The group box "File Mode", its two buttons, the label and the field: what only the file
// destination uses.
constexpr int kFileControls[] = {kPasteFileModeGroup, kPasteOverwriteButton, kPasteAppendButton,
                                 kPasteFileLabel, kPasteFileEdit};

// The caller's struct, set by RunPasteOptions while its modal dialog runs and null otherwise; the
// functions below use it without a check, so they may run only inside that dialog.
PasteOptions* gPaste = nullptr;
// The settings as the dialog found them: a refused OK has already changed them, and Cancel
// puts them back.
PasteOptions gPasteAtOpening{};
// The clicked choices live in these two copies until AcceptPasteDialog writes them through gPaste.
std::int16_t gDestinationCopy = 0;
std::int16_t gModeCopy = 0;

std::int16_t* gRightButton = nullptr;
std::int16_t gRightButtonCopy = 0;

CodePage* gCodePage = nullptr;
const std::string* gCodePageSample = nullptr;
bool gCodePageChosen = false;

// The notification code is in the high word of lParam, the button's id in wParam; other
// notifications, such as a double click, must not change the choice.
bool IsClick(LPARAM lParam) { return HIWORD(std::uintptr_t(lParam)) == BN_CLICKED; }

void SelectFileName(HWND dialog) {
  // The selection's start is the low word and its end the high word: 0 to 0x7FFF covers the whole
  // name, which is shorter than _MAX_PATH.
  SendDlgItemMessage(dialog, kPasteFileEdit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
}

void EnableFileControls(HWND dialog, BOOL enable) {
  for (int id : kFileControls) EnableWindow(GetDlgItem(dialog, id), enable);
}

void InitPasteDialog(HWND dialog) {
  gPasteAtOpening = *gPaste;
  gDestinationCopy = gPaste->dest;
  gModeCopy = gPaste->mode;
  SetDlgItemText(dialog, kPasteFileEdit, gPaste->file);
  // One less than _MAX_PATH, because PasteOptions::file also has to hold the NUL.
  SendDlgItemMessage(dialog, kPasteFileEdit, EM_LIMITTEXT, _MAX_PATH - 1, 0);
  CheckRadioButton(dialog, kPasteClipboardButton, kPasteFileButton, gPaste->dest);
  CheckRadioButton(dialog, kPasteOverwriteButton, kPasteAppendButton, gPaste->mode);
  // Only the clipboard's id turns the file controls off; another stored value leaves them as the
  // template made them, with the name selected.
  if (gPaste->dest == kPasteClipboardButton)
    EnableFileControls(dialog, FALSE);
  else
    SelectFileName(dialog);
}

void ChooseDestination(HWND dialog, int button) {
  CheckRadioButton(dialog, kPasteClipboardButton, kPasteFileButton, button);
  gDestinationCopy = std::int16_t(button);
  // Read back after CheckRadioButton has moved the check, so the file controls follow the button
  // now shown: a click on kPasteFileButton enables all five and selects the name.
  bool clipboard = IsDlgButtonChecked(dialog, kPasteClipboardButton) == BST_CHECKED;
  EnableFileControls(dialog, !clipboard);
  if (!clipboard) SelectFileName(dialog);
}

// A refusal: the message, then the name ready to be typed over.
void RefuseFileName(HWND dialog, const char* message) {
  MessageBox(dialog, message, nullptr, MB_OK | MB_ICONSTOP);
  SetFocus(GetDlgItem(dialog, kPasteFileEdit));
  SelectFileName(dialog);
}

// For the clipboard the dialog ends at once, so a changed mode or an edited name is dropped and
// the caller keeps the old ones. For the file both are stored before the name is tested, since the
// tests read gPaste->file; a refusal skips EndDialog, and the user can correct the name or cancel.
void AcceptPasteDialog(HWND dialog) {
  gPaste->dest = gDestinationCopy;
  if (gPaste->dest != kPasteFileButton) {
    EndDialog(dialog, IDOK);
    return;
  }
  gPaste->mode = gModeCopy;
  GetDlgItemText(dialog, kPasteFileEdit, gPaste->file, int(sizeof gPaste->file));
  if (gPaste->file[0] == '\0')
    RefuseFileName(dialog, "No paste file name entered.");
  else if (!CheckPathForm(gPaste->file))
    RefuseFileName(dialog, "Invalid file name format.");
  else
    EndDialog(dialog, IDOK);
}

BOOL PASTEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitPasteDialog(dialog);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = int(wParam);
  switch (id) {
    case kPasteClipboardButton:
    case kPasteFileButton:
      if (IsClick(lParam)) ChooseDestination(dialog, id);
      return TRUE;
    case kPasteOverwriteButton:
    case kPasteAppendButton:
      if (IsClick(lParam)) {
        CheckRadioButton(dialog, kPasteOverwriteButton, kPasteAppendButton, id);
        gModeCopy = std::int16_t(id);
      }
      return TRUE;
    case IDOK:
      AcceptPasteDialog(dialog);
      return TRUE;
    case IDCANCEL:
      *gPaste = gPasteAtOpening;
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL RBUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    gRightButtonCopy = *gRightButton;
    CheckRadioButton(dialog, kRightDoubleClick, kRightTableOfContents, gRightButtonCopy);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int id = int(wParam);
  // The range test relies on the right button ids being consecutive and on IDOK and IDCANCEL lying
  // outside them.
  if (id >= kRightDoubleClick && id <= kRightTableOfContents) {
    if (IsClick(lParam)) {
      CheckRadioButton(dialog, kRightDoubleClick, kRightTableOfContents, id);
      gRightButtonCopy = std::int16_t(id);
    }
    return TRUE;
  }
  if (id == IDOK) *gRightButton = gRightButtonCopy;
  if (id == IDOK || id == IDCANCEL) {
    EndDialog(dialog, id);
    return TRUE;
  }
  return FALSE;
}

// The list holds the pages in the order of kCodePages, one a row.
void SelectCodePage(HWND dialog, CodePage page) {
  for (std::size_t i = 0; i < std::size(kCodePages); ++i)
    if (kCodePages[i] == page)
      SendDlgItemMessage(dialog, kCodePageList, LB_SETCURSEL, WPARAM(i), 0);
}

void AcceptCodePage(HWND dialog) {
  LRESULT row = SendDlgItemMessage(dialog, kCodePageList, LB_GETCURSEL, 0, 0);
  if (row >= 0 && std::size_t(row) < std::size(kCodePages)) {
    *gCodePage = kCodePages[std::size_t(row)];
    gCodePageChosen = true;
  }
  EndDialog(dialog, IDOK);
}

BOOL CPAGEDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    for (CodePage page : kCodePages) {
      std::string row = std::to_string(CodePageNumber(page));
      SendDlgItemMessage(dialog, kCodePageList, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(row.c_str()));
    }
    SelectCodePage(dialog, *gCodePage);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (int(wParam)) {
    case kCodePageGuess:
      SelectCodePage(dialog, GuessCodePage(reinterpret_cast<const BYTE*>(gCodePageSample->data()),
                                           gCodePageSample->size()));
      return TRUE;
    case kCodePageList:
      if (HIWORD(std::uintptr_t(lParam)) == LBN_DBLCLK) AcceptCodePage(dialog);
      return TRUE;
    case IDOK:
      AcceptCodePage(dialog);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
    EndDialog(dialog, int(wParam));
    return TRUE;
  }
  return FALSE;
}

void RunModal(HWND owner, const char* templateName, DLGPROC procedure) {
  HINSTANCE instance = GetWindowInstance(owner);
  DLGPROC instanceProcedure = MakeProcInstance(procedure, instance);
  // DialogBox returns once the dialog has ended, so the procedure instance can be freed right
  // after it and the caller can clear its module pointer.
  DialogBox(instance, templateName, owner, instanceProcedure);
  FreeProcInstance(instanceProcedure);
}

}  // namespace

void RunPasteOptions(HWND owner, PasteOptions* options) {
  // Without a place for the result no dialog is shown.
  if (!options) return;
  gPaste = options;
  RunModal(owner, "OPASTEDLG", PASTEDLGPROC);
  gPaste = nullptr;
}

void RunRightButtonOptions(HWND owner, std::int16_t* rightButton) {
  if (!rightButton) return;
  gRightButton = rightButton;
  RunModal(owner, "RBUTDLG", RBUTDLGPROC);
  gRightButton = nullptr;
}

bool RunCodePageOptions(HWND owner, CodePage* page, const std::string& sample) {
  if (!page) return false;
  gCodePage = page;
  gCodePageSample = &sample;
  gCodePageChosen = false;
  RunModal(owner, "CPAGEDLG", CPAGEDLGPROC);
  gCodePage = nullptr;
  gCodePageSample = nullptr;
  return gCodePageChosen;
}

void RunAbout(HWND owner) { RunModal(owner, "ABOUTDLG", ABOUTDLGPROC); }

}  // namespace options
