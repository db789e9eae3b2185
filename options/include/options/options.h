// SPDX-License-Identifier: MIT
// The Options menu's dialogs, Save Options and the About box.
//
// The option values are the ids of the radio buttons that stand for them (named in
// resources/command_ids.h): paste destination kPasteClipboardButton or kPasteFileButton,
// paste mode kPasteOverwriteButton or kPasteAppendButton, right button kRightDoubleClick
// to kRightTableOfContents. A value outside its range checks no button and stays as it
// is unless the user picks one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/dos.h"
#include "platform/kernel/oem.h"
#include "platform/user/user.h"

namespace options {

struct PasteOptions {
  char file[_MAX_PATH];  // the paste file, NUL-terminated
  std::int16_t mode;     // kPasteOverwriteButton or kPasteAppendButton
  std::int16_t dest;     // kPasteClipboardButton or kPasteFileButton
};

// "Paste Options" (OPASTEDLG), modal, owned by `owner`. OK stores the destination; with
// the file destination also the mode and the file name, and an empty name or one that
// does not survive CheckPathForm is refused with a message while the dialog stays open.
// Cancel, also after a refused OK, leaves the options as they were when the dialog opened.
void RunPasteOptions(HWND owner, PasteOptions* options);

// "Right Button Commands" (RBUTDLG), modal; OK stores the choice.
void RunRightButtonOptions(HWND owner, std::int16_t* rightButton);

// "Code Page" (CPAGEDLG), modal: the supported pages with *page selected; "Guess" selects
// the one GuessCodePage gives for `sample`, the text of the file. OK stores the selection
// and gives true; Cancel leaves *page alone.
bool RunCodePageOptions(HWND owner, CodePage* page, const std::string& sample);

// "About Windows Tarnview" (ABOUTDLG), modal.
void RunAbout(HWND owner);

struct SavedOptions {
  const char* pasteFile;
  std::int16_t pasteMode;
  std::int16_t pasteDest;
  std::int16_t rightButton;
  std::int16_t underlineHotspots;  // the View menu's switches, 1 or 0
  std::int16_t statusLine;
  // The pages the Code Page dialog gave, by the base name of their help files: saved in
  // section "CodePages", where the viewer reads them.
  std::vector<std::pair<std::string, CodePage>> codePages;
};
// Writes the six keys, numbers in decimal, to the section "WinTarnview" of "KVX.INI",
// and the code pages to its section "CodePages".
// A write that fails is reported with the file and the system's reason in a message box
// owned by `owner`, and false is returned; the file then keeps what it held.
bool SaveOptions(HWND owner, const SavedOptions& saved);

// True when splitting the name into drive, directory, base name and extension and
// joining them again gives the same text: only a part too long for its buffer fails.
bool CheckPathForm(const char* text);

}  // namespace options
