// SPDX-License-Identifier: MIT
// The help compiler: source errors, the compression stages, determinism, bounds, and the
// round trip decompile -> build, which must keep `tarnhelp dump --json` as it was (but
// for the databases' offsets) for files we build and for byte fixtures written here.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <tuple>
#include <string>
#include <vector>

#include "compiler/compiler.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using compiler::HelpSource;

// The process id in the path keeps test runs going at the same time apart. A later call with the
// same name gets the same folder back with its files still in it, so tests sharing a folder must
// use different file names.
fs::path TestDirectory(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("tarn-compiler-" + std::to_string(getpid())) / name;
  fs::create_directories(dir);
  return dir;
}

// The stream closes when the function returns, so the bytes are on disk before a `tarnhelp`
// process is started to read them.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A path that cannot be opened gives an empty vector rather than an error, so a comparison with
// known bytes is what catches a missing file.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `tarnhelp dump --json` with every "offset" field blanked out.
std::string DumpWithoutOffsets(const fs::path& path) {
  // The path stands in single quotes for the shell, so it must not contain a single quote itself.
  std::string command = std::string(TARNHELP_PATH) + " dump --json '" + path.string() + "'";
  // If the pipe cannot be opened the result is an empty string. Two empty dumps would compare
  // equal, which is why ExpectRoundTrip first asserts that the dump contains "databases".
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) pclose(pipe);
  // Offsets depend on how tightly the tables and topics were packed, so a rebuilt file may differ
  // there while its content is the same.
  return std::regex_replace(out, std::regex("\"offset\": [0-9]+"), "\"offset\": _");
}

// The expectation is not fatal: after a parse error the caller still gets whatever was read. The
// name "test.src" is part of the messages that the build error test looks for.
HelpSource Parse(const std::string& text) {
  HelpSource source;
  compiler::SourceError error;
  EXPECT_TRUE(compiler::ParseSource("test.src", text, &source, &error)) << error.Describe();
  return source;
}

Bytes Build(const HelpSource& source, compiler::BuildOptions options = {}) {
  Bytes file;
  compiler::BuildReport report;
  std::string error;
  EXPECT_TRUE(compiler::BuildHelpFile(source, options, &file, &report, &error)) << error;
  return file;
}

// Decompiles `original` (named `name` in its own folder), builds the source again into a
// file of the same name elsewhere, and expects the same dump and the same content.
void ExpectRoundTrip(const Bytes& original, const std::string& name) {
  fs::path first = TestDirectory("original") / name;
  fs::path second = TestDirectory("rebuilt") / name;
  WriteFile(first, original);
  HelpSource read;
  std::string error;
  ASSERT_TRUE(compiler::ReadHelpSource(original, &read, &error)) << error;
  std::string text = compiler::WriteSource(read);
  HelpSource parsed = Parse(text);
  EXPECT_EQ(parsed, read) << text;
  WriteFile(second, Build(parsed));
  std::string want = DumpWithoutOffsets(first);
  ASSERT_NE(want.find("\"databases\""), std::string::npos) << name;
  EXPECT_EQ(DumpWithoutOffsets(second), want) << name << "\n" << text;
}

// Reads a word low byte first: bytes 4C 4E give 0x4E4C. There is no bounds check, so `at + 1` must
// lie within the file.
std::uint16_t Word(const Bytes& file, std::size_t at) {
  return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
}
std::uint32_t Dword(const Bytes& file, std::size_t at) {
  return Word(file, at) | Word(file, at + 2) << 16;
}

// ---- Source errors -------------------------------------------------------------------

TEST(SourceErrors, NameLineColumnAndReason) {
  // Lines and columns count from 1, and the reason is only a part of the expected message.
  struct Case {
    const char* text;
    int line;
    int column;
    const char* reason;
  };
  // The column is that of the offending part, not always of the markup's start. In "go
  // [[there|#x]]" the brackets open at column 4 but the target "#x" is at 12. For ".attrs 1" the
  // missing length is reported at 9, just past the end. Colour 255 is refused because a byte 0xFF
  // in that place of an attribute block starts the hotspots.
  const Case cases[] = {
      {".topic a\nprice 5 \xE2\x82\xAC\n", 2, 9, "U+20AC is not in the OEM character set"},
      {".topic a\nbad \xC3\n", 2, 5, "not valid UTF-8"},
      {".topic a\n\xC0\xAF overlong\n", 2, 1, "not valid UTF-8"},
      {".topic a\nsee {{2:this\n", 2, 5, "has no \"}}\""},
      {".topic a\n{{2:one {{3:two}}}}\n", 2, 9, "inside another"},
      {".topic a\nsome {{what}}\n", 2, 6, "unknown markup"},
      {".topic a\ngo [[there|#x]]\n", 2, 12, "a target \"#N\" needs a number"},
      {".topic a\ngo [[|x]]\n", 2, 6, "at least one character"},
      {".topic a\ngo [[there\n", 2, 4, "has no \"]]\""},
      {".topic a\n{{255:x}}\n", 2, 3, "colour must be a number from 0 to 254"},
      {"stray text\n.topic a\n", 1, 1, "text outside a topic"},
      {".control-char :\n", 1, 1, "needs a \".database\" line"},
      {".database fourteen-chars\n", 1, 11, "at most 13 characters"},
      {".database d\n.case-sensitive maybe\n", 2, 17, "\"yes\" or \"no\""},
      {".database d\n.magic 0x1234\n", 2, 8, "0x4E4C or 0x928B"},
      {".database d\n.topic a\nx\n.attrs 1\n", 4, 9, "a run length must be a number"},
      {".database d\n.attrs 1 2\n", 2, 1, "belongs directly after a line"},
      {".database d\n.topic a\n{{1:x}}\n.attrs 1 2\n", 4, 1, "has colour spans of its own"},
      {".database d\n.context 0 x\n.topic a\n", 3, 8, "names no contexts"},
  };
  for (const Case& c : cases) {
    // A fresh source and error for each case keep a position left by the case before from
    // satisfying the checks.
    HelpSource source;
    compiler::SourceError error;
    EXPECT_FALSE(compiler::ParseSource("guide.src", c.text, &source, &error)) << c.text;
    EXPECT_EQ(error.file, "guide.src");
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text << " " << error.message;
    EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
  }
  HelpSource source;
  compiler::SourceError error;
  // 254 characters is the limit because a record's first byte holds the text length plus one, and
  // 255 is the most it can hold. The column reported is 256, one past the last of the 255
  // characters.
  EXPECT_FALSE(compiler::ParseSource("long.src", ".topic a\n" + std::string(255, 'x') + "\n",
                                     &source, &error));
  EXPECT_NE(error.Describe().find("long.src:2:256: the line has 255 characters"), std::string::npos)
      << error.Describe();
}

// Sources parsed at once give what parsing them in turn gives: the databases in order,
// the errors, warnings and transliterations of each file, and no file read past the one
// that uses up the error budget (here the second, with 3 of its 4 errors counted).
TEST(SourceErrors, SourcesParsedAtOnceAsInTurn) {
  const std::string bad = ".topic a\nstray {{what}}\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"one.src",
       ".database one\n.topic a b\n.topix d\nsee [[there|nowhere]] "
       "\xE2\x80\x9Cquoted\xE2\x80\x9D\n"},
      {"two.src", ".database two\n" + bad + bad + bad + bad},
      {"three.src", ".database three\n.topic c\ntext\n"},
      {"four.src", ".database four\n" + bad},
  };
  compiler::ParseOptions options;
  options.transliterate = true;
  options.mostErrors = 4;
  for (std::size_t count = 1; count <= files.size(); ++count) {
    HelpSource serial;
    std::vector<compiler::ParseReport> expected;
    std::size_t errors = 0;
    for (std::size_t i = 0; i < count && errors < options.mostErrors; ++i) {
      compiler::ParseOptions rest = options;
      rest.mostErrors = options.mostErrors - errors;
      expected.emplace_back();
      compiler::ParseSource(files[i].first, files[i].second, &serial, rest, &expected.back());
      errors += expected.back().errors.size();
    }
    std::vector<compiler::NamedText> named;
    for (std::size_t i = 0; i < count; ++i) named.push_back({files[i].first, files[i].second});
    for (unsigned jobs : {1u, 3u, 8u}) {
      HelpSource parallel;
      std::vector<compiler::ParseReport> reports;
      EXPECT_EQ(compiler::ParseSources(named, options, jobs, &parallel, &reports), errors == 0);
      EXPECT_EQ(parallel, serial) << count << " sources, " << jobs << " jobs";
      ASSERT_EQ(reports.size(), expected.size());
      for (std::size_t i = 0; i < reports.size(); ++i) {
        auto describe = [](const std::vector<compiler::SourceError>& list) {
          std::string all;
          for (const compiler::SourceError& e : list) all += e.Describe() + "\n";
          return all;
        };
        EXPECT_EQ(describe(reports[i].errors), describe(expected[i].errors));
        EXPECT_EQ(describe(reports[i].warnings), describe(expected[i].warnings));
        EXPECT_EQ(reports[i].transliterated, expected[i].transliterated);
      }
      EXPECT_FALSE(reports[0].warnings.empty());
      EXPECT_EQ(reports[0].transliterated, 2u);
    }
  }
}

TEST(SourceErrors, BuildErrorsNameTheTopicAndWriteNothing) {
  std::string text = ".database big\n.topic first\nx\n.topic huge\n";
  for (int i = 0; i < 300; ++i) text += std::string(250, 'a' + i % 26) + "\n";
  HelpSource source = Parse(text);
  Bytes file{1, 2, 3};
  compiler::BuildReport report;
  std::string error;
  EXPECT_FALSE(compiler::BuildHelpFile(source, {}, &file, &report, &error));
  EXPECT_TRUE(file.empty());
  EXPECT_NE(error.find("database 1 (\"big\"), topic 1 \"huge\" (test.src:4)"), std::string::npos)
      << error;
  EXPECT_NE(error.find("a topic holds at most 65527"), std::string::npos) << error;

  std::string names = ".database names\n";
  for (int i = 0; i < 300; ++i)
    names += ".topic " + std::string(240, 'n') + std::to_string(i) + "\n";
  EXPECT_FALSE(compiler::BuildHelpFile(Parse(names), {}, &file, &report, &error));
  EXPECT_NE(error.find("bytes of context strings, more than the 65535"), std::string::npos)
      << error;

  HelpSource refused = Parse(".database old\n.version 3\n.topic a\n");
  EXPECT_FALSE(compiler::BuildHelpFile(refused, {}, &file, &report, &error));
  EXPECT_NE(error.find("version 3"), std::string::npos) << error;
}

TEST(SourceErrors, BuildCommandWritesNoFileOnError) {
  fs::path dir = TestDirectory("command");
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before the command runs.
  std::ofstream(dir / "bad.src") << ".topic a\nfine\nnot {{fine\n";
  std::ofstream(dir / "good.src") << ".database good\n.topic a\nfine\n";
  // Runs the command through the shell and gives its exit status with the error output first and
  // the standard output after it. Each run overwrites the two capture files, so a message never
  // holds text of an earlier run.
  auto run = [&](const std::string& arguments) {
    std::string command = std::string(TARNHELP_PATH) + " build " + arguments + " 2>'" +
                          (dir / "err").string() + "' >'" + (dir / "out").string() + "'";
    int status = std::system(command.c_str());
    std::ifstream err(dir / "err");
    std::ifstream out(dir / "out");
    // The extra parentheses around the first iterator are needed: without them this would declare
    // a function instead of a string.
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    text.append(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    return std::make_pair(WEXITSTATUS(status), text);
  };
  // The good source comes first, so the test also shows that a source which parsed does not lead
  // to a partly written output.
  auto [status, message] =
      run("'" + (dir / "good.src").string() + "' '" + (dir / "bad.src").string() + "' -o '" +
          (dir / "x.hlp").string() + "'");
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("bad.src:3:5: unknown markup"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(dir / "x.hlp"));
  std::tie(status, message) =
      run("'" + (dir / "good.src").string() + "' -o '" + (dir / "x.hlp").string() + "'");
  EXPECT_EQ(status, 0) << message;
  EXPECT_NE(message.find("1 database, 1 topic:"), std::string::npos) << message;
  // Ratio and time vary from run to run, so only their form is checked: one decimal for the
  // percentage, two for the seconds.
  EXPECT_TRUE(std::regex_search(message, std::regex(R"(\(\d+\.\d %\) in \d+\.\d\d s\n)")))
      << message;
  EXPECT_TRUE(fs::exists(dir / "x.hlp"));
  std::tie(status, message) = run("--fast --jobs 3 '" + (dir / "good.src").string() + "' -o '" +
                                  (dir / "y.hlp").string() + "'");
  EXPECT_EQ(status, 0) << message;
  compiler::BuildOptions fast;
  fast.coding = compiler::Coding::kFast;
  // The command must write the same bytes as a direct library build at the fast level, and its
  // three jobs must not show in them.
  EXPECT_EQ(ReadFile(dir / "y.hlp"), Build(Parse(".database good\n.topic a\nfine\n"), fast));
  // The bare "--jobs" is followed by the source path, which it takes as its value, so all three
  // cases fail on the value.
  for (const char* jobs : {"--jobs 0", "--jobs x", "--jobs"}) {
    std::tie(status, message) = run(std::string(jobs) + " '" + (dir / "good.src").string() +
                                    "' -o '" + (dir / "z.hlp").string() + "'");
    EXPECT_EQ(status, 2) << jobs;  // a usage error
    EXPECT_NE(message.find("tarnhelp: --jobs: Value"), std::string::npos) << message;
  }
  EXPECT_FALSE(fs::exists(dir / "z.hlp"));
}

// ---- Building ------------------------------------------------------------------------

const char* const kGuide =
    ".database guide\n"
    ".control-char :\n"
    ".topic h.contents contents\n"
    ":n Contents\n"
    "Welcome to {{2:Tarnview}}. See [[the keys|h.keys]] and [[h.keys]], or [[topic 1|#32769]].\n"
    "  indented        with     runs ------ and ↕ and {{x1A}} escapes, ÄÖÜ ░▒▓ and ☺\n"
    "\n"
    ".topic h.keys Keys\n"
    ":n Keys\n"
    "Press {{3:F1}} for help, {{x7B}}{ braces }} and ]] and | stay as they are.\n"
    "The the the keyword keyword keyword keyword words words words words repeat repeat.\n"
    ".database second\n"
    ".case-sensitive yes\n"
    ".context-base 7\n"
    ".magic 0x928B\n"
    ".version 0\n"
    ".topic other\n"
    "{{1:one}}{{1:two}}{{0:}}{{0:three}}\n";

// A few topics of ordinary prose, enough for the stages to pay for their tables. The
// words come in no order that repeats, or keywords alone would take whole lines.
std::string Prose() {
  // The guide ends inside the database "second", so the prose topics below are added to that one.
  // The first database keeps just its two topics.
  std::string text = kGuide;
  const char* words[] = {"the",      "topic",   "window", "shows", "help",
                         "database", "keyword", "and",    "of",    "line"};
  // The generator starts from the same value on every call, so the text is always the same. Words
  // are chosen from bit 16 upwards because the low bits of such a generator repeat after short
  // cycles.
  std::uint32_t state = 1;
  for (int t = 0; t < 12; ++t) {
    text += ".topic prose" + std::to_string(t) + "\n";
    for (int l = 0; l < 30; ++l) {
      for (int w = 0; w < 12; ++w) {
        state = state * 1103515245u + 12345u;
        text += std::string(words[(state >> 16) % 10]) + " ";
      }
      text += "\n";
    }
  }
  return text;
}

TEST(Build, StagesCanBeSwitchedOffAndDecodeAlike) {
  HelpSource source = Parse(Prose());
  std::string dump;
  std::array<std::size_t, 4> sizes{};
  // Bit 0 of `stages` switches the keywords and bit 1 the Huffman stage: 0 is neither, 3 is both.
  for (int stages = 0; stages < 4; ++stages) {
    compiler::BuildOptions options;
    options.keywords = stages & 1;
    options.huffman = stages & 2;
    Bytes file = Build(source, options);
    // The header holds six table offsets of four bytes from byte 34, and 0 means that the table is
    // absent. Kind 3 is therefore at byte 46 and kind 4 at 50. Only the first database is looked
    // at here.
    EXPECT_EQ(Dword(file, 34 + 4 * 3) != 0, options.keywords) << stages;  // keyword table
    EXPECT_EQ(Dword(file, 34 + 4 * 4) != 0, options.huffman) << stages;   // Huffman tree
    fs::path path = TestDirectory("stages" + std::to_string(stages)) / "guide.hlp";
    WriteFile(path, file);
    // The file without either stage sets the reference, and the three others must dump exactly
    // like it.
    if (stages == 0) dump = DumpWithoutOffsets(path);
    EXPECT_EQ(DumpWithoutOffsets(path), dump) << stages;
    sizes[stages] = file.size();
  }
  EXPECT_LT(sizes[1], sizes[0]);  // keywords pay
  EXPECT_LT(sizes[2], sizes[0]);  // the Huffman stage pays
  EXPECT_LT(sizes[3], sizes[1]);
  EXPECT_LT(sizes[3], sizes[2]);
  EXPECT_NE(dump.find("\"target\": \"h.keys\""), std::string::npos);
  // 32769 is 0x8001: the high bit marks a target given as a topic number, and the rest is topic 1.
  EXPECT_NE(dump.find("\"number\": 32769"), std::string::npos);
  // Each pair is a colour and a run length. The two neighbouring spans of colour 1 stay separate
  // and the empty span stays as [0, 0], because merging them would change the attribute bytes on a
  // round trip.
  EXPECT_NE(dump.find("\"attrs\": [[1, 3], [1, 3], [0, 0], [0, 5]]"), std::string::npos) << dump;
}

TEST(Build, SameSourceSameBytes) {
  Bytes first = Build(Parse(kGuide));
  EXPECT_EQ(Build(Parse(kGuide)), first);
  std::string text;
  // The numbers repeat heavily: topics 0, 17 and 34 consist of one line twenty times. Many strings
  // are thus equally worth a keyword, and the choice among them must come out the same in both
  // builds.
  for (int t = 0; t < 40; ++t) {
    text += ".topic t" + std::to_string(t) + "\n";
    for (int l = 0; l < 20; ++l)
      text += "line " + std::to_string(l * t % 17) + " of words that repeat in topic\n";
  }
  EXPECT_EQ(Build(Parse(text)), Build(Parse(text)));
}

TEST(Build, LayoutFollowsTheFormat) {
  Bytes file = Build(Parse(kGuide));
  EXPECT_EQ(Word(file, 0), 0x4E4C);
  EXPECT_EQ(Word(file, 2), 2);
  EXPECT_EQ(Word(file, 8), 2);   // topics
  EXPECT_EQ(Word(file, 10), 4);  // contexts, in topic order
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[16])), "guide");
  // The topic index follows directly on the 70-byte header.
  EXPECT_EQ(Dword(file, 34), 70u);
  std::uint32_t previous = 0;
  // Six tables are expected because both stages are on by default, and each must start after the
  // one before.
  for (int kind = 0; kind < 6; ++kind) {
    std::uint32_t offset = Dword(file, 34 + 4 * kind);
    ASSERT_NE(offset, 0u) << kind;
    EXPECT_GT(offset, previous) << kind;
    previous = offset;
  }
  std::uint32_t strings = Dword(file, 38);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[strings])), "h.contents");
  // Byte 66 holds where the next database starts, which is how a reader walks from one database to
  // the next. Fields of the second one are read relative to that start.
  std::size_t second = Dword(file, 66);
  EXPECT_EQ(Word(file, second), 0x928B);
  EXPECT_EQ(Word(file, second + 14), 7);
  // Bit 0 of the attribute byte comes from the `.case-sensitive yes` of the second database.
  EXPECT_EQ(file[second + 4] & 1, 1);
}

TEST(Build, OneSymbolStreamGivesALeafRoot) {
  // One line of the text 0x02 whose attribute block is all 0x02 bytes (0x0202 = 514
  // bytes long): the whole decoded topic, and so the expansion stream, is the byte 0x02.
  compiler::LineSource line;
  line.text = "\x02";
  line.pairs.assign(256, {2, 2});
  HelpSource source;
  source.databases.emplace_back();
  source.databases[0].topics.emplace_back();
  source.databases[0].topics[0].lines.push_back(line);
  Bytes decoded;
  compiler::AppendLineRecord(line, &decoded);
  ASSERT_EQ(decoded, Bytes(516, 0x02));
  compiler::BuildOptions options;
  options.keywords = false;
  Bytes file = Build(source, options);
  std::uint32_t tree = Dword(file, 50);
  std::uint32_t text = Dword(file, 54);
  EXPECT_EQ(text - tree, 2u);
  EXPECT_EQ(Word(file, tree), 0x8002);
  EXPECT_EQ(Word(file, text), 516);  // the decoded length, and no coded byte after it
  EXPECT_EQ(Dword(file, 66), text + 2);
  ExpectRoundTrip(file, "leaf.hlp");
}

// ---- Round trips ---------------------------------------------------------------------

TEST(RoundTrip, BuiltFiles) {
  ExpectRoundTrip(Build(Parse(kGuide)), "guide.hlp");
  compiler::BuildOptions plain;
  // The original has neither stage but the rebuilt file uses the defaults, so this also shows that
  // the dump depends on the content and not on the coding.
  plain.keywords = plain.huffman = false;
  ExpectRoundTrip(Build(Parse(kGuide), plain), "guide.hlp");
}

// A database written byte by byte: tables as given, no compression beyond what the
// stored topics themselves hold.
struct RawDatabase {
  std::uint16_t magic = 0x4E4C;
  std::uint16_t version = 2;
  std::uint8_t attributes = 0;
  std::uint8_t controlChar = ':';
  std::uint16_t contextBase = 0;
  std::string name;
  std::vector<std::pair<std::string, std::uint16_t>> contexts;
  bool contextMap = true;           // false: the strings are stored without a map
  Bytes keywords;                   // stored keyword table, empty = absent
  std::vector<std::uint16_t> tree;  // empty = absent
  std::vector<Bytes> topics;        // stored topics: decoded length, then coded bytes

  // Builds the six tables first, then gives them offsets, then fills in the topic index, since its
  // entries are known only once the other tables' sizes are. All offsets count from this
  // database's own start, so databases are chained by simply joining their bytes.
  Bytes Write() const {
    std::vector<Bytes> tables(6);
    // The index has one entry more than there are topics. The last marks the end of the last
    // topic, so a stored size is the difference of two neighbours.
    for (std::size_t t = 0; t <= topics.size(); ++t) tables[0].resize(tables[0].size() + 4);
    for (const auto& [context, topic] : contexts) {
      tables[1].insert(tables[1].end(), context.begin(), context.end());
      tables[1].push_back(0);
      // Skipping the words leaves the map table empty, and its header offset then stays 0.
      if (!contextMap) continue;
      tables[2].push_back(topic & 0xFF);
      tables[2].push_back(topic >> 8);
    }
    tables[3] = keywords;
    for (std::uint16_t word : tree)
      tables[4].push_back(word & 0xFF), tables[4].push_back(word >> 8);
    for (const Bytes& topic : topics) tables[5].insert(tables[5].end(), topic.begin(), topic.end());
    Bytes out(70, 0);
    auto put16 = [&](std::size_t at, unsigned v) {
      out[at] = v & 0xFF, out[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      put16(at, v & 0xFFFF), put16(at + 2, v >> 16);
    };
    put16(0, magic);
    put16(2, version);
    out[4] = attributes;
    out[6] = controlChar;
    put16(8, static_cast<unsigned>(topics.size()));
    put16(10, static_cast<unsigned>(contexts.size()));
    put16(14, contextBase);
    // The zeroed header supplies the NUL after the name. The length is not checked here, so
    // callers keep to the format's 13 characters.
    std::copy(name.begin(), name.end(), out.begin() + 16);
    std::uint32_t at = 70;
    std::uint32_t textStart = 70;
    for (int kind = 0; kind < 6; ++kind) {
      // An empty table counts as absent and keeps offset 0, except the topic index and the text,
      // which get an offset even without topics.
      if (tables[kind].empty() && kind != 0 && kind != 5) continue;
      if (kind == 5) textStart = at;
      put32(34 + 4 * kind, at);
      at += static_cast<std::uint32_t>(tables[kind].size());
    }
    std::uint32_t topicAt = textStart;
    // Two topics of 5 and 3 bytes and no other tables give a 12-byte index after the header, so
    // the text starts at 82 and the entries are 82, 87 and 90.
    for (std::size_t t = 0; t <= topics.size(); ++t) {
      for (int i = 0; i < 4; ++i) tables[0][4 * t + i] = (topicAt >> (8 * i)) & 0xFF;
      if (t < topics.size()) topicAt += static_cast<std::uint32_t>(topics[t].size());
    }
    for (const Bytes& table : tables) out.insert(out.end(), table.begin(), table.end());
    put32(66, static_cast<std::uint32_t>(out.size()));
    return out;
  }
};

// A stored topic without Huffman stage: the decoded length, then expansion codes.
Bytes Stored(std::uint16_t decodedLength, const Bytes& codes) {
  // The length is taken as given and not compared with the codes, so a test can store a topic that
  // claims more than it holds.
  Bytes out{static_cast<std::uint8_t>(decodedLength),
            static_cast<std::uint8_t>(decodedLength >> 8)};
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

// The decoded line record of a text with raw attribute bytes after it.
Bytes Record(const std::string& text, const Bytes& block) {
  // The length byte counts itself, and the block size below counts its own two bytes. Record("x",
  // {}) is therefore 02 'x' 02 00. Texts may have at most 254 bytes or the first byte would wrap.
  Bytes out{static_cast<std::uint8_t>(text.size() + 1)};
  out.insert(out.end(), text.begin(), text.end());
  std::size_t size = block.size() + 2;
  out.push_back(size & 0xFF);
  out.push_back(size >> 8);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// Expansion codes that give `decoded` back: every byte literal, 0x10-0x1A escaped.
Bytes Literal(const Bytes& decoded) {
  Bytes out;
  for (std::uint8_t b : decoded) {
    // Bytes in this range are expansion codes, and 0x1A makes the next byte a literal, itself
    // included: 61 10 becomes 61 1A 10.
    if (b >= 0x10 && b <= 0x1A) out.push_back(0x1A);
    out.push_back(b);
  }
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The stored length is that of the decoded bytes, not of the longer escaped ones. It is cut to 16
// bits, so a topic must stay below 65536 bytes.
Bytes LiteralTopic(const Bytes& decoded) {
  return Stored(static_cast<std::uint16_t>(decoded.size()), Literal(decoded));
}

// The tree whose code of every byte is the byte itself, eight bits, most significant
// first: the coded stream is then the expansion stream unchanged.
void IdentityTree(int depth, std::vector<std::uint16_t>* tree, unsigned prefix) {
  if (depth == 8) {
    tree->push_back(static_cast<std::uint16_t>(0x8000 | prefix));
    return;
  }
  std::size_t at = tree->size();
  tree->push_back(0);
  // The branch for bit 1 follows its node directly, and the node's word holds the byte offset of
  // the branch for bit 0. At the root the first branch takes 255 words, so the other starts at
  // index 256 and the word is 512. The node is addressed by index because the vector may move as
  // it grows.
  IdentityTree(depth + 1, tree, prefix << 1 | 1);
  (*tree)[at] = static_cast<std::uint16_t>(tree->size() * 2);
  IdentityTree(depth + 1, tree, prefix << 1);
}

TEST(RoundTrip, HandMadeFixtures) {
  Bytes forty;
  for (int i = 0; i < 45; ++i)
    forty.push_back(static_cast<std::uint8_t>(i % 9)),
        forty.push_back(static_cast<std::uint8_t>(i % 4));
  Bytes hotspots = {0xFF, 1,    4,    'i', 'n', 't', 'r', 'o', 0,   6, 9,
                    0,    0x05, 0x80, 3,   2,   '#', '{', ']', ' ', 0};
  Bytes lines = Join({
      Record("", {}),            // a line without text
      Record(":n A title", {}),  // a control line
      Record("\xFF"
             "hidden from the count",
             {1, 3}),  // a 0xFF-led line
      Record(std::string("nul\0 and \x10\x1A\x0D\x0A bytes", 18), {7, 200, 3, 0}),
      Record("forty and more runs", forty),
      Record("intro links here and there", Join({{2, 5}, hotspots})),
      Record(".topic looks like a directive  ", {}),
      Record("{{ [[ ]] }} | # braces", {}),
      Record(std::string(254, 'w'), {0, 255, 1, 255}),
  });

  RawDatabase plain;  // no keyword table, no tree, odd control character
  plain.controlChar = 0x1A;
  plain.name = "plain";
  plain.contexts = {{"intro", 0}, {"more", 0}, {"last", 1}};
  plain.topics = {LiteralTopic(lines), LiteralTopic(Record("x", {}))};
  ExpectRoundTrip(plain.Write(), "plain.hlp");

  RawDatabase old;  // the old magic with an unchecked version, a keyword table and runs
  old.magic = 0x928B;
  old.version = 9;
  old.controlChar = 0xFF;
  old.attributes = 0x01;
  old.contextBase = 300;
  old.keywords = {5, 'h', 'e', 'l', 'l', 'o', 0, 3, 'a', 'b', 'c'};
  // "hello world" through keyword 0 with its space, then keyword 1 (empty), a space run
  // and a byte run: the line "hello world   ---" .
  Bytes text = {0x14, 0x00, 'w', 'o', 'r', 'l', 'd', 0x10, 0x01, 0x18, 0x03, 0x19, '-', 0x03};
  Bytes decodedLine = Record("hello world   ---", {});
  Bytes oldCodes = Join(
      {Literal({decodedLine[0]}), text, Literal(Bytes(decodedLine.end() - 2, decodedLine.end()))});
  old.topics = {Stored(static_cast<std::uint16_t>(decodedLine.size()), oldCodes),
                LiteralTopic(lines)};
  old.contexts = {{"Zeta", 1}, {"alpha", 0}, {"", 1}, {"beyond", 40}};  // not in topic order
  Bytes chain = Join({old.Write(), plain.Write()});

  RawDatabase coded;  // a Huffman tree, no keyword table, no name, appended last
  IdentityTree(0, &coded.tree, 0);
  coded.controlChar = ' ';
  coded.contexts = {{"with space", 0}};
  coded.topics = {LiteralTopic(lines), Stored(0, {})};
  chain = Join({chain, coded.Write()});
  ExpectRoundTrip(chain, "chain.hlp");

  // Context strings without a context map name no topic, before and after the round trip.
  RawDatabase unmapped;
  unmapped.name = "unmapped";
  unmapped.contexts = {{"lost", 0}, {"gone", 1}};
  unmapped.contextMap = false;
  unmapped.topics = {LiteralTopic(Record("a", {})), LiteralTopic(Record("b", {}))};
  ExpectRoundTrip(unmapped.Write(), "unmapped.hlp");
  EXPECT_NE(DumpWithoutOffsets(TestDirectory("rebuilt") / "unmapped.hlp")
                .find("{\"name\": \"gone\", \"topic\": null}"),
            std::string::npos);

  HelpSource read;
  std::string error;
  ASSERT_TRUE(compiler::ReadHelpSource(chain, &read, &error));
  ASSERT_EQ(read.databases.size(), 3u);
  EXPECT_EQ(read.databases[0].topics[0].lines[0].text, "hello world   ---");
  EXPECT_TRUE(read.databases[0].explicitContexts);
  EXPECT_EQ(read.databases[2].topics[0].lines, read.databases[1].topics[0].lines);
  EXPECT_EQ(read.databases[1].topics[0].lines[2].text[0], '\xFF');
}

// Random well-formed files from the byte writer above: any text bytes, attribute pairs
// that need not fit their text, hotspots in both forms with awkward targets, context
// tables in and out of topic order, chains of databases.
TEST(RoundTrip, RandomWellFormedFiles) {
  // The fixed seed gives the same files in every run, so a failure can be repeated by its file
  // number. Adding or removing a call of `next` changes every file after it.
  std::uint64_t state = 12345;
  auto next = [&](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  const std::string awkward = "{{[[]]}}|#. x\t\x01\x0A\x0D\x10\x1A\xB0\xFF";
  // Half the bytes are letters, three in ten come from the awkward set and two in ten are
  // arbitrary. Names and targets ask for nonzero bytes because a NUL ends them; line texts have a
  // length and may contain NUL.
  auto byte = [&](bool nonzero) -> char {
    std::uint64_t kind = next(10);
    if (kind < 5) return static_cast<char>('a' + next(26));
    if (kind < 8) return awkward[next(awkward.size())];
    char c = static_cast<char>(next(256));
    return nonzero && c == 0 ? 'z' : c;
  };
  for (int file = 0; file < 60; ++file) {
    Bytes chain;
    std::uint64_t databases = 1 + next(3);
    for (std::uint64_t d = 0; d < databases; ++d) {
      RawDatabase database;
      database.magic = next(2) ? 0x4E4C : 0x928B;
      // The magic 0x4E4C gets versions 0 to 2 only, since the build refuses 3.
      database.version = static_cast<std::uint16_t>(database.magic == 0x4E4C ? next(3) : next(9));
      database.controlChar = static_cast<std::uint8_t>(next(3) ? ':' : next(256));
      database.attributes = static_cast<std::uint8_t>(next(2));
      database.contextBase = static_cast<std::uint16_t>(next(3) ? 0 : next(70000));
      for (std::uint64_t i = next(14); i > 0; --i) database.name += byte(true);
      bool tree = next(2);
      // With the identity tree the coded bits equal the expansion stream, so the topics below are
      // written the same way with or without it.
      if (tree) IdentityTree(0, &database.tree, 0);
      std::uint64_t topics = next(5);
      for (std::uint64_t t = 0; t < topics; ++t) {
        Bytes decoded;
        for (std::uint64_t l = next(7); l > 0; --l) {
          std::string text;
          for (std::uint64_t i = next(3) ? next(60) : 0; i > 0; --i) text += byte(false);
          if (next(8) == 0) text.insert(0, next(2) ? "\xFF" : ".topic ");
          if (text.size() > 254) text.resize(254);
          Bytes block;
          // The first byte of a pair stays below 255, as 0xFF in its place would start the
          // hotspots.
          for (std::uint64_t i = next(4) ? next(4) : next(50); i > 0; --i)
            block.push_back(static_cast<std::uint8_t>(next(255))),
                block.push_back(static_cast<std::uint8_t>(next(256)));
          std::uint64_t hotspots = next(3) ? 0 : 1 + next(3);
          if (hotspots) block.push_back(0xFF);
          for (std::uint64_t h = 0; h < hotspots; ++h) {
            // The first column may be 0 or one past the text's end, and the last up to three
            // further, so a reader cannot rely on hotspots lying within their line.
            std::uint64_t first = next(text.size() + 2);
            block.push_back(static_cast<std::uint8_t>(first));
            block.push_back(static_cast<std::uint8_t>(first + next(4)));
            if (next(3) == 0) {
              block.insert(block.end(), {0, static_cast<std::uint8_t>(next(256)),
                                         static_cast<std::uint8_t>(next(256))});
            } else {
              // A target needs at least one byte: a zero in first place would be read as the
              // number form.
              for (std::uint64_t i = 1 + next(12); i > 0; --i)
                block.push_back(static_cast<std::uint8_t>(byte(true)));
              block.push_back(0);
            }
          }
          Bytes record = Record(text, block);
          decoded.insert(decoded.end(), record.begin(), record.end());
        }
        database.topics.push_back(LiteralTopic(decoded));
      }
      for (std::uint64_t c = next(5); c > 0; --c) {
        std::string name;
        for (std::uint64_t i = next(4) ? 1 + next(12) : 0; i > 0; --i) name += byte(true);
        // The topic number can be up to one past `topics`, so some contexts point at no topic.
        database.contexts.push_back({name, static_cast<std::uint16_t>(next(topics + 2))});
      }
      // About half the databases get their contexts in topic order, the others as they fell. The
      // stable sort keeps several names of one topic in their order.
      if (next(2))
        std::stable_sort(database.contexts.begin(), database.contexts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
      Bytes bytes = database.Write();
      chain.insert(chain.end(), bytes.begin(), bytes.end());
    }
    ExpectRoundTrip(chain, "random" + std::to_string(file) + ".hlp");
  }
}

TEST(RoundTrip, SampleFiles) {
  fs::path samples = fs::path(TARN_SOURCE_DIR) / ".." / "shared" / "sample-helpfiles";
  // A missing folder skips the test, but a folder without any .hlp file fails it through the count
  // at the end.
  if (!fs::exists(samples)) GTEST_SKIP() << "no sample help files";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (entry.path().extension() != ".hlp") continue;
    ExpectRoundTrip(ReadFile(entry.path()), entry.path().filename().string());
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST(Decompile, RefusesFilesThatAreNotCompressed) {
  HelpSource source;
  std::string error;
  EXPECT_FALSE(compiler::ReadHelpSource(Bytes{'>', '>', 'a', '\n'}, &source, &error));
  EXPECT_NE(error.find("ASCII topic file"), std::string::npos);
  EXPECT_FALSE(compiler::ReadHelpSource(Bytes{'L', 'N', 3, 0}, &source, &error));
  EXPECT_FALSE(compiler::ReadHelpSource(Bytes{}, &source, &error));
}

TEST(Decompile, SurvivesHostileTables) {
  // A tree that loops, topic offsets past the end, a keyword past the table: read, never crash.
  RawDatabase looped;
  looped.tree = {0x0000, 0x8041};
  looped.keywords = {0x7F, 'a'};
  looped.topics = {Stored(50, {0xFF, 0xFF}), Stored(3, {0x13, 0xFF})};
  Bytes file = looped.Write();
  HelpSource read;
  std::string error;
  EXPECT_TRUE(compiler::ReadHelpSource(file, &read, &error));
  file[70] = 0xF0;  // first topic index entry far past the end
  EXPECT_TRUE(compiler::ReadHelpSource(file, &read, &error));
  file.resize(40);
  EXPECT_TRUE(compiler::ReadHelpSource(file, &read, &error));
}

}  // namespace
