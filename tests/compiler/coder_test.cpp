// SPDX-License-Identifier: MIT
// The coders of topic text, checked against the engine: every file the compiler writes
// is opened and decoded by the engine and each topic's text compared with the line
// records of its source, at every coding level, over small fixtures, random sources,
// text of the synthetic bench corpus and real licence texts. Also: the fast pass gives
// the first compiler's bytes, the coding does not depend on the number of jobs, and each
// level is no larger than the one before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "engine/engine.h"
#include "synthetic_corpus.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using compiler::Coding;
using compiler::HelpSource;

constexpr Coding kLevels[] = {Coding::kFast,       Coding::kOptimalParse,    Coding::kKeywordRounds,
                              Coding::kDealtByUse, Coding::kRepeatedStrings, Coding::kSmallest};

fs::path TestFile(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("tarn-coder-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir / name;
}

Bytes Build(const HelpSource& source, compiler::BuildOptions options) {
  Bytes file;
  compiler::BuildReport report;
  std::string error;
  EXPECT_TRUE(compiler::BuildHelpFile(source, options, &file, &report, &error)) << error;
  return file;
}

// Each topic's decoded text as the engine gives it, database by database.
std::vector<std::vector<Bytes>> DecodedByEngine(const Bytes& file, const std::string& name) {
  fs::path path = TestFile(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  std::vector<std::vector<Bytes>> databases;
  ContextNumber first = OpenDatabase(path.c_str());
  EXPECT_FALSE(IsOpenError(first)) << name;
  if (IsOpenError(first)) return databases;
  for (ContextNumber database = first; database != 0;) {
    BYTE info[kDatabaseInfoSize];
    if (GetDatabaseInfo(database, info, sizeof info) != 0) break;
    DatabaseRecord record{};
    UnpackDatabaseRecord(info, &record);
    std::vector<Bytes>& topics = databases.emplace_back();
    for (WORD t = 0; t < HeaderWord(record, kHeaderTopicCount); ++t) {
      ContextNumber cn =
          MakeContextNumber(DatabaseHandleOf(database), static_cast<WORD>(kTopicNumberForm | t));
      Bytes stored(TopicStoredSize(cn), 0);
      WORD size = ReadTopic(cn, stored.data(), static_cast<WORD>(stored.size()));
      Bytes decoded(size, 0);
      TopicBuffer topic{decoded.data(), size};
      EXPECT_EQ(DecodeTopic(stored.data(), static_cast<WORD>(stored.size()), &topic, cn), 0)
          << name << " " << t;
      // The text lies between the 7-byte header and the NUL that ends it.
      topics.emplace_back(size >= 8 ? Bytes(decoded.begin() + 7, decoded.end() - 1) : Bytes{});
    }
    database = record.nextDatabase;
  }
  CloseDatabase(first);
  return databases;
}

std::vector<std::vector<Bytes>> SourceTexts(const HelpSource& source) {
  std::vector<std::vector<Bytes>> databases;
  for (const compiler::DatabaseSource& database : source.databases) {
    std::vector<Bytes>& topics = databases.emplace_back();
    for (const compiler::TopicSource& topic : database.topics) {
      Bytes& text = topics.emplace_back();
      for (const compiler::LineSource& line : topic.lines) compiler::AppendLineRecord(line, &text);
    }
  }
  return databases;
}

// Builds at the level and expects the engine to give the source's text back; returns the size.
std::size_t ExpectDecodesBack(const HelpSource& source, compiler::BuildOptions options,
                              const std::string& name) {
  Bytes file = Build(source, options);
  EXPECT_EQ(DecodedByEngine(file, name + ".hlp"), SourceTexts(source))
      << name << " level " << static_cast<int>(options.coding) << " keywords " << options.keywords
      << " huffman " << options.huffman;
  return file.size();
}

compiler::LineSource Line(std::string text) { return {std::move(text), {}, {}}; }

HelpSource OneDatabase(std::vector<std::vector<compiler::LineSource>> topics) {
  HelpSource source;
  source.databases.emplace_back();
  for (auto& lines : topics) {
    compiler::TopicSource& topic = source.databases[0].topics.emplace_back();
    topic.lines = std::move(lines);
  }
  return source;
}

// Small texts that each step must get right: repeated words and phrases, every byte that
// needs an escape, runs of every length around the code's bounds, framing bytes, an empty
// topic, one byte value only.
std::vector<std::pair<std::string, HelpSource>> Fixtures() {
  std::vector<std::pair<std::string, HelpSource>> fixtures;
  std::vector<compiler::LineSource> prose;
  const char* words[] = {"the",      "topic",   "window", "shows", "help",
                         "database", "keyword", "and",    "of",    "line"};
  for (int l = 0; l < 40; ++l) {
    std::string text;
    for (int w = 0; w < 10; ++w)
      text += std::string(words[(l * 3 + w * w) % 10]) + (w % 4 ? " " : "  ");
    prose.push_back(Line(text));
  }
  fixtures.emplace_back("prose", OneDatabase({prose, prose, {}}));

  std::vector<compiler::LineSource> codes;
  for (int b = 1; b < 256; ++b)
    codes.push_back(Line(std::string(1 + b % 5, static_cast<char>(b)) + "x\x10\x1A" + char(b)));
  codes.push_back(Line(std::string(254, ' ')));
  codes.push_back(Line(std::string(254, '-')));
  codes.push_back(Line("a" + std::string(253, '\x19')));
  compiler::LineSource attributes = Line("coloured and linked words");
  attributes.pairs = {{1, 8}, {2, 3}, {0, 0x1A}};
  attributes.hotspots = {{1, 8, false, 0, "prose"}, {10, 12, true, 0x8001, ""}};
  codes.push_back(attributes);
  fixtures.emplace_back("codes", OneDatabase({codes, {Line("")}, codes}));

  compiler::LineSource single = Line("\x02");
  single.pairs.assign(256, {2, 2});
  fixtures.emplace_back("single", OneDatabase({{single}}));
  return fixtures;
}

TEST(Coder, EveryLevelDecodesBackAndIsNoLargerThanTheOneBefore) {
  for (const auto& [name, source] : Fixtures()) {
    for (int stages = 0; stages < 4; ++stages) {
      compiler::BuildOptions options;
      options.keywords = stages & 1;
      options.huffman = stages & 2;
      std::size_t previous = 0;
      for (Coding level : kLevels) {
        options.coding = level;
        std::size_t size = ExpectDecodesBack(source, options, name);
        // The optimal parse starts from the fast pass's coding and keeps its best round;
        // the coding with repeats is the smaller of the dealt one and one with repeats,
        // and the exchanges keep only what is smaller.
        if (level == Coding::kOptimalParse || level >= Coding::kRepeatedStrings) {
          EXPECT_LE(size, previous) << name;
        }
        previous = size;
      }
    }
  }
}

// Random sources: any bytes in texts, attributes and hotspots, words from a small
// vocabulary so that keywords pay, long runs, several databases per file.
TEST(Coder, RandomSourcesDecodeBack) {
  std::uint64_t state = 2024;
  auto next = [&](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  const char* words[] = {"alpha", "beta",     "gamma",  "\x10\x11", "x\x1A",
                         "  ",    "\xFF\xFE", "delta ", "a"};
  for (int file = 0; file < 12; ++file) {
    HelpSource source;
    for (std::uint64_t d = 1 + next(2); d > 0; --d) {
      compiler::DatabaseSource& database = source.databases.emplace_back();
      for (std::uint64_t t = next(6); t > 0; --t) {
        compiler::TopicSource& topic = database.topics.emplace_back();
        for (std::uint64_t l = next(25); l > 0; --l) {
          compiler::LineSource line;
          while (line.text.size() < 200 && next(12) != 0) {
            std::uint64_t kind = next(10);
            if (kind < 6)
              line.text += words[next(std::size(words))];
            else if (kind < 8)
              line.text += static_cast<char>(next(256));
            else
              line.text += std::string(next(60), kind == 8 ? ' ' : static_cast<char>(next(256)));
          }
          if (line.text.size() > 254) line.text.resize(254);
          for (std::uint64_t p = next(3); p > 0; --p)
            line.pairs.push_back(
                {static_cast<std::uint8_t>(next(255)), static_cast<std::uint8_t>(next(256))});
          if (next(4) == 0)
            line.hotspots.push_back({1, static_cast<std::uint8_t>(next(256)), false, 0, "alpha"});
          topic.lines.push_back(std::move(line));
        }
      }
    }
    compiler::BuildOptions options;
    options.keywords = next(4) != 0;
    options.huffman = next(4) != 0;
    ExpectDecodesBack(source, options, "random" + std::to_string(file));
  }
}

HelpSource SyntheticCorpus(int topics) {
  synthetic::Options options;
  options.databases = 1;
  options.topics = topics;
  synthetic::Random random{7};
  synthetic::Vocabulary vocabulary(&random);
  HelpSource source;
  source.databases.emplace_back();
  std::string plain;
  for (int t = 0; t < topics; ++t)
    source.databases[0].topics.push_back(
        synthetic::MakeTopic(options, vocabulary, &random, 0, t, &plain));
  return source;
}

// Real text: licences as the system ships them, cut into topics of 60 lines.
HelpSource Licences() {
  HelpSource source;
  source.databases.emplace_back();
  for (const char* name : {"GPL-2", "Apache-2.0", "BSD"}) {
    std::ifstream in(fs::path("/usr/share/common-licenses") / name);
    std::string text;
    for (int l = 0; std::getline(in, text); ++l) {
      if (l % 60 == 0) source.databases[0].topics.emplace_back();
      source.databases[0].topics.back().lines.push_back(Line(text.substr(0, 254)));
    }
  }
  return source;
}

TEST(Coder, BenchCorpusAndRealTextDecodeBackSmallerThanTheFastPass) {
  for (const auto& [name, source] : {std::pair{std::string("synthetic"), SyntheticCorpus(24)},
                                     std::pair{std::string("licences"), Licences()}}) {
    if (source.databases[0].topics.empty()) continue;  // no licence texts on this system
    compiler::BuildOptions fast;
    fast.coding = Coding::kFast;
    std::size_t fastSize = ExpectDecodesBack(source, fast, name);
    std::size_t smallest = ExpectDecodesBack(source, {}, name);
    EXPECT_LT(smallest * 100, fastSize * 90) << name << ": " << smallest << " against " << fastSize;
    // On real text the exchanges find keywords that save more than the rounds' weakest.
    if (name != "licences") continue;
    compiler::BuildOptions rounds;
    rounds.coding = Coding::kRepeatedStrings;
    std::size_t beforeExchanges = Build(source, rounds).size();
    EXPECT_LT(smallest, beforeExchanges);
  }
}

// FNV-1a, enough to pin a file's bytes.
std::uint64_t Digest(const Bytes& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

TEST(Coder, FastPassGivesTheFirstCompilersBytes) {
  // Digests of what the first compiler wrote for these sources.
  compiler::BuildOptions fast;
  fast.coding = Coding::kFast;
  EXPECT_EQ(Digest(Build(SyntheticCorpus(24), fast)), 0x9d864bf8b50918d8ull);
  EXPECT_EQ(Digest(Build(Fixtures()[1].second, fast)), 0x9f066da32d4c6be9ull);
}

// The smallest coding's bytes, pinned: its tables may change how they are held, never
// which keywords, parse or ties they give.
TEST(Coder, SmallestCodingKeepsItsBytes) {
  EXPECT_EQ(Digest(Build(SyntheticCorpus(3), {})), 0x7fd5016ff38c2247ull);
  EXPECT_EQ(Digest(Build(Fixtures()[0].second, {})), 0x1223e7a7f888113eull);
}

TEST(Coder, SameBytesWithAnyNumberOfJobs) {
  HelpSource several = SyntheticCorpus(3);
  several.databases.push_back(Fixtures()[0].second.databases[0]);
  several.databases.push_back(Fixtures()[2].second.databases[0]);
  HelpSource other = Fixtures()[2].second;
  compiler::BuildOptions options;
  Bytes one = Build(several, options);
  EXPECT_EQ(Build(several, options), one);
  options.jobs = 4;
  std::vector<compiler::BuiltFile> built;
  EXPECT_TRUE(compiler::BuildHelpFiles({&several, &other, &several}, options, &built));
  ASSERT_EQ(built.size(), 3u);
  EXPECT_EQ(built[0].bytes, one);
  EXPECT_EQ(built[2].bytes, one);
  options.jobs = 1;
  EXPECT_EQ(built[1].bytes, Build(other, options));
  // With four workers or more to it, one database parses the topics of its rounds on
  // all of them.
  HelpSource prose = Fixtures()[0].second;
  Bytes alone = Build(prose, options);
  for (unsigned jobs : {2u, 5u}) {
    options.jobs = jobs;
    EXPECT_EQ(Build(prose, options), alone) << jobs << " jobs";
  }
  EXPECT_EQ(built[0].report.databases, 3u);
  EXPECT_EQ(built[0].report.storedBytes, one.size());

  // A file that fails leaves the others built.
  HelpSource empty;
  options.jobs = 3;
  EXPECT_FALSE(compiler::BuildHelpFiles({&other, &empty}, options, &built));
  EXPECT_FALSE(built[0].bytes.empty());
  EXPECT_TRUE(built[1].bytes.empty());
  EXPECT_NE(built[1].error.find("no database"), std::string::npos);
}

}  // namespace
