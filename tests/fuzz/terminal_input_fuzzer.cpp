// SPDX-License-Identifier: MIT
// Terminal input of any bytes, whole and as a reader gets it in small pieces, with and
// without a terminfo table of keys: the decoder must not crash and never use more bytes
// than it was given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  std::vector<backend::Event> events;
  terminal::DecoderState whole;
  if (size > 0 && (data[0] & 1))
    whole.keys = {{"\x1b[[A", VK_F1, 0, 0},
                  {"\x1b[[B", VK_F2, 0, 0},
                  {"\x1bOM", VK_RETURN, 0, '\r'},
                  {"\x1b[2~", VK_INSERT, 0, 0},
                  {"\x1b[2~x", VK_F12, 0, 0}};
  if (terminal::DecodeInput(whole, bytes, size, true, &events) > size) std::abort();

  terminal::DecoderState pieces;
  pieces.keys = whole.keys;
  std::string pending;
  for (std::size_t at = 0, step = 1; at < size; at += step, step = step % 7 + 1) {
    pending.append(bytes + at, std::min(step, size - at));
    std::size_t used =
        terminal::DecodeInput(pieces, pending.data(), pending.size(), false, &events);
    if (used > pending.size()) std::abort();
    pending.erase(0, used);
  }
  if (terminal::DecodeInput(pieces, pending.data(), pending.size(), true, &events) > pending.size())
    std::abort();
  return 0;
}
