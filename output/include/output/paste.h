// Paste Topic: the topic on screen as text, to the clipboard or the paste file.
//
// The paste text is "Topic: " and the title, an empty line, then every display line below
// the frozen ones, each line ended by CR LF, in UTF-8 (each OEM character as the glyph it
// shows on screen). The file gets exactly these bytes; the clipboard gets them with a NUL,
// as CF_TEXT.
#pragma once

#include "output/topic_text.h"
#include "platform/user.h"
#include "resources/commands.h"

constexpr int kPasteToClipboard = kPasteClipboardButton;
constexpr int kPasteAppend = kPasteAppendButton;

// Writes the paste text to `fileName`: added at its end when mode is kPasteAppend (a
// file that does not exist is then an error), otherwise into the file created or emptied.
// A file that cannot be opened is reported, with the system's reason, in a message box
// owned by the window.
void PasteTopicToFile(HWND window, const TopicText& topic, const char* fileName, int mode);
// Hands the paste text to the clipboard, owned by the window.
void PasteTopicToClipboard(HWND window, const TopicText& topic);
