// SPDX-License-Identifier: MIT
// The terminal backend (terminfo): the alternate screen, colours or their monochrome
// stand-ins, line drawing outside UTF-8, SGR mouse reporting, resizing, Ctrl+Z; only
// changed cells are written, and the terminal is restored on every way out, signals
// included.
#pragma once

#include <platform/user/backend.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace terminal {

// A key sequence that the terminal's terminfo entry names: the key it stands for, or
// (`character` nonzero) the character that a keypad key types.
struct KeySequence {
  std::string bytes;
  int virtualKey = 0;
  int modifiers = 0;
  int character = 0;
};

// Decodes terminal input bytes into events. Pure, so it can be fuzzed. Returns how many
// bytes were used; an incomplete sequence at the end is left unless `final` is set, and a
// sequence that is not understood is dropped whole. The sequences in `keys` come before
// the xterm, rxvt and Linux console forms known without them. Bracketed paste is read and
// dropped; the state carries a paste that goes on into the next bytes.
struct DecoderState {
  bool inPaste = false;
  std::vector<KeySequence> keys;
};
std::size_t DecodeInput(DecoderState& state, const char* bytes, std::size_t length, bool final,
                        std::vector<backend::Event>* events);

// The terminal on standard output, keys read from standard input or, when that is not a
// terminal, from the controlling terminal. Null with the reason in `problem` when
// standard output is not a terminal or TERM names one that cannot show a screen.
std::unique_ptr<backend::Backend> OpenTerminal(std::string* problem);

// How a cell is drawn on a terminal without colours (or with NO_COLOR): text darker than
// its background is plain, lighter is reverse video (so an inverted pick stands out);
// red text is bold, green underlined, yellow both, grey dim.
constexpr int kMonoReverse = 1;
constexpr int kMonoBold = 2;
constexpr int kMonoUnderline = 4;
constexpr int kMonoDim = 8;
int MonochromeStyle(COLORREF text, COLORREF background);

// What shows a character where the locale has no UTF-8: a line-drawing character of the
// terminal's alternate set (the VT100 letter of ncurses' ACS table), or a visible ASCII
// stand-in ("é" as "e", "?" when there is no nearer one).
struct StandIn {
  char character;
  bool lineDrawing;
};
StandIn StandInFor(char32_t glyph);

}  // namespace terminal
