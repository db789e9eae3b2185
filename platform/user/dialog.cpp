// SPDX-License-Identifier: MIT
// The dialog manager: dialogs built from templates, modal and modeless, their keyboard
// interface, the item functions and the directory lists.
#include <platform/kernel/dos.h>
#include <platform/user/user_testing.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "wm.h"

namespace wm {
namespace {

// Builds dialogs from templates and runs them on top of the window manager. Build creates the
// frame and its controls, enters a DialogState in gDialogs, and only then connects the program's
// procedure and sends WM_INITDIALOG. Keys pass through IsDialogMessage, which tries DialogKey and
// DialogChar before ordinary dispatch. DialogBoxParam adds a message loop that runs until
// EndDialog marks the state as ended, the window goes away or a quit arrives. The item and
// directory functions at the end work by control id and turn into messages to the control.
constexpr const char* kDialogClass = "#Dialog";

struct DialogState {
  // Stays null while Build creates the controls, so messages sent during creation do not reach the
  // program.
  DLGPROC procedure = nullptr;
  std::vector<HWND> controls;  // in template order: the tab order
  bool modal = false;
  // Set by EndDialog and read by the loop in DialogBoxParam, which alone picks up the result.
  bool ended = false;
  int result = 0;
};
// An entry lives from Build until WM_DESTROY. References into a std::map survive the insertion of
// other dialogs, so a nested dialog does not invalidate the state of the outer one.
std::map<HWND, DialogState> gDialogs;
std::vector<platform_testing::DialogRecord> gDialogRecords;

// Null means the window is not a dialog or has already been destroyed. Callers use this to notice
// that a dialog vanished while a message was being handled.
DialogState* DialogOf(HWND dialog) {
  auto found = gDialogs.find(dialog);
  return found == gDialogs.end() ? nullptr : &found->second;
}

LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL handled = FALSE;
  if (DialogState* state = DialogOf(dialog); state && state->procedure)
    handled = state->procedure(dialog, message, wParam, lParam);
  // Erased after the procedure has seen WM_DESTROY, so it can still use its dialog there. The
  // state pointer above is dead from here on.
  if (message == WM_DESTROY) gDialogs.erase(dialog);
  // The answer to WM_INITDIALOG goes back even when it is FALSE, because Build reads it to decide
  // whether to set the focus.
  if (message == WM_INITDIALOG || handled) return handled;
  // A close request the procedure leaves unhandled becomes a cancel command, so one IDCANCEL case
  // covers Escape, the button and closing. The dialog is not destroyed here.
  if (message == WM_CLOSE) {
    SendMessage(dialog, WM_COMMAND, IDCANCEL,
                MAKELONG(WORD(GetDlgItem(dialog, IDCANCEL) & 0xFFFF), BN_CLICKED));
    return 0;
  }
  return DefWindowProc(dialog, message, wParam, lParam);
}

bool Usable(HWND control) {
  WindowRecord* window = Find(control);
  return window && window->visible && window->enabled && TakesFocus(control);
}

// Focus given by the dialog manager: an edit field then has all its text selected.
void FocusControl(HWND control) {
  SetFocus(control);
  // The low word is the start and the high word the end of the selection, so 0 to 0xFFFF covers
  // the whole text.
  if (RoleOf(control) == ControlRole::kEdit)
    SendMessage(control, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
}

// The first pass wants a real tab stop. The second accepts any usable control, so a dialog without
// WS_TABSTOP still gets a focus. The result is 0 when nothing can take it.
HWND FirstTabStop(const DialogState& state) {
  for (HWND control : state.controls)
    if (Usable(control) && (Find(control)->style & WS_TABSTOP)) return control;
  for (HWND control : state.controls)
    if (Usable(control)) return control;
  return 0;
}

// A radio group is entered at its checked button.
HWND CheckedInGroup(HWND control) {
  if (RoleOf(control) != ControlRole::kRadio) return control;
  for (HWND member : GroupOf(control))
    if (RoleOf(member) == ControlRole::kRadio && Usable(member) &&
        SendMessage(member, BM_GETCHECK, 0, 0))
      return member;
  // With no button checked, the group is entered at the control that was asked for.
  return control;
}

// Returns controls.size() when the control is not in the list, so callers must compare before
// indexing.
std::size_t IndexOf(const DialogState& state, HWND control) {
  auto at = std::find(state.controls.begin(), state.controls.end(), control);
  return std::size_t(at - state.controls.begin());
}

// Walks the tab order with wrap-around and stops at the first usable tab stop. A radio button
// reached this way hands the focus to the checked member of its group.
void MoveTab(DialogState& state, bool backwards) {
  std::size_t count = state.controls.size();
  if (count == 0) return;
  std::size_t current = IndexOf(state, GetFocus());
  // A radio button without a tab stop belongs to the stop before it.
  while (current < count && !(Find(state.controls[current])->style & WS_TABSTOP) && current > 0 &&
         RoleOf(state.controls[current]) == ControlRole::kRadio)
    --current;
  // A focus outside the list starts just beyond the end it should enter. With 5 controls, forwards
  // starts at 4 and first tries (4 + 1) % 5 = 0; backwards starts at 0 and first tries (0 + 5 - 1)
  // % 5 = 4.
  std::size_t start = current < count ? current : (backwards ? 0 : count - 1);
  // Running up to and including count brings the search back to the start, so a sole tab stop gets
  // the focus again. Adding count before subtracting keeps the unsigned index from going below
  // zero.
  for (std::size_t step = 1; step <= count; ++step) {
    std::size_t index = backwards ? (start + count - step) % count : (start + step) % count;
    HWND control = state.controls[index];
    if (Usable(control) && (Find(control)->style & WS_TABSTOP)) {
      FocusControl(CheckedInGroup(control));
      return;
    }
  }
  if (HWND first = FirstTabStop(state)) FocusControl(first);
}

void MoveInGroup(HWND focus, bool backwards) {
  std::vector<HWND> group = GroupOf(focus);
  // Hidden and disabled members go before the position is looked up, so the arrows step over them.
  std::erase_if(group, [](HWND control) { return !Usable(control); });
  if (group.size() < 2) return;
  std::size_t at = std::size_t(std::find(group.begin(), group.end(), focus) - group.begin());
  if (at >= group.size()) return;
  // Wraps at both ends: in a group of 4, going back from 0 gives (0 + 3) % 4 = 3, and going on
  // from 3 gives 0.
  HWND next = group[backwards ? (at + group.size() - 1) % group.size() : (at + 1) % group.size()];
  FocusControl(next);
  // For radio buttons the choice follows the focus, through the same click message a press would
  // send. Check boxes and push buttons only get the focus.
  if (RoleOf(next) == ControlRole::kRadio) SendMessage(next, BM_CLICK, 0, 0);
}

// The control whose text has the mnemonic: a button is pressed (it takes the focus), any
// other control takes the focus, a static passes it to the next control that takes it.
bool Mnemonic(DialogState& state, int letter) {
  for (std::size_t i = 0; i < state.controls.size(); ++i) {
    HWND control = state.controls[i];
    WindowRecord* window = Find(control);
    if (!window || !window->visible || !window->enabled) continue;
    int mnemonic = MnemonicOf(window->text);
    if (mnemonic == 0 || ascii::Lower(mnemonic) != ascii::Lower(letter)) continue;
    ControlRole role = RoleOf(control);
    if (role == ControlRole::kStatic || role == ControlRole::kGroupBox) {
      // A label cannot take the focus, so it goes to the next usable control after it in template
      // order, which makes the order of the template matter.
      for (std::size_t j = i + 1; j < state.controls.size(); ++j)
        if (Usable(state.controls[j])) {
          FocusControl(CheckedInGroup(state.controls[j]));
          return true;
        }
      return true;
    }
    FocusControl(control);
    // Edit fields and lists are entered, not pressed, so they get no click.
    if (role != ControlRole::kEdit && role != ControlRole::kList)
      SendMessage(control, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

HWND DefaultButton(const DialogState& state) {
  for (HWND control : state.controls)
    if (RoleOf(control) == ControlRole::kDefaultButton) return control;
  return 0;
}

void SendCommand(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // A disabled button blocks its command, but a missing one does not: Escape sends IDCANCEL even
  // in a dialog without a cancel button, with 0 as the control handle.
  if (control && !IsWindowEnabled(control)) return;
  SendMessage(dialog, WM_COMMAND, WPARAM(id), MAKELONG(WORD(control & 0xFFFF), BN_CLICKED));
}

bool IsButton(ControlRole role) {
  return role == ControlRole::kPushButton || role == ControlRole::kDefaultButton ||
         role == ControlRole::kRadio || role == ControlRole::kCheckBox;
}

// Returns true when the key is used up. IsDialogMessage then skips TranslateMessage, so no WM_CHAR
// follows from it.
bool DialogKey(HWND dialog, DialogState& state, const MSG& message) {
  LPARAM flags = message.lParam;
  // The modifiers are read from bits in lParam of the key message itself, not from the current
  // state of the keyboard.
  bool alt = flags & KF_ALT, control = flags & KF_CONTROL, shift = flags & KF_SHIFT;
  HWND focus = GetFocus();
  ControlRole role = RoleOf(focus);
  bool onButton = IsButton(role);
  switch (message.wParam) {
    case VK_TAB:
      if (alt || control) return false;
      MoveTab(state, shift);
      return true;
    case VK_RETURN:
      // A focused push button takes Enter ahead of the default button. From any other control
      // Enter goes to the default button, or as IDOK when the dialog has none.
      if (role == ControlRole::kPushButton || role == ControlRole::kDefaultButton) {
        SendMessage(focus, BM_CLICK, 0, 0);
        return true;
      }
      if (HWND button = DefaultButton(state))
        SendCommand(dialog, GetDlgCtrlID(button));
      else
        SendCommand(dialog, IDOK);
      return true;
    case VK_ESCAPE:
      SendCommand(dialog, IDCANCEL);
      return true;
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
      // Edit fields and lists need the arrows themselves, so the key goes on to them.
      if (!onButton) return false;
      MoveInGroup(focus, message.wParam == VK_UP || message.wParam == VK_LEFT);
      return true;
    default:
      break;
  }
  if (alt) {
    int letter = int(message.wParam);
    if (letter > 0x20 && letter < 0x80) Mnemonic(state, letter);
    // Alt keys that get this far are used up even when no mnemonic matches, so they do not reach
    // the focused control.
    return true;
  }
  return false;
}

// A letter typed while a button (or the dialog itself) has the focus is a mnemonic.
bool DialogChar(HWND dialog, DialogState& state, const MSG& message) {
  HWND focus = GetFocus();
  bool onButton = focus == dialog || IsButton(RoleOf(focus));
  int letter = int(message.wParam & 0xFF);
  bool isLetter = ascii::IsLetter(letter) || (letter >= '0' && letter <= '9');
  return onButton && isLetter && Mnemonic(state, letter);
}

void RegisterDialogClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DialogWindowProc;
  wc.hbrBackground = GetStockObject(LTGRAY_BRUSH);
  wc.lpszClassName = kDialogClass;
  RegisterClass(&wc);
  RegisterControlClasses();
}

// Shared by modal and modeless creation. Returns 0 when the template is missing, the window cannot
// be created, or the dialog is gone by the time WM_INITDIALOG and showing are done.
HWND Build(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure, LPARAM parameter,
           bool modal) {
  const DialogTemplate* found = FindDialogTemplate(instance, name);
  if (!found) return 0;
  RegisterDialogClass();
  // The template gives the size of the inside; the frame adds one cell on each side.
  int width = found->cx + 2, height = found->cy + 2;
  RECT over{0, 0, ScreenWidth(), ScreenHeight()};
  if (WindowRecord* ownerTop = TopLevelOf(owner); ownerTop && ownerTop->visible)
    over = ScreenRectOf(*ownerTop);
  // Centres over the visible owner, else over the screen. An owner from 10 to 50 and a width of 20
  // give 10 + (40 - 20) / 2 = 20. The lower limit of 0 keeps the top left corner on the screen
  // when the dialog is larger than its owner.
  int x = std::max(0, over.left + (over.right - over.left - width) / 2);
  int y = std::max(0, over.top + (over.bottom - over.top - height) / 2);
  // WS_VISIBLE is held back so that the dialog appears only after WM_INITDIALOG has filled it in.
  DWORD style = (found->style & ~WS_VISIBLE) | WS_POPUP | WS_DLGFRAME;
  HWND ownerTop = TopLevelOf(owner) ? TopLevelOf(owner)->handle : 0;
  HWND dialog = CreateWindow(kDialogClass, found->caption, style, x, y, width, height, ownerTop, 0,
                             instance, 0);
  if (!dialog) return 0;
  DialogState& state = gDialogs[dialog];
  state.modal = modal;
  for (const ControlTemplate& item : found->controls) {
    DWORD controlStyle = item.style | WS_CHILD | WS_VISIBLE;
    // A one-row field has no room for a frame: its colours mark it instead.
    if (item.cy < 3) controlStyle &= ~WS_BORDER;
    HWND control = CreateWindow(item.className, item.text, controlStyle, item.x, item.y, item.cx,
                                item.cy, dialog, HMENU(item.id), instance, 0);
    if (control) DialogOf(dialog)->controls.push_back(control);
  }
  // Recorded before WM_INITDIALOG, so a dialog that ends itself there is still listed.
  if (gTestRecorder) gDialogRecords.push_back({dialog, found->name, found->caption, modal});
  // Connected only now, when the controls exist, so that WM_INITDIALOG can find them by id.
  state.procedure = procedure;
  HWND first = FirstTabStop(*DialogOf(dialog));
  // A FALSE answer leaves the focus as it is, normally because the procedure has set it. The
  // IsWindow test comes first since the procedure may have destroyed the dialog and with it the
  // state.
  if (SendMessage(dialog, WM_INITDIALOG, WPARAM(first), parameter) && IsWindow(dialog)) {
    // The procedure may have disabled controls: the focus goes to the first that still takes it.
    HWND focus = FirstTabStop(*DialogOf(dialog));
    if (focus) FocusControl(CheckedInGroup(focus));
  }
  // A modal dialog is shown whatever its template says, since its owner is disabled; a modeless
  // one needs WS_VISIBLE in the template.
  if (IsWindow(dialog) && (modal || (found->style & WS_VISIBLE))) ShowWindow(dialog, SW_SHOW);
  return IsWindow(dialog) ? dialog : 0;
}

}  // namespace

// Gives the members in template order. A window outside any dialog forms a group of its own, and
// an unknown handle gives an empty list.
std::vector<HWND> GroupOf(HWND control) {
  WindowRecord* window = Find(control);
  if (!window) return {};
  DialogState* state = DialogOf(window->parent);
  if (!state) return {control};
  std::size_t at = IndexOf(*state, control);
  if (at >= state->controls.size()) return {control};
  // WS_GROUP marks the first member, and index 0 counts as a start even without it, which ends the
  // backward search. With WS_GROUP on 2 and 5, control 3 belongs to the range 2 to 4.
  auto startsGroup = [&](std::size_t i) {
    return i == 0 || (Find(state->controls[i])->style & WS_GROUP);
  };
  std::size_t first = at;
  while (!startsGroup(first)) --first;
  std::size_t last = at + 1;
  while (last < state->controls.size() && !startsGroup(last)) ++last;
  ControlRole role = RoleOf(control);
  bool buttons = role == ControlRole::kRadio || role == ControlRole::kCheckBox;
  std::vector<HWND> group;
  for (std::size_t i = first; i < last; ++i) {
    ControlRole other = RoleOf(state->controls[i]);
    // Radio buttons keep to their own kind; other controls keep to the focusable ones.
    if (buttons ? other == role : TakesFocus(state->controls[i]))
      group.push_back(state->controls[i]);
  }
  return group;
}

void ClearDialogRecords() { gDialogRecords.clear(); }

// Forgets the states without destroying windows; a dialog window that outlived this would no
// longer be recognised by DialogOf.
void ResetDialogs() {
  gDialogs.clear();
  gDialogRecords.clear();
}

}  // namespace wm

using namespace wm;

// Returns the value given to EndDialog, -1 when the dialog could not be built, and 0 when it was
// destroyed or the loop quit without EndDialog.
int DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure,
                   LPARAM parameter) {
  HWND previousFocus = GetFocus();
  WindowRecord* ownerRecord = TopLevelOf(owner);
  HWND ownerTop = ownerRecord ? ownerRecord->handle : 0;
  // Only an owner that was enabled is disabled and later enabled again. If an outer modal dialog
  // has already disabled it, the inner one leaves it disabled.
  bool disabledOwner = ownerTop && IsWindowEnabled(ownerTop);
  if (disabledOwner) EnableWindow(ownerTop, FALSE);
  HWND dialog = Build(instance, templateName, owner, procedure, parameter, true);
  if (!dialog) {
    if (disabledOwner) EnableWindow(ownerTop, TRUE);
    return -1;
  }
  int result = 0;
  MSG message;
  for (;;) {
    // The state is looked up afresh each time round because any dispatched message may destroy the
    // dialog. Testing it before GetMessage also lets an EndDialog made in WM_INITDIALOG finish
    // without waiting for input.
    DialogState* state = DialogOf(dialog);
    if (!state || !IsWindow(dialog)) break;
    if (state->ended) {
      result = state->result;
      break;
    }
    if (!GetMessage(&message, 0, 0, 0)) {
      // The quit message was taken by this inner loop, so it is posted again with its exit code
      // for the program's own loop to see.
      if (!gHangup) PostQuitMessage(int(message.wParam));
      break;
    }
    if (!IsDialogMessage(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  }
  // The owner is enabled before the dialog is destroyed, so that it can take over the activation;
  // a disabled window could not.
  if (disabledOwner) EnableWindow(ownerTop, TRUE);
  DestroyWindow(dialog);
  // The old focus may have been destroyed or disabled while the dialog ran; the owner's top window
  // is then the fallback.
  if (IsWindow(previousFocus) && AcceptsInput(previousFocus))
    SetFocus(previousFocus);
  else if (IsWindow(ownerTop))
    SetFocus(ownerTop);
  return result;
}

int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure) {
  return DialogBoxParam(instance, templateName, owner, procedure, 0);
}

HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure,
                       LPARAM parameter) {
  return Build(instance, templateName, owner, procedure, parameter, false);
}

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure) {
  return CreateDialogParam(instance, templateName, owner, procedure, 0);
}

// Only marks the dialog as ended, so the procedure may carry on after the call. The modal loop
// destroys the window later; a modeless dialog is hidden here and stays in existence until the
// program destroys it.
BOOL EndDialog(HWND dialog, int result) {
  DialogState* state = DialogOf(dialog);
  if (!state) return FALSE;
  state->ended = true;
  state->result = result;
  if (!state->modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// TRUE means the message has been dealt with, including dispatch, so the caller must not dispatch
// it again. FALSE means it belongs to some other window.
BOOL IsDialogMessage(HWND dialog, MSG* message) {
  DialogState* state = DialogOf(dialog);
  if (!state || !message) return FALSE;
  if (message->hwnd != dialog && !IsChild(dialog, message->hwnd)) return FALSE;
  if (message->message == WM_KEYDOWN && DialogKey(dialog, *state, *message)) return TRUE;
  if (message->message == WM_CHAR && DialogChar(dialog, *state, *message)) return TRUE;
  TranslateMessage(message);
  DispatchMessage(message);
  return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowText(control, text) : FALSE;
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied first, so a missing control leaves a valid empty string.
  buffer[0] = '\0';
  HWND control = GetDlgItem(dialog, id);
  return control ? GetWindowText(control, buffer, size) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[16];
  // The flag decides how the same bits are read: a 32-bit 4294967295 is written as "-1" when
  // signed. Either form fits, the longest being "-2147483648" with 11 characters and the
  // terminator.
  if (isSigned)
    wsprintf(text, "%d", int(value));
  else
    wsprintf(text, "%u", value);
  return SetDlgItemText(dialog, id, text);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessage(control, message, wParam, lParam) : 0;
}

// The range includes both ends. Ids without a control are skipped, and a check value outside the
// range clears every button in it.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    SendDlgItemMessage(dialog, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  return GetDlgItem(dialog, id) ? (SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0), TRUE)
                                : FALSE;
}

// A missing control gives 0, the same answer as an unchecked button.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  return UINT(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

namespace {

// Cuts the text to fit and terminates it: with size 4, "abcdef" becomes "abc".
void CopyOut(char* out, int size, const std::string& text) {
  if (!out || size <= 0) return;
  std::size_t count = std::min(text.size(), std::size_t(size - 1));
  std::memcpy(out, text.data(), count);
  out[count] = '\0';
}

}  // namespace

// Splits the specification into directory and pattern, makes the directory current for the whole
// program, and lists from there. The caller's string is overwritten with the pattern alone.
int DlgDirList(HWND dialog, char* pathSpec, int listId, int staticId, UINT attributes) {
  std::string pattern = pathSpec ? pathSpec : "";
  std::size_t cut = pattern.find_last_of("/\\");
  if (cut == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  std::string directory = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  pattern = pattern.substr(cut == std::string::npos ? 0 : cut + 1);
  // A path pattern that names a directory lists that directory.
  bool wildcards = pattern.find_first_of("*?") != std::string::npos;
  unsigned kind = 0;
  if (!pattern.empty() && !wildcards &&
      _dos_getfileattr((directory + pattern).c_str(), &kind) == 0 && (kind & _A_SUBDIR)) {
    directory += pattern;
    pattern.clear();
  }
  bool driveOnly = directory.size() == 2 && directory[1] == ':';
  // A bare drive prefix causes no change of directory. On failure the function leaves before the
  // caller's string, the list or the static has been touched.
  if (!directory.empty() && !driveOnly && _chdir(directory.c_str()) != 0) return FALSE;
  std::size_t room = pathSpec ? std::strlen(pathSpec) : 0;
  // "*.*" is written back only if the old text had at least 3 characters: "data" becomes "*.*",
  // while "a/" becomes an empty string. The listing below uses "*.*" in both cases.
  std::string rewritten = pattern.empty() && room >= 3 ? "*.*" : pattern;
  if (pathSpec) std::memcpy(pathSpec, rewritten.c_str(), rewritten.size() + 1);  // never longer
  if (pattern.empty()) pattern = "*.*";

  if (listId != 0 && GetDlgItem(dialog, listId)) {
    SendDlgItemMessage(dialog, listId, LB_RESETCONTENT, 0, 0);
    find_t found;
    if (!(attributes & DDL_EXCLUSIVE))
      for (unsigned more = _dos_findfirst(pattern.c_str(), _A_NORMAL, &found); more == 0;
           more = _dos_findnext(&found))
        SendDlgItemMessage(dialog, listId, LB_ADDSTRING, 0, LPARAM(found.name));
    if (attributes & DDL_DIRECTORY)
      for (unsigned more = _dos_findfirst("*.*", _A_SUBDIR, &found); more == 0;
           more = _dos_findnext(&found)) {
        // A search with _A_SUBDIR returns ordinary files as well, so they are filtered out here.
        // Directories are matched with "*.*", whatever the file pattern.
        if (!(found.attrib & _A_SUBDIR)) continue;
        std::string entry = std::string("[") + found.name + "]";
        SendDlgItemMessage(dialog, listId, LB_ADDSTRING, 0, LPARAM(entry.c_str()));
      }
    // DDL_DRIVES adds nothing: this platform has one file tree and no drive letters.
  }
  if (staticId != 0) {
    std::vector<char> current(_MAX_PATH);
    if (NativeCurrentDirectory(current.data(), int(current.size())))
      SetDlgItemText(dialog, staticId, current.data());
  }
  return TRUE;
}

// TRUE means a directory was selected: "[src]" comes out as "src/", ready to be put before a
// pattern for DlgDirList. FALSE covers both a file, whose name is in the buffer, and no selection,
// which leaves it empty.
BOOL DlgDirSelect(HWND dialog, char* out, int size, int listId) {
  CopyOut(out, size, "");
  LRESULT selected = SendDlgItemMessage(dialog, listId, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return FALSE;
  LRESULT length = SendDlgItemMessage(dialog, listId, LB_GETTEXTLEN, WPARAM(selected), 0);
  if (length == LB_ERR) return FALSE;
  // One extra byte makes room for the terminator LB_GETTEXT writes; the resize afterwards drops it
  // again so that back() sees the last real character.
  std::string entry(std::size_t(length) + 1, '\0');
  SendDlgItemMessage(dialog, listId, LB_GETTEXT, WPARAM(selected), LPARAM(entry.data()));
  entry.resize(std::size_t(length));
  if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') {
    CopyOut(out, size, entry.substr(1, entry.size() - 2) + "/");
    return TRUE;
  }
  CopyOut(out, size, entry);
  return FALSE;
}

namespace platform_testing {
const std::vector<DialogRecord>& DialogsShown() { return gDialogRecords; }
// Searches ZOrder() from its end and returns the first visible dialog, or 0 when none is open.
HWND OpenDialog() {
  auto& order = ZOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (DialogOf(*it) && IsWindowVisible(*it)) return *it;
  return 0;
}
// Returns a copy, so the result stays as it was when the list box changes later. A window without
// list items gives an empty vector.
std::vector<std::string> ListBoxItems(HWND listBox) {
  const std::vector<std::string>* items = ListItemsOf(listBox);
  return items ? *items : std::vector<std::string>{};
}
RECT ClientScreenRect(HWND window) {
  WindowRecord* record = Find(window);
  return record ? ClientScreenRectOf(*record) : RECT{0, 0, 0, 0};
}
}  // namespace platform_testing
