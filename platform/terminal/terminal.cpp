// The ncursesw backend. ncurses draws the cells and keeps the alternate screen; input is
// read from the file descriptor and decoded by DecodeInput, so that mouse reports and
// keys are parsed the same way everywhere. Only the cells that changed since the last
// Present are handed to ncurses.
//
// The terminal is restored on every way out: from the main path by Restore (which may
// call ncurses), and from a signal that ends the program by OnFatalSignal, which only
// writes bytes prepared beforehand, resets the terminal mode and re-raises the signal.
#include <platform/terminal.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <curses.h>
#include <deque>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {
namespace {

constexpr const char* kMouseOn = "\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr const char* kMouseOff = "\x1b[?2004l\x1b[?1006l\x1b[?1002l";

volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gHungUp = 0;
volatile std::sig_atomic_t gActive = 0;

// What the signal handler restores, prepared on the main path: the bytes that leave the
// terminal's modes and the screen as the shell expects them, and the shell's tty mode.
int gOutputFd = STDOUT_FILENO;
int gModeFd = -1;
termios gSavedMode{};
char gRestoreBytes[2][512];
std::size_t gRestoreLength[2] = {0, 0};
volatile std::sig_atomic_t gRestoreIndex = 0;

void WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= std::size_t(written);
  }
}

void WriteRaw(const char* text) { WriteAll(gOutputFd, text, std::strlen(text)); }

// Async-signal-safe: no ncurses, no allocation.
void OnFatalSignal(int signal) {
  int savedErrno = errno;
  if (gActive) {
    gActive = 0;
    int index = gRestoreIndex;
    WriteAll(gOutputFd, gRestoreBytes[index], gRestoreLength[index]);
    if (gModeFd >= 0) ::tcsetattr(gModeFd, TCSANOW, &gSavedMode);
  }
  errno = savedErrno;
  // SA_RESETHAND has put the default action back, and SA_NODEFER lets it act at once.
  ::raise(signal);
}

void OnResize(int) { gResized = 1; }
void OnHangup(int) { gHungUp = 1; }

// The signals whose default action ends the program; SIGHUP ends it through the main
// path instead, and SIGPIPE is ignored so that a closed pipe is an error return.
void InstallSignalHandlers() {
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&fatal.sa_mask);
  for (int s : {SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
                SIGSTKFLT,
#endif
               })
    ::sigaction(s, &fatal, nullptr);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) ::sigaction(s, &fatal, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGWINCH, OnResize);
  std::signal(SIGHUP, OnHangup);
}

std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  return value;
}

// The bytes that undo what the program did to the terminal. Without an alternate screen
// the screen is cleared and the cursor put on its last row, as the shell's prompt needs.
void PrepareRestoreBytes(int rows) {
  std::string bytes = kMouseOff + Capability("sgr0");
  std::string leaveAlternate = Capability("rmcup");
  if (!leaveAlternate.empty()) {
    bytes += leaveAlternate;
  } else {
    bytes += Capability("clear");
    std::string move = Capability("cup");
    if (!move.empty())
      if (char* at = tiparm(move.c_str(), std::max(rows - 1, 0), 0)) bytes += at;
  }
  bytes += Capability("cnorm");
  int next = 1 - gRestoreIndex;
  std::size_t length = std::min(bytes.size(), sizeof gRestoreBytes[next]);
  std::memcpy(gRestoreBytes[next], bytes.data(), length);
  gRestoreLength[next] = length;
  gRestoreIndex = next;
}

void Restore() {
  if (!gActive) return;
  gActive = 0;
  WriteRaw(kMouseOff);
  curs_set(1);
  if (Capability("rmcup").empty()) {
    attrset(A_NORMAL);
    clear();
    refresh();
  }
  // endwin puts the cursor on the last row and the terminal mode back.
  endwin();
}

int Level(int value, const int* levels, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (std::abs(levels[i] - value) < std::abs(levels[best] - value)) best = i;
  return best;
}

int ColourIndex(COLORREF colour) {
  int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  if (COLORS >= 0x1000000) return (r << 16) | (g << 8) | b;
  if (COLORS >= 256) {
    static const int cube[6] = {0, 95, 135, 175, 215, 255};
    int ri = Level(r, cube, 6), gi = Level(g, cube, 6), bi = Level(b, cube, 6);
    int cubeIndex = 16 + 36 * ri + 6 * gi + bi;
    int grey = (r + g + b) / 3;
    int greyIndex = std::min(23, std::max(0, (grey - 3) / 10));
    int greyValue = 8 + 10 * greyIndex;
    auto distance = [&](int cr, int cg, int cb) {
      return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
    };
    if (distance(greyValue, greyValue, greyValue) < distance(cube[ri], cube[gi], cube[bi]))
      return 232 + greyIndex;
    return cubeIndex;
  }
  static const int basic[8][3] = {{0, 0, 0},   {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                  {0, 0, 238}, {205, 0, 205}, {0, 205, 205}, {229, 229, 229}};
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 8; ++i) {
    int d = (basic[i][0] - r) * (basic[i][0] - r) + (basic[i][1] - g) * (basic[i][1] - g) +
            (basic[i][2] - b) * (basic[i][2] - b);
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

DWORD NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return DWORD(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// The sequences of the terminfo entry in use, for the decoder.
std::vector<KeySequence> TerminfoKeys() {
  static constexpr struct {
    const char* name;
    int virtualKey;
    int modifiers;
    int character;
  } kNames[] = {
      {"kf1", VK_F1, 0, 0},   {"kf2", VK_F2, 0, 0},     {"kf3", VK_F3, 0, 0},
      {"kf4", VK_F4, 0, 0},   {"kf5", VK_F5, 0, 0},     {"kf6", VK_F6, 0, 0},
      {"kf7", VK_F7, 0, 0},   {"kf8", VK_F8, 0, 0},     {"kf9", VK_F9, 0, 0},
      {"kf10", VK_F10, 0, 0}, {"kf11", VK_F11, 0, 0},   {"kf12", VK_F12, 0, 0},
      {"kcuu1", VK_UP, 0, 0}, {"kcud1", VK_DOWN, 0, 0}, {"kcub1", VK_LEFT, 0, 0},
      {"kcuf1", VK_RIGHT, 0, 0}, {"khome", VK_HOME, 0, 0}, {"kend", VK_END, 0, 0},
      {"kich1", VK_INSERT, 0, 0}, {"kdch1", VK_DELETE, 0, 0}, {"kpp", VK_PRIOR, 0, 0},
      {"knp", VK_NEXT, 0, 0}, {"kcbt", VK_TAB, backend::kShift, 0},
      {"ka1", VK_HOME, 0, 0}, {"ka3", VK_PRIOR, 0, 0},  {"kc1", VK_END, 0, 0},
      {"kc3", VK_NEXT, 0, 0}, {"kent", VK_RETURN, 0, '\r'},
      {"kLFT", VK_LEFT, backend::kShift, 0}, {"kRIT", VK_RIGHT, backend::kShift, 0},
      {"kHOM", VK_HOME, backend::kShift, 0}, {"kEND", VK_END, backend::kShift, 0},
  };
  std::vector<KeySequence> keys;
  for (const auto& entry : kNames) {
    std::string bytes = Capability(entry.name);
    // Keys that send a control byte (Backspace as ^H) are decoded as those bytes.
    if (bytes.size() < 2 || bytes[0] != '\x1b') continue;
    keys.push_back(KeySequence{bytes, entry.virtualKey, entry.modifiers, entry.character});
  }
  return keys;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

class Terminal : public backend::Backend {
 public:
  Terminal(int inputFd, FILE* inputFile) : inputFd_(inputFd), inputFile_(inputFile) {
    gModeFd = ::isatty(inputFd) ? inputFd : STDOUT_FILENO;
    bool haveMode = ::tcgetattr(gModeFd, &gSavedMode) == 0;
    if (!haveMode) gModeFd = -1;
    screen_ = newterm(nullptr, stdout, inputFile_ ? inputFile_ : stdin);
    if (!screen_) return;
    utf8_ = LocaleIsUtf8();
    const char* noColour = std::getenv("NO_COLOR");
    colour_ = has_colors() && tigetnum("colors") >= 8 && !(noColour && noColour[0]);
    decoder_.keys = TerminfoKeys();
    PrepareRestoreBytes(LINES);
    InstallSignalHandlers();
    gActive = 1;
    raw();
    noecho();
    nonl();
    idlok(stdscr, TRUE);
    curs_set(0);
    if (colour_) {
      start_color();
      use_default_colors();
    }
    refresh();
    WriteRaw(kMouseOn);
    std::atexit(Restore);
  }
  ~Terminal() override {
    Restore();
    if (screen_) delscreen(screen_);
    if (inputFile_) std::fclose(inputFile_);
  }

  bool Started() const { return screen_ != nullptr; }
  int Width() const override { return COLS; }
  int Height() const override { return LINES; }

  void Present(const cells::Surface& screen) override {
    if (shown_.width != screen.width || shown_.height != screen.height) {
      shown_ = cells::Surface{};
      shown_.Resize(screen.width, screen.height, cells::Cell{});
      // Every cell differs from a glyph that never shows, so all are written.
      for (cells::Cell& cell : shown_.cells) cell.glyph = 0xFFFFFFFF;
    }
    bool changed = false;
    for (int y = 0; y < screen.height && y < LINES; ++y)
      for (int x = 0; x < screen.width && x < COLS; ++x) {
        const cells::Cell* cell = screen.At(x, y);
        cells::Cell* before = shown_.At(x, y);
        if (*cell == *before) continue;
        *before = *cell;
        changed = true;
        Put(x, y, *cell);
      }
    if (changed) refresh();
  }

  backend::Event NextEvent(bool wait) override {
    for (;;) {
      if (!pending_.empty()) {
        backend::Event event = pending_.front();
        pending_.pop_front();
        event.time = NowMs();
        return event;
      }
      if (gHungUp) {
        backend::Event hungUp;
        hungUp.kind = backend::Event::kHangup;
        return hungUp;
      }
      if (gResized) {
        gResized = 0;
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
          resize_term(size.ws_row, size.ws_col);
        clear();
        shown_ = cells::Surface{};
        PrepareRestoreBytes(LINES);
        backend::Event resized;
        resized.kind = backend::Event::kResize;
        return resized;
      }
      pollfd input{inputFd_, POLLIN, 0};
      int ready = ::poll(&input, 1, wait ? (buffer_.empty() ? -1 : 50) : 0);
      if (ready < 0) continue;  // a signal: look at the flags again
      if (ready == 0) {
        if (!buffer_.empty()) Decode(true);
        if (pending_.empty() && !wait) return backend::Event{};
        continue;
      }
      if (input.revents & (POLLHUP | POLLERR)) gHungUp = 1;
      char chunk[512];
      ssize_t got = ::read(inputFd_, chunk, sizeof chunk);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        gHungUp = 1;
        continue;
      }
      buffer_.append(chunk, std::size_t(got));
      Decode(false);
    }
  }

  void SetTitle(const std::string& utf8) override {
    if (!utf8_) return;
    std::string sequence = "\x1b]0;" + utf8 + "\x07";
    WriteRaw(sequence.c_str());
  }

  bool SetTerminalClipboard(const std::string& utf8) override {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string sequence = "\x1b]52;c;";
    for (std::size_t i = 0; i < utf8.size(); i += 3) {
      unsigned value = unsigned(static_cast<unsigned char>(utf8[i])) << 16;
      if (i + 1 < utf8.size()) value |= unsigned(static_cast<unsigned char>(utf8[i + 1])) << 8;
      if (i + 2 < utf8.size()) value |= unsigned(static_cast<unsigned char>(utf8[i + 2]));
      sequence += kDigits[(value >> 18) & 63];
      sequence += kDigits[(value >> 12) & 63];
      sequence += i + 1 < utf8.size() ? kDigits[(value >> 6) & 63] : '=';
      sequence += i + 2 < utf8.size() ? kDigits[value & 63] : '=';
    }
    sequence += "\x07";
    WriteRaw(sequence.c_str());
    return true;
  }

 private:
  void Put(int x, int y, const cells::Cell& cell) {
    attr_t attributes = ((cell.style & cells::kUnderline) ? A_UNDERLINE : 0) |
                        ((cell.style & cells::kBold) ? A_BOLD : 0);
    int pair = 0;
    if (colour_) {
      pair = alloc_pair(ColourIndex(cell.text), ColourIndex(cell.background));
    } else {
      int style = MonochromeStyle(cell.text, cell.background);
      attributes |= ((style & kMonoReverse) ? A_REVERSE : 0) | ((style & kMonoBold) ? A_BOLD : 0) |
                    ((style & kMonoUnderline) ? A_UNDERLINE : 0) | ((style & kMonoDim) ? A_DIM : 0);
    }
    wchar_t glyph[CCHARW_MAX + 1] = {wchar_t(cell.glyph), 0};
    if (!utf8_ && cell.glyph >= 0x80) {
      StandIn standIn = StandInFor(cell.glyph);
      if (standIn.lineDrawing) {
        // ncurses' table of line-drawing characters knows what this terminal sends.
        attr_t lineAttributes = 0;
        short ignored = 0;
        getcchar(NCURSES_WACS(standIn.character), glyph, &lineAttributes, &ignored, nullptr);
        attributes |= lineAttributes;
      } else if (!CanShow(cell.glyph)) {
        glyph[0] = wchar_t(standIn.character);
      }
    }
    cchar_t out;
    setcchar(&out, glyph, attributes, short(pair < 0 ? 0 : pair), nullptr);
    mvadd_wch(y, x, &out);
  }

  // True when the locale has a character for the code point.
  static bool CanShow(char32_t glyph) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, wchar_t(glyph), &state) != std::size_t(-1);
  }

  void Decode(bool final) {
    std::vector<backend::Event> events;
    std::size_t used = DecodeInput(decoder_, buffer_.data(), buffer_.size(), final, &events);
    buffer_.erase(0, used);
    for (const backend::Event& event : events) {
      if (event.kind == backend::Event::kKey && event.virtualKey == 'Z' &&
          event.modifiers == backend::kControl) {
        Suspend();
        continue;
      }
      pending_.push_back(event);
    }
  }

  void Suspend() {
    WriteRaw(kMouseOff);
    endwin();
    std::raise(SIGSTOP);
    refresh();
    WriteRaw(kMouseOn);
    curs_set(0);
    gResized = 1;
  }

  int inputFd_;
  FILE* inputFile_;  // the controlling terminal when standard input is not one, else null
  SCREEN* screen_ = nullptr;
  bool utf8_ = true;
  bool colour_ = true;
  cells::Surface shown_;  // what the terminal shows
  std::string buffer_;
  DecoderState decoder_;
  std::deque<backend::Event> pending_;
};

// Why the terminal named by TERM cannot run a full-screen program, or "" when it can.
std::string TerminalProblem() {
  const char* name = std::getenv("TERM");
  if (!name || !name[0]) return "TERM is not set; try TERM=xterm-256color";
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    if (error == 1)
      return "the terminal '" + std::string(name) +
             "' is a hardcopy terminal and cannot show a screen; try TERM=xterm-256color";
    return "the terminal '" + std::string(name) +
           "' is not known (no terminfo entry); try TERM=xterm-256color";
  }
  bool addressable = !Capability("cup").empty() && tigetflag("gn") <= 0;
  del_curterm(cur_term);
  if (!addressable)
    return "the terminal '" + std::string(name) +
           "' cannot move the cursor, so it cannot show a screen; try TERM=xterm-256color";
  return "";
}

}  // namespace

std::unique_ptr<backend::Backend> OpenTerminal(std::string* problem) {
  problem->clear();
  if (!::isatty(STDOUT_FILENO)) {
    *problem = "standard output is not a terminal";
    return nullptr;
  }
  std::setlocale(LC_ALL, "");
  *problem = TerminalProblem();
  if (!problem->empty()) return nullptr;
  int fd = STDIN_FILENO;
  FILE* file = nullptr;
  if (!::isatty(STDIN_FILENO)) {
    // Keys come from the controlling terminal when standard input is a file or a pipe.
    fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    file = fd >= 0 ? ::fdopen(fd, "r+") : nullptr;
    if (!file) {
      if (fd >= 0) ::close(fd);
      *problem = "standard input is not a terminal and there is no controlling terminal";
      return nullptr;
    }
  }
  auto opened = std::make_unique<Terminal>(fd, file);
  if (!opened->Started()) {
    *problem = "the terminal cannot be started";
    return nullptr;
  }
  return opened;
}

}  // namespace terminal
