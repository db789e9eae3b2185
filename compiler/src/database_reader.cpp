// The database reader: the compressed databases of a file back into a HelpSource, for
// the decompiler. It reads the file's bytes itself rather than through the engine, so
// that it sees every stored line, the 0xFF-led ones that the engine never counts too.
// Nothing from the file is trusted: every table and topic is cut to the bytes present,
// and a Huffman tree is checked once before it is walked.
#include <algorithm>

#include "compiler/compiler.h"
#include "format/huffman_tree.h"
#include "format/layout.h"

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

class ExpansionInput {
 public:
  ExpansionInput(const std::uint8_t* bytes, std::size_t size, const Bytes* tree)
      : input_(bytes, size), tree_(tree) {}
  bool Ended() const { return ended_; }
  // Where the input stands; a tree that is a single leaf never moves it.
  std::size_t Consumed() const { return position_ << 8 | mask_; }
  std::uint8_t Next() {
    if (!tree_) return NextStored();
    LeReader words(tree_->data(), tree_->size());
    std::size_t at = 0;
    std::uint16_t word = words.U16Or(at);
    while (!(word & kHuffmanLeaf)) {
      mask_ = static_cast<std::uint8_t>(mask_ == 0x01 ? 0x80 : mask_ >> 1);
      if (mask_ == 0x80) current_ = NextStored();
      at = (current_ & mask_) ? at + 2 : word;
      word = words.U16Or(at);
      if (ended_) return 0;
    }
    return static_cast<std::uint8_t>(word);
  }

 private:
  std::uint8_t NextStored() {
    if (position_ >= input_.size()) {
      ended_ = true;
      return 0;
    }
    return input_.U8Or(position_++);
  }
  LeReader input_;
  const Bytes* tree_;
  std::size_t position_ = 0;
  std::uint8_t mask_ = 0x01;
  std::uint8_t current_ = 0;
  bool ended_ = false;
};

// The decoded text of one stored topic; stops early at the end of the stored bytes.
Bytes ExpandTopic(const std::uint8_t* stored, std::size_t size, const std::vector<Bytes>& keywords,
                  const Bytes* tree) {
  LeReader reader(stored, size);
  std::size_t remaining = reader.U16Or(0);
  Bytes text;
  if (size < 2) return text;
  ExpansionInput input(stored + 2, size - 2, tree);
  auto put = [&](std::uint8_t byte, std::size_t count) {
    count = std::min(count, remaining);
    text.insert(text.end(), count, byte);
    remaining -= count;
  };
  while (remaining > 0) {
    std::size_t consumedBefore = input.Consumed();
    std::size_t remainingBefore = remaining;
    std::uint8_t b = input.Next();
    if (input.Ended()) break;
    if (!IsTextCode(b)) {
      put(b, 1);
    } else if (b == kEscapeCode) {
      put(input.Next(), 1);
    } else if (b == kSpaceRunCode) {
      put(' ', input.Next());
    } else if (b == kByteRunCode) {
      std::uint8_t c = input.Next();
      put(c, input.Next());
    } else {
      std::size_t number = ((b - kKeywordCode) % 4) * 256 + input.Next();
      if (number < keywords.size()) {
        for (std::uint8_t c : keywords[number]) put(c, 1);
      }
      if (b >= kKeywordSpaceCode) put(' ', 1);
    }
    if (input.Ended()) break;
    // A step that read nothing and wrote nothing would repeat for ever.
    if (input.Consumed() == consumedBefore && remaining == remainingBefore) break;
  }
  return text;
}

std::vector<Bytes> KeywordsOf(const Bytes& table) {
  std::vector<Bytes> keywords;
  std::size_t at = 0;
  while (at < table.size() && keywords.size() < kMostKeywords) {
    std::size_t length = table[at] & kKeywordLengthMask;
    std::size_t end = std::min(table.size(), at + 1 + length);
    keywords.emplace_back(table.begin() + at + 1, table.begin() + end);
    at += 1 + length;
  }
  return keywords;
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
  std::vector<Bytes> keywords = KeywordsOf(TableBytes(file, base, header, kTableKeywords));
  Bytes tree = TableBytes(file, base, header, kTableHuffmanTree);
  bool hasTree = TableSpanOf(header, kTableHuffmanTree).present;
  bool treeSound = !hasTree || HuffmanTreeIsSound(tree.data(), tree.size());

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
        topic.lines =
            LinesOf(ExpandTopic(file.At(from), length, keywords, hasTree ? &tree : nullptr));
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
