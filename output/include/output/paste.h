// SPDX-License-Identifier: MIT
// Paste Topic: the topic on screen as text, to the clipboard or the paste file.
//
// The paste text is "Topic: " and the title, an empty line, then every display line below
// the frozen ones, each line ended by CR LF, in UTF-8 (each OEM character as the glyph it
// shows on screen). The file gets exactly these bytes; the clipboard gets them with a NUL,
// as CF_TEXT.
#pragma once

#include "output/topic_text.h"
#include "platform/user/user.h"
#include "resources/command_ids.h"

constexpr int kPasteToClipboard = kPasteClipboardButton;
constexpr int kPasteAppend = kPasteAppendButton;

// How a paste into the file ended.
struct PasteFileResult {
  bool opened = true;  // false: the file could not be opened or created
  int error = 0;       // the errno value of the failure (ENOSPC, EACCES...); 0: all written
};

// Writes the paste text to `fileName`: added at its end when mode is kPasteAppend (a
// file that does not exist is then an error), otherwise in place of the file's content.
// Nothing is lost on a failure: an overwrite goes to a temporary file beside the paste
// file that replaces it only once every byte is written, and an append that fails cuts
// the file back to its old length. Symbolic links are followed as platform/link_policy.h
// allows.
// A file that cannot be opened is reported, with the system's reason, in a message box
// owned by the window; a failed write is only returned.
PasteFileResult PasteTopicToFile(HWND window, const TopicText& topic, const char* fileName,
                                 int mode);
// The message for a paste whose writing failed (result.error with result.opened), owned
// by the window, with the system's reason.
void ReportPasteWriteFailure(HWND window, const char* fileName, int error);
// Hands the paste text to the clipboard, owned by the window.
void PasteTopicToClipboard(HWND window, const TopicText& topic);
