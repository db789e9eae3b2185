// SPDX-License-Identifier: MIT
// Terminal input: the key sequences of the terminal's terminfo entry, then the xterm, rxvt
// and Linux console forms of CSI and SS3 key sequences with their modifiers, SGR mouse
// reports, Alt as a leading ESC, control bytes and UTF-8 characters. A sequence that is
// not understood is dropped whole.
#include <platform/gdi/gdi.h>
#include <platform/kernel/oem.h>
#include <platform/terminal/terminal.h>

#include <algorithm>
#include <cstring>

namespace terminal {
namespace {

using backend::Event;

Event KeyEvent(int virtualKey, int modifiers) {
  Event event;
  event.kind = Event::kKey;
  event.virtualKey = virtualKey;
  event.modifiers = modifiers;
  return event;
}

int ModifiersOf(int parameter) {
  if (parameter < 2) return 0;
  int bits = parameter - 1;
  return ((bits & 1) ? backend::kShift : 0) | ((bits & 2) ? backend::kAlt : 0) |
         ((bits & 4) ? backend::kControl : 0);
}

int TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return VK_HOME;
    case 2:
      return VK_INSERT;
    case 3:
      return VK_DELETE;
    case 4:
    case 8:
      return VK_END;
    case 5:
      return VK_PRIOR;
    case 6:
      return VK_NEXT;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return VK_F1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return VK_F6 + number - 17;
    case 23:
    case 24:
      return VK_F11 + number - 23;
    default:
      return 0;
  }
}

int LetterKey(char c) {
  switch (c) {
    case 'A':
      return VK_UP;
    case 'B':
      return VK_DOWN;
    case 'C':
      return VK_RIGHT;
    case 'D':
      return VK_LEFT;
    case 'H':
      return VK_HOME;
    case 'F':
      return VK_END;
    case 'P':
      return VK_F1;
    case 'Q':
      return VK_F2;
    case 'R':
      return VK_F3;
    case 'S':
      return VK_F4;
    case 'Z':
      return VK_TAB;
    default:
      return 0;
  }
}

// rxvt's arrows with a modifier end in a lower-case letter: Shift after CSI, Control
// after SS3.
int RxvtArrowKey(char c) {
  switch (c) {
    case 'a':
      return VK_UP;
    case 'b':
      return VK_DOWN;
    case 'c':
      return VK_RIGHT;
    case 'd':
      return VK_LEFT;
    default:
      return 0;
  }
}

// rxvt ends a tilde key with '$' for Shift, '^' for Control and '@' for both.
int RxvtModifiers(char final) {
  return final == '$'   ? backend::kShift
         : final == '^' ? backend::kControl
         : final == '@' ? backend::kShift | backend::kControl
                        : 0;
}

// The keypad in application mode (SS3 and a letter): Enter and the characters it types.
int KeypadCharacter(char c) {
  if (c == 'M') return '\r';
  if (c >= 'p' && c <= 'y') return '0' + (c - 'p');
  switch (c) {
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    default:
      return 0;
  }
}

// How the bytes at p stand to the terminfo sequences: the length of the longest one they
// begin with (kMatch), or that more bytes could still make one (kPrefix), or neither.
enum class TableMatch { kNone, kPrefix, kMatch };
TableMatch MatchKeyTable(const std::vector<KeySequence>& keys, const char* p, std::size_t n,
                         const KeySequence** found) {
  TableMatch result = TableMatch::kNone;
  for (const KeySequence& key : keys) {
    std::size_t size = key.bytes.size();
    if (size == 0) continue;
    if (size <= n && std::memcmp(p, key.bytes.data(), size) == 0) {
      if (result != TableMatch::kMatch || size > (*found)->bytes.size()) *found = &key;
      result = TableMatch::kMatch;
    } else if (size > n && result == TableMatch::kNone &&
               std::memcmp(p, key.bytes.data(), n) == 0) {
      result = TableMatch::kPrefix;
    }
  }
  return result;
}

void Mouse(int button, int x, int y, bool release, std::vector<Event>* events) {
  Event event;
  event.x = x - 1;
  event.y = y - 1;
  if (button & 64) {
    // The low bits tell the direction here (65 is a step down), not a button.
    event.kind = Event::kWheel;
    event.delta = (button & 1) ? 1 : -1;
    events->push_back(event);
    return;
  }
  event.kind = (button & 32) ? Event::kMouseMove : release ? Event::kMouseUp : Event::kMouseDown;
  event.button = (button & 3) == 2 ? 2 : (button & 3) == 1 ? 1 : 0;
  if (event.button == 1) return;
  events->push_back(event);
}

// A CSI sequence from just after "ESC [". Returns its length, 0 when incomplete.
std::size_t Csi(const char* p, std::size_t n, std::vector<Event>* events, bool* inPaste) {
  std::size_t i = 0;
  // The Linux console's F1 to F5: "ESC [ [" and one letter.
  if (n >= 1 && p[0] == '[') {
    if (n < 2) return 0;
    if (p[1] >= 'A' && p[1] <= 'E') events->push_back(KeyEvent(VK_F1 + (p[1] - 'A'), 0));
    return 2;
  }
  bool sgr = i < n && p[i] == '<';
  bool plain = i < n && p[i] >= '0' && p[i] <= '9';  // digits only: rxvt's '$' can end it
  if (sgr) ++i;
  int parameters[4] = {0, 0, 0, 0};
  int count = 0;
  for (; i < n; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      if (count < 4) parameters[count] = std::min(parameters[count] * 10 + (c - '0'), 100000);
    } else if (c == ';') {
      ++count;
      plain = false;
    } else if ((c >= 0x40 && c <= 0x7E) || (c == '$' && plain)) {
      if (sgr && (c == 'M' || c == 'm'))
        Mouse(parameters[0], parameters[1], parameters[2], c == 'm', events);
      else if (c == '~' && parameters[0] == 200)
        *inPaste = true;
      else if (c == '~' || c == '$' || c == '^' || c == '@') {
        int modifiers = c == '~' ? ModifiersOf(parameters[1]) : RxvtModifiers(c);
        if (int key = TildeKey(parameters[0])) events->push_back(KeyEvent(key, modifiers));
      } else if (int key = LetterKey(c)) {
        events->push_back(
            KeyEvent(key, ModifiersOf(parameters[1]) | (c == 'Z' ? backend::kShift : 0)));
      } else if (int arrow = count == 0 && parameters[0] == 0 ? RxvtArrowKey(c) : 0) {
        events->push_back(KeyEvent(arrow, backend::kShift));
      }
      return i + 1;
    } else if (c < 0x20 || c > 0x7E) {
      return i;  // not a sequence: drop what was read
    }
  }
  return 0;
}

// An SS3 sequence from just after "ESC O": an optional modifier number and a letter.
// Returns its length, 0 when incomplete.
std::size_t Ss3(const char* p, std::size_t n, std::vector<Event>* events) {
  int modifier = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      modifier = std::min(modifier * 10 + (c - '0'), 100);
      continue;
    }
    if (c < 0x40 || c > 0x7E) return i;  // not a sequence: drop what was read
    if (int key = LetterKey(c))
      events->push_back(KeyEvent(key, ModifiersOf(modifier)));
    else if (int arrow = RxvtArrowKey(c))
      events->push_back(KeyEvent(arrow, backend::kControl));
    else if (int character = KeypadCharacter(c))
      events->push_back(backend::CharacterKey(character, 0));
    return i + 1;
  }
  return 0;
}

std::size_t Utf8Length(unsigned char c) {
  return c < 0x80             ? 1
         : (c & 0xE0) == 0xC0 ? 2
         : (c & 0xF0) == 0xE0 ? 3
         : (c & 0xF8) == 0xF0 ? 4
                              : 1;
}

}  // namespace

std::size_t DecodeInput(DecoderState& state, const char* bytes, std::size_t length, bool final,
                        std::vector<Event>* events) {
  bool& inPaste = state.inPaste;
  std::size_t at = 0;
  while (at < length) {
    const char* p = bytes + at;
    std::size_t left = length - at;
    if (inPaste) {
      const char* end = static_cast<const char*>(memmem(p, left, "\x1b[201~", 6));
      if (!end) return final ? length : at + (left > 5 ? left - 5 : 0);
      inPaste = false;
      at += std::size_t(end - p) + 6;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0x1B && !state.keys.empty()) {
      const KeySequence* key = nullptr;
      TableMatch match = MatchKeyTable(state.keys, p, left, &key);
      if (match == TableMatch::kPrefix && !final) return at;
      if (match == TableMatch::kMatch) {
        if (key->character)
          events->push_back(backend::CharacterKey(key->character, key->modifiers));
        else
          events->push_back(KeyEvent(key->virtualKey, key->modifiers));
        at += key->bytes.size();
        continue;
      }
    }
    if (c == 0x1B) {
      if (left == 1) {
        if (!final) return at;
        events->push_back(backend::CharacterKey(27, 0));
        return length;
      }
      // Alt+[ and Alt+O look like the start of a sequence until nothing more comes.
      if ((p[1] == '[' || p[1] == 'O') && left == 2 && final) {
        events->push_back(backend::CharacterKey(p[1], backend::kAlt));
        return length;
      }
      if (p[1] == '[') {
        std::size_t used = Csi(p + 2, left - 2, events, &inPaste);
        if (used == 0) {
          if (!final) return at;
          return length;
        }
        at += 2 + used;
        continue;
      }
      if (p[1] == 'O') {
        std::size_t used = Ss3(p + 2, left - 2, events);
        if (used == 0) {
          if (!final) return at;
          return length;
        }
        at += 2 + used;
        continue;
      }
      std::vector<Event> inner;
      std::size_t used = DecodeInput(state, p + 1, 1, true, &inner);
      for (Event& event : inner) {
        event.modifiers |= backend::kAlt;
        events->push_back(event);
      }
      at += 1 + used;
      continue;
    }
    if (c == 0x0D || c == 0x0A)
      events->push_back(backend::CharacterKey('\r', 0));
    else if (c == 0x09)
      events->push_back(backend::CharacterKey('\t', 0));
    else if (c == 0x7F || c == 0x08)
      events->push_back(backend::CharacterKey(8, 0));
    else if (c < 0x20) {
      Event event = KeyEvent(c == 0 ? VK_SPACE : 'A' + c - 1, backend::kControl);
      events->push_back(event);
    } else {
      std::size_t size = Utf8Length(c);
      if (size > left) {
        if (!final) return at;
        return length;
      }
      char32_t code = size == 1 ? c : size == 2 ? (c & 0x1F) : size == 3 ? (c & 0x0F) : (c & 0x07);
      for (std::size_t k = 1; k < size; ++k)
        code = (code << 6) | (static_cast<unsigned char>(p[k]) & 0x3F);
      // Typed text is OEM text of the page on screen, as a search compares it with that text.
      int oem = size == 1 ? int(c) : UnicodeToOem(code, ScreenCodePage());
      if (oem > 0) events->push_back(backend::CharacterKey(oem, 0));
      at += size;
      continue;
    }
    ++at;
  }
  return at;
}

}  // namespace terminal
