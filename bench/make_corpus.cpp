// SPDX-License-Identifier: MIT
// tarn_corpus: writes a synthetic corpus for the speed measurements, the same from the
// same seed. DIR/db000.hlp ... hold N databases of M topics of English-like text with
// colours and hotspots; DIR/text/db000.txt ... the same text lines as plain text, for
// grep and gzip; DIR/lookup.hlp one database of 5,000 context strings.
//
//   tarn_corpus DIR [--databases N] [--topics M] [--lines L] [--seed S] [--fast]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "compiler/compiler.h"
#include "corpus/synthetic_corpus.h"

namespace {

namespace fs = std::filesystem;

using synthetic::MakeTopic;
using synthetic::Options;
using synthetic::Random;
using synthetic::Vocabulary;

// Turns the options into a corpus on disk. One random stream, started from the seed, feeds the
// vocabulary and then the topics of each database in turn; the plain text of a database is written
// as soon as its topics are made, while the help sources gather in memory. The lookup database
// comes last, and then all sources are built together and written. Sources and paths are matched
// by index, so both lists must grow in the same order.
bool WriteBytes(const fs::path& path, const void* data, std::size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(data, 1, size, out) == size;
  // The file is closed even after a short write, and fclose must succeed too, since buffered bytes
  // may fail only then.
  return std::fclose(out) == 0 && ok;
}

// Builds the sources on every core the machine offers, up to six: the same bytes as one
// at a time.
bool BuildAndWrite(const std::vector<compiler::HelpSource>& sources,
                   const std::vector<fs::path>& paths, bool fast) {
  std::vector<const compiler::HelpSource*> pointers;
  // The pointers refer to the caller's sources, which must stay in place until the build is done.
  for (const compiler::HelpSource& source : sources) pointers.push_back(&source);
  compiler::BuildOptions options;
  options.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  if (fast) options.coding = compiler::Coding::kFast;
  std::vector<compiler::BuiltFile> built;
  compiler::BuildHelpFiles(pointers, options, &built);
  // The first file that fails ends the loop; those written before it stay on disk.
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!built[i].error.empty() ||
        !WriteBytes(paths[i], built[i].bytes.data(), built[i].bytes.size())) {
      std::fprintf(stderr, "tarn_corpus: %s: %s\n", paths[i].c_str(),
                   built[i].error.empty() ? "cannot write" : built[i].error.c_str());
      return false;
    }
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    // Moves i on to the argument after the option's name, so the loop's own step then passes both.
    // It runs only once strcmp has matched, because && stops at a mismatch. For --topics 200 it
    // stores 200 and returns true.
    auto value = [&](long* into) {
      if (i + 1 >= argc) return false;
      *into = std::strtol(argv[++i], nullptr, 10);
      return *into > 0;
    };
    long number = 0;
    if (std::strcmp(argv[i], "--databases") == 0 && value(&number))
      options->databases = static_cast<int>(number);
    else if (std::strcmp(argv[i], "--topics") == 0 && value(&number))
      options->topics = static_cast<int>(number);
    else if (std::strcmp(argv[i], "--lines") == 0 && value(&number))
      options->lines = static_cast<int>(number);
    else if (std::strcmp(argv[i], "--seed") == 0 && value(&number))
      options->seed = static_cast<std::uint64_t>(number);
    else if (std::strcmp(argv[i], "--fast") == 0)
      options->fast = true;
    else if (argv[i][0] != '-' && options->directory.empty())
      options->directory = argv[i];
    else
      return false;
  }
  // Tested after the loop, so the directory may stand before, between or after the options.
  return !options->directory.empty() && options->topics <= 16000;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(
        "usage: tarn_corpus DIR [--databases N] [--topics M] [--lines L] [--seed S] [--fast]\n",
        stderr);
    return 2;
  }
  fs::create_directories(options.directory / "text");
  Random random{options.seed};
  Vocabulary vocabulary(&random);
  std::vector<compiler::HelpSource> sources;
  std::vector<fs::path> paths;
  for (int d = 0; d < options.databases; ++d) {
    compiler::HelpSource& source = sources.emplace_back();
    source.databases.emplace_back();
    char name[16];
    std::snprintf(name, sizeof name, "db%03d", d);
    source.databases[0].name = name;
    std::string plain;
    for (int t = 0; t < options.topics; ++t)
      source.databases[0].topics.push_back(MakeTopic(options, vocabulary, &random, d, t, &plain));
    paths.push_back(options.directory / (std::string(name) + ".hlp"));
    if (!WriteBytes(options.directory / "text" / (std::string(name) + ".txt"), plain.data(),
                    plain.size()))
      return 1;
  }
  compiler::HelpSource& lookup = sources.emplace_back();
  lookup.databases.emplace_back();
  lookup.databases[0].name = "lookup";
  for (int t = 0; t < 5000; ++t) {
    compiler::TopicSource topic;
    char context[32];
    std::snprintf(context, sizeof context, "entry.%04d", t);
    topic.contexts.push_back(context);
    topic.lines.push_back({std::string("Entry ") + context, {}, {}});
    lookup.databases[0].topics.push_back(topic);
  }
  paths.push_back(options.directory / "lookup.hlp");
  return BuildAndWrite(sources, paths, options.fast) ? 0 : 1;
}
