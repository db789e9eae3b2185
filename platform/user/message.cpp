// SPDX-License-Identifier: MIT
// The message queue, sending and dispatching, the default window procedure and the
// accelerator tables.
#include <time.h>

#include <algorithm>
#include <cstring>

#include "wm.h"

#include <platform/user/user_testing.h>

namespace wm {
namespace {

std::deque<MSG> gQueue;
// Quitting is a flag and not a queued message, so that everything posted goes out before WM_QUIT,
// even what is posted after the request.
bool gQuitPending = false;
int gQuitCode = 0;
// The flags of the last key message fetched, which GetKeyState answers from.
LPARAM gLastKeyFlags = 0;
platform_testing::TickSource gTickSource = nullptr;
std::vector<std::vector<ACCEL>> gAcceleratorTables;

bool Matches(const MSG& message, HWND window, UINT first, UINT last) {
  // A window filter also lets through messages for its children.
  if (window && message.hwnd != window && !IsChild(window, message.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return message.message >= first && message.message <= last;
}

// Takes the oldest message that matches and leaves those skipped over in their order.
bool TakePosted(MSG* out, HWND window, UINT first, UINT last, bool remove) {
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    *out = *it;
    if (remove) gQueue.erase(it);
    return true;
  }
  return false;
}

// Makes up a paint message from the invalid areas; nothing is queued. Top-level windows come
// first, then the rest in table order. The same window is found again until its invalid area is
// cleared.
bool FindPaint(MSG* out) {
  auto needsPaint = [](const WindowRecord& w) {
    return !cells::IsEmpty(w.invalid) && IsWindowVisible(w.handle) &&
           !(TopLevelOf(w.handle) && TopLevelOf(w.handle)->minimized);
  };
  for (HWND top : ZOrder()) {
    WindowRecord* window = Find(top);
    if (window && needsPaint(*window)) {
      *out = MSG{top, WM_PAINT, 0, 0, 0, {0, 0}};
      return true;
    }
  }
  for (auto& record : Table())
    if (record && needsPaint(*record)) {
      *out = MSG{record->handle, WM_PAINT, 0, 0, 0, {0, 0}};
      return true;
    }
  return false;
}

// One step of fetching: a posted message, the quit request, one input event, a paint.
// Returns 1 with a message, 0 when nothing is there, -1 when an input event was used.
int Step(MSG* out, HWND window, UINT first, UINT last, bool remove, bool wait) {
  // The hangup comes before everything else and is never used up, so every later fetch gives
  // WM_QUIT again.
  if (gHangup) {
    *out = MSG{0, WM_QUIT, WPARAM(gQuitCode), 0, 0, {0, 0}};
    return 1;
  }
  // Posted messages come before new input, so the results of one event are handled before the next
  // event is read.
  if (TakePosted(out, window, first, last, remove)) return 1;
  if (gQuitPending) {
    // A mere look at the quit request leaves it in place for the fetch that removes it.
    if (remove) gQuitPending = false;
    *out = MSG{0, WM_QUIT, WPARAM(gQuitCode), 0, 0, {0, 0}};
    return 1;
  }
  backend::Backend* backend = backend::Current();
  if (backend) {
    backend::Event event = backend->NextEvent(false);
    if (event.kind != backend::Event::kNone) {
      // The event may have posted messages or none at all, so the caller is told to start again
      // from the top.
      HandleInput(event);
      return -1;
    }
  }
  if (FindPaint(out) && Matches(*out, window, first, last)) return 1;
  // The screen is updated only when no message, input or paint was returned, so a burst of changes
  // shows up as one picture.
  ComposeAndPresent();
  if (wait && backend) {
    HandleInput(backend->NextEvent(true));
    return -1;
  }
  // Without a backend no input can ever come, and waiting would never end. The hangup makes the
  // next step return WM_QUIT.
  if (wait && !backend) {
    gHangup = true;
    return -1;
  }
  return 0;
}

}  // namespace

bool gHangup = false;

void Post(const MSG& message) { gQueue.push_back(message); }

void RemoveMessagesFor(HWND window) {
  gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(),
                              [window](const MSG& m) { return m.hwnd == window; }),
               gQueue.end());
}

// The accelerator tables go too, so handles from LoadAccelerators do not outlive this call.
void ResetMessages() {
  gQueue.clear();
  gQuitPending = false;
  gQuitCode = 0;
  gHangup = false;
  gAcceleratorTables.clear();
}

}  // namespace wm

using namespace wm;

// Milliseconds from a clock that is not changed when the time of day is set: 2 s and 500000000 ns
// give 2500. The value wraps when DWORD is full, so compare times by subtracting them.
DWORD GetTickCount() {
  if (gTickSource) return gTickSource();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                            static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

namespace platform_testing {
// A null source brings back the system clock.
void SetTickSource(TickSource source) { gTickSource = source; }
}  // namespace platform_testing

// Waits until there is a message. WM_QUIT is the one that returns FALSE, which ends the usual
// message loop, and it comes through whatever the filter is.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last) {
  MSG scratch;
  if (!message) message = &scratch;
  for (;;) {
    int result = Step(message, window, first, last, true, true);
    if (result == 1) {
      if (message->message == WM_KEYDOWN || message->message == WM_CHAR)
        gLastKeyFlags = message->lParam;
      return message->message == WM_QUIT ? FALSE : TRUE;
    }
  }
}

// Does not wait, but still handles all input that is ready before it says there is nothing. Unlike
// GetMessage it returns TRUE for WM_QUIT, so the caller must test for that itself.
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  MSG scratch;
  if (!message) message = &scratch;
  for (;;) {
    int result = Step(message, window, first, last, remove & PM_REMOVE, false);
    if (result == 0) return FALSE;
    if (result == 1) {
      if (message->message == WM_KEYDOWN || message->message == WM_CHAR)
        gLastKeyFlags = message->lParam;
      return TRUE;
    }
  }
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A zero window is accepted and makes a message that belongs to no window.
  if (window && !Find(window)) return FALSE;
  Post(MSG{window, message, wParam, lParam, 0, {0, 0}});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  gQuitPending = true;
  gQuitCode = exitCode;
}

// Calls the window procedure directly, past the queue, so it has run to its end when this returns.
LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* window = Find(handle);
  if (!window || !window->procedure) return 0;
  return window->procedure(handle, message, wParam, lParam);
}

BOOL TranslateMessage(const MSG* message) {
  if (!message || message->message != WM_KEYDOWN) return FALSE;
  // The character that KeyFlags put in bits 16 to 23: 0x00410000 gives 0x41. Keys without a
  // character give 0 and make no WM_CHAR.
  int character = int((message->lParam >> 16) & 0xFF);
  if (character == 0) return FALSE;
  // The character comes next, before any other queued message, as typing expects.
  gQueue.push_front(
      MSG{message->hwnd, WM_CHAR, WPARAM(character), message->lParam, message->time, message->pt});
  return TRUE;
}

LRESULT DispatchMessage(const MSG* message) {
  if (!message || !Find(message->hwnd)) return 0;
  // The procedure may destroy its own window, so the window is looked up again afterwards instead
  // of keeping a pointer across the call.
  LRESULT result = SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
  // A window procedure that leaves its paint request unanswered must not be asked again
  // and again.
  if (message->message == WM_PAINT)
    if (WindowRecord* window = Find(message->hwnd)) window->invalid = RECT{0, 0, 0, 0};
  return result;
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* window = Find(handle);
  if (!window) return 0;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_SETTEXT: {
      const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // A caption set again as it was (the viewer sets it on every paint) changes
      // nothing on screen, so nothing is drawn or sent again.
      if (IsTopLevel(*window) && window->text == text) return TRUE;
      window->text = text;
      if (IsTopLevel(*window)) {
        std::vector<char> utf8;
        for (char c : CaptionText(window->text))
          cells::AppendUtf8(utf8, ScreenGlyph(static_cast<unsigned char>(c)));
        if (backend::Current() && !(window->style & WS_POPUP))
          backend::Current()->SetTitle(std::string(utf8.begin(), utf8.end()));
      }
      InvalidateAll(*window);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0) return 0;
      std::size_t count = std::min(window->text.size(), std::size_t(wParam) - 1);
      std::memcpy(buffer, window->text.data(), count);
      buffer[count] = '\0';
      return LRESULT(count);
    }
    case WM_GETTEXTLENGTH:
      return LRESULT(window->text.size());
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_SYSCOMMAND:
      if (wParam == SC_CLOSE && CloseAllowed(handle)) SendMessage(handle, WM_CLOSE, 0, 0);
      if (wParam == SC_MINIMIZE) ShowWindow(handle, SW_MINIMIZE);
      if (wParam == SC_RESTORE) ShowWindow(handle, SW_RESTORE);
      return 0;
    default:
      return 0;
  }
}

// Tells the modifiers as they were at the last key message fetched, not as they are now. A held
// key gives -128, a negative number with the high bit set; keys other than the three modifiers
// give 0.
int GetKeyState(int virtualKey) {
  LPARAM flag = virtualKey == VK_CONTROL ? KF_CONTROL
                : virtualKey == VK_SHIFT ? KF_SHIFT
                : virtualKey == VK_MENU  ? KF_ALT
                                         : 0;
  return (flag && (gLastKeyFlags & flag)) ? -128 : 0;
}

HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
  const ResourceTable* table = InstanceResources(instance);
  if (!table || !name) return 0;
  for (const AcceleratorTemplate& accelerators : table->accelerators) {
    if (lstrcmpi(accelerators.name, name) != 0) continue;
    // The entries are copied, and the handle is the new table count, so 0 stays free to mean
    // failure. Loading the same name twice makes two tables.
    gAcceleratorTables.emplace_back(accelerators.entries.begin(), accelerators.entries.end());
    return HACCEL(gAcceleratorTables.size());
  }
  return 0;
}

// Returns 1 when the message was turned into a command; the caller should then not translate or
// dispatch it as well.
int TranslateAccelerator(HWND window, HACCEL table, const MSG* message) {
  if (!message || table == 0 || table > gAcceleratorTables.size()) return 0;
  if (message->message != WM_KEYDOWN && message->message != WM_CHAR) return 0;
  if (message->hwnd != window && !IsChild(window, message->hwnd)) return 0;
  if (!AcceptsInput(window)) return 0;
  bool isKey = message->message == WM_KEYDOWN;
  BYTE modifiers =
      BYTE(((message->lParam & KF_CONTROL) ? FCONTROL : 0) |
           ((message->lParam & KF_SHIFT) ? FSHIFT : 0) | ((message->lParam & KF_ALT) ? FALT : 0));
  for (const ACCEL& entry : gAcceleratorTables[table - 1]) {
    bool virtualEntry = entry.fVirt & FVIRTKEY;
    // Virtual key entries match only WM_KEYDOWN and character entries only WM_CHAR.
    if (virtualEntry != isKey || entry.key != message->wParam) continue;
    // Modifiers must match exactly, so an entry for Ctrl+S does not fire on Ctrl+Shift+S. For
    // characters only Alt is tested, since Shift already shows in the character itself.
    if (isKey && (entry.fVirt & (FCONTROL | FSHIFT | FALT)) != modifiers) continue;
    if (!isKey && (message->lParam & KF_ALT)) continue;
    // The 1 in the high word tells this command from one chosen in a menu, which has 0 there. It
    // is sent, not posted, so it is finished before the return.
    SendMessage(window, WM_COMMAND, entry.cmd, MAKELONG(0, 1));
    return 1;
  }
  return 0;
}
