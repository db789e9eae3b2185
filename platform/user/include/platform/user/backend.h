// SPDX-License-Identifier: MIT
// What a backend gives the window manager: input events and a place to show the
// composed desktop. The terminal and the headless backends implement it; the window
// manager is the only caller. Programs never include this header.
#pragma once

#include <platform/gdi/cells.h>
#include <platform/user/user.h>

#include <string>

namespace backend {

// Modifier bits of key and mouse events.
constexpr int kShift = 1;
constexpr int kControl = 2;
constexpr int kAlt = 4;

struct Event {
  enum Kind {
    kNone,
    kKey,        // virtualKey, modifiers, and character (OEM byte, 0 for none)
    kMouseDown,  // button 0 left, 2 right; x, y in screen cells
    kMouseUp,
    kMouseMove,  // with a button held
    kWheel,      // delta -1 up, +1 down
    kResize,     // the backend's size has changed
    kHangup,     // no more input will come: every loop ends
  };
  Kind kind = kNone;
  int virtualKey = 0;
  int character = 0;
  int modifiers = 0;
  int x = 0, y = 0;
  int button = 0;
  int delta = 0;
  DWORD time = 0;  // milliseconds, for double clicks
};

// The key event a typed character makes: letters and digits carry their virtual key,
// Enter, Escape, Tab, Backspace and Space theirs, and other characters none.
Event CharacterKey(int character, int modifiers);

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Shows the whole desktop; the cursor is hidden.
  virtual void Present(const cells::Surface& screen) = 0;
  // The next event; waits for one when `wait` is set, else returns kNone at once.
  virtual Event NextEvent(bool wait) = 0;
  virtual void SetTitle(const std::string& utf8) = 0;
  // Hands text to the clipboard of the terminal itself (OSC 52); false when the backend
  // has no way to.
  virtual bool SetTerminalClipboard(const std::string&) { return false; }
  // A backend without a screen (the program's output is not a terminal) reports a
  // message box's text itself and returns true; the box then takes its default answer.
  virtual bool ReportMessage(const std::string&) { return false; }
};

// The backend in use; the start-up function installs it before the program runs.
void Install(Backend* backend);
Backend* Current();

// The instance handle under which a program's resources are found.
HINSTANCE RegisterInstance(const ResourceTable& resources);

}  // namespace backend
