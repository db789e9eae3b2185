// SPDX-License-Identifier: MIT
// The database writer: a HelpSource to the bytes of a help file.
//
// Layout of one database, every offset counted from the database's start:
//   0    header, 70 bytes (magic, version, attributes, control character, counts,
//        context base, name, table offsets of kinds 0..7, database size)
//   70   kind 0 topic index: topic count + 1 dwords
//        kind 1 context strings, each ended by a NUL (absent without contexts)
//        kind 2 context map: one topic number word per context (absent likewise)
//        kind 3 keyword table: length byte and bytes per keyword (absent without keywords)
//        kind 4 Huffman tree words (absent without the Huffman stage)
//        kind 5 topic text: per topic its decoded length word and its coded bytes
// Databases follow one another; each one's size field leads to the next.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "compiler/compiler.h"
#include "format/layout.h"
#include "smallest_coder.h"
#include "text_coder.h"

namespace compiler {

namespace {

constexpr std::size_t kMostTableBytes = 65535;  // a table is smaller than 64 KB
constexpr std::size_t kMostStoredTopic = 65531;
constexpr std::size_t kMostDecodedTopic = 65527;
constexpr std::size_t kMostContexts = 0x7FFF;  // context numbers are 15 bits

std::string DatabaseLabel(const DatabaseSource& database, std::size_t index) {
  std::string label = "database " + std::to_string(index + 1);
  if (!database.name.empty()) label += " (\"" + database.name + "\")";
  return label;
}

std::string TopicLabel(const TopicSource& topic, std::size_t number) {
  std::string label = "topic " + std::to_string(number);
  if (!topic.contexts.empty()) label += " \"" + topic.contexts.front() + "\"";
  if (!topic.sourceFile.empty())
    label += " (" + topic.sourceFile + ":" + std::to_string(topic.sourceLine) + ")";
  return label;
}

std::vector<ContextSource> StoredContexts(const DatabaseSource& database) {
  if (database.explicitContexts) return database.contexts;
  std::vector<ContextSource> contexts;
  for (std::size_t t = 0; t < database.topics.size(); ++t)
    for (const std::string& name : database.topics[t].contexts)
      contexts.push_back({name, static_cast<std::uint16_t>(t)});
  return contexts;
}

DecodedTopic DecodedTextOf(const TopicSource& topic) {
  DecodedTopic decoded;
  for (const LineSource& line : topic.lines) {
    std::size_t start = decoded.bytes.size() + 1;
    AppendLineRecord(line, &decoded.bytes);
    if (!line.text.empty())
      decoded.text.push_back({static_cast<std::uint32_t>(start),
                              static_cast<std::uint32_t>(start + line.text.size())});
  }
  decoded.bytes.shrink_to_fit();
  decoded.text.shrink_to_fit();
  return decoded;
}

// Each topic's text as the coder takes it. With `release` (the same database) every
// topic's lines are given up once laid out, keeping what messages name.
std::vector<DecodedTopic> DecodedTextsOf(const DatabaseSource& database, DatabaseSource* release) {
  std::vector<DecodedTopic> decoded;
  decoded.reserve(database.topics.size());
  for (std::size_t t = 0; t < database.topics.size(); ++t) {
    decoded.push_back(DecodedTextOf(database.topics[t]));
    if (release) {
      GiveBack(&release->topics[t].lines);
      GiveBack(&release->topics[t].lineSourceLines);
    }
  }
  return decoded;
}

// About the bytes of the database's decoded text, from its lines.
std::uint64_t TextSizeOf(const DatabaseSource& database) {
  std::uint64_t bytes = 0;
  for (const TopicSource& topic : database.topics)
    for (const LineSource& line : topic.lines)
      bytes += 3 + line.text.size() + 2 * line.pairs.size();
  return bytes;
}

struct Table {
  int kind;
  std::vector<std::uint8_t> bytes;
};

bool BuildDatabase(const DatabaseSource& database, std::size_t index,
                   std::vector<DecodedTopic> decoded, const BuildOptions& options, unsigned threads,
                   std::vector<std::uint8_t>* out, BuildReport* report, std::string* error) {
  const std::string label = DatabaseLabel(database, index);
  if (database.magic == kMagicCompressed && database.version > 2) {
    *error = label + ": version " + std::to_string(database.version) +
             " with magic 0x4E4C is refused by every reader (0, 1 or 2)";
    return false;
  }
  std::size_t topicCount = database.topics.size();
  for (std::size_t t = 0; t < topicCount; ++t) {
    if (decoded[t].bytes.size() > kMostDecodedTopic) {
      *error = label + ", " + TopicLabel(database.topics[t], t) + ": its text takes " +
               std::to_string(decoded[t].bytes.size()) + " bytes; a topic holds at most " +
               std::to_string(kMostDecodedTopic);
      return false;
    }
    report->decodedBytes += decoded[t].bytes.size();
  }

  CodedText coded =
      options.coding == Coding::kFast
          ? CodeTextFast(decoded, options.keywords, options.huffman)
          : CodeTextSmallest(decoded, options.keywords, options.huffman, options.coding, threads);
  const std::vector<std::string>& keywords = coded.keywords;
  const std::vector<std::vector<std::uint8_t>>& streams = coded.streams;
  HuffmanCode code;
  if (options.huffman) {
    std::array<std::uint64_t, 256> frequencies{};
    for (const auto& stream : streams)
      for (std::uint8_t byte : stream) ++frequencies[byte];
    code = BuildHuffmanCode(frequencies);
  }

  std::vector<Table> tables;
  Table topicIndex{0, {}};
  Table topicText{5, {}};
  std::vector<std::size_t> storedSizes;
  for (std::size_t t = 0; t < topicCount; ++t) {
    std::vector<std::uint8_t> stored;
    AppendLe16(&stored, static_cast<std::uint16_t>(decoded[t].bytes.size()));
    if (code.tree.empty())
      stored.insert(stored.end(), streams[t].begin(), streams[t].end());
    else
      AppendHuffmanCoded(code, streams[t], &stored);
    if (stored.size() > kMostStoredTopic) {
      *error = label + ", " + TopicLabel(database.topics[t], t) + ": it is stored in " +
               std::to_string(stored.size()) + " bytes; a topic is stored in at most " +
               std::to_string(kMostStoredTopic);
      return false;
    }
    storedSizes.push_back(stored.size());
    topicIndex.bytes.resize(topicIndex.bytes.size() + 4);  // filled once offsets are known
    topicText.bytes.insert(topicText.bytes.end(), stored.begin(), stored.end());
  }
  topicIndex.bytes.resize(topicIndex.bytes.size() + 4);
  tables.push_back(std::move(topicIndex));

  std::vector<ContextSource> contexts = StoredContexts(database);
  if (contexts.size() > kMostContexts) {
    *error = label + ": it has " + std::to_string(contexts.size()) +
             " context strings; a database holds at most " + std::to_string(kMostContexts);
    return false;
  }
  if (!contexts.empty()) {
    Table strings{1, {}};
    Table map{2, {}};
    for (const ContextSource& context : contexts) {
      strings.bytes.insert(strings.bytes.end(), context.name.begin(), context.name.end());
      strings.bytes.push_back(0);
      AppendLe16(&map.bytes, context.topic);
    }
    tables.push_back(std::move(strings));
    if (database.contextMap) tables.push_back(std::move(map));
  }
  if (!keywords.empty()) {
    Table table{3, {}};
    for (const std::string& keyword : keywords) {
      table.bytes.push_back(static_cast<std::uint8_t>(keyword.size()));
      table.bytes.insert(table.bytes.end(), keyword.begin(), keyword.end());
    }
    tables.push_back(std::move(table));
  }
  if (!code.tree.empty()) {
    Table tree{4, {}};
    for (std::uint16_t word : code.tree) AppendLe16(&tree.bytes, word);
    tables.push_back(std::move(tree));
  }
  static const char* const kTableNames[] = {"topic index", "context strings", "context map",
                                            "keyword table", "Huffman tree"};
  for (const Table& table : tables) {
    std::size_t most = table.kind == 3 ? kMostKeywordTableBytes : kMostTableBytes;
    if (table.bytes.size() > most) {
      *error = label + ": " + std::to_string(table.bytes.size()) + " bytes of " +
               kTableNames[table.kind] + ", more than the " + std::to_string(most) +
               " a database can hold";
      return false;
    }
  }
  tables.push_back(std::move(topicText));

  std::size_t base = out->size();
  out->resize(base + kHeaderSize, 0);
  std::uint32_t offsets[8] = {};
  std::size_t at = kHeaderSize;
  for (const Table& table : tables) {
    offsets[table.kind] = static_cast<std::uint32_t>(at);
    at += table.bytes.size();
  }
  std::vector<std::uint8_t>& index0 = tables.front().bytes;
  std::uint32_t topicOffset = offsets[5];
  for (std::size_t t = 0; t <= topicCount; ++t) {
    PutLe32(index0.data() + 4 * t, topicOffset);
    if (t < topicCount) topicOffset += static_cast<std::uint32_t>(storedSizes[t]);
  }
  for (const Table& table : tables) out->insert(out->end(), table.bytes.begin(), table.bytes.end());

  std::uint8_t* header = out->data() + base;
  PutLe16(header + kHeaderMagic, database.magic);
  PutLe16(header + kHeaderVersion, database.version);
  header[kHeaderAttributes] = database.caseSensitive ? kAttributeCaseSensitive : 0;
  header[kHeaderControlChar] = database.controlChar;
  PutLe16(header + kHeaderTopicCount, static_cast<std::uint16_t>(topicCount));
  PutLe16(header + kHeaderContextCount, static_cast<std::uint16_t>(contexts.size()));
  PutLe16(header + kHeaderContextBase, database.contextBase);
  for (std::size_t i = 0; i < database.name.size() && i + 1 < kHeaderNameBytes; ++i)
    header[kHeaderName + i] = static_cast<std::uint8_t>(database.name[i]);
  for (int kind = 0; kind < kTableKinds; ++kind)
    PutLe32(header + kHeaderTableOffsets + 4 * kind, offsets[kind]);
  PutLe32(header + kHeaderDatabaseSize, static_cast<std::uint32_t>(out->size() - base));
  report->topics += topicCount;
  ++report->databases;
  return true;
}

}  // namespace

void AppendLineRecord(const LineSource& line, std::vector<std::uint8_t>* out) {
  out->push_back(static_cast<std::uint8_t>(1 + line.text.size()));
  out->insert(out->end(), line.text.begin(), line.text.end());
  std::size_t block = 2 + 2 * line.pairs.size();
  if (!line.hotspots.empty()) {
    block += 1;
    for (const HotspotSource& hotspot : line.hotspots)
      block += 2 + (hotspot.isNumber ? 3 : hotspot.target.size() + 1);
  }
  AppendLe16(out, static_cast<std::uint16_t>(block));
  for (const AttributePair& pair : line.pairs) {
    out->push_back(pair.attribute);
    out->push_back(pair.runLength);
  }
  if (line.hotspots.empty()) return;
  out->push_back(0xFF);
  for (const HotspotSource& hotspot : line.hotspots) {
    out->push_back(hotspot.firstColumn);
    out->push_back(hotspot.lastColumn);
    if (hotspot.isNumber) {
      out->push_back(0);
      AppendLe16(out, hotspot.number);
    } else {
      out->insert(out->end(), hotspot.target.begin(), hotspot.target.end());
      out->push_back(0);
    }
  }
}

std::string DatabaseCountError(const HelpSource& source) {
  if (source.databases.size() <= kMostDatabasesInFile) return {};
  return std::to_string(source.databases.size()) + " databases, more than the " +
         std::to_string(kMostDatabasesInFile) + " a help file can hold";
}

namespace {

// `release`, when not empty, holds for each source the same source to give its lines up.
bool BuildFiles(const std::vector<const HelpSource*>& sources,
                const std::vector<HelpSource*>& release, const BuildOptions& options,
                std::vector<BuiltFile>* built) {
  built->assign(sources.size(), {});
  struct Job {
    std::size_t file;
    std::size_t database;
    std::vector<std::uint8_t> bytes;
    BuildReport report;
    std::string error;
    bool ok = false;
  };
  std::vector<Job> jobs;
  for (std::size_t f = 0; f < sources.size(); ++f) {
    // Databases past the engine's bound would be written and never read: refused before
    // any is coded.
    (*built)[f].error = DatabaseCountError(*sources[f]);
    if (!(*built)[f].error.empty()) continue;
    for (std::size_t d = 0; d < sources[f]->databases.size(); ++d)
      jobs.push_back({f, d, {}, {}, {}, false});
  }
  // Each database is coded on its own, so any number of workers gives the same bytes.
  // Four or more workers to a database parse the topics of its rounds together (a thread
  // adds a parser's table, 16 bytes a byte of the longest topic); fewer would not repay
  // giving their rounds' memory back.
  const std::size_t perDatabase =
      std::max(1u, options.jobs) / std::max<std::size_t>(1, jobs.size());
  const unsigned parseThreads = perDatabase >= 4 ? static_cast<unsigned>(perDatabase) : 1;
  // A database's coding holds 16 to 22 bytes a byte of its text (the more, the smaller
  // the database): the databases coded at once hold no more text than the largest and
  // three fifths of all, so that however many workers there are a build's peak stays
  // under 20 bytes a byte of source. Many small databases are then coded three fifths at
  // a time, a few large ones all at once.
  std::vector<std::uint64_t> sizes;
  std::uint64_t allText = 0;
  std::uint64_t largest = 0;
  for (const Job& job : jobs) {
    sizes.push_back(TextSizeOf(sources[job.file]->databases[job.database]));
    allText += sizes.back();
    largest = std::max(largest, sizes.back());
  }
  const std::uint64_t mostAtOnce = largest + allText / 5 * 3;
  std::mutex mutex;
  std::condition_variable finished;
  std::uint64_t coding = 0;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t j = next++; j < jobs.size(); j = next++) {
      Job& job = jobs[j];
      const DatabaseSource& database = sources[job.file]->databases[job.database];
      DatabaseSource* own = release.empty() ? nullptr : &release[job.file]->databases[job.database];
      std::vector<DecodedTopic> decoded = DecodedTextsOf(database, own);
      {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return coding == 0 || coding + sizes[j] <= mostAtOnce; });
        coding += sizes[j];
      }
      job.ok = BuildDatabase(database, job.database, std::move(decoded), options, parseThreads,
                             &job.bytes, &job.report, &job.error);
      // What the coding freed goes back rather than stay in this thread's arena while
      // other threads code theirs.
      malloc_trim(0);
      {
        std::lock_guard<std::mutex> lock(mutex);
        coding -= sizes[j];
      }
      finished.notify_all();
    }
  };
  std::size_t workers = std::min<std::size_t>(std::max(1u, options.jobs), jobs.size());
  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();

  bool allBuilt = true;
  for (std::size_t f = 0; f < sources.size(); ++f) {
    BuiltFile& file = (*built)[f];
    if (sources[f]->databases.empty() && file.error.empty())
      file.error = "the source holds no database";
  }
  for (Job& job : jobs) {
    BuiltFile& file = (*built)[job.file];
    if (!file.error.empty()) continue;
    if (!job.ok) {
      file.error = std::move(job.error);
      continue;
    }
    file.bytes.insert(file.bytes.end(), job.bytes.begin(), job.bytes.end());
    file.report.databases += job.report.databases;
    file.report.topics += job.report.topics;
    file.report.decodedBytes += job.report.decodedBytes;
  }
  for (BuiltFile& file : *built) {
    if (!file.error.empty()) {
      file.bytes.clear();
      file.report = {};
      allBuilt = false;
    } else {
      file.report.storedBytes = file.bytes.size();
    }
  }
  return allBuilt;
}

}  // namespace

bool BuildHelpFiles(const std::vector<const HelpSource*>& sources, const BuildOptions& options,
                    std::vector<BuiltFile>* built) {
  return BuildFiles(sources, {}, options, built);
}

bool BuildHelpFile(const HelpSource& source, const BuildOptions& options,
                   std::vector<std::uint8_t>* file, BuildReport* report, std::string* error) {
  std::vector<BuiltFile> built;
  bool ok = BuildHelpFiles({&source}, options, &built);
  *file = std::move(built[0].bytes);
  *report = built[0].report;
  if (!ok) *error = std::move(built[0].error);
  return ok;
}

bool BuildHelpFile(HelpSource&& source, const BuildOptions& options,
                   std::vector<std::uint8_t>* file, BuildReport* report, std::string* error) {
  std::vector<BuiltFile> built;
  bool ok = BuildFiles({&source}, {&source}, options, &built);
  *file = std::move(built[0].bytes);
  *report = built[0].report;
  if (!ok) *error = std::move(built[0].error);
  return ok;
}

}  // namespace compiler
