// SPDX-License-Identifier: MIT
// Small builders of help files for the engine's tests: compressed databases from line
// records, ASCII topic files and plain files, written into a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "format/layout.h"

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, unsigned value) {
  AppendLe16(&out, static_cast<std::uint16_t>(value));
}
inline void Put32(Bytes& out, std::uint32_t value) { AppendLe32(&out, value); }
// Overwrites four bytes already in the buffer, where Put32 appends; at + 4 must not pass
// out.size(). Build uses it to fill in offsets that become known only once later parts are
// written.
inline void Set32(Bytes& out, std::size_t at, std::uint32_t value) {
  PutLe32(out.data() + at, value);
}

// Columns count from 1 and both ends belong to the hotspot: {1, 3} on "one" covers the whole word.
struct Hotspot {
  int first, last;
  std::string target;  // used when number < 0
  // Zero or more selects the number form, and target is then ignored.
  int number = -1;
};

// One line record: text, attribute pairs, and hotspot records after an end mark.
inline Bytes Line(const std::string& text, std::vector<std::pair<int, int>> pairs = {},
                  std::vector<Hotspot> hotspots = {}) {
  // Built ahead of the record because its length word goes in front of it.
  Bytes block;
  for (auto [attribute, run] : pairs) {
    block.push_back(static_cast<std::uint8_t>(attribute));
    block.push_back(static_cast<std::uint8_t>(run));
  }
  // Tells the reader where pairs stop and hotspots start. Without hotspots no mark is written and
  // the block's length ends the pairs.
  if (!hotspots.empty()) block.push_back(0xFF);
  for (const Hotspot& h : hotspots) {
    block.push_back(static_cast<std::uint8_t>(h.first));
    block.push_back(static_cast<std::uint8_t>(h.last));
    // The leading zero byte sets the number form apart from a name, which starts with a character
    // and ends with zero. Number 0x8005 becomes 00 05 80.
    if (h.number >= 0) {
      block.push_back(0);
      Put16(block, static_cast<unsigned>(h.number));
    } else {
      block.insert(block.end(), h.target.begin(), h.target.end());
      block.push_back(0);
    }
  }
  Bytes out;
  // The length byte counts itself, so "abcd" gives 5, and 254 characters are the most it can
  // describe.
  out.push_back(static_cast<std::uint8_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  // This word counts its own two bytes as well: a line without attributes stores 2, one pair
  // stores 4.
  Put16(out, static_cast<unsigned>(block.size() + 2));
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The expansion-stage stream that writes `text` literally (escaping the code bytes).
inline Bytes Literal(const Bytes& text) {
  // The input is whole line records, so length bytes may need the escape too: a 17-character line
  // starts with 0x12, which is a code.
  Bytes out;
  for (std::uint8_t c : text) {
    if (IsTextCode(c)) out.push_back(kEscapeCode);
    out.push_back(c);
  }
  return out;
}

struct Topic {
  Bytes coded;  // the stream after the decoded-length word
  // Set apart from the stream so that a test can promise more or fewer bytes than the stream
  // yields.
  unsigned decodedLength;
};
// The length is that of the text before escaping, since escape bytes vanish in decoding.
inline Topic LiteralTopic(const Bytes& text) {
  return {Literal(text), static_cast<unsigned>(text.size())};
}

struct Database {
  unsigned magic = 0x4E4C;
  unsigned version = 2;
  std::uint8_t attributes = 0;
  std::uint8_t controlChar = ':';
  std::string name;
  unsigned contextBase = 0;
  std::vector<Topic> topics;
  // The position gives the context number: entry i is contextBase + i + 1. Several strings may
  // name one topic.
  std::vector<std::pair<std::string, unsigned>> contexts;  // string, topic number
  bool noContextTables = false;
  std::vector<std::string> keywords;
  // Gives the header a keyword table offset even when keywords is empty.
  bool keywordTable = false;
  std::vector<unsigned> tree;  // Huffman tree words; empty = none
};

// Layout: header, topic index, context strings, context map, keywords, tree, topic text.
inline Bytes Build(const Database& db) {
  Bytes out(kHeaderSize, 0);
  // Stores the current end of the buffer as the table's offset, so it must be called right before
  // the table's bytes are appended. A table that is skipped keeps offset 0 from the zeroed header.
  auto tableAt = [&](int kind) {
    Set32(out, kHeaderTableOffsets + 4 * kind, static_cast<std::uint32_t>(out.size()));
  };
  tableAt(kTableTopicIndex);
  // Kept as an offset, not a pointer, because the buffer still grows and may move.
  std::size_t indexAt = out.size();
  // One entry more than there are topics: entry t + 1 marks the end of topic t, and the last entry
  // the end of the last topic.
  out.resize(out.size() + 4 * (db.topics.size() + 1));
  if (!db.noContextTables) {
    tableAt(kTableContextStrings);
    for (auto& [text, topic] : db.contexts) {
      out.insert(out.end(), text.begin(), text.end());
      out.push_back(0);
    }
    tableAt(kTableContextMap);
    // Matched to the strings by position alone, so both loops must run over contexts in the same
    // order.
    for (auto& [text, topic] : db.contexts) Put16(out, topic);
  }
  if (db.keywordTable || !db.keywords.empty()) {
    tableAt(kTableKeywords);
    for (const std::string& k : db.keywords) {
      out.push_back(static_cast<std::uint8_t>(k.size()));
      out.insert(out.end(), k.begin(), k.end());
    }
  }
  if (!db.tree.empty()) {
    tableAt(kTableHuffmanTree);
    for (unsigned word : db.tree) Put16(out, word);
  }
  tableAt(kTableTopicText);
  for (std::size_t t = 0; t < db.topics.size(); ++t) {
    // Offsets count from this database's own header, which is why several Build results can be
    // joined into one file unchanged.
    Set32(out, indexAt + 4 * t, static_cast<std::uint32_t>(out.size()));
    Put16(out, db.topics[t].decodedLength);
    out.insert(out.end(), db.topics[t].coded.begin(), db.topics[t].coded.end());
  }
  Set32(out, indexAt + 4 * db.topics.size(), static_cast<std::uint32_t>(out.size()));
  // Taken after the last append, since growth could move the buffer. The Set32 below writes in
  // place and leaves the pointer valid.
  std::uint8_t* header = out.data();
  PutLe16(header + kHeaderMagic, static_cast<std::uint16_t>(db.magic));
  PutLe16(header + kHeaderVersion, static_cast<std::uint16_t>(db.version));
  header[kHeaderAttributes] = db.attributes;
  header[kHeaderControlChar] = db.controlChar;
  PutLe16(header + kHeaderTopicCount, static_cast<std::uint16_t>(db.topics.size()));
  PutLe16(header + kHeaderContextCount, static_cast<std::uint16_t>(db.contexts.size()));
  PutLe16(header + kHeaderContextBase, static_cast<std::uint16_t>(db.contextBase));
  // Copies at most 13 bytes; a shorter name is followed by the zeros already there.
  for (std::size_t i = 0; i < db.name.size() && i < 13; ++i)
    header[kHeaderName + i] = static_cast<std::uint8_t>(db.name[i]);
  // Covers the whole database, header included, so in a joined file the next one starts this many
  // bytes further on.
  Set32(out, kHeaderDatabaseSize, static_cast<std::uint32_t>(out.size()));
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A test with its own temporary folder as the working directory; every database is
// closed after each test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnview-engine-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    CloseDatabase(0);
    // Leaves the folder before it is deleted.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path is handed to the engine.
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return (folder_ / name).string();
  }
  std::filesystem::path folder_, previous_;
};

// A decoded topic in an owned buffer, read through the engine's three steps.
struct Decoded {
  std::vector<BYTE> bytes;
  // Points into bytes, so it is usable only while this object lives and bytes is not resized.
  TopicBuffer topic{nullptr, 0};
  bool ok = false;
  explicit Decoded(ContextNumber cn) {
    // Either size coming back as 0 ends the steps early and leaves bytes empty and ok false.
    WORD storedSize = TopicStoredSize(cn);
    if (storedSize == 0) return;
    std::vector<BYTE> stored(storedSize, 0);
    WORD size = ReadTopic(cn, stored.data(), storedSize);
    if (size == 0) return;
    // Zeroed, so whatever the decoder leaves unwritten reads as the end of the text.
    bytes.assign(size, 0);
    topic = TopicBuffer{bytes.data(), size};
    ok = DecodeTopic(stored.data(), storedSize, &topic, cn) == 0;
  }
  // Stops at the first zero or at the buffer's end. Call it only on a topic that was read, as
  // bytes must hold at least kTopicText bytes.
  std::string Text() const {
    const char* text = reinterpret_cast<const char*>(bytes.data() + kTopicText);
    return std::string(text, strnlen(text, bytes.size() - kTopicText));
  }
  std::string LineText(WORD line, WORD capacity = 256) {
    std::vector<char> out(capacity, 0);
    return GetLineText(line, capacity, out.data(), &topic) ? std::string(out.data()) : "<none>";
  }
};

inline std::string NameOf(ContextNumber cn) {
  char buffer[256];
  ContextNameOf(buffer, sizeof buffer, cn);
  return buffer;
}

}  // namespace fixture
