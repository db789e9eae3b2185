// SPDX-License-Identifier: MIT
// Message boxes: a framed popup window of the layer's own class, run modally with the
// owner disabled.
#include <platform/user/user_testing.h>

#include <algorithm>

#include "wm.h"

namespace wm {
namespace {

// Shows a message in a framed popup and waits for the answer before returning to the caller.
// MessageBox fills a BoxState on its own stack, puts a pointer to it in gOpenBoxes, creates the
// window and runs a message loop. The window procedure finds that state by handle, and a key,
// click or close request calls Finish, whose done flag ends the loop. Painting and click testing
// both place the buttons with ButtonsWidth, so they must change together.
constexpr const char* kBoxClass = "#MessageBox";
constexpr int kMaxTextWidth = 60;

struct BoxState {
  HWND box = 0;
  std::vector<std::string> lines;
  std::string iconLine;  // UTF-8
  std::vector<std::pair<int, const char*>> buttons;
  int focusButton = 0;
  // Zero means that no button was chosen; MessageBox then answers IDOK.
  int result = 0;
  bool done = false;
};
// Points into the stack frames of running MessageBox calls, innermost last, so each call must take
// its entry out before it returns.
std::vector<BoxState*> gOpenBoxes;
std::vector<platform_testing::MessageBoxRecord> gRecords;

BoxState* StateOf(HWND box) {
  for (BoxState* state : gOpenBoxes)
    if (state->box == box) return state;
  return nullptr;
}

// Splits at newlines, then breaks long lines at the last space that fits. With width 10, "hello
// brave world" becomes "hello", "brave", "world". Empty text still gives one empty line.
std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (int(line.size()) > width) {
      std::size_t cut = line.rfind(' ', std::size_t(width));
      // A word with no usable space is cut hard at the width; accepting a cut of 0 would push an
      // empty line for a leading space.
      if (cut == std::string::npos || cut == 0) cut = std::size_t(width);
      lines.push_back(line.substr(0, cut));
      line = line.substr(cut < line.size() && line[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string IconLine(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND:
      return "(X) Stop";
    case MB_ICONEXCLAMATION:
      return "/!\\ Warning";
    case MB_ICONASTERISK:
      return "(i) Information";
    case MB_ICONQUESTION:
      return "(?) Question";
    default:
      return "";
  }
}

// Both forms add four characters, so moving the focus never shifts the other buttons.
std::string ButtonLabel(const char* text, bool focused) {
  return std::string(focused ? "[ " : "  ") + text + (focused ? " ]" : "  ");
}

// Counts one blank column between labels and none after the last: Yes and No take 7 + 1 + 6 = 14.
int ButtonsWidth(const BoxState& state) {
  int width = 0;
  for (auto& button : state.buttons) width += int(ButtonLabel(button.second, true).size()) + 1;
  return width - 1;
}

void Paint(HWND box, BoxState& state) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(box, &paint);
  WindowRecord* window = Find(box);
  COLORREF back = RGB(192, 192, 192);
  SetBkColor(dc, back);
  SetTextColor(dc, RGB(0, 0, 0));
  int y = 1;
  if (!state.iconLine.empty()) {
    PutText(window->surface, 2, y, state.iconLine, RGB(128, 0, 0), back,
            RECT{0, 0, window->surface.width, window->surface.height}, cells::kBold);
    y += 2;
  }
  for (const std::string& line : state.lines) TextOut(dc, 2, y++, line.c_str(), int(line.size()));
  int x = (window->surface.width - ButtonsWidth(state)) / 2;
  // The buttons sit on the second row from the bottom, which the click test in CALLBACK_Box also
  // assumes.
  y = window->surface.height - 2;
  for (std::size_t i = 0; i < state.buttons.size(); ++i) {
    std::string label = ButtonLabel(state.buttons[i].second, int(i) == state.focusButton);
    TextOut(dc, x, y, label.c_str(), int(label.size()));
    x += int(label.size()) + 1;
  }
  EndPaint(box, &paint);
}

void Finish(BoxState& state, int result) {
  state.result = result;
  state.done = true;
}

LRESULT CALLBACK_Box(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  BoxState* state = StateOf(box);
  // Until CreateWindow has returned, state.box is still 0, so earlier messages find no state and
  // get the default handling.
  if (!state) return DefWindowProc(box, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      Paint(box, *state);
      return 0;
    case WM_KEYDOWN: {
      int count = int(state->buttons.size());
      if (wParam == VK_RETURN || wParam == VK_SPACE)
        Finish(*state, state->buttons[std::size_t(state->focusButton)].first);
      else if (wParam == VK_ESCAPE)
        Finish(*state, count == 1 ? state->buttons[0].first : IDCANCEL);
      else if (wParam == VK_TAB || wParam == VK_RIGHT || wParam == VK_LEFT) {
        // Adding count - 1 modulo count steps back by one without going negative.
        int step = (wParam == VK_LEFT || (lParam & KF_SHIFT)) ? count - 1 : 1;
        state->focusButton = (state->focusButton + step) % count;
        InvalidateRect(box, nullptr, TRUE);
      }
      return 0;
    }
    case WM_CHAR: {
      // Typing a button's first letter picks it in either case, so labels shown together need
      // different initials.
      for (auto& button : state->buttons)
        if (ascii::Lower(int(wParam & 0xFF)) == ascii::Lower(int(button.second[0])))
          Finish(*state, button.first);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      WindowRecord* window = Find(box);
      int x = LOWORD(WPARAM(lParam)), y = HIWORD(WPARAM(lParam));
      if (!window || y != window->surface.height - 2) return 0;
      // In a client area 40 wide, Yes and No start at (40 - 14) / 2 = 13: Yes covers columns 13 to
      // 19, No covers 21 to 26.
      int left = (window->surface.width - ButtonsWidth(*state)) / 2;
      for (auto& button : state->buttons) {
        int width = int(ButtonLabel(button.second, true).size());
        if (x >= left && x < left + width) Finish(*state, button.first);
        left += width + 1;
      }
      return 0;
    }
    case WM_CLOSE:
      // Closing only records an answer; MessageBox destroys the window itself once its loop ends.
      Finish(*state, state->buttons.size() == 1 ? state->buttons[0].first : IDCANCEL);
      return 0;
    default:
      return DefWindowProc(box, message, wParam, lParam);
  }
}

void RegisterBoxClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = CALLBACK_Box;
  wc.hbrBackground = GetStockObject(LTGRAY_BRUSH);
  wc.lpszClassName = kBoxClass;
  RegisterClass(&wc);
}

std::string OneLineUtf8(const std::string& oem) {
  std::string line;
  for (char c : oem) {
    if (c == '\r') continue;
    char bytes[kUtf8MaxBytes];
    int size = EncodeUtf8(c == '\n' ? U' ' : ScreenGlyph(static_cast<unsigned char>(c)), bytes);
    line.append(bytes, std::size_t(size));
  }
  return line;
}

}  // namespace

void ResetMessageBoxes() {
  gOpenBoxes.clear();
  gRecords.clear();
}

}  // namespace wm

using namespace wm;

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  RegisterBoxClass();
  BoxState state;
  std::string body = text ? text : "";
  // An 80-column screen gives 60, a 40-column one 32, and the width never drops below 10.
  int maxWidth = std::max(10, std::min(kMaxTextWidth, ScreenWidth() - 8));
  state.lines = Wrap(body, maxWidth);
  state.iconLine = IconLine(type);
  if ((type & 0x0F) == MB_OKCANCEL)
    state.buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
  else if ((type & 0x0F) == MB_YESNO)
    state.buttons = {{IDYES, "Yes"}, {IDNO, "No"}};
  else
    state.buttons = {{IDOK, "OK"}};
  std::string title = caption ? caption : "Error";
  // When the backend takes the message itself, no window opens and nothing is recorded. The
  // buttons must be set by now, as the answer depends on their number.
  if (backend::Current() && backend::Current()->ReportMessage(OneLineUtf8(body)))
    return state.buttons.size() == 1 ? IDOK : IDCANCEL;

  int textWidth = int(state.iconLine.size());
  for (const std::string& line : state.lines) textWidth = std::max(textWidth, int(line.size()));
  // "Save changes?" with title "App", Yes and No and no icon needs max(13, 14, 13) = 14 columns,
  // so the window is 20 by 7 and starts at 30, 9 on an ownerless 80 by 25 screen.
  textWidth = std::max({textWidth, ButtonsWidth(state), int(title.size()) + 10});
  int clientWidth = std::min(textWidth + 4, ScreenWidth() - 2);
  int clientHeight = int(state.lines.size()) + (state.iconLine.empty() ? 0 : 2) + 4;
  int width = clientWidth + 2, height = std::min(clientHeight + 2, ScreenHeight());
  RECT over{0, 0, ScreenWidth(), ScreenHeight()};
  if (WindowRecord* ownerRecord = TopLevelOf(owner); ownerRecord && ownerRecord->visible)
    over = ScreenRectOf(*ownerRecord);
  int x = std::max(0, over.left + (over.right - over.left - width) / 2);
  int y = std::max(0, over.top + (over.bottom - over.top - height) / 2);

  HWND ownerTop = TopLevelOf(owner) ? TopLevelOf(owner)->handle : 0;
  HWND previousFocus = GetFocus();
  gOpenBoxes.push_back(&state);
  state.box = CreateWindow(kBoxClass, title.c_str(), WS_POPUP | WS_DLGFRAME | WS_SYSMENU, x, y,
                           width, height, ownerTop, 0, 0, 0);
  if (gTestRecorder) gRecords.push_back({state.box, owner, body, title, type});
  // Only an owner that was enabled is enabled again later, so a nested box with the same owner
  // leaves it disabled for the outer one.
  bool disabledOwner = ownerTop && IsWindowEnabled(ownerTop);
  if (disabledOwner) EnableWindow(ownerTop, FALSE);
  ShowWindow(state.box, SW_SHOW);
  SetFocus(state.box);

  MSG message;
  while (!state.done && IsWindow(state.box)) {
    if (!GetMessage(&message, 0, 0, 0)) {
      // The quit message was meant for the outer loop, so it is posted again with its exit code
      // unless gHangup is set.
      if (!gHangup) PostQuitMessage(int(message.wParam));
      Finish(state, state.buttons.size() == 1 ? IDOK : IDCANCEL);
      break;
    }
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  if (disabledOwner) EnableWindow(ownerTop, TRUE);
  // The entry goes before DestroyWindow, so messages sent during destruction no longer reach this
  // state.
  gOpenBoxes.erase(std::remove(gOpenBoxes.begin(), gOpenBoxes.end(), &state), gOpenBoxes.end());
  DestroyWindow(state.box);
  // Handlers run by the loop may have destroyed the window that had the focus.
  if (IsWindow(previousFocus)) SetFocus(previousFocus);
  return state.result ? state.result : IDOK;
}

BOOL MessageBeep(UINT) { return TRUE; }

namespace platform_testing {
const std::vector<MessageBoxRecord>& MessageBoxesShown() { return gRecords; }
void ClearMessageBoxes() { gRecords.clear(); }
// Gives the innermost box, or 0 when none is open.
HWND OpenMessageBox() { return gOpenBoxes.empty() ? 0 : gOpenBoxes.back()->box; }
}  // namespace platform_testing
