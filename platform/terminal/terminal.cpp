// The ncursesw backend. ncurses draws the cells and keeps the alternate screen; input is
// read from the file descriptor and decoded by DecodeInput, so that mouse reports and
// keys are parsed the same way everywhere.
#include <platform/terminal.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <curses.h>
#include <deque>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace terminal {
namespace {

constexpr const char* kMouseOn = "\x1b[?1002h\x1b[?1006h\x1b[?2004h";
constexpr const char* kMouseOff = "\x1b[?2004l\x1b[?1006l\x1b[?1002l";

volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gHungUp = 0;
bool gActive = false;

void WriteRaw(const char* text) {
  ssize_t ignored = ::write(STDOUT_FILENO, text, std::strlen(text));
  (void)ignored;
}

void Restore() {
  if (!gActive) return;
  gActive = false;
  WriteRaw(kMouseOff);
  curs_set(1);
  endwin();
}

void OnFatalSignal(int signal) {
  Restore();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void OnResize(int) { gResized = 1; }
void OnHangup(int) { gHungUp = 1; }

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

class Terminal : public backend::Backend {
 public:
  Terminal() {
    std::setlocale(LC_ALL, "");
    screen_ = newterm(nullptr, stdout, stdin);
    gActive = true;
    raw();
    noecho();
    nonl();
    curs_set(0);
    if (has_colors()) {
      start_color();
      use_default_colors();
    }
    refresh();
    WriteRaw(kMouseOn);
    for (int s : {SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
      std::signal(s, OnFatalSignal);
    std::signal(SIGWINCH, OnResize);
    std::signal(SIGHUP, OnHangup);
    std::atexit(Restore);
  }
  ~Terminal() override {
    Restore();
    if (screen_) delscreen(screen_);
  }

  int Width() const override { return COLS; }
  int Height() const override { return LINES; }

  void Present(const cells::Surface& screen) override {
    for (int y = 0; y < screen.height && y < LINES; ++y)
      for (int x = 0; x < screen.width && x < COLS; ++x) {
        const cells::Cell* cell = screen.At(x, y);
        int pair = has_colors() ? alloc_pair(ColourIndex(cell->text), ColourIndex(cell->background)) : 0;
        wchar_t glyph[2] = {wchar_t(cell->glyph), 0};
        attr_t attributes = ((cell->style & cells::kUnderline) ? A_UNDERLINE : 0) |
                            ((cell->style & cells::kBold) ? A_BOLD : 0);
        cchar_t out;
        setcchar(&out, glyph, attributes, short(pair < 0 ? 0 : pair), nullptr);
        mvadd_wch(y, x, &out);
      }
    refresh();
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
        backend::Event hangup;
        hangup.kind = backend::Event::kHangup;
        return hangup;
      }
      if (gResized) {
        gResized = 0;
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
          resize_term(size.ws_row, size.ws_col);
        clear();
        backend::Event resized;
        resized.kind = backend::Event::kResize;
        return resized;
      }
      pollfd input{STDIN_FILENO, POLLIN, 0};
      int ready = ::poll(&input, 1, wait ? (buffer_.empty() ? -1 : 50) : 0);
      if (ready < 0) continue;  // a signal: look at the flags again
      if (ready == 0) {
        if (!buffer_.empty()) Decode(true);
        if (pending_.empty() && !wait) return backend::Event{};
        continue;
      }
      if (input.revents & (POLLHUP | POLLERR)) gHungUp = 1;
      char chunk[512];
      ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (got <= 0) {
        gHungUp = 1;
        continue;
      }
      buffer_.append(chunk, std::size_t(got));
      Decode(false);
    }
  }

  void SetTitle(const std::string& utf8) override {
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

  SCREEN* screen_ = nullptr;
  std::string buffer_;
  DecoderState decoder_;
  std::deque<backend::Event> pending_;
};

}  // namespace

std::unique_ptr<backend::Backend> OpenTerminal() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
  return std::make_unique<Terminal>();
}

}  // namespace terminal
