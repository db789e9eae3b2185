// SPDX-License-Identifier: MIT
// Speed of the word index builder on one database of the synthetic corpus (bench/run
// makes it): the searched-line walk alone, and the whole build of one index from topics
// decoded beforehand, so that neither decoding nor writing is measured.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus_files.h"
#include "engine/engine.h"
#include "index/word_index.h"
#include "text/searched_lines.h"
#include "topic_walk.h"

namespace {

struct DecodedTopic {
  word_index::TopicKey key;
  std::vector<BYTE> bytes;
};

struct DecodedFile {
  CodePage page = CodePage::k437;
  FileIdentity identity{};
  std::vector<DecodedTopic> topics;
  std::int64_t textBytes = 0;
};

const DecodedFile& CorpusFile() {
  static DecodedFile file = [] {
    DecodedFile decoded;
    ContextNumber first = OpenDatabase(CorpusDatabase(0).c_str());
    if (IsOpenError(first)) return decoded;
    decoded.page = GetDatabaseCodePage(first);
    GetDatabaseFileIdentity(first, &decoded.identity);
    TopicWalk walk(first);
    ForEachTopic(first, [&](ContextNumber cn) {
      TopicBuffer topic = walk.Decode(cn);
      if (!topic.bytes || topic.size <= kTopicText) return;
      decoded.topics.push_back({{0, LowWordOf(cn)}, {topic.bytes, topic.bytes + topic.size}});
      decoded.textBytes += topic.size - kTopicText;
    });
    CloseDatabase(first);
    return decoded;
  }();
  return file;
}

void BM_SearchedLineWalk(benchmark::State& state) {
  DecodedFile file = CorpusFile();
  if (file.topics.empty()) return state.SkipWithError("no corpus: run bench/run");
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (DecodedTopic& topic : file.topics) {
      TopicBuffer buffer{topic.bytes.data(), static_cast<WORD>(topic.bytes.size())};
      ForEachSearchedLine(&buffer, [&](const SearchedLine& line) {
        bytes += line.length;
        return true;
      });
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * file.textBytes);
}
BENCHMARK(BM_SearchedLineWalk)->Unit(benchmark::kMillisecond);

// What one process of `tarnhelp index` does for each file once it is decoded.
void BM_BuildIndex(benchmark::State& state) {
  DecodedFile file = CorpusFile();
  if (file.topics.empty()) return state.SkipWithError("no corpus: run bench/run");
  std::size_t indexBytes = 0;
  for (auto _ : state) {
    word_index::Builder builder(file.page);
    for (DecodedTopic& topic : file.topics) {
      TopicBuffer buffer{topic.bytes.data(), static_cast<WORD>(topic.bytes.size())};
      builder.AddTopic(topic.key, &buffer);
    }
    indexBytes = 0;
    builder.Finish(file.identity, CorpusDatabase(0), [&](std::string_view piece) {
      indexBytes += piece.size();
      return true;
    });
  }
  state.SetBytesProcessed(state.iterations() * file.textBytes);
  state.counters["index_bytes"] = static_cast<double>(indexBytes);
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
