// SPDX-License-Identifier: MIT
// Arbitrary bytes as an index file: looked up in as they are, and again with the checksum
// made right, so that Verify's checks past it are reached too. An index Verify passes
// must never prove damaged in a lookup. The search texts come from the input's last bytes.
#include <cstdint>
#include <string>

#include "index/word_index.h"

namespace {

std::uint64_t Le64(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void Probe(const std::string& bytes, const FileIdentity& identity, const std::string& text) {
  word_index::Index index;
  if (!index.Open(bytes, identity)) return;
  bool verified = index.Verify();
  for (const char* pattern : {text.c_str(), "the", "a-b", "WORD x", "\x84\x8e\x99"}) {
    word_index::Candidates candidates;
    word_index::Narrowing narrowing = index.Narrow(pattern, &candidates);
    if (verified && narrowing == word_index::Narrowing::kDamaged) __builtin_trap();
    if (narrowing != word_index::Narrowing::kNarrowed) continue;
    if (candidates.Count() > index.TopicCount()) __builtin_trap();
    for (WORD low : {0, 1, 0x8000, 0x8001, 0xFFFF}) candidates.MustRead({0, low});
    candidates.CountIn(0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 76) return 0;
  FileIdentity identity{Le64(bytes, 8), Le64(bytes, 16), Le64(bytes, 24),
                        static_cast<std::int64_t>(Le64(bytes, 32))};
  std::string text = bytes.substr(bytes.size() - 6);
  text.erase(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  Probe(bytes, identity, text);
  word_index::Seal(&bytes);
  Probe(bytes, identity, text);
  return 0;
}
