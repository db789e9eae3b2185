// SPDX-License-Identifier: MIT
// The headless backend: a screen of cells in memory, input from a script or a test.
//
// Script lines (also what Harness::Script takes), one event each:
//   key NAME        F1..F12, Enter, Escape, Tab, Up, Down, Left, Right, PageUp, PageDown,
//                   Home, End, Insert, Delete, Backspace, Space, or one character; with
//                   the prefixes Ctrl+, Shift+, Alt+
//   type TEXT       each character of the rest of the line as a key
//   click X Y  |  rclick X Y  |  dblclick X Y  |  drag X1 Y1 X2 Y2  |  wheel X Y DELTA
//   resize W H
//   screen          (scripts only) prints the screen as text
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <platform/user/backend.h>
#include <platform/user/user_testing.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace headless {

// Parses one script line into events (a click is a press and a release); false for a
// line that is not an event. Pure, for both the script runner and the tests.
bool ParseScriptLine(const std::string& line, std::vector<backend::Event>* events, DWORD* clock);

// The screen as text: one line per row, UTF-8, trailing blanks removed.
std::string ScreenText(const cells::Surface& screen);

// A backend over an event queue. When the program waits and the queue is empty, `idle`
// runs (the harness hands control to the test there) and the queue is looked at again;
// with no `idle`, the program is hung up.
class MemoryBackend : public backend::Backend {
 public:
  MemoryBackend(int width, int height) : width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Present(const cells::Surface& screen) override { shown_ = screen; }
  backend::Event NextEvent(bool wait) override;
  void SetTitle(const std::string& utf8) override { title_ = utf8; }
  bool SetTerminalClipboard(const std::string& utf8) override {
    terminalClipboard_ = utf8;
    return true;
  }
  const std::string& TerminalClipboard() const { return terminalClipboard_; }

  void Push(const backend::Event& event);
  void SetSize(int width, int height);
  const cells::Surface& Shown() const { return shown_; }
  const std::string& Title() const { return title_; }
  std::function<void()> idle;
  // Script mode: called, when the program waits, for lines that are not events.
  std::function<bool(backend::Event*)> refill;

 private:
  int width_, height_;
  std::deque<backend::Event> queue_;
  cells::Surface shown_;
  std::string title_;
  std::string terminalClipboard_;
};

// Runs a program written on this layer on its own thread, strictly taking turns with the
// test: the test's calls run while the program waits for input, and each input helper
// runs the program until it waits again.
class Harness {
 public:
  explicit Harness(int width = 80, int height = 25);
  ~Harness();  // hangs the program up (every loop ends) and waits for it to return
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Resources the program finds through its instance.
  HINSTANCE Instance(const ResourceTable& resources);
  void Start(std::function<int()> program);
  bool Finished() const { return finished_; }
  int ExitCode() const { return exitCode_; }

  void Key(int virtualKey, int modifiers = 0);
  void Type(const std::string& text);
  void Click(int x, int y);
  void RightClick(int x, int y);
  void DoubleClick(int x, int y);
  void Drag(int x1, int y1, int x2, int y2);
  void Wheel(int x, int y, int delta);
  void Resize(int width, int height);
  void Script(const std::string& lines);
  // Posts WM_COMMAND with the id (as a menu choice makes it) and runs the program. The
  // script's input is typed ahead: a command that pumps messages itself (printing, a
  // long search) meets it while it runs.
  void Command(HWND window, int id, const std::string& typedAhead = "");
  // Hands the program its turn until it waits for input again.
  void Run();

  std::string Text() const;
  std::string Row(int y) const;
  COLORREF TextColour(int x, int y) const;
  COLORREF Background(int x, int y) const;
  bool Underlined(int x, int y) const;
  const std::string& Title() const { return backend_.Title(); }

  const std::vector<platform_testing::MessageBoxRecord>& MessageBoxes() const;
  // The open message box, or null.
  const platform_testing::MessageBoxRecord* OpenMessageBox() const;
  // Presses the box's button: IDOK by Enter, IDCANCEL by Escape.
  void AnswerMessageBox(int button = IDOK);

  // Dialogs. The item functions work on the open (topmost visible) dialog; the input
  // ones go through the screen like a user's keys and clicks.
  const std::vector<platform_testing::DialogRecord>& Dialogs() const;
  HWND OpenDialog() const;
  // The template name of the open dialog, or "" when none is open.
  std::string OpenDialogName() const;
  std::string ItemText(int id) const;
  std::vector<std::string> ListItems(int id) const;
  // The selected index of a list box, or LB_ERR.
  int ListSelection(int id) const;
  bool Checked(int id) const;
  bool ItemEnabled(int id) const;
  // The id of the control with the focus, 0 when the dialog itself (or nothing) has it.
  int FocusedItem() const;
  // Clicks the control at a cell of it (its client cells for a list box).
  void ClickItem(int id, int column = 0, int row = 0);
  void PressButton(int id) { ClickItem(id, 1, 0); }
  // Scrolls the entry into view and clicks (or double-clicks) it.
  void ChooseListItem(int id, int index, bool doubleClick = false);
  // Clicks into the edit field after its text and types.
  void TypeInto(int id, const std::string& text);

  // The clipboard's text in the layer (OEM bytes), and the UTF-8 text last handed to the
  // desktop (by a helper program or the terminal's OSC 52).
  std::string ClipboardText() const;
  std::string DesktopClipboardText() const;

  void SetProfileDirectory(const std::string& directory);
  void SetWinIni(const std::string& path);

 private:
  void Feed(const std::vector<backend::Event>& events);
  void ProgramIdle();
  const cells::Cell* CellAt(int x, int y) const;

  MemoryBackend backend_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable turnChanged_;
  bool programTurn_ = false;
  bool started_ = false;
  bool finished_ = false;
  int exitCode_ = 0;
  DWORD clock_ = 1000;
};

}  // namespace headless
