// SPDX-License-Identifier: MIT
// The database reader: the compressed databases of a file back into a HelpSource, for
// the decompiler. It reads the file's bytes itself rather than through the engine, so
// that it sees every stored line, the 0xFF-led ones that the engine never counts too;
// the topics' text it decodes with the engine's codec. Nothing from the file is trusted:
// every table and topic is cut to the bytes present, and a Huffman tree is checked once
// before it is used.
#include <algorithm>
#include <new>

#include "compiler/compiler.h"
#include "format/huffman_tree.h"
#include "format/layout.h"
#include "format/topic_codec.h"

namespace compiler {

namespace {

constexpr std::size_t kMostDatabases = 100;  // the engine's table of open databases
constexpr std::size_t kMostTopics = 0x8000;  // topic numbers are 15 bits

using Bytes = std::vector<std::uint8_t>;

// The stored bytes of table `kind`, cut to what the file holds.
Bytes TableBytes(const LeReader& file, std::size_t base, const LeReader& header, int kind) {
  TableSpan span = TableSpanOf(header, kind);
  if (!span.present) return {};
  std::size_t size = span.size;
  Bytes table(size, 0);
  std::size_t from = base + span.offset;
  if (from < file.size())
    std::copy_n(file.At(from), std::min(size, file.size() - from), table.begin());
  return table;
}

// The decoded text of one stored topic, decoded as the engine decodes it.
Bytes ExpandTopic(const std::uint8_t* stored, std::size_t size, const TopicCodec* codec) {
  Bytes text(LeReader(stored, size).U16Or(0) + std::size_t{1}, 0);
  text.resize(ExpandTopicText(text, {stored, size}, codec));
  return text;
}

// The line records of a decoded text, up to the ending record or the first that does
// not fit.
std::vector<LineSource> LinesOf(const Bytes& text) {
  std::vector<LineSource> lines;
  LeReader reader(text.data(), text.size());
  std::size_t at = 0;
  while (reader.Has(at, 1) && text[at] != 0) {
    std::size_t length = text[at] - 1u;
    if (!reader.Has(at + 1, length + 2)) break;
    LineSource line;
    line.text.assign(text.begin() + at + 1, text.begin() + at + 1 + length);
    std::size_t blockAt = at + 1 + length;
    std::size_t blockSize = reader.U16Or(blockAt);
    if (blockSize < 2 || !reader.Has(blockAt, blockSize)) break;
    std::size_t p = blockAt + 2;
    std::size_t blockEnd = blockAt + blockSize;
    while (p + 1 < blockEnd && text[p] != 0xFF) {
      line.pairs.push_back({text[p], text[p + 1]});
      p += 2;
    }
    if (p < blockEnd && text[p] == 0xFF) {
      ++p;
      while (p + 2 < blockEnd) {
        HotspotSource hotspot;
        hotspot.firstColumn = text[p];
        hotspot.lastColumn = text[p + 1];
        p += 2;
        if (text[p] == 0) {
          if (p + 3 > blockEnd) break;
          hotspot.isNumber = true;
          hotspot.number = reader.U16Or(p + 1);
          p += 3;
        } else {
          auto end = std::find(text.begin() + p, text.begin() + blockEnd, 0);
          if (end == text.begin() + blockEnd) break;
          hotspot.target.assign(text.begin() + p, end);
          p = (end - text.begin()) + 1;
        }
        line.hotspots.push_back(std::move(hotspot));
      }
    }
    lines.push_back(std::move(line));
    at = blockEnd;
  }
  return lines;
}

// Contexts stored in topic order (the order a source gets by default) go back onto
// their topics' .topic lines; any other order stays an explicit table.
void PlaceContexts(DatabaseSource* database) {
  std::uint16_t previous = 0;
  for (const ContextSource& context : database->contexts) {
    if (context.name.empty() || context.topic < previous ||
        context.topic >= database->topics.size())
      return;
    previous = context.topic;
  }
  for (const ContextSource& context : database->contexts)
    database->topics[context.topic].contexts.push_back(context.name);
  database->contexts.clear();
  database->explicitContexts = false;
}

DatabaseSource ReadDatabase(const LeReader& file, std::size_t base) {
  std::uint8_t headerBytes[kHeaderSize] = {};
  if (base < file.size())
    std::copy_n(file.At(base), std::min<std::size_t>(kHeaderSize, file.size() - base), headerBytes);
  LeReader header(headerBytes, kHeaderSize);
  DatabaseSource database;
  database.magic = header.U16Or(kHeaderMagic);
  database.version = header.U16Or(kHeaderVersion);
  database.caseSensitive = header.U8Or(kHeaderAttributes) & kAttributeCaseSensitive;
  database.controlChar = header.U8Or(kHeaderControlChar);
  database.contextBase = header.U16Or(kHeaderContextBase);
  for (int i = kHeaderName; i < kHeaderName + kHeaderNameBytes - 1 && headerBytes[i] != 0; ++i)
    database.name.push_back(static_cast<char>(headerBytes[i]));

  Bytes topicIndex = TableBytes(file, base, header, kTableTopicIndex);
  Bytes strings = TableBytes(file, base, header, kTableContextStrings);
  Bytes map = TableBytes(file, base, header, kTableContextMap);
  Bytes tree = TableBytes(file, base, header, kTableHuffmanTree);
  bool hasTree = TableSpanOf(header, kTableHuffmanTree).present;
  bool treeSound = !hasTree || HuffmanTreeIsSound(tree.data(), tree.size());
  std::shared_ptr<const TopicCodec> codec = BuildTopicCodec(
      hasTree && treeSound ? tree : Bytes{}, TableBytes(file, base, header, kTableKeywords));
  if (!codec) throw std::bad_alloc();

  std::size_t topicCount = std::min<std::size_t>(header.U16Or(kHeaderTopicCount), kMostTopics);
  LeReader index(topicIndex.data(), topicIndex.size());
  for (std::size_t t = 0; t < topicCount; ++t) {
    TopicSource topic;
    TopicSpan span;
    if (treeSound && TopicSpanOf(index, t, &span)) {
      std::size_t length = span.size;
      std::size_t from = base + span.offset;
      if (from < file.size()) {
        length = std::min(length, file.size() - from);
        topic.lines = LinesOf(ExpandTopic(file.At(from), length, codec.get()));
      }
    }
    database.topics.push_back(std::move(topic));
  }

  std::size_t contextCount = header.U16Or(kHeaderContextCount);
  if (!strings.empty()) {
    LeReader mapWords(map.data(), map.size());
    std::size_t at = 0;
    for (std::size_t c = 0; c < contextCount && at < strings.size(); ++c) {
      auto end = std::find(strings.begin() + at, strings.end(), 0);
      ContextSource context;
      context.name.assign(strings.begin() + at, end);
      context.topic = mapWords.U16Or(2 * c, 0xFFFF);
      database.contexts.push_back(std::move(context));
      at = (end - strings.begin()) + 1;
    }
  }
  database.contextMap = database.contexts.empty() || !map.empty();
  database.explicitContexts = true;
  PlaceContexts(&database);
  return database;
}

}  // namespace

bool ReadHelpSource(const std::vector<std::uint8_t>& bytes, HelpSource* source,
                    std::string* error) {
  LeReader file(bytes.data(), bytes.size());
  std::uint16_t magic = file.U16Or(kHeaderMagic);
  if (!IsCompressedMagic(magic)) {
    *error = magic == kMagicAscii ? "it is an ASCII topic file, not a compressed help database"
                                  : "it is not a compressed help database";
    return false;
  }
  if (IsNewerVersion(magic, file.U16Or(kHeaderVersion))) {
    *error = "its version is newer than 2";
    return false;
  }
  std::size_t base = 0;
  while (source->databases.size() < kMostDatabases) {
    source->databases.push_back(ReadDatabase(file, base));
    std::size_t next = base + file.U32Or(base + kHeaderDatabaseSize);
    if (next <= base || next >= bytes.size()) break;
    std::uint16_t nextMagic = file.U16Or(next + kHeaderMagic);
    if (!IsCompressedMagic(nextMagic) ||
        IsNewerVersion(nextMagic, file.U16Or(next + kHeaderVersion)))
      break;
    base = next;
  }
  return true;
}

}  // namespace compiler
