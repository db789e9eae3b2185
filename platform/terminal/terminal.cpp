// SPDX-License-Identifier: MIT
// The terminal backend, over the terminal's terminfo entry (ncurses' libtinfo). It keeps
// what the terminal shows and writes only the cells that changed, each frame in one
// write; input is read from the file descriptor and decoded by DecodeInput, so that
// mouse reports and keys are parsed the same way everywhere.
//
// The terminal is restored on every way out: from the main path by Restore, and from a
// signal that ends the program by OnFatalSignal. Both only write bytes prepared
// beforehand and reset the terminal mode; the handler then re-raises the signal.
#include <platform/terminal/terminal.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <climits>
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
volatile std::sig_atomic_t gContinued = 0;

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

// Async-signal-safe: the prepared bytes, then the shell's mode.
void PutTerminalBack(int when) {
  int index = gRestoreIndex;
  WriteAll(gOutputFd, gRestoreBytes[index], gRestoreLength[index]);
  if (gModeFd >= 0) ::tcsetattr(gModeFd, when, &gSavedMode);
}

// Async-signal-safe: no ncurses, no allocation.
void OnFatalSignal(int signal) {
  int savedErrno = errno;
  if (gActive) {
    gActive = 0;
    PutTerminalBack(TCSANOW);
  }
  errno = savedErrno;
  // SA_RESETHAND has put the default action back, and SA_NODEFER lets it act at once.
  ::raise(signal);
}

// A stop from outside (kill -TSTP) leaves the terminal as the shell had it while the
// program is stopped; the main path takes it back when it continues.
void OnStop(int signal) {
  int savedErrno = errno;
  if (gActive) PutTerminalBack(TCSANOW);
  // SA_RESETHAND made the default action current: the program stops here.
  ::raise(signal);
  struct sigaction again {};
  again.sa_handler = OnStop;
  again.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&again.sa_mask);
  ::sigaction(signal, &again, nullptr);
  gContinued = 1;
  errno = savedErrno;
}

void OnContinue(int) { gContinued = 1; }
void OnResize(int) { gResized = 1; }
void OnHangup(int) { gHungUp = 1; }

// The signals whose default action ends the program; SIGHUP ends it through the main
// path instead, and SIGPIPE is ignored so that a closed pipe is an error return.
void InstallSignalHandlers() {
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&fatal.sa_mask);
  for (int s : {
           SIGINT,    SIGQUIT, SIGILL,  SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
           SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
           SIGSTKFLT,
#endif
       })
    ::sigaction(s, &fatal, nullptr);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) ::sigaction(s, &fatal, nullptr);
  struct sigaction stop = fatal;
  stop.sa_handler = OnStop;
  ::sigaction(SIGTSTP, &stop, nullptr);
  std::signal(SIGCONT, OnContinue);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGWINCH, OnResize);
  std::signal(SIGHUP, OnHangup);
}

// A string capability, without its padding ("$<5>"): no terminal emulator needs delays.
std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  std::string text;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<')
      if (const char* end = std::strchr(p, '>')) {
        p = end;
        continue;
      }
    text += *p;
  }
  return text;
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
  PutTerminalBack(TCSADRAIN);
}

int Level(int value, const int* levels, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (std::abs(levels[i] - value) < std::abs(levels[best] - value)) best = i;
  return best;
}

// The terminal's colour number nearest to an RGB colour, for a terminal of `colours`.
int ColourIndex(COLORREF colour, int colours) {
  int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  if (colours >= 0x1000000) return (r << 16) | (g << 8) | b;
  if (colours >= 256) {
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
      {"kf1", VK_F1, 0, 0},
      {"kf2", VK_F2, 0, 0},
      {"kf3", VK_F3, 0, 0},
      {"kf4", VK_F4, 0, 0},
      {"kf5", VK_F5, 0, 0},
      {"kf6", VK_F6, 0, 0},
      {"kf7", VK_F7, 0, 0},
      {"kf8", VK_F8, 0, 0},
      {"kf9", VK_F9, 0, 0},
      {"kf10", VK_F10, 0, 0},
      {"kf11", VK_F11, 0, 0},
      {"kf12", VK_F12, 0, 0},
      {"kcuu1", VK_UP, 0, 0},
      {"kcud1", VK_DOWN, 0, 0},
      {"kcub1", VK_LEFT, 0, 0},
      {"kcuf1", VK_RIGHT, 0, 0},
      {"khome", VK_HOME, 0, 0},
      {"kend", VK_END, 0, 0},
      {"kich1", VK_INSERT, 0, 0},
      {"kdch1", VK_DELETE, 0, 0},
      {"kpp", VK_PRIOR, 0, 0},
      {"knp", VK_NEXT, 0, 0},
      {"kcbt", VK_TAB, backend::kShift, 0},
      {"ka1", VK_HOME, 0, 0},
      {"ka3", VK_PRIOR, 0, 0},
      {"kc1", VK_END, 0, 0},
      {"kc3", VK_NEXT, 0, 0},
      {"kent", VK_RETURN, 0, '\r'},
      {"kLFT", VK_LEFT, backend::kShift, 0},
      {"kRIT", VK_RIGHT, backend::kShift, 0},
      {"kHOM", VK_HOME, backend::kShift, 0},
      {"kEND", VK_END, backend::kShift, 0},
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

// The terminal's mode while the program runs: keys byte by byte, no echo, no signals
// from the keyboard (Ctrl+C and Ctrl+Z arrive as keys), output as it is.
termios RunningMode(termios mode) {
  mode.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// The cells' look as the terminal is told it: attributes and colour numbers.
struct Pen {
  bool bold = false, underline = false, reverse = false, dim = false;
  int text = -1, background = -1;  // -1: the terminal's own
  bool operator==(const Pen&) const = default;
};

class Terminal : public backend::Backend {
 public:
  Terminal(int inputFd, FILE* inputFile) : inputFd_(inputFd), inputFile_(inputFile) {
    gModeFd = ::isatty(inputFd) ? inputFd : STDOUT_FILENO;
    haveMode_ = ::tcgetattr(gModeFd, &gSavedMode) == 0;
    if (!haveMode_) gModeFd = -1;
    utf8_ = LocaleIsUtf8();
    const char* noColour = std::getenv("NO_COLOR");
    colours_ = tigetnum("colors");
    colour_ = colours_ >= 8 && !Capability("setaf").empty() && !Capability("setab").empty() &&
              !(noColour && noColour[0]);
    for (const char* name : {"cup", "sgr0", "bold", "smul", "rev", "dim", "setaf", "setab", "smacs",
                             "rmacs", "smcup", "civis", "clear", "enacs"})
      capabilities_.push_back(Capability(name));
    std::string pairs = Capability("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
      lineDrawing_[static_cast<unsigned char>(pairs[i])] = pairs[i + 1];
    skipLastCell_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    titleStart_ = Capability("tsl");
    titleEnd_ = titleStart_.empty() ? "" : Capability("fsl");
    if (titleEnd_.empty()) titleEnd_ = "\x07";
    xtermTitle_ = tigetflag("XT") > 0;
    decoder_.keys = TerminfoKeys();
    ReadSize();
    PrepareRestoreBytes(height_);
    InstallSignalHandlers();
    Enter();
    std::atexit(Restore);
  }
  ~Terminal() override {
    Restore();
    if (inputFile_) std::fclose(inputFile_);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }

  void Present(const cells::Surface& screen) override {
    if (shown_.width != screen.width || shown_.height != screen.height) {
      shown_ = cells::Surface{};
      shown_.Resize(screen.width, screen.height, cells::Cell{});
      // Every cell differs from a glyph that never shows, so all are written.
      for (cells::Cell& cell : shown_.cells) cell.glyph = 0xFFFFFFFF;
    }
    std::string frame;
    int cursorX = -1, cursorY = -1;
    for (int y = 0; y < screen.height && y < height_; ++y)
      for (int x = 0; x < screen.width && x < width_; ++x) {
        const cells::Cell* cell = screen.At(x, y);
        cells::Cell* before = shown_.At(x, y);
        if (*cell == *before) continue;
        if (skipLastCell_ && x == width_ - 1 && y == height_ - 1) continue;  // would scroll
        *before = *cell;
        if (x != cursorX || y != cursorY) frame += Parameterised(kCup, y, x);
        Put(*cell, &frame);
        cursorX = x + 1;
        cursorY = y;
      }
    if (frame.empty()) return;
    frame += Text(kSgr0);
    pen_ = Pen{};
    WriteAll(gOutputFd, frame.data(), frame.size());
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
      if (gContinued) {
        // Back from a stop: the shell may have changed the mode and the screen.
        gContinued = 0;
        Enter();
        gResized = 1;
      }
      if (gResized) {
        gResized = 0;
        ReadSize();
        Redraw();
        PrepareRestoreBytes(height_);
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

  // Only a terminal that says it has a title (a status line, or xterm's XT) gets one: on
  // the Linux console or a VT100 the sequence would show as text.
  void SetTitle(const std::string& utf8) override {
    if (!utf8_ || (titleStart_.empty() && !xtermTitle_)) return;
    std::string sequence =
        titleStart_.empty() ? "\x1b]0;" + utf8 + "\x07" : titleStart_ + utf8 + titleEnd_;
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
  enum CapabilityIndex {
    kCup,
    kSgr0,
    kBold,
    kSmul,
    kRev,
    kDim,
    kSetaf,
    kSetab,
    kSmacs,
    kRmacs,
    kSmcup,
    kCivis,
    kClear,
    kEnacs
  };

  const std::string& Text(CapabilityIndex index) const { return capabilities_[index]; }
  std::string Parameterised(CapabilityIndex index, int a, int b = 0) const {
    if (Text(index).empty()) return "";
    char* out = tiparm(Text(index).c_str(), a, b);
    return out ? out : "";
  }

  // Into the program's terminal: its mode, the alternate screen, no cursor, the mouse.
  void Enter() {
    if (haveMode_) {
      termios running = RunningMode(gSavedMode);
      ::tcsetattr(gModeFd, TCSADRAIN, &running);
    }
    // enacs readies the line-drawing set that smacs then switches to.
    std::string bytes = Text(kSmcup) + Text(kEnacs) + Text(kCivis) + kMouseOn;
    WriteAll(gOutputFd, bytes.data(), bytes.size());
    gActive = 1;
    Redraw();
  }

  // Clears the screen and forgets what it showed, so the next Present writes every cell.
  void Redraw() {
    std::string bytes = Text(kSgr0) + Text(kClear);
    WriteAll(gOutputFd, bytes.data(), bytes.size());
    shown_ = cells::Surface{};
    pen_ = Pen{};
  }

  void ReadSize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      width_ = size.ws_col;
      height_ = size.ws_row;
      return;
    }
    width_ = std::max(1, tigetnum("cols"));
    height_ = std::max(1, tigetnum("lines"));
  }

  Pen PenOf(const cells::Cell& cell) const {
    Pen pen;
    pen.underline = cell.style & cells::kUnderline;
    pen.bold = cell.style & cells::kBold;
    if (colour_) {
      pen.text = ColourIndex(cell.text, colours_);
      pen.background = ColourIndex(cell.background, colours_);
      return pen;
    }
    int style = MonochromeStyle(cell.text, cell.background);
    pen.reverse = style & kMonoReverse;
    pen.bold = pen.bold || (style & kMonoBold);
    pen.underline = pen.underline || (style & kMonoUnderline);
    pen.dim = style & kMonoDim;
    return pen;
  }

  void SwitchPen(const Pen& pen, std::string* out) {
    if (pen == pen_) return;
    *out += Text(kSgr0);
    if (pen.bold) *out += Text(kBold);
    if (pen.underline) *out += Text(kSmul);
    if (pen.reverse) *out += Text(kRev);
    if (pen.dim) *out += Text(kDim);
    if (pen.text >= 0) *out += Parameterised(kSetaf, pen.text);
    if (pen.background >= 0) *out += Parameterised(kSetab, pen.background);
    pen_ = pen;
  }

  void Put(const cells::Cell& cell, std::string* out) {
    SwitchPen(PenOf(cell), out);
    char32_t glyph = cell.glyph;
    if (glyph < 0x20 || glyph == 0x7F) glyph = U' ';
    if (utf8_ || glyph < 0x80) {
      char bytes[kUtf8MaxBytes];
      out->append(bytes, std::size_t(EncodeUtf8(glyph, bytes)));
      return;
    }
    StandIn standIn = StandInFor(glyph);
    char drawn = lineDrawing_[static_cast<unsigned char>(standIn.character)];
    if (standIn.lineDrawing && drawn && !Text(kSmacs).empty()) {
      *out += Text(kSmacs);
      *out += drawn;
      *out += Text(kRmacs);
      return;
    }
    if (standIn.lineDrawing) {
      *out += LineDrawingAscii(standIn.character);
      return;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    std::size_t size = std::wcrtomb(bytes, wchar_t(glyph), &state);
    if (size != std::size_t(-1))
      out->append(bytes, size);
    else
      *out += standIn.character;
  }

  // An ASCII picture of a line-drawing letter, for a terminal without the set.
  static char LineDrawingAscii(char letter) {
    switch (letter) {
      case 'q':
        return '-';
      case 'x':
        return '|';
      case 'a':
      case '0':
        return '#';
      default:
        return '+';
    }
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
    Restore();
    std::raise(SIGSTOP);
    gContinued = 1;
  }

  int inputFd_;
  FILE* inputFile_;  // the controlling terminal when standard input is not one, else null
  bool haveMode_ = false;
  bool utf8_ = true;
  bool colour_ = true;
  int colours_ = 0;
  bool skipLastCell_ = false;
  std::string titleStart_, titleEnd_;  // the status line that holds the title
  bool xtermTitle_ = false;
  int width_ = 80, height_ = 25;
  std::vector<std::string> capabilities_;  // by CapabilityIndex
  char lineDrawing_[256] = {};             // the terminal's character for a VT100 letter
  cells::Surface shown_;                   // what the terminal shows
  Pen pen_;                                // what the terminal draws with now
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
  return std::make_unique<Terminal>(fd, file);
}

}  // namespace terminal
