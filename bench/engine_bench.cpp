// SPDX-License-Identifier: MIT
// Speed of the engine on the synthetic corpus (bench/run makes it): decoding, opening,
// context lookup, and the whole-corpus search of `tarnhelp search`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bit_walk_decoder.h"
#include "corpus_files.h"
#include "format/topic_codec.h"
#include "internal.h"
#include "engine/engine.h"
#include "platform/kernel/process.h"
#include "topic_walk.h"

namespace {

constexpr int kCorpusDatabases = 100;

// A topic's stored bytes, read once, so that decoding is measured alone.
struct StoredTopic {
  ContextNumber cn;
  std::vector<BYTE> stored;
  WORD decodedSize;
};

std::vector<StoredTopic> ReadAllTopics(ContextNumber first) {
  std::vector<StoredTopic> topics;
  ForEachTopic(first, [&](ContextNumber cn) {
    StoredTopic topic{cn, std::vector<BYTE>(TopicStoredSize(cn)), 0};
    topic.decodedSize = ReadTopic(cn, topic.stored.data(), static_cast<WORD>(topic.stored.size()));
    topics.push_back(std::move(topic));
  });
  return topics;
}

// Times decode(topic, buffer) over every stored topic, counted in decoded bytes.
template <typename Decode>
void TimeDecoding(benchmark::State& state, const std::vector<StoredTopic>& topics, Decode decode) {
  std::vector<BYTE> buffer(0x10000);
  std::int64_t decoded = 0;
  for (auto _ : state) {
    for (const StoredTopic& topic : topics) {
      decode(topic, buffer.data());
      decoded += topic.decodedSize - 8;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(decoded);
}

void BM_DecodeTopics(benchmark::State& state) {
  ContextNumber first = OpenDatabase(CorpusDatabase(0).c_str());
  if (IsOpenError(first)) return state.SkipWithError("no corpus: run bench/run");
  TimeDecoding(state, ReadAllTopics(first), [](const StoredTopic& topic, BYTE* buffer) {
    TopicBuffer out{buffer, topic.decodedSize};
    DecodeTopic(topic.stored.data(), static_cast<WORD>(topic.stored.size()), &out, topic.cn);
  });
  CloseDatabase(0);
}
BENCHMARK(BM_DecodeTopics)->Unit(benchmark::kMillisecond);

// The table-driven decoder alone, with the database's tables in hand: the same work as
// BM_DecodeTopicsBitWalk, so that the two rates compare the decoders and nothing else.
void BM_DecodeTopicsTable(benchmark::State& state) {
  ContextNumber first = OpenDatabase(CorpusDatabase(0).c_str());
  if (IsOpenError(first)) return state.SkipWithError("no corpus: run bench/run");
  DecodingTables tables;
  if (!DecodingTablesOf(DatabaseHandleOf(first), &tables) ||
      LoadTable(DatabaseHandleOf(first), kTableHuffmanTree) == 0 ||
      LoadTable(DatabaseHandleOf(first), kTableKeywords) == 0)
    return state.SkipWithError("no Huffman tree or keyword table");
  TimeDecoding(state, ReadAllTopics(first), [&](const StoredTopic& topic, BYTE* buffer) {
    ExpandTopicText({buffer + kTopicText, static_cast<std::size_t>(topic.decodedSize - kTopicText)},
                    topic.stored, tables.codec.get());
  });
  CloseDatabase(0);
}
BENCHMARK(BM_DecodeTopicsTable)->Unit(benchmark::kMillisecond);

// The same topics decoded as a walk of every topic decodes them: each one finished beside
// the next, which it leaves partway for the one after.
void BM_DecodeTopicPairs(benchmark::State& state) {
  ContextNumber first = OpenDatabase(CorpusDatabase(0).c_str());
  if (IsOpenError(first)) return state.SkipWithError("no corpus: run bench/run");
  DecodingTables tables;
  if (!DecodingTablesOf(DatabaseHandleOf(first), &tables))
    return state.SkipWithError("no decoding tables");
  std::vector<StoredTopic> topics = ReadAllTopics(first);
  if (topics.empty()) return state.SkipWithError("no topics");
  std::vector<BYTE> buffers[2] = {std::vector<BYTE>(0x10000), std::vector<BYTE>(0x10000)};
  std::int64_t decoded = 0;
  auto start = [&](std::size_t t) {
    return StartTopicDecoding(
        {buffers[t % 2].data(), static_cast<std::size_t>(topics[t].decodedSize - kTopicText)},
        topics[t].stored);
  };
  for (auto _ : state) {
    TopicDecoding current = start(0);
    for (std::size_t t = 0; t < topics.size(); ++t) {
      TopicDecoding next = t + 1 < topics.size() ? start(t + 1) : TopicDecoding{};
      FinishTopicDecoding(current, &next, tables.codec.get());
      decoded += topics[t].decodedSize - kTopicText;
      current = next;
    }
    benchmark::DoNotOptimize(buffers[0].data());
    benchmark::DoNotOptimize(buffers[1].data());
  }
  state.SetBytesProcessed(decoded);
  CloseDatabase(0);
}
BENCHMARK(BM_DecodeTopicPairs)->Unit(benchmark::kMillisecond);

// The decoder the engine had before its lookup table, kept in the tests as the reference:
// the tree walked bit by bit, over the same stored topics with the same tables.
void BM_DecodeTopicsBitWalk(benchmark::State& state) {
  ContextNumber first = OpenDatabase(CorpusDatabase(0).c_str());
  if (IsOpenError(first)) return state.SkipWithError("no corpus: run bench/run");
  HGLOBAL treeBlock = LoadTable(DatabaseHandleOf(first), kTableHuffmanTree);
  HGLOBAL keywordBlock = LoadTable(DatabaseHandleOf(first), kTableKeywords);
  const BYTE* tree = static_cast<const BYTE*>(GlobalLock(treeBlock));
  const BYTE* keywords = static_cast<const BYTE*>(GlobalLock(keywordBlock));
  if (!tree || !keywords) return state.SkipWithError("no Huffman tree or keyword table");
  bit_walk::Keywords keywordTable{keywords, GlobalSize(keywordBlock)};
  TimeDecoding(state, ReadAllTopics(first), [&](const StoredTopic& topic, BYTE* buffer) {
    bit_walk::ExpandTopicText(buffer + kTopicText, topic.decodedSize - kTopicText,
                              topic.stored.data(), topic.stored.size(), keywordTable, tree);
  });
  GlobalUnlock(treeBlock);
  GlobalUnlock(keywordBlock);
  CloseDatabase(0);
}
BENCHMARK(BM_DecodeTopicsBitWalk)->Unit(benchmark::kMillisecond);

// The bit-by-bit tree walk alone over the same coded bytes, without keywords, runs or
// line records: what a bit-serial decoder costs at the least, to set BM_DecodeTopics
// against. Counted in the same decoded bytes.
void BM_TreeWalkAlone(benchmark::State& state) {
  ContextNumber first = OpenDatabase(CorpusDatabase(0).c_str());
  if (IsOpenError(first)) return state.SkipWithError("no corpus: run bench/run");
  std::vector<StoredTopic> topics = ReadAllTopics(first);
  HGLOBAL treeBlock = LoadTable(DatabaseHandleOf(first), kTableHuffmanTree);
  const BYTE* tree = static_cast<const BYTE*>(GlobalLock(treeBlock));
  if (!tree) return state.SkipWithError("no Huffman tree");
  std::vector<BYTE> symbols(0x20000);
  std::int64_t decoded = 0;
  for (auto _ : state) {
    for (const StoredTopic& topic : topics) {
      BYTE* out = symbols.data();
      const WORD root = static_cast<WORD>(tree[0] | tree[1] << 8);
      std::size_t node = 0;
      WORD word = root;
      for (std::size_t i = 2; i < topic.stored.size(); ++i) {
        BYTE current = topic.stored[i];
        for (BYTE mask = 0x80; mask; mask >>= 1) {
          node = (current & mask) ? node + 2 : word;
          word = static_cast<WORD>(tree[node] | tree[node + 1] << 8);
          if (word & 0x8000) {
            *out++ = static_cast<BYTE>(word);
            node = 0;
            word = root;
          }
        }
      }
      benchmark::DoNotOptimize(out);
      decoded += topic.decodedSize - 8;
    }
  }
  GlobalUnlock(treeBlock);
  state.SetBytesProcessed(decoded);
  CloseDatabase(0);
}
BENCHMARK(BM_TreeWalkAlone)->Unit(benchmark::kMillisecond);

void BM_ReadAndDecodeCorpus(benchmark::State& state) {
  std::vector<std::string> paths = CorpusDatabases(kCorpusDatabases);
  std::vector<BYTE> stored(0x10000);
  std::vector<BYTE> buffer(0x10000);
  std::int64_t decoded = 0;
  for (auto _ : state) {
    for (const std::string& path : paths) {
      ContextNumber first = OpenDatabase(path.c_str());
      if (IsOpenError(first)) return state.SkipWithError("no corpus: run bench/run");
      ForEachTopic(first, [&](ContextNumber cn) {
        WORD size = TopicStoredSize(cn);
        std::fill_n(stored.begin(), size, 0);
        WORD topicSize = ReadTopic(cn, stored.data(), size);
        TopicBuffer out{buffer.data(), topicSize};
        DecodeTopic(stored.data(), size, &out, cn);
        decoded += topicSize;
      });
      CloseDatabase(first);
    }
  }
  state.SetBytesProcessed(decoded);
}
BENCHMARK(BM_ReadAndDecodeCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Open100Databases(benchmark::State& state) {
  std::vector<std::string> paths = CorpusDatabases(kCorpusDatabases);
  for (auto _ : state) {
    for (const std::string& path : paths) {
      if (IsOpenError(OpenDatabase(path.c_str())))
        return state.SkipWithError("no corpus: run bench/run");
    }
    state.PauseTiming();
    CloseDatabase(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Open100Databases)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LookupAmong5000Contexts(benchmark::State& state) {
  ContextNumber first = OpenDatabase((CorpusDirectory() + "/lookup.hlp").c_str());
  if (IsOpenError(first)) return state.SkipWithError("no corpus: run bench/run");
  const char* name = state.range(0) ? "entry.4999" : "entry.2500";
  for (auto _ : state) benchmark::DoNotOptimize(FindContext(name, first));
  if (FindContext(name, first) == 0) state.SkipWithError("lookup failed");
  CloseDatabase(0);
}
BENCHMARK(BM_LookupAmong5000Contexts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// `tarnhelp search` over the whole corpus as a user runs it, with a word that no topic
// holds, so that every line of every topic is read.
void BM_SearchCommand(benchmark::State& state) {
  std::vector<std::string> arguments = {TARNHELP_PATH, "search", "zyzzyva"};
  for (const std::string& path : CorpusDatabases(kCorpusDatabases)) arguments.push_back(path);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    process::Outcome outcome = process::Run(arguments, "", false);
    if (!outcome.started) return state.SkipWithError("cannot run tarnhelp");
    if (outcome.exitStatus != 0 && outcome.exitStatus != 1)
      return state.SkipWithError("no corpus: run bench/run");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_SearchCommand)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
