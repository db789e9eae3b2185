// SPDX-License-Identifier: MIT
// The viewer's start-up with 100 help files in HELPFILES, and the paint of a full screen.
// Runs headless: the measured work is the program's own (scan, open, first topic, paint
// into cells), not a terminal's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/compiler.h"
#include "databases/databases.h"
#include "platform/headless/headless.h"
#include "resources/resources.h"
#include "viewer/topic.h"
#include "viewer/window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 100;

// One database of 40 topics: a contents page and topics of 60 coloured lines each.
std::string SourceTextOfDatabase(int index) {
  std::string source =
      ".database base" + std::to_string(index) + "\n.topic h.contents\n:n Contents\n:z 2\n";
  const char* words[] = {"help", "topic",  "window",       "{{2:colour}}",
                         "line", "scroll", "{{1:frozen}}", "text"};
  for (int t = 0; t < 40; ++t) {
    if (t > 0) source += ".topic t" + std::to_string(t) + "\n:n Topic " + std::to_string(t) + "\n";
    for (int line = 0; line < 60; ++line) {
      for (int w = 0; w < 10; ++w) source += std::string(words[(t + line * 3 + w * 5) % 8]) + " ";
      source += "\n";
    }
  }
  return source;
}

// Writes the files once per run into a folder of their own.
const fs::path& HelpFolder() {
  static const fs::path folder = [] {
    fs::path path =
        fs::temp_directory_path() / ("tarnview-viewer-bench-" + std::to_string(getpid()));
    fs::create_directories(path);
    for (int i = 0; i < kFiles; ++i) {
      compiler::HelpSource source;
      compiler::SourceError error;
      std::vector<std::uint8_t> bytes;
      compiler::BuildReport report;
      std::string message;
      compiler::BuildOptions options;
      options.coding = compiler::Coding::
          kFast;  // start-up reads the tables, not the topics: the coder does not matter
      if (!compiler::ParseSource("bench.src", SourceTextOfDatabase(i), &source, &error) ||
          !compiler::BuildHelpFile(source, options, &bytes, &report, &message))
        std::abort();
      char name[32];
      std::snprintf(name, sizeof name, "base%03d.hlp", i);
      std::ofstream(path / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return path;
  }();
  return folder;
}

// A program run to its end: with no input to come the loop ends once the window is
// created and painted.
void StartUpWith100Files(benchmark::State& state) {
  setenv("HELPFILES", HelpFolder().c_str(), 1);
  for (auto _ : state) {
    platform_testing::ResetWindowManager();
    ResetViewerState();
    headless::MemoryBackend screen(80, 25);
    backend::Install(&screen);
    HINSTANCE instance = backend::RegisterInstance(resources::Program());
    CommandLine none{0, nullptr};
    int code = TarnviewMain(instance, 0, none, SW_SHOWNORMAL);
    benchmark::DoNotOptimize(code);
    backend::Install(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  state.counters["databases"] = DatabaseCount;
}
BENCHMARK(StartUpWith100Files)->Unit(benchmark::kMillisecond);

// ResetView after a topic change: the whole client area painted at once.
void FirstPaint(benchmark::State& state) {
  setenv("HELPFILES", HelpFolder().c_str(), 1);
  platform_testing::ResetWindowManager();
  ResetViewerState();
  headless::MemoryBackend screen(80, int(state.range(0)));
  backend::Install(&screen);
  HINSTANCE instance = backend::RegisterInstance(resources::Program());
  CommandLine none{0, nullptr};
  HWND window = CreateMainWindow(instance, 0, none, SW_SHOWNORMAL);
  for (auto _ : state) ResetView(window);
  state.counters["lines"] = CurrentTopic.lineCount;
  state.SetItemsProcessed(state.iterations() *
                          std::min<int>(CurrentTopic.lineCount, state.range(0)));
  EndViewer(0);
  backend::Install(nullptr);
  platform_testing::ResetWindowManager();
  ResetViewerState();
}
BENCHMARK(FirstPaint)->Arg(25)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
