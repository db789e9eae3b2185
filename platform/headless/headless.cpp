// SPDX-License-Identifier: MIT
// The memory backend and the harness that takes turns with a program's thread.
#include <platform/headless/headless.h>
#include <platform/kernel/profile_testing.h>

namespace headless {

void MemoryBackend::Push(const backend::Event& event) { queue_.push_back(event); }

void MemoryBackend::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
}

// Looks for input in turn: the queue, then `refill`, then `idle`, which lets the test feed more.
// Without `wait` an empty queue gives a default event at once.
backend::Event MemoryBackend::NextEvent(bool wait) {
  for (;;) {
    if (!queue_.empty()) {
      backend::Event event = queue_.front();
      queue_.pop_front();
      // The size changes when the event is taken, not when it is pushed, so events queued earlier
      // are taken at the old size.
      if (event.kind == backend::Event::kResize) SetSize(event.x, event.y);
      return event;
    }
    if (!wait) return backend::Event{};
    backend::Event next;
    // Queued rather than returned, so a refilled resize also passes through SetSize above.
    if (refill && refill(&next)) {
      queue_.push_back(next);
      continue;
    }
    // With no `idle` to hand control back, waiting could bring no input; a hangup is returned
    // instead.
    if (!idle) {
      backend::Event hangup;
      hangup.kind = backend::Event::kHangup;
      return hangup;
    }
    // Back to the program's loop first: what the test posted meanwhile comes before the
    // input it fed.
    idle();
    return backend::Event{};
  }
}

Harness::Harness(int width, int height) : backend_(width, height) {
  platform_testing::ResetWindowManager();
  platform_testing::InstallTestRecorder();
  backend_.idle = [this] { ProgramIdle(); };
  backend::Install(&backend_);
}

// A program still waiting is woken with a hangup and must return on it: if it waited for input
// again, it would park in ProgramIdle and the join would not end. The backend is removed after the
// join because the thread uses it until then.
Harness::~Harness() {
  if (started_ && !finished_) {
    backend::Event hangup;
    hangup.kind = backend::Event::kHangup;
    backend_.Push(hangup);
    Run();
  }
  if (thread_.joinable()) thread_.join();
  backend::Install(nullptr);
  platform_testing::RemoveTestRecorder();
  platform_testing::ResetWindowManager();
  platform_testing::SetProfileDirectory("");
  platform_testing::SetWinIniPath("");
}

HINSTANCE Harness::Instance(const ResourceTable& resources) {
  return backend::RegisterInstance(resources);
}

// Returns once the program first runs out of input or ends. The flags are set before the thread
// exists, so they need no lock.
void Harness::Start(std::function<int()> program) {
  started_ = true;
  programTurn_ = true;
  thread_ = std::thread([this, program] {
    // Runs without the mutex, which ProgramIdle takes on this same thread.
    int code = program();
    std::lock_guard<std::mutex> lock(mutex_);
    exitCode_ = code;
    finished_ = true;
    programTurn_ = false;
    turnChanged_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  turnChanged_.wait(lock, [this] { return !programTurn_; });
}

// The program's half of the exchange: it gives the turn away and sleeps until Run gives it back.
// Because the two threads alternate, the queue that Push and NextEvent share has no lock of its
// own.
void Harness::ProgramIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  programTurn_ = false;
  turnChanged_.notify_all();
  turnChanged_.wait(lock, [this] { return programTurn_; });
}

// The test's half: lets the program work until it next goes idle or ends. Before Start it does
// nothing, so events fed early stay queued for the program's first turn.
void Harness::Run() {
  if (!started_ || finished_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  programTurn_ = true;
  turnChanged_.notify_all();
  turnChanged_.wait(lock, [this] { return !programTurn_; });
}

void Harness::Feed(const std::vector<backend::Event>& events) {
  for (const backend::Event& event : events) backend_.Push(event);
  Run();
}

void Harness::Key(int virtualKey, int modifiers) {
  backend::Event event;
  event.kind = backend::Event::kKey;
  event.virtualKey = virtualKey;
  event.modifiers = modifiers;
  if (virtualKey == VK_RETURN) event.character = '\r';
  if (virtualKey == VK_ESCAPE) event.character = 27;
  if (virtualKey == VK_TAB) event.character = '\t';
  if (virtualKey == VK_SPACE) event.character = ' ';
  // With Ctrl or Alt held the key carries no character: Ctrl+Enter sends VK_RETURN with 0.
  if (modifiers & (backend::kControl | backend::kAlt)) event.character = 0;
  Feed({event});
}

void Harness::Type(const std::string& text) {
  std::vector<backend::Event> events;
  for (char c : text) events.push_back(backend::CharacterKey(static_cast<unsigned char>(c), 0));
  Feed(events);
}

void Harness::Script(const std::string& lines) {
  std::vector<backend::Event> events;
  std::size_t start = 0;
  // The bound includes the size, so empty text still yields one empty line, and a final newline
  // yields one more.
  while (start <= lines.size()) {
    std::size_t end = lines.find('\n', start);
    std::string line =
        lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ParseScriptLine(line, &events, &clock_);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  Feed(events);
}

// The message is posted while the program is parked. Script then gives it the turn even with
// nothing typed ahead, since Feed calls Run whatever the events.
void Harness::Command(HWND window, int id, const std::string& typedAhead) {
  PostMessage(window, WM_COMMAND, WPARAM(id), 0);
  Script(typedAhead);
}

void Harness::Click(int x, int y) {
  Script("click " + std::to_string(x) + " " + std::to_string(y));
}
void Harness::RightClick(int x, int y) {
  Script("rclick " + std::to_string(x) + " " + std::to_string(y));
}
void Harness::DoubleClick(int x, int y) {
  Script("dblclick " + std::to_string(x) + " " + std::to_string(y));
}
void Harness::Drag(int x1, int y1, int x2, int y2) {
  Script("drag " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
         std::to_string(y2));
}
void Harness::Wheel(int x, int y, int delta) {
  Script("wheel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(delta));
}
void Harness::Resize(int width, int height) {
  Script("resize " + std::to_string(width) + " " + std::to_string(height));
}

std::string Harness::Text() const { return ScreenText(backend_.Shown()); }

// Skips y newlines, so row 2 starts after the second; a row past the end is empty. For a last row
// without a newline, npos - start exceeds what remains and substr stops at the end.
std::string Harness::Row(int y) const {
  std::string text = Text();
  std::size_t start = 0;
  for (int i = 0; i < y && start != std::string::npos; ++i) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return text.substr(start, text.find('\n', start) - start);
}

const cells::Cell* Harness::CellAt(int x, int y) const { return backend_.Shown().At(x, y); }
// Outside the screen the answer is 0, the same as black; CellAt tells the two apart.
COLORREF Harness::TextColour(int x, int y) const { return CellAt(x, y) ? CellAt(x, y)->text : 0; }
COLORREF Harness::Background(int x, int y) const {
  return CellAt(x, y) ? CellAt(x, y)->background : 0;
}
bool Harness::Underlined(int x, int y) const {
  return CellAt(x, y) && (CellAt(x, y)->style & cells::kUnderline);
}

const std::vector<platform_testing::MessageBoxRecord>& Harness::MessageBoxes() const {
  return platform_testing::MessageBoxesShown();
}

const platform_testing::MessageBoxRecord* Harness::OpenMessageBox() const {
  HWND open = platform_testing::OpenMessageBox();
  for (const auto& record : platform_testing::MessageBoxesShown())
    if (open && record.box == open) return &record;
  return nullptr;
}

// The id itself is not passed on: IDCANCEL presses Escape, other ids press Enter, and the box
// decides what that means.
void Harness::AnswerMessageBox(int button) { Key(button == IDCANCEL ? VK_ESCAPE : VK_RETURN); }

const std::vector<platform_testing::DialogRecord>& Harness::Dialogs() const {
  return platform_testing::DialogsShown();
}

HWND Harness::OpenDialog() const { return platform_testing::OpenDialog(); }

std::string Harness::OpenDialogName() const {
  HWND open = OpenDialog();
  for (const auto& record : Dialogs())
    if (open && record.dialog == open) return record.templateName;
  return "";
}

std::string Harness::ItemText(int id) const {
  char text[1024];
  GetDlgItemText(OpenDialog(), id, text, sizeof text);
  return text;
}

std::vector<std::string> Harness::ListItems(int id) const {
  return platform_testing::ListBoxItems(GetDlgItem(OpenDialog(), id));
}

int Harness::ListSelection(int id) const {
  HWND list = GetDlgItem(OpenDialog(), id);
  return list ? int(SendMessage(list, LB_GETCURSEL, 0, 0)) : int(LB_ERR);
}

bool Harness::Checked(int id) const { return IsDlgButtonChecked(OpenDialog(), id) != 0; }

bool Harness::ItemEnabled(int id) const {
  return IsWindowEnabled(GetDlgItem(OpenDialog(), id)) != 0;
}

int Harness::FocusedItem() const {
  HWND focus = GetFocus();
  return IsChild(OpenDialog(), focus) ? GetDlgCtrlID(focus) : 0;
}

void Harness::ClickItem(int id, int column, int row) {
  RECT client = platform_testing::ClientScreenRect(GetDlgItem(OpenDialog(), id));
  Click(client.left + column, client.top + row);
}

// Clicks the item where it is shown, scrolling first if needed. With 5 rows, top index 0 and item
// 7, the top is asked to become 7; if the list stops at 5, the reread top puts the click at
// client.top + 2.
void Harness::ChooseListItem(int id, int index, bool doubleClick) {
  HWND list = GetDlgItem(OpenDialog(), id);
  RECT client = platform_testing::ClientScreenRect(list);
  int rows = client.bottom - client.top;
  int top = int(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  if (index < top || index >= top + rows) {
    SendMessage(list, LB_SETTOPINDEX, WPARAM(index), 0);
    top = int(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  }
  int x = client.left + 1, y = client.top + index - top;
  if (doubleClick)
    DoubleClick(x, y);
  else
    Click(x, y);
}

void Harness::TypeInto(int id, const std::string& text) {
  RECT client = platform_testing::ClientScreenRect(GetDlgItem(OpenDialog(), id));
  // `right` is exclusive, so this is the last column of the first row. Text already in the field
  // is not cleared here.
  Click(client.right - 1, client.top);
  Type(text);
}

std::string Harness::ClipboardText() const { return platform_testing::ClipboardText(); }
std::string Harness::DesktopClipboardText() const {
  return platform_testing::DesktopClipboardText();
}

// Holds until the destructor sets the directory again.
void Harness::SetProfileDirectory(const std::string& directory) {
  platform_testing::SetProfileDirectory(directory);
}
void Harness::SetWinIni(const std::string& path) { platform_testing::SetWinIniPath(path); }

}  // namespace headless
