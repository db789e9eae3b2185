// SPDX-License-Identifier: MIT
// tarn_coding_levels SOURCE...: builds the help sources at every coding level of the
// compiler, the sources at once on up to six cores, and prints the stored bytes of each
// level in all, so that docs/performance.md can say what each step gives.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "compiler/compiler.h"

// Parses every source named on the command line before building any, then builds the whole set
// afresh at each level of the table and adds up the sizes of the built files. The first level's
// total is the measure for all the percentages, so the order of the table matters. A failed build
// ends the run with 1, after the lines already printed for earlier levels.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tarn_coding_levels SOURCE...\n", stderr);
    return 2;
  }
  std::vector<compiler::HelpSource> sources(static_cast<std::size_t>(argc - 1));
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    compiler::SourceError error;
    // Reading through istreambuf_iterator leaves the stream's state alone, so !in tells of a file
    // that did not open, not of reaching its end.
    if (!in ||
        !compiler::ParseSource(argv[i], text, &sources[static_cast<std::size_t>(i - 1)], &error)) {
      std::fprintf(stderr, "tarn_coding_levels: %s\n", error.Describe().c_str());
      return 1;
    }
  }
  std::vector<const compiler::HelpSource*> pointers;
  for (const compiler::HelpSource& source : sources) pointers.push_back(&source);
  const struct {
    compiler::Coding coding;
    const char* name;
  } levels[] = {{compiler::Coding::kFast, "fast pass"},
                {compiler::Coding::kOptimalParse, "+ optimal parse"},
                {compiler::Coding::kKeywordRounds, "+ keyword rounds"},
                {compiler::Coding::kDealtByUse, "+ numbers dealt by use"},
                {compiler::Coding::kRepeatedStrings, "+ repeated strings"},
                {compiler::Coding::kSmallest, "+ keywords exchanged (smallest)"}};
  std::size_t first = 0;
  for (const auto& level : levels) {
    compiler::BuildOptions options;
    options.coding = level.coding;
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into
    // one job.
    options.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    std::vector<compiler::BuiltFile> built;
    if (!compiler::BuildHelpFiles(pointers, options, &built)) {
      std::fputs("tarn_coding_levels: a source did not build\n", stderr);
      return 1;
    }
    std::size_t stored = 0;
    for (const compiler::BuiltFile& file : built) stored += file.bytes.size();
    // With 200,000 bytes at the first level, a later level of 150,000 prints 75.0 %.
    if (first == 0) first = stored;
    std::printf("%-32s %12zu bytes  %6.1f %%\n", level.name, stored,
                100.0 * static_cast<double>(stored) / first);
  }
  return 0;
}
