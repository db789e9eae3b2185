// The terminal backend (ncursesw): the alternate screen, colours, SGR mouse reporting,
// resizing, Ctrl+Z; the terminal is restored on every way out, fatal signals included.
#pragma once

#include <platform/backend.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace terminal {

// Decodes terminal input bytes into events. Pure, so it can be fuzzed. Returns how many
// bytes were used; an incomplete sequence at the end is left unless `final` is set.
// Bracketed paste is read and dropped; the state carries a paste that goes on into the
// next bytes.
struct DecoderState {
  bool inPaste = false;
};
std::size_t DecodeInput(DecoderState& state, const char* bytes, std::size_t length, bool final,
                        std::vector<backend::Event>* events);

// Null when standard input or output is not a terminal.
std::unique_ptr<backend::Backend> OpenTerminal();

}  // namespace terminal
