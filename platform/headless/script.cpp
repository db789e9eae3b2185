// SPDX-License-Identifier: MIT
// Script lines to input events, and the screen to text.
#include <platform/headless/headless.h>

#include <sstream>

namespace headless {
namespace {

// Turns script lines into backend events, and a screen of cells into text. ParseScriptLine reads
// the first word of a line and branches on it: key names go through ParseKey, which strips
// modifier prefixes before it looks up the rest, and mouse words become press, move and release
// events built by Mouse. The caller owns the clock and passes it from line to line, so the times
// of successive clicks keep growing. A line that returns false has added no events and left the
// clock as it was.
struct NamedKey {
  const char* name;
  int virtualKey;
  // 0 for keys that produce no text; ParseKey also sends 0 when Ctrl or Alt is held.
  int character;
};
constexpr NamedKey kNamedKeys[] = {
    {"Enter", VK_RETURN, '\r'}, {"Escape", VK_ESCAPE, 27}, {"Tab", VK_TAB, '\t'},
    {"Backspace", VK_BACK, 8},  {"Space", VK_SPACE, ' '},  {"Up", VK_UP, 0},
    {"Down", VK_DOWN, 0},       {"Left", VK_LEFT, 0},      {"Right", VK_RIGHT, 0},
    {"PageUp", VK_PRIOR, 0},    {"PageDown", VK_NEXT, 0},  {"Home", VK_HOME, 0},
    {"End", VK_END, 0},         {"Insert", VK_INSERT, 0},  {"Delete", VK_DELETE, 0},
};

bool ParseKey(std::string name, backend::Event* event) {
  int modifiers = 0;
  for (;;) {
    // The size tests keep at least one character after a prefix: "Ctrl++" is the plus key with
    // Ctrl, while a bare "Ctrl+" is not stripped and ends as an unknown name.
    if (name.rfind("Ctrl+", 0) == 0 && name.size() > 5)
      modifiers |= backend::kControl, name.erase(0, 5);
    else if (name.rfind("Shift+", 0) == 0 && name.size() > 6)
      modifiers |= backend::kShift, name.erase(0, 6);
    else if (name.rfind("Alt+", 0) == 0 && name.size() > 4)
      modifiers |= backend::kAlt, name.erase(0, 4);
    else
      break;
  }
  if (name.size() == 1) {
    *event = backend::CharacterKey(static_cast<unsigned char>(name[0]), modifiers);
    if (modifiers & backend::kControl) event->character = 0;
    return true;
  }
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    int number = std::atoi(name.c_str() + 1);
    if (number < 1 || number > 12) return false;
    *event = backend::Event{};
    event->kind = backend::Event::kKey;
    event->virtualKey = VK_F1 + number - 1;
    event->modifiers = modifiers;
    return true;
  }
  for (const NamedKey& key : kNamedKeys)
    if (name == key.name) {
      *event = backend::Event{};
      event->kind = backend::Event::kKey;
      event->virtualKey = key.virtualKey;
      event->character = (modifiers & (backend::kControl | backend::kAlt)) ? 0 : key.character;
      event->modifiers = modifiers;
      return true;
    }
  return false;
}

backend::Event Mouse(backend::Event::Kind kind, int x, int y, int button, DWORD time) {
  backend::Event event;
  event.kind = kind;
  event.x = x;
  event.y = y;
  event.button = button;
  event.time = time;
  return event;
}

}  // namespace

bool ParseScriptLine(const std::string& line, std::vector<backend::Event>* events, DWORD* clock) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word)) return false;
  using backend::Event;
  if (word == "key") {
    std::string name;
    if (!(in >> name)) return false;
    Event event;
    if (!ParseKey(name, &event)) return false;
    events->push_back(event);
    return true;
  }
  if (word == "type") {
    // Skips the word and one separator, so further spaces are typed too. The min covers a line
    // that ends right after the word, where substr would throw.
    std::string rest = line.substr(std::min(line.size(), line.find("type") + 5));
    for (char c : rest) events->push_back(backend::CharacterKey(static_cast<unsigned char>(c), 0));
    return true;
  }
  int a = 0, b = 0, c = 0, d = 0;
  if (word == "click" || word == "rclick" || word == "dblclick") {
    if (!(in >> a >> b)) return false;
    int button = word == "rclick" ? 2 : 0;
    *clock += 1000;
    events->push_back(Mouse(Event::kMouseDown, a, b, button, *clock));
    events->push_back(Mouse(Event::kMouseUp, a, b, button, *clock));
    // The second press comes 100 after the first, while a new click line starts 1000 later, so the
    // times tell a double click from two single ones.
    if (word == "dblclick") {
      *clock += 100;
      events->push_back(Mouse(Event::kMouseDown, a, b, 0, *clock));
      events->push_back(Mouse(Event::kMouseUp, a, b, 0, *clock));
    }
    return true;
  }
  if (word == "drag") {
    if (!(in >> a >> b >> c >> d)) return false;
    *clock += 1000;
    events->push_back(Mouse(Event::kMouseDown, a, b, 0, *clock));
    // One move per cell of the longer axis. From 2,3 to 5,4 that is 3 steps, at 3,3 then 4,3 then
    // 5,4. A drag that ends where it starts has no steps, so nothing is divided by zero.
    int steps = std::max(std::abs(c - a), std::abs(d - b));
    for (int i = 1; i <= steps; ++i)
      events->push_back(
          Mouse(Event::kMouseMove, a + (c - a) * i / steps, b + (d - b) * i / steps, 0, *clock));
    events->push_back(Mouse(Event::kMouseUp, c, d, 0, *clock));
    return true;
  }
  if (word == "wheel") {
    if (!(in >> a >> b >> c)) return false;
    Event event = Mouse(Event::kWheel, a, b, 0, *clock);
    event.delta = c;
    events->push_back(event);
    return true;
  }
  if (word == "resize") {
    if (!(in >> a >> b) || a <= 0 || b <= 0 || a > 1000 || b > 1000) return false;
    Event event;
    // A resize has no position: x and y carry the new width and height.
    event.kind = Event::kResize;
    event.x = a;
    event.y = b;
    events->push_back(event);
    return true;
  }
  return false;
}

std::string ScreenText(const cells::Surface& screen) {
  std::string text;
  for (int y = 0; y < screen.height; ++y) {
    std::vector<char> row;
    // Trimming the encoded bytes cannot split a character, because a space byte never occurs
    // inside a multi-byte UTF-8 sequence.
    for (int x = 0; x < screen.width; ++x) cells::AppendUtf8(row, screen.At(x, y)->glyph);
    std::string line(row.begin(), row.end());
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace headless
