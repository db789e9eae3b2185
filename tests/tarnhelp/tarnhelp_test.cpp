// SPDX-License-Identifier: MIT
// Drives the built tarnhelp binary against help files written by the test itself.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../index_cache.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void PutWord(Bytes* b, std::size_t at, unsigned v) {
  (*b)[at] = v & 0xFF;
  (*b)[at + 1] = (v >> 8) & 0xFF;
}
void PutDword(Bytes* b, std::size_t at, std::uint32_t v) {
  PutWord(b, at, v & 0xFFFF);
  PutWord(b, at + 2, v >> 16);
}
void AppendWord(Bytes* b, unsigned v) {
  b->push_back(v & 0xFF);
  b->push_back((v >> 8) & 0xFF);
}

// One decoded line record: text, attribute pairs, and hotspot records after the end mark.
struct Line {
  std::string text;
  std::vector<std::pair<int, int>> pairs;
  std::string hotspots;  // raw hotspot records
};

// The decoded text of a topic as line records. Without a Huffman tree the stored bytes are
// the expansion codes themselves, so bytes 0x10-0x1A travel behind the 0x1A escape.
Bytes StoredTopic(const std::vector<Line>& lines) {
  Bytes decoded;
  for (const Line& line : lines) {
    decoded.push_back(static_cast<std::uint8_t>(line.text.size() + 1));
    decoded.insert(decoded.end(), line.text.begin(), line.text.end());
    Bytes block;
    for (auto [attribute, run] : line.pairs) {
      block.push_back(attribute);
      block.push_back(run);
    }
    if (!line.hotspots.empty()) {
      block.push_back(0xFF);
      block.insert(block.end(), line.hotspots.begin(), line.hotspots.end());
    }
    AppendWord(&decoded, block.size() + 2);
    decoded.insert(decoded.end(), block.begin(), block.end());
  }
  Bytes stored;
  AppendWord(&stored, decoded.size());
  for (std::uint8_t b : decoded) {
    if (b >= 0x10 && b <= 0x1A) stored.push_back(0x1A);
    stored.push_back(b);
  }
  return stored;
}

// A compressed database named "fixture" with context strings, a context map and plain
// (uncoded) topic text; no keyword table and no Huffman tree.
Bytes CompressedDatabase(const std::vector<std::string>& contexts, const std::vector<int>& map,
                         const std::vector<Bytes>& topics, unsigned version = 0) {
  Bytes file(70, 0);
  PutWord(&file, 0, 0x4E4C);
  PutWord(&file, 2, version);
  file[6] = ':';
  PutWord(&file, 8, topics.size());
  PutWord(&file, 10, contexts.size());
  std::snprintf(reinterpret_cast<char*>(&file[16]), 14, "fixture");
  std::uint32_t index = file.size();
  file.resize(file.size() + 4 * (topics.size() + 1));
  std::uint32_t strings = file.size();
  for (const std::string& s : contexts)
    file.insert(file.end(), s.c_str(), s.c_str() + s.size() + 1);
  std::uint32_t contextMap = file.size();
  for (int topic : map) AppendWord(&file, topic);
  std::uint32_t text = file.size();
  for (std::size_t t = 0; t < topics.size(); ++t) {
    PutDword(&file, index + 4 * t, file.size());
    file.insert(file.end(), topics[t].begin(), topics[t].end());
  }
  PutDword(&file, index + 4 * topics.size(), file.size());
  PutDword(&file, 34, index);
  PutDword(&file, 38, strings);
  PutDword(&file, 42, contextMap);
  PutDword(&file, 54, text);
  PutDword(&file, 66, file.size());
  return file;
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Tarnhelp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarnhelp_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    Bytes first = StoredTopic({
        {":nFixture title", {}, ""},
        {"Hello \x1b[2J red", {{1, 6}, {0, 4}}, std::string("\x01\x05second\0", 10)},
        {"Stra\xE1"
         "e\x7F",
         {},
         std::string("\x01\x02\0\x01\x80", 5)},
    });
    Bytes second = StoredTopic({
        {":z1", {}, ""},
        {"frozen word", {}, ""},
        {"body line", {{2, 4}}, ""},
    });
    Write("fixture.hlp",
          CompressedDatabase({"first", "second", "caf\x82"}, {0, 1, 1}, {first, second}));
    Write("newer.hlp", CompressedDatabase({}, {}, {}, 3));
    Write("binary.dat", Bytes{0x80, 0xC4, 'x', 'y'});
    Write("empty.hlp", Bytes{});
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const char* name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  // Runs tarnhelp in the fixture folder with standard output to a file, or to the
  // terminal side of a pseudo-terminal.
  Result Run(std::vector<std::string> args, bool onTerminal = false) {
    args.insert(args.begin(), TARNHELP_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    int master = -1, terminal = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    if (onTerminal) {
      EXPECT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
      posix_spawn_file_actions_adddup2(&actions, terminal, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Result result;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (onTerminal) {
      close(terminal);
      result.out = DrainTerminal(master, pid, &result.status);
      close(master);
    } else {
      int status = 0;
      waitpid(pid, &status, 0);
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      result.out = ReadAll(out);
    }
    result.err = ReadAll(err);
    return result;
  }

  // Reads what the child writes to its terminal until it has exited and nothing is left.
  static std::string DrainTerminal(int master, pid_t pid, int* exitStatus) {
    std::string text;
    bool exited = false;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char chunk[4096];
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n > 0) {
          text.append(chunk, n);
          continue;
        }
      }
      if (exited) break;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return text;
  }

  std::string Path(const char* name) { return (dir_ / name).string(); }

  fs::path dir_;
  ScopedIndexCache cache_;
};

struct StatusCase {
  std::vector<std::string> args;
  int status;
  const char* stderrText;  // expected in standard error, or null for none at all
};

TEST_F(Tarnhelp, ExitStatusAndMessages) {
  Write("huge.txt", Bytes{'>', '>', 'a', '\n', 'A', '\n'});
  fs::resize_file(dir_ / "huge.txt", 3ull << 30);
  fs::copy_file(dir_ / "fixture.hlp", dir_ / "large.hlp");
  Bytes line = StoredTopic({{"text", {}, ""}});
  Bytes sensitive = CompressedDatabase({"first", "second"}, {0, 1}, {line, line});
  sensitive[4] = 1;  // context strings compared with their case
  Write("sensitive.hlp", sensitive);
  fs::resize_file(dir_ / "large.hlp", 600 * 1024);
  const StatusCase cases[] = {
      {{"info", "huge.txt"},
       0,
       "tarnhelp: huge.txt: warning: only the first 256 KB of this ASCII topic file can be "
       "shown\n"},
      {{"show", "fixture.hlp", "second"}, 0, nullptr},
      {{"show", "fixture.hlp", "SECOND"}, 0, nullptr},
      // A name is compared as the engine compares it; a pattern as the viewer does.
      {{"show", "sensitive.hlp", "SECOND"}, 1, "Context Topic not Found: SECOND\n"},
      {{"show", "sensitive.hlp", "SECON?"}, 0, nullptr},
      {{"show", "fixture.hlp", "sec"}, 1, "Context Topic not Found: sec\n"},
      {{"show", "fixture.hlp", "nosuch"}, 1, "Context Topic not Found: nosuch\n"},
      {{"show", "fixture.hlp", "fixture!nosuch"}, 1, "Context Topic not Found: fixture!nosuch\n"},
      {{"show", "missing.hlp"}, 2, "tarnhelp: missing.hlp: No such file or directory\n"},
      {{"dump", "--json", "binary.dat"},
       2,
       "tarnhelp: binary.dat: not a help file (bad magic 0xC480)\n"},
      {{"info", "newer.hlp"}, 2, "tarnhelp: newer.hlp: a newer format version (3)\n"},
      {{"list", "empty.hlp"}, 2, "tarnhelp: empty.hlp: an empty file, not a help file\n"},
      {{"list", "."}, 2, "tarnhelp: .: is a directory\n"},
      {{"show", "/dev/null"}, 2, "tarnhelp: /dev/null: not a regular file\n"},
      {{"decompile", "binary.dat"}, 2, "tarnhelp: binary.dat: cannot be decompiled: "},
      {{"search", "hello", "missing.hlp", "fixture.hlp"}, 2, "tarnhelp: missing.hlp: No such file"},
      {{"search", "hello", "fixture.hlp"}, 0, nullptr},
      {{"search", "absent", "fixture.hlp"}, 1, nullptr},
      {{"info", "fixture.hlp"}, 0, nullptr},
      {{"info", "large.hlp"}, 0, nullptr},  // a compressed database is never cut
      {{"list", "large.hlp"}, 0, nullptr},
      {{"list", "fixture.hlp"}, 0, nullptr},
      {{"dump", "fixture.hlp"}, 0, nullptr},
      {{}, 2, "usage: tarnhelp COMMAND"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"show"}, 2, "missing FILE"},
      {{"dump", "fixture.hlp", "--xml"}, 2, "unknown option --xml"},
      {{"search", "hello"}, 2, "missing FILE"},
  };
  for (const StatusCase& c : cases) {
    Result r = Run(c.args);
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    EXPECT_EQ(r.status, c.status) << label << r.err;
    if (c.stderrText) {
      EXPECT_NE(r.err.find(c.stderrText), std::string::npos) << label << r.err;
    } else {
      EXPECT_EQ(r.err, "") << label;
    }
  }
}

// A chain of more databases than the engine holds opens its first 100 and says how many
// the file stores, once for each command that opens it.
TEST_F(Tarnhelp, ALongChainSaysHowManyDatabasesWereLeftOut) {
  Bytes one = CompressedDatabase({"first"}, {0}, {StoredTopic({{"text", {}, ""}})});
  Bytes chain;
  for (int d = 0; d < 150; ++d) chain.insert(chain.end(), one.begin(), one.end());
  Write("chain.hlp", chain);
  for (const char* command : {"info", "dump"}) {
    Result r = Run({command, "chain.hlp"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.err,
              "tarnhelp: warning: chain.hlp: only the first 100 of its 150 databases are open\n")
        << command;
  }
  EXPECT_NE(Run({"info", "chain.hlp"}).out.find("database 100 of 100"), std::string::npos);
  Write("short.hlp", Bytes(one.begin(), one.end()));
  EXPECT_EQ(Run({"info", "short.hlp"}).err, "");
}

TEST_F(Tarnhelp, EveryCommandHasHelp) {
  for (const char* command :
       {"info", "list", "show", "dump", "search", "check", "build", "decompile"}) {
    Result r = Run({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("usage: tarnhelp ") + command, 0), 0u) << r.out;
  }
  Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("search TEXT FILE..."), std::string::npos);
}

TEST_F(Tarnhelp, OpenErrorNamesThePathAsGiven) {
  std::string path = Path("binary.dat");
  Result r = Run({"show", path});
  EXPECT_EQ(r.err, "tarnhelp: " + path + ": not a help file (bad magic 0xC480)\n");
}

TEST_F(Tarnhelp, ShowPlainLeavesOutControlLinesAndDefusesControlBytes) {
  Result r = Run({"show", "fixture.hlp", "first"});
  ASSERT_EQ(r.status, 0) << r.err;
  // ESC as the left arrow, 0xE1 as sharp s, DEL as the house.
  EXPECT_EQ(r.out, "Hello \u2190[2J red\nStra\u00dfe\u2302\n");
  for (char c : r.out) {
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  }
}

TEST_F(Tarnhelp, ShowWithoutNameShowsTheFirstTopic) {
  EXPECT_EQ(Run({"show", "fixture.hlp"}).out, Run({"show", "fixture.hlp", "first"}).out);
  EXPECT_EQ(Run({"show", "fixture.hlp", ""}).out, Run({"show", "fixture.hlp", "first"}).out);
}

TEST_F(Tarnhelp, ShowTakesUtf8NamesForOemBytes) {
  Result typed = Run({"show", "fixture.hlp", "caf\u00e9"});
  EXPECT_EQ(typed.status, 0);
  EXPECT_EQ(typed.out, Run({"show", "fixture.hlp", "second"}).out);
  EXPECT_EQ(Run({"show", "fixture.hlp", "caf\x82"}).out, typed.out);
}

TEST_F(Tarnhelp, ShowRawGivesTheStoredBytes) {
  Result r = Run({"show", "fixture.hlp", "first", "--raw"});
  EXPECT_EQ(r.out,
            "Hello \x1b[2J red\nStra\xE1"
            "e\x7F\n");
}

TEST_F(Tarnhelp, ShowColoursOnlyOnATerminal) {
  Result coloured = Run({"show", "fixture.hlp", "first"}, true);
  EXPECT_EQ(coloured.status, 0);
  // Attribute 1 is red on white for "Hello ", then attribute 0 for the rest of the run.
  EXPECT_NE(coloured.out.find("\x1b[31;47mHello "), std::string::npos) << coloured.out;
  EXPECT_NE(coloured.out.find("\x1b[30;47m\u2190[2J"), std::string::npos) << coloured.out;
  EXPECT_EQ(coloured.out.find("\x1b[2J"), std::string::npos)
      << "the file's escape reached the terminal";

  Result plain = Run({"show", "--plain", "fixture.hlp", "first"}, true);
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
  EXPECT_EQ(Run({"show", "fixture.hlp", "first"}).out.find('\x1b'), std::string::npos);

  // NO_COLOR set to anything but "" turns colours off on a terminal too.
  for (const char* value : {"1", ""}) {
    setenv("NO_COLOR", value, 1);
    Result shown = Run({"show", "fixture.hlp", "first"}, true);
    unsetenv("NO_COLOR");
    bool hasColour = shown.out.find("\x1b[31;47mHello ") != std::string::npos;
    EXPECT_EQ(hasColour, value[0] == '\0') << "NO_COLOR=" << value << ": " << shown.out;
    if (value[0]) {
      EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
    }
    EXPECT_NE(shown.out.find("Hello"), std::string::npos);
  }
}

TEST_F(Tarnhelp, ShowJsonCarriesControlLinesAttributesAndHotspots) {
  Result r = Run({"show", "--json", "fixture.hlp", "first"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* part : {
           "\"name\": \"fixture!first\"",
           "{\"text\": \":nFixture title\", \"attrs\": [], \"hotspots\": []}",
           "{\"text\": \"Hello \\u001b[2J red\", \"attrs\": [[1, 6], [0, 4]], "
           "\"hotspots\": [{\"first\": 1, \"last\": 5, \"target\": \"second\"}]}",
           "{\"text\": \"Stra\u00dfe\\u007f\", \"attrs\": [], "
           "\"hotspots\": [{\"first\": 1, \"last\": 2, \"number\": 32769}]}",
       }) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin\n" << r.out;
  }
}

TEST_F(Tarnhelp, SearchSkipsFrozenHeadingLinesAndControlLines) {
  EXPECT_EQ(Run({"search", "BODY", "fixture.hlp"}).out, "fixture!second\tbody line\n");
  EXPECT_EQ(Run({"search", "word", "fixture.hlp"}).status, 1);
  EXPECT_EQ(Run({"search", "title", "fixture.hlp"}).status, 1);
  // The pattern is UTF-8 and the file OEM; the escape byte shows as its glyph.
  EXPECT_EQ(Run({"search", "stra\u00df", "fixture.hlp"}).out, "fixture!first\tStra\u00dfe\u2302\n");
  EXPECT_EQ(Run({"search", "[2j", "fixture.hlp"}).out, "fixture!first\tHello \u2190[2J red\n");
}

TEST_F(Tarnhelp, ListNamesEveryTopicWithItsTitle) {
  EXPECT_EQ(Run({"list", "fixture.hlp"}).out, "fixture!first\tFixture title\nfixture!second\n");
}

// The index a first search finds missing is written by a process that the search leaves
// behind: it appears soon after the search has ended, and nothing else is left there.
bool IndexAppears(const fs::path& folder) {
  for (int tries = 0; tries < 1000; ++tries) {
    std::error_code error;
    std::vector<std::string> names;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error))
      names.push_back(it->path().filename().string());
    if (names.size() == 1 && names[0].ends_with(".idx")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The first search writes the file's index and later ones answer from it, as
// `--no-index` answers; `index` writes one ahead, and a file it cannot open is an error.
TEST_F(Tarnhelp, SearchesAnswerFromTheWordIndexAsWithout) {
  fs::path folder = cache_.Folder() / "tarnview" / "index";
  Result first = Run({"search", "line", "fixture.hlp"});
  EXPECT_EQ(first.out, "fixture!second\tbody line\n");
  ASSERT_TRUE(IndexAppears(folder));
  for (const char* text :
       {"BODY", "ody li", "frozen", "e\u2302", "Hello ", "[2j", "no such words", "ab"}) {
    Result indexed = Run({"search", text, "fixture.hlp"});
    Result walked = Run({"search", "--no-index", text, "fixture.hlp"});
    EXPECT_EQ(indexed.out, walked.out) << text;
    EXPECT_EQ(indexed.status, walked.status) << text;
    EXPECT_EQ(
        Run({"search", "--no-filename", "--jobs", "3", text, "fixture.hlp", "fixture.hlp"}).out,
        walked.out + walked.out)
        << text;
  }
  fs::remove_all(folder);
  EXPECT_EQ(Run({"search", "--no-index", "line", "fixture.hlp"}).status, 0);
  EXPECT_FALSE(fs::exists(folder));  // --no-index writes none either
  Result built = Run({"index", "fixture.hlp", "missing.hlp"});
  EXPECT_EQ(built.status, 2);
  EXPECT_NE(built.err.find("tarnhelp: missing.hlp: No such file"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The counts of -c and -l come from an exact index without a topic read (word_index.h):
// over compiled files of two databases, an ASCII topic file and the fixture, for words,
// their starts, ends and insides, with digits and letters past ASCII, a word cut at the
// last column a search reads, words of frozen heading lines, of titles and after a NUL,
// and texts that are not words alone, they are those of --no-index, whichever way the
// files are shared among the processes.
TEST_F(Tarnhelp, CountsFromTheIndexAreTheWalkedCounts) {
  const std::vector<std::string> syllables = {"ka",      "LO", "mi", "nu",  "r\u00e4",
                                              "Z\u00c4", "01", "9",  "win", "dow"};
  std::mt19937 random(20270103);
  std::vector<std::string> words;
  auto word = [&] {
    std::string w;
    for (std::size_t n = 1 + random() % 4; n > 0; --n) w += syllables[random() % syllables.size()];
    words.push_back(w);
    return w;
  };
  auto line = [&] {
    std::string text = word();
    for (std::size_t n = 2 + random() % 6; n > 0; --n) text += " -."[random() % 3] + word();
    return text;
  };
  // Columns from 250 on: the search reads "cutwo" of "cutword" in the ASCII topic file; a
  // compiled line holds at most 254 characters, all of them read.
  const std::string longLine = std::string(249, 'x') + " cutword tail";
  const std::string longest = std::string(242, 'x') + " lastword ka";
  for (int f = 0; f < 2; ++f) {
    std::string source;
    for (int d = 0; d <= f; ++d) {
      source += ".database gen" + std::to_string(f) + std::to_string(d) + "\n";
      for (int t = 0; t < 20; ++t) {
        source += ".topic g" + std::to_string(d) + "t" + std::to_string(t) + "\n:nTitleword\n";
        if (t % 4 == 0) source += ":z1\nfrozenword " + line() + "\n";
        for (int l = 0; l < 3; ++l) source += line() + "\n";
        if (t % 5 == 0) source += "ab{{x00}}hidden " + line() + "\n" + longest + "\n";
      }
    }
    std::ofstream(dir_ / ("gen" + std::to_string(f) + ".src")) << source;
    std::string name = "gen" + std::to_string(f) + ".hlp";
    Result built = Run({"build", "gen" + std::to_string(f) + ".src", "-o", name});
    ASSERT_EQ(built.status, 0) << built.err;
  }
  std::string ascii;
  for (int t = 0; t < 12; ++t)
    ascii += ">>a" + std::to_string(t) + "\n" + line() + "\n" + (t % 3 ? "" : longLine + "\n");
  // The letters past ASCII as the file's own bytes, in code page 437.
  for (auto [utf8, oem] : {std::pair<std::string, char>{"\u00e4", '\x84'}, {"\u00c4", '\x8E'}})
    for (std::size_t at; (at = ascii.find(utf8)) != std::string::npos;)
      ascii.replace(at, utf8.size(), 1, oem);
  std::ofstream(dir_ / "topics.txt", std::ios::binary) << ascii;
  const std::vector<std::string> files = {"gen0.hlp", "gen1.hlp", "topics.txt", "fixture.hlp"};
  std::vector<std::string> index = {"index"};
  index.insert(index.end(), files.begin(), files.end());
  ASSERT_EQ(Run(index).status, 0);

  std::vector<std::string> texts = {"cutwo", "utwo",       "cutwor",    "twor",   "lastword",
                                    "ordka", "frozenword", "titleword", "hidden", "ka lo",
                                    "-mi",   "\u00e4.",    "body",      "ody",    "line"};
  for (std::size_t w = 0; w < 80; w += 4) {
    const std::string& whole = words[w];
    texts.push_back(whole);
    texts.push_back(whole.substr(0, 3));
    texts.push_back(whole.substr(whole.size() - std::min<std::size_t>(whole.size(), 3)));
    if (whole.size() >= 5) texts.push_back(whole.substr(1, whole.size() - 2));
  }
  for (std::size_t t = 0; t < texts.size(); ++t) {
    for (const char* form : {"-c", "-l"}) {
      std::vector<std::string> args = {"search", form, "--jobs", t % 2 ? "2" : "1", texts[t]};
      args.insert(args.end(), files.begin(), files.end());
      Result indexed = Run(args);
      args.insert(args.begin() + 1, "--no-index");
      Result walked = Run(args);
      EXPECT_EQ(indexed.out, walked.out) << form << " '" << texts[t] << "'";
      EXPECT_EQ(indexed.status, walked.status) << form << " '" << texts[t] << "'";
    }
  }
}

// `index --verify` reads each index whole and says what it found; 1 unless every index
// is good, 2 for a FILE that cannot be opened.
TEST_F(Tarnhelp, IndexVerifySaysWhetherEachIndexIsGood) {
  fs::path folder = cache_.Folder() / "tarnview" / "index";
  for (const char* copy : {"other.hlp", "changed.hlp", "unindexed.hlp"})
    fs::copy_file(dir_ / "fixture.hlp", dir_ / copy);
  ASSERT_EQ(Run({"index", "fixture.hlp"}).status, 0);
  fs::path damaged = *fs::directory_iterator(folder);
  std::string bytes = ReadAll(damaged);
  bytes.back() ^= 0x01;
  std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(Run({"index", "other.hlp", "changed.hlp"}).status, 0);
  fs::last_write_time(dir_ / "changed.hlp",
                      fs::last_write_time(dir_ / "changed.hlp") + std::chrono::seconds(5));

  Result r = Run({"index", "--verify", "fixture.hlp", "other.hlp", "changed.hlp", "unindexed.hlp"});
  EXPECT_EQ(r.out,
            "fixture.hlp: damaged\nother.hlp: good\nchanged.hlp: stale\nunindexed.hlp: missing\n");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Run({"index", "--verify", "other.hlp"}).status, 0);
  EXPECT_EQ(Run({"index", "--verify", "other.hlp", "missing.hlp"}).status, 2);
  EXPECT_EQ(Run({"index", "--verify"}).status, 2);
  EXPECT_EQ(ReadAll(damaged), bytes) << "verifying writes nothing";
}

}  // namespace

namespace {

TEST_F(Tarnhelp, CheckReportsDamagedTables) {
  Bytes file = CompressedDatabase({"first", "second"}, {0, 1},
                                  {StoredTopic({{"a", {}, ""}}), StoredTopic({{"b", {}, ""}})});
  PutWord(&file, 10, 5);                // the header counts five context strings
  PutDword(&file, 70 + 4, 0x7FFFFFF0);  // the second topic far past the end of the file
  Write("damaged.hlp", file);
  Result r = Run({"check", "damaged.hlp"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("damaged.hlp: database 1: the context strings table holds 2 of the 5 "
                       "strings the header counts\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("damaged.hlp: database 1, topic 2 (second): the topic cannot be read"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Run({"check", "fixture.hlp"}).status, 0);  // its first topic links to its second
}

}  // namespace
