// SPDX-License-Identifier: MIT
// Speed and memory of the importers and the site writer on inputs built to hurt them: one
// line of up to 60 MB through the text and Markdown importers (time must grow linearly
// with its length), and a site of 50,000 topics (one flush of the file system, not one per
// page).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "convert/import.h"
#include "convert/site.h"

namespace {

std::string OneLine(std::size_t bytes, bool words) {
  std::string line;
  line.reserve(bytes + 1);
  while (line.size() < bytes) line += words ? "abcdefghi " : "abcdefghij";
  return line + "\n";
}

// Import and source writing of one line of state.range(0) bytes.
void ImportOneLine(benchmark::State& state, bool markdown, bool words) {
  std::string text = OneLine(std::size_t(state.range(0)), words);
  for (auto _ : state) {
    convert::Book book;
    if (markdown)
      convert::ImportMarkdown({{"one.md", text}}, 2, &book);
    else
      convert::ImportText("one.txt", text, &book);
    convert::ImportReport report;
    benchmark::DoNotOptimize(convert::WriteSource(book, &report));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_TextImportOfOneLineOfWords(benchmark::State& state) { ImportOneLine(state, false, true); }
void BM_TextImportOfOneWord(benchmark::State& state) { ImportOneLine(state, false, false); }
void BM_MarkdownImportOfOneLineOfWords(benchmark::State& state) {
  ImportOneLine(state, true, true);
}
BENCHMARK(BM_TextImportOfOneLineOfWords)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 60 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_TextImportOfOneWord)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 60 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_MarkdownImportOfOneLineOfWords)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 60 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A whole HTML site of 50,000 small topics written to a new folder.
void BM_HtmlSiteOf50000Topics(benchmark::State& state) {
  convert::Site site;
  site.title = "Bench";
  convert::Database database;
  database.name = "bench";
  for (int t = 0; t < 50000; ++t) {
    convert::Topic topic;
    topic.names = {"topic" + std::to_string(t)};
    topic.lines.push_back({"A line of topic " + std::to_string(t), {}, {}});
    database.topics.push_back(topic);
  }
  site.databases.push_back(database);
  convert::AssignPages(&site);
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarn-bench-site-" + std::to_string(getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
    if (convert::WriteSite(folder.string(), convert::HtmlFiles, site).error != 0)
      state.SkipWithError("the site could not be written");
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 50000);
}
BENCHMARK(BM_HtmlSiteOf50000Topics)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
