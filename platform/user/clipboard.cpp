// SPDX-License-Identifier: MIT
// The clipboard: the layer keeps the text, and closing the clipboard after a change hands
// it to the desktop's clipboard.
#include <platform/kernel/process.h>
#include <platform/user/user_testing.h>

#include <cstdlib>
#include <cstring>

#include "wm.h"

namespace wm {
namespace {

struct Clipboard {
  bool open = false;
  HWND owner = 0;
  bool changed = false;
  HGLOBAL text = 0;
  UINT format = 0;  // CF_OEMTEXT: CP437 bytes; CF_TEXT: UTF-8, the desktop's own form
  std::string desktopText;
};
Clipboard gClipboard;

void FreeData() {
  if (gClipboard.text) GlobalFree(gClipboard.text);
  gClipboard.text = 0;
  gClipboard.format = 0;
}

std::string LayerText() {
  if (!gClipboard.text) return "";
  const char* bytes = static_cast<const char*>(GlobalLock(gClipboard.text));
  if (!bytes) return "";
  std::size_t size = GlobalSize(gClipboard.text);
  std::string text(bytes, strnlen(bytes, size));
  GlobalUnlock(gClipboard.text);
  return text;
}

// OEM text (of the page on screen, CR LF lines) to the desktop's UTF-8 with LF lines.
std::string DesktopForm(const std::string& oem) {
  std::string utf8;
  for (std::size_t i = 0; i < oem.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(oem[i]);
    if (c == '\r' && i + 1 < oem.size() && oem[i + 1] == '\n') continue;
    char encoded[kUtf8MaxBytes];
    utf8.append(encoded, std::size_t(EncodeUtf8(OemToUnicode(c, ScreenCodePage()), encoded)));
  }
  return utf8;
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The desktop's clipboard program for this session, or none (the terminal's own then).
std::vector<std::string> Helper() {
  if (Set("WAYLAND_DISPLAY") && process::InPath("wl-copy")) return {"wl-copy"};
  if (Set("DISPLAY") && process::InPath("xclip")) return {"xclip", "-selection", "clipboard"};
  if (Set("DISPLAY") && process::InPath("xsel")) return {"xsel", "--clipboard", "--input"};
  return {};
}

bool Export(const std::string& utf8, std::string* error) {
  gClipboard.desktopText = utf8;
  std::vector<std::string> helper = Helper();
  if (helper.empty()) {
    backend::Backend* backend = backend::Current();
    if (backend && backend->SetTerminalClipboard(utf8)) return true;
    *error = "There is no clipboard to copy to: no desktop clipboard program and no terminal.";
    return false;
  }
  process::Outcome outcome = process::Run(helper, utf8, false);
  if (outcome.exitStatus == 0) return true;
  *error = outcome.error;
  return false;
}

}  // namespace

void ResetClipboard() {
  FreeData();
  gClipboard = Clipboard{};
}

}  // namespace wm

using namespace wm;

BOOL OpenClipboard(HWND owner) {
  if (gClipboard.open) return FALSE;
  gClipboard.open = true;
  gClipboard.owner = owner;
  gClipboard.changed = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!gClipboard.open) return FALSE;
  FreeData();
  gClipboard.changed = true;
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
  if (!gClipboard.open || (format != CF_OEMTEXT && format != CF_TEXT) || !GlobalSize(data))
    return 0;
  if (gClipboard.text != data) FreeData();
  gClipboard.text = data;
  gClipboard.format = format;
  gClipboard.changed = true;
  return data;
}

// The two text formats hold different bytes (UTF-8, CP437), so each is had only as it was set.
HGLOBAL GetClipboardData(UINT format) {
  return gClipboard.text && format == gClipboard.format ? gClipboard.text : 0;
}

BOOL IsClipboardFormatAvailable(UINT format) { return GetClipboardData(format) ? TRUE : FALSE; }

BOOL CloseClipboard() {
  if (!gClipboard.open) return FALSE;
  gClipboard.open = false;
  if (!gClipboard.changed || !gClipboard.text) return TRUE;
  std::string error;
  std::string text = LayerText();
  if (Export(gClipboard.format == CF_TEXT ? text : DesktopForm(text), &error)) return TRUE;
  std::string message = "The text could not be copied to the desktop's clipboard.\n" + error;
  MessageBox(gClipboard.owner, message.c_str(), "Clipboard", MB_ICONEXCLAMATION);
  return FALSE;
}

namespace platform_testing {
std::string ClipboardText() { return LayerText(); }
std::string DesktopClipboardText() { return gClipboard.desktopText; }
}  // namespace platform_testing
