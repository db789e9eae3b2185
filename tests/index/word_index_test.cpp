// SPDX-License-Identifier: MIT
// The word index against the full walk: random texts and search texts on compressed
// files (two databases each), ASCII topic files and plain text, indexed by a first
// search and by BuildIndex; a file changed after it was indexed; damaged indexes; the
// cache's folders and upkeep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compiler/compiler.h"
#include "engine/engine.h"
#include "platform/kernel/file_lock.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/kernel/oem.h"
#include "index/indexed_search.h"
#include "text/searched_lines.h"
#include "text/topic_text.h"
#include "index/word_index.h"

namespace {

namespace fs = std::filesystem;

// Letters of both cases, digits, a byte past ASCII and punctuation, few enough that
// random search texts often occur, across words too.
constexpr char kAlphabet[] = "abcABC01\x84\x8E  .-:";

class WordIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(TARN_TEST_TMP) / ("word-index-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "help");
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  }
  void TearDown() override {
    word_index::WaitForIndexWrites();
    CloseDatabase(0);
    unsetenv("XDG_CACHE_HOME");
    fs::remove_all(root_);
  }

  std::string RandomWord() {
    std::string word;
    for (std::size_t n = 1 + random_() % 6; n > 0; --n)
      word += kAlphabet[random_() % (sizeof kAlphabet - 1)];
    return word;
  }
  std::string RandomLine(std::size_t words) {
    std::string line;
    for (std::size_t w = 0; w < words; ++w) line += (w ? " " : "") + RandomWord();
    return line;
  }
  // A topic's body: a frozen heading now and then, whose words the search never finds.
  std::string RandomBody(bool longLines) {
    std::string body;
    if (random_() % 3 == 0) body += ":z 1\n" + RandomLine(3) + "\n";
    for (std::size_t l = 1 + random_() % 4; l > 0; --l) {
      std::string line = RandomLine(2 + random_() % 6);
      // The walk compares the first 255 characters of a line.
      if (longLines && random_() % 4 == 0) line = std::string(250, 'x') + line;
      if (!line.empty() && line[0] == ':') line[0] = 'c';
      body += line + "\n";
    }
    return body;
  }

  // With `everyTopic`, each topic has that line too.
  fs::path WriteCompressed(const std::string& name, int topicsPerDatabase = 12,
                           const std::string& everyTopic = "") {
    std::string source;
    for (int d = 0; d < 2; ++d) {
      source += ".database " + name + std::to_string(d) + "\n";
      for (int t = 0; t < topicsPerDatabase; ++t)
        source += ".topic " + name + std::to_string(d) + "t" + std::to_string(t) + "\n:n T\n" +
                  RandomBody(false) + (everyTopic.empty() ? "" : everyTopic + "\n") +
                  (t % 5 == 0 ? "ab{{x00}}hidden\n" : "");
    }
    // Source text is UTF-8: the OEM bytes 0x84 and 0x8E are written as their letters.
    std::string utf8;
    for (char c : source)
      utf8 += c == '\x84'   ? std::string("\xC3\xA4")
              : c == '\x8E' ? std::string("\xC3\x84")
                            : std::string(1, c);
    compiler::HelpSource help;
    compiler::SourceError error;
    std::vector<std::uint8_t> bytes;
    compiler::BuildReport report;
    std::string message;
    EXPECT_TRUE(compiler::ParseSource("random.src", utf8, &help, &error)) << error.message;
    EXPECT_TRUE(compiler::BuildHelpFile(help, {}, &bytes, &report, &message)) << message;
    return Write(name + ".hlp", std::string(bytes.begin(), bytes.end()));
  }
  fs::path WriteAscii(const std::string& name) {
    std::string text;
    for (int t = 0; t < 12; ++t) text += ">>" + name + std::to_string(t) + "\n" + RandomBody(true);
    return Write(name + ".txt", text);
  }
  fs::path WritePlain(const std::string& name) {
    return Write(name + ".txt", RandomBody(true) + RandomBody(true));
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path path = root_ / "help" / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  // A search text: part of a line of the file (its case changed here and there, often
  // across words), or random characters.
  std::string RandomPattern(const std::string& fileText) {
    std::string pattern;
    if (random_() % 4 != 0 && fileText.size() > 8) {
      std::size_t at = random_() % (fileText.size() - 8);
      pattern = fileText.substr(at, 1 + random_() % 7);
      for (char& c : pattern)
        if (random_() % 3 == 0 && std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
    } else {
      pattern = RandomWord();
    }
    while (!pattern.empty() && (pattern.back() == '\n' || pattern.back() == '\r'))
      pattern.pop_back();
    pattern.erase(std::remove(pattern.begin(), pattern.end(), '\n'), pattern.end());
    return pattern;
  }

  fs::path root_;
  std::mt19937 random_{20261224};
};

// The text search as the viewer walks a database: from its first topic along NextTopic,
// each topic's searched lines read.
bool Holds(ContextNumber cn, const char* pattern) {
  WORD size = 0;
  HGLOBAL block = DecodeTopicToBlock(cn, &size);
  TopicBuffer topic{block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr, size};
  bool found = false;
  if (topic.bytes) {
    ForEachSearchedLine(&topic, [&](const SearchedLine& line) {
      found = TextContains(pattern, line.text, CodePage::k437);
      return !found;
    });
  }
  if (block) {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  return found;
}

struct WalkResult {
  std::vector<ContextNumber> matches;
  int read = 0;
  std::vector<ContextNumber> proven;  // the topics the index shows to hold the text
};

// Builds the indexes as a search does once it has ended, and waits for the process that
// does it: that process holds the write end of a pipe until it ends.
void IndexInBackgroundAndWait(const std::vector<std::string>& paths) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  if (!paths.empty())
    process::StartInBackground(word_index::kIndexerLimits,
                               [&] { word_index::IndexFiles(paths, 2, false, false); });
  close(ends[1]);
  char byte;
  while (read(ends[0], &byte, 1) != 0 && errno == EINTR) {
  }
  close(ends[0]);
}

// Every database of the open file, walked with the index (when asked) as the global
// search walks it; then the indexes it found missing are built.
WalkResult Search(ContextNumber file, const std::string& pattern, bool useIndexes) {
  word_index::IndexedSearch index(pattern.c_str(), useIndexes);
  std::vector<ContextNumber> databases;
  for (ContextNumber db = file; db && databases.size() < 8;) {
    databases.push_back(db);
    BYTE info[kDatabaseInfoSize];
    DatabaseRecord record;
    if (GetDatabaseInfo(db, info, sizeof info) != 0) break;
    UnpackDatabaseRecord(info, &record);
    db = record.nextDatabase;
  }
  for (ContextNumber db : databases) index.Plan(db);
  WalkResult result;
  for (ContextNumber db : databases) {
    std::set<ContextNumber> seen;
    for (ContextNumber cn = db; cn && seen.insert(cn).second;) {
      if (index.Holds(cn)) result.proven.push_back(cn);
      if (index.MustRead(cn)) {
        ++result.read;
        if (Holds(cn, pattern.c_str())) result.matches.push_back(cn);
      }
      cn = NextTopic(cn);
      if (cn == db) break;
    }
  }
  IndexInBackgroundAndWait(index.UnindexedFiles());
  return result;
}

FileIdentity IdentityOf(ContextNumber file) {
  FileIdentity identity{};
  EXPECT_TRUE(GetDatabaseFileIdentity(file, &identity));
  return identity;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The index bytes with the identity of another help file written over their own, as one
// who could write to the cache might plant them to hide that file's matches.
std::string WithIdentity(std::string bytes, const FileIdentity& identity) {
  const std::uint64_t fields[] = {identity.device, identity.inode, identity.size,
                                  static_cast<std::uint64_t>(identity.modifiedNanoseconds)};
  for (std::size_t f = 0; f < 4 && bytes.size() >= 40; ++f)
    for (std::size_t i = 0; i < 8; ++i)
      bytes[8 + 8 * f + i] = static_cast<char>(fields[f] >> (8 * i));
  return bytes;
}

// Whether the bytes are a whole, undamaged index for the file of this identity.
bool IsSoundIndex(const std::string& bytes, const FileIdentity& identity) {
  word_index::Index index;
  return index.Open(bytes, identity) && index.Verify();
}

std::size_t IndexFiles(const fs::path& cache) {
  fs::path folder = cache / "tarnview" / "index";
  if (!fs::exists(folder)) return 0;
  return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST_F(WordIndexTest, IndexedResultsAreTheWalkedResultsOnEveryKindOfFile) {
  // "many" has words in so many topics that the builder keeps them as bitmaps.
  const std::vector<fs::path> files = {WriteCompressed("zip"), WriteAscii("asc"), WritePlain("pln"),
                                       WriteCompressed("many", 400, "all commonword"),
                                       WriteCompressed("pre")};
  int narrowed = 0, proven = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const fs::path& path = files[f];
    ContextNumber file = OpenDatabase(path.c_str());
    ASSERT_FALSE(IsOpenError(file)) << path;
    // The last file is indexed ahead; the others by their first search.
    if (f == files.size() - 1) {
      ASSERT_EQ(word_index::BuildIndex(file), 0);
    } else {
      Search(file, "first search", true);
    }
    ASSERT_EQ(IndexFiles(root_ / "cache"), f + 1) << path;
    std::string text = ReadAll(path);
    for (int p = 0; p < 150; ++p) {
      std::string pattern = p == 0 ? "commonword" : p == 1 ? "hidden" : RandomPattern(text);
      WalkResult walked = Search(file, pattern, false);
      WalkResult indexed = Search(file, pattern, true);
      ASSERT_EQ(indexed.matches, walked.matches) << path << " '" << pattern << "'";
      narrowed += indexed.read < walked.read;
      // A text of three word bytes or more, and no other byte, is answered by the index
      // alone: the topics it shows to hold it are exactly the matches.
      bool exact = pattern.size() >= 3 && std::all_of(pattern.begin(), pattern.end(), [](char c) {
                     return std::isalnum(static_cast<unsigned char>(c)) || c & 0x80;
                   });
      EXPECT_EQ(indexed.proven, exact ? walked.matches : std::vector<ContextNumber>{})
          << path << " '" << pattern << "'";
      proven += !indexed.proven.empty();
    }
    CloseDatabase(file);
  }
  // The index did pass over topics, so the comparison was not of two walks, and did
  // answer texts alone.
  EXPECT_GT(narrowed, 150);
  EXPECT_GT(proven, 100);
}

TEST_F(WordIndexTest, AFileChangedAfterItWasIndexedIsWalkedAndIndexedAgain) {
  fs::path path = WriteAscii("changed");
  ContextNumber file = OpenDatabase(path.c_str());
  ASSERT_FALSE(IsOpenError(file));
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  CloseDatabase(file);
  fs::path index = *fs::directory_iterator(root_ / "cache" / "tarnview" / "index");
  std::string before = ReadAll(index);

  // The same size and inode, other words, and a time of its own.
  std::string text = ReadAll(path);
  for (char& c : text)
    if (c == 'a') c = 'q';
  { std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << text; }
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
  file = OpenDatabase(path.c_str());
  for (const char* pattern : {"qqq", "q b", "aab", "Qc"}) {
    WalkResult walked = Search(file, pattern, false);
    EXPECT_EQ(Search(file, pattern, true).matches, walked.matches) << pattern;
  }
  EXPECT_NE(ReadAll(index), before);
  FileIdentity identity{};
  ASSERT_TRUE(GetDatabaseFileIdentity(file, &identity));
  EXPECT_TRUE(IsSoundIndex(ReadAll(index), identity));
  CloseDatabase(file);
}

TEST_F(WordIndexTest, ADamagedIndexGivesTheWalkedResultsAndIsRebuilt) {
  fs::path path = WriteCompressed("hurt");
  fs::path other = WriteAscii("other");
  ContextNumber otherFile = OpenDatabase(other.c_str());
  ASSERT_EQ(word_index::BuildIndex(otherFile), 0);
  FileIdentity otherIdentity{};
  ASSERT_TRUE(GetDatabaseFileIdentity(otherFile, &otherIdentity));
  CloseDatabase(otherFile);
  ContextNumber file = OpenDatabase(path.c_str());
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  FileIdentity identity{};
  ASSERT_TRUE(GetDatabaseFileIdentity(file, &identity));
  fs::path folder = root_ / "cache" / "tarnview" / "index";
  fs::path index;
  std::string otherIndex;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (IsSoundIndex(ReadAll(entry.path()), identity)) index = entry.path();
    if (IsSoundIndex(ReadAll(entry.path()), otherIdentity)) otherIndex = ReadAll(entry.path());
  }
  ASSERT_FALSE(index.empty());
  std::string good = ReadAll(index);
  // The same file's index with its words folded in another page's letters.
  SetDatabaseCodePage(file, CodePage::k850);
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  std::string otherPage = ReadAll(index);
  SetDatabaseCodePage(file, CodePage::k437);
  std::string flipped = good;
  flipped[flipped.size() - 3] ^= 0x10;  // in the postings: only the checksum tells
  std::string random(good.size(), '\0');
  for (char& c : random) c = static_cast<char>(random_());
  // A search checks the structure of what it reads; damage that leaves it sound shows in
  // the full check alone.
  using word_index::IndexCheck;
  const struct {
    const char* damage;
    std::string bytes;
    bool searchFinds;
    IndexCheck check;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), true, IndexCheck::kDamaged},
      {"a byte changed", flipped, false, IndexCheck::kDamaged},
      {"random bytes", random, true, IndexCheck::kDamaged},
      {"another file's", otherIndex, true, IndexCheck::kStale},
      {"another page's", otherPage, true, IndexCheck::kStale},
      {"another file's, given this file's identity", WithIdentity(otherIndex, identity), false,
       IndexCheck::kDamaged},
      {"empty", "", true, IndexCheck::kDamaged},
  };
  std::string text = ReadAll(path);
  for (const auto& c : cases) {
    std::ofstream(index, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(word_index::CheckIndex(file), c.check) << c.damage;
    if (!c.searchFinds) continue;
    for (int p = 0; p < 10; ++p) {
      std::string pattern = p == 0 ? "abc" : RandomPattern(text);
      std::ofstream(index, std::ios::binary | std::ios::trunc) << c.bytes;
      WalkResult walked = Search(file, pattern, false);
      WalkResult indexed = Search(file, pattern, true);
      EXPECT_EQ(indexed.matches, walked.matches) << c.damage << " '" << pattern << "'";
      EXPECT_EQ(indexed.read, walked.read) << c.damage;
      EXPECT_TRUE(IsSoundIndex(ReadAll(index), identity)) << c.damage;
    }
  }
  // A FIFO or a link in the index's place is not read (a FIFO would wait for a writer,
  // a link could lead to another user's file) nor written through: the index takes its
  // place, and the link's target is untouched.
  fs::path secret = Write("secret.txt", "not an index");
  for (bool fifo : {true, false}) {
    fs::remove(index);
    if (fifo)
      ASSERT_EQ(mkfifo(index.c_str(), 0600), 0);
    else
      fs::create_symlink(secret, index);
    EXPECT_EQ(Search(file, "abc", true).matches, Search(file, "abc", false).matches);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index))) << fifo;
    EXPECT_TRUE(IsSoundIndex(ReadAll(index), identity)) << fifo;
  }
  EXPECT_EQ(ReadAll(secret), "not an index");
  CloseDatabase(file);
}

// Damage that opening the index cannot see, found by the lookup that reads it (its
// checksum made right, so that only the structure tells), and an index that cannot be
// mapped: the search gives the walked results, reads every topic, and the index is built
// again. The index's parts follow its header and path (see word_index.cpp).
TEST_F(WordIndexTest, DamageALookupFindsGivesTheWalkedResultsAndIsRebuilt) {
  fs::path path = Write("lookup.txt", ">>one\nthe needle is here\n>>two\nno such thing\n>>3\nx\n");
  ContextNumber file = OpenDatabase(path.c_str());
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  fs::path index = *fs::directory_iterator(root_ / "cache" / "tarnview" / "index");
  const std::string good = ReadAll(index);
  auto le32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(good[at + i]);
    return value;
  };
  std::size_t lengthsAt = 80 + le32(76) + 8 * std::size_t{le32(44)} + le32(52);
  std::size_t postingsAt = lengthsAt + le32(56);
  auto filled = [&](std::size_t from, std::size_t to, char byte) {
    std::string bytes = good;
    std::fill(bytes.begin() + from, bytes.begin() + to, byte);
    word_index::Seal(&bytes);
    return bytes;
  };
  const struct {
    const char* damage;
    std::string bytes;
    int failMap;  // an errno value the mapping fails with
  } cases[] = {
      {"lengths that run on", filled(lengthsAt, postingsAt, '\xFF'), 0},
      {"postings past the topics", filled(postingsAt, good.size(), '\x7F'), 0},
      {"mapping fails", good, ENOMEM},
  };
  const WalkResult walked = Search(file, "needle", false);
  ASSERT_EQ(walked.matches.size(), 1u);
  ASSERT_EQ(walked.read, 3);
  for (const auto& c : cases) {
    std::ofstream(index, std::ios::binary | std::ios::trunc) << c.bytes;
    if (!c.failMap) {
      EXPECT_TRUE(word_index::HasIndex(file)) << c.damage << ": opening it finds nothing";
      EXPECT_EQ(word_index::CheckIndex(file), word_index::IndexCheck::kDamaged) << c.damage;
    }
    platform_testing::FailNthMap(1, c.failMap);
    WalkResult indexed = Search(file, "needle", true);
    platform_testing::FailNthMap(0, 0);
    EXPECT_EQ(indexed.matches, walked.matches) << c.damage;
    EXPECT_EQ(indexed.read, walked.read) << c.damage;
    EXPECT_EQ(ReadAll(index), good) << c.damage << ": built again";
    EXPECT_EQ(word_index::CheckIndex(file), word_index::IndexCheck::kSound) << c.damage;
    EXPECT_EQ(Search(file, "needle", true).read, 1) << c.damage;
  }
  CloseDatabase(file);
}

// The files are shared among processes, and the share of one that cannot be forked is
// indexed by the caller: every file gets its index, and no lock file is left.
TEST_F(WordIndexTest, IndexFilesSharesTheFilesAmongProcesses) {
  std::vector<std::string> paths;
  for (const char* name : {"one", "two", "three", "four", "five"})
    paths.push_back(WriteCompressed(name).string());
  platform_testing::FailNthFork(2, EAGAIN);
  EXPECT_EQ(word_index::IndexFiles(paths, 3, true, false), std::vector<int>(paths.size(), 0));
  platform_testing::FailNthFork(0, 0);
  EXPECT_EQ(IndexFiles(root_ / "cache"), paths.size());
  for (const std::string& path : paths) {
    ContextNumber file = OpenDatabase(path.c_str());
    EXPECT_TRUE(word_index::HasIndex(file)) << path;
    CloseDatabase(file);
  }
}

// While another indexer holds a file's lock, a search does not ask for its index and an
// indexing run passes it over; once the lock is let go, the index is written, once.
TEST_F(WordIndexTest, AFileAnotherIndexerIsWritingIsLeftToIt) {
  fs::path path = WriteCompressed("busy");
  ContextNumber file = OpenDatabase(path.c_str());
  FileIdentity identity{};
  ASSERT_TRUE(GetDatabaseFileIdentity(file, &identity));
  fs::path folder = root_ / "cache" / "tarnview" / "index";
  fs::create_directories(folder);
  char name[64];
  std::snprintf(name, sizeof name, "%llx-%llx.idx.lock",
                static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inode));
  // IndexFiles opens the files itself, and the engine has one handle for a file.
  auto unindexed = [&] {
    word_index::IndexedSearch index("abc", true);
    index.Plan(file);
    std::vector<std::string> paths = index.UnindexedFiles();
    CloseDatabase(file);
    return paths;
  };
  {
    FileLock other;
    ASSERT_EQ(other.TryTake((folder / name).string()), 0);
    EXPECT_TRUE(unindexed().empty());
    EXPECT_EQ(word_index::IndexFiles({path.string()}, 1, true, false),
              std::vector<int>{EWOULDBLOCK});
    EXPECT_EQ(IndexFiles(root_ / "cache"), 1u);  // only the lock
  }
  file = OpenDatabase(path.c_str());
  EXPECT_EQ(unindexed(), std::vector<std::string>{path.string()});
  EXPECT_EQ(word_index::IndexFiles({path.string()}, 1, true, false), std::vector<int>{0});
  file = OpenDatabase(path.c_str());
  EXPECT_TRUE(word_index::HasIndex(file));
  CloseDatabase(file);
  EXPECT_EQ(IndexFiles(root_ / "cache"), 1u);  // the index, and no lock left
  // One that a late indexer finds written is not written again.
  auto inode = [&] {
    struct stat info {};
    return ::stat((folder / std::string(name, std::strlen(name) - 5)).c_str(), &info) == 0
               ? info.st_ino
               : 0;
  };
  ino_t written = inode();
  EXPECT_NE(written, ino_t{0});
  EXPECT_EQ(word_index::IndexFiles({path.string()}, 1, true, false), std::vector<int>{0});
  EXPECT_EQ(inode(), written);
  // One asked to wait waits for the other indexer, and keeps what it wrote.
  FileLock other;
  ASSERT_EQ(other.TryTake((folder / name).string()), 0);
  std::thread letGo([&] {
    usleep(200000);
    other.Release();
  });
  EXPECT_EQ(word_index::IndexFiles({path.string()}, 1, true, true), std::vector<int>{0});
  letGo.join();
  EXPECT_EQ(inode(), written);
}

// A cache folder that another user owns or may write to (or reached through a link
// another user made) is neither read nor written, and the search gives the walked results.
TEST_F(WordIndexTest, ACacheOthersCouldSteerIsNotUsed) {
  // An index that hides the needle, as one who may write to the cache could plant it: made
  // for the file while it said "noodle", then given the identity of the file as it is.
  fs::path path = Write("steer.txt", ">>one\nthe noodle is here\n>>two\nnothing\n");
  ContextNumber file = OpenDatabase(path.c_str());
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  CloseDatabase(file);
  fs::path folder = root_ / "cache" / "tarnview" / "index";
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::path index = *fs::directory_iterator(folder);
  std::string hiding = ReadAll(index);
  Write("steer.txt", ">>one\nthe needle is here\n>>two\nnothing\n");
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
  file = OpenDatabase(path.c_str());
  hiding = WithIdentity(hiding, IdentityOf(file));
  word_index::Seal(&hiding);
  std::vector<ContextNumber> walked = Search(file, "needle", false).matches;
  ASSERT_EQ(walked.size(), 1u);
  std::ofstream(index, std::ios::binary | std::ios::trunc) << hiding;
  EXPECT_TRUE(Search(file, "needle", true).matches.empty()) << "the planted index hides it";

  struct Case {
    const char* name;
    fs::path changed;
    mode_t mode;
    bool otherOwner;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder all may write", folder, 0777, false, "other users may write to it"},
      {"its parent group-writable", folder.parent_path(), 0770, false,
       "other users may write to it"},
      {"a folder another user owns", folder, 0700, true, "another user owns it"},
  };
  for (const Case& c : cases) {
    if (c.otherOwner && geteuid() != 0) continue;  // only root can give a folder away
    std::ofstream(index, std::ios::binary | std::ios::trunc) << hiding;
    ASSERT_EQ(chmod(c.changed.c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(chown(c.changed.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(word_index::IndexFolderProblem().folder, c.changed.string()) << c.name;
    EXPECT_EQ(word_index::IndexFolderProblem().reason, c.reason) << c.name;
    EXPECT_EQ(Search(file, "needle", true).matches, walked) << c.name;
    EXPECT_EQ(word_index::BuildIndex(file), EACCES) << c.name;
    EXPECT_FALSE(word_index::HasIndex(file)) << c.name;
    EXPECT_EQ(ReadAll(index), hiding) << c.name << ": nothing written there";
    ASSERT_EQ(chmod(c.changed.c_str(), 0700), 0);
    if (c.otherOwner) {
      ASSERT_EQ(chown(c.changed.c_str(), geteuid(), getegid()), 0);
    }
  }
  EXPECT_EQ(word_index::IndexFolderProblem().reason, "");
  CloseDatabase(file);
}

// A rebuilt help file's index replaces the old one, a file gone leaves its index until
// the cache is pruned, the least recently used go first once the folder passes its
// bound, and a killed writer's temporary file is removed once it is an hour old.
TEST_F(WordIndexTest, TheCacheKeepsOneIndexAHelpFileWithinItsBound) {
  fs::path folder = root_ / "cache" / "tarnview" / "index";
  fs::path path = WriteCompressed("again");
  fs::create_directories(root_ / "old");
  for (int rebuild = 0; rebuild < 10; ++rebuild) {
    // Each version keeps its inode (held by a link elsewhere), so each index has a name
    // of its own.
    fs::create_hard_link(path, root_ / "old" / std::to_string(rebuild));
    fs::path next = WriteCompressed("next");
    fs::rename(next, path);
    ContextNumber file = OpenDatabase(path.c_str());
    Search(file, "abc", true);
    EXPECT_TRUE(word_index::HasIndex(file)) << rebuild;
    CloseDatabase(file);
    EXPECT_EQ(IndexFiles(root_ / "cache"), 1u) << rebuild;
  }
  fs::path gone = WriteCompressed("gone");
  std::vector<fs::path> kept = {WriteAscii("first"), WriteAscii("second")};
  for (const fs::path& help : {gone, kept[0], kept[1]}) {
    ContextNumber file = OpenDatabase(help.c_str());
    ASSERT_EQ(word_index::BuildIndex(file), 0);
    CloseDatabase(file);
  }
  fs::remove(gone);
  fs::remove(path);
  EXPECT_EQ(IndexFiles(root_ / "cache"), 4u);
  fs::path oldTemporary = folder / ".1-2.idx.AbCdEf", newTemporary = folder / ".1-3.idx.AbCdEf";
  for (const fs::path& temporary : {oldTemporary, newTemporary}) std::ofstream(temporary) << "x";
  fs::last_write_time(oldTemporary, fs::file_time_type::clock::now() - std::chrono::hours(2));
  EXPECT_EQ(word_index::PruneIndexes(), 0);
  EXPECT_EQ(IndexFiles(root_ / "cache"), 3u);  // the two indexes and the new temporary file
  EXPECT_FALSE(fs::exists(oldTemporary));
  fs::remove(newTemporary);

  // "first" was used last long ago: it goes when the bound holds one index.
  std::vector<fs::path> indexes{fs::directory_iterator(folder), fs::directory_iterator()};
  ASSERT_EQ(indexes.size(), 2u);
  std::uintmax_t largest = std::max(fs::file_size(indexes[0]), fs::file_size(indexes[1]));
  for (const fs::path& index : indexes) {
    ContextNumber file = OpenDatabase(kept[0].c_str());
    FileIdentity identity = IdentityOf(file);
    CloseDatabase(file);
    bool ofFirst = IsSoundIndex(ReadAll(index), identity);
    timespec times[2] = {{ofFirst ? 1000 : 2000, 0}, {ofFirst ? 1000 : 2000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, index.c_str(), times, 0), 0);
  }
  setenv("TARNVIEW_INDEX_MAX", std::to_string(largest).c_str(), 1);
  EXPECT_EQ(word_index::PruneIndexes(), 0);
  unsetenv("TARNVIEW_INDEX_MAX");
  ASSERT_EQ(IndexFiles(root_ / "cache"), 1u);
  ContextNumber second = OpenDatabase(kept[1].c_str());
  EXPECT_TRUE(word_index::HasIndex(second));
  CloseDatabase(second);
}

TEST_F(WordIndexTest, TheBoundIsReadFromTheEnvironmentThenTheProfile) {
  fs::create_directories(root_ / "config" / "tarnview");
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  const struct {
    const char* environment;  // null: unset
    const char* profile;      // null: no key
    std::uint64_t bound;
  } cases[] = {
      {nullptr, nullptr, 256u << 20}, {"100", nullptr, 100},
      {"512k", nullptr, 512u << 10},  {"12MB", nullptr, 12u << 20},
      {"1G", "5M", 1u << 30},         {nullptr, "5M", 5u << 20},
      {"junk", "7K", 7u << 10},       {"-5", nullptr, 256u << 20},
      {"5X", "", 256u << 20},         {"99999999999999999999", nullptr, 256u << 20},
  };
  for (const auto& c : cases) {
    if (c.environment)
      setenv("TARNVIEW_INDEX_MAX", c.environment, 1);
    else
      unsetenv("TARNVIEW_INDEX_MAX");
    std::ofstream(root_ / "config" / "tarnview" / "KVX.INI", std::ios::trunc)
        << "[WinTarnview]\n"
        << (c.profile ? std::string("IndexMax=") + c.profile + "\n" : "");
    EXPECT_EQ(word_index::IndexFolderBound(), c.bound)
        << (c.environment ? c.environment : "-") << " " << (c.profile ? c.profile : "-");
  }
  unsetenv("TARNVIEW_INDEX_MAX");
  unsetenv("XDG_CONFIG_HOME");
}

// A disk that fills while an index is written leaves the index that was there, and the
// search its results.
TEST_F(WordIndexTest, AnIndexThatCannotBeWrittenLeavesTheOldOne) {
  fs::path path = WriteCompressed("full");
  ContextNumber file = OpenDatabase(path.c_str());
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  fs::path folder = root_ / "cache" / "tarnview" / "index";
  fs::path index = *fs::directory_iterator(folder);
  std::string good = ReadAll(index);
  std::ofstream(index, std::ios::binary | std::ios::trunc) << "stale";
  platform_testing::FailNthAtomicWrite(1, ENOSPC);
  EXPECT_EQ(word_index::BuildIndex(file), ENOSPC);
  platform_testing::FailNthAtomicWrite(0, 0);
  EXPECT_EQ(ReadAll(index), "stale");
  EXPECT_EQ(IndexFiles(root_ / "cache"), 1u);  // no temporary file left behind
  EXPECT_EQ(Search(file, "abc", true).matches, Search(file, "abc", false).matches);
  EXPECT_EQ(ReadAll(index), good);
  CloseDatabase(file);
}

// What the index can narrow and what it cannot: texts with fewer than three word bytes
// are walked; a word in a frozen heading line, or only in a control line, is in no
// topic's index.
TEST_F(WordIndexTest, NarrowsByWordsAndPassesOverFrozenLines) {
  fs::path path = Write("frozen.txt",
                        ">>one\n:z 1\nheading hidden\nbody kept, apart\n>>two\n:n hiddentitle\n"
                        "text about-face\n>>three\nab\n");
  ContextNumber file = OpenDatabase(path.c_str());
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  FileIdentity identity{};
  ASSERT_TRUE(GetDatabaseFileIdentity(file, &identity));
  std::string bytes = ReadAll(*fs::directory_iterator(root_ / "cache" / "tarnview" / "index"));
  word_index::Index index;
  ASSERT_TRUE(index.Open(bytes, identity));
  ASSERT_EQ(index.TopicCount(), 3u);
  const struct {
    const char* text;
    word_index::Narrowing narrowing;
    std::size_t candidates;
  } cases[] = {
      {"hidden", word_index::Narrowing::kNarrowed, 0},
      {"hiddentitle", word_index::Narrowing::kNarrowed, 0},
      {"KEPT", word_index::Narrowing::kNarrowed, 1},
      {"t, ap", word_index::Narrowing::kNarrowed, 1},
      {"pt, ap", word_index::Narrowing::kNarrowed, 1},
      {"ept,", word_index::Narrowing::kNarrowed, 1},
      {"kept ", word_index::Narrowing::kNarrowed, 1},
      {"bout-f", word_index::Narrowing::kNarrowed, 1},
      {"t-fa", word_index::Narrowing::kNarrowed, 1},
      {"e", word_index::Narrowing::kCannot, 0},
      {"ab", word_index::Narrowing::kCannot, 0},
      {" - ", word_index::Narrowing::kCannot, 0},
      {"odyk", word_index::Narrowing::kNarrowed, 0},
      {"text about", word_index::Narrowing::kNarrowed, 1},
  };
  for (const auto& c : cases) {
    word_index::Candidates candidates;
    EXPECT_EQ(index.Narrow(c.text, &candidates), c.narrowing) << c.text;
    if (c.narrowing == word_index::Narrowing::kNarrowed) {
      EXPECT_EQ(candidates.Count(), c.candidates) << c.text;
    }
  }
  CloseDatabase(file);
}

// The words fold in the file's page, as its search does; the index records the page, so
// that a search in another page reads the file through rather than trust it.
TEST_F(WordIndexTest, FoldsInTheFilesPageAndIsStaleForAnother) {
  // "été" and "Über" in code page 850.
  fs::path path = Write("paged.txt",
                        ">>one\nl'\x82t\x82 \x9A"
                        "ber\n>>two\nwinter\n");
  ContextNumber file = OpenDatabase(path.c_str());
  SetDatabaseCodePage(file, CodePage::k850);
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  FileIdentity identity{};
  ASSERT_TRUE(GetDatabaseFileIdentity(file, &identity));
  std::string bytes = ReadAll(*fs::directory_iterator(root_ / "cache" / "tarnview" / "index"));
  word_index::Index index;
  EXPECT_FALSE(index.Open(bytes, identity, CodePage::k437));
  EXPECT_FALSE(index.Open(bytes, identity, CodePage::k866));
  ASSERT_TRUE(index.Open(bytes, identity, CodePage::k850));
  for (const char* text : {"\x90T\x90", "\x82t\x82",
                           "\x81"
                           "BER"}) {
    word_index::Candidates candidates;
    EXPECT_EQ(index.Narrow(text, &candidates), word_index::Narrowing::kNarrowed) << text;
    EXPECT_EQ(candidates.Count(), 1u) << text;
  }
  EXPECT_TRUE(word_index::HasIndex(file));
  SetDatabaseCodePage(file, CodePage::k437);
  EXPECT_FALSE(word_index::HasIndex(file));
  CloseDatabase(file);
}

// Every byte of the dictionary is checked by the full check, eight at a time and then the
// rest: a byte that no folded word holds, or a 0 that makes an empty or an extra word,
// fails it even with the checksum made right; another word byte does not. A lookup counts
// the words as it scans them, so an extra word is damage that it finds too.
TEST_F(WordIndexTest, ADictionaryByteNoWordHoldsIsRefused) {
  fs::path path = Write("words.txt", ">>one\nbody kept apart\n>>two\ntext about facets\n");
  ContextNumber file = OpenDatabase(path.c_str());
  ASSERT_EQ(word_index::BuildIndex(file), 0);
  FileIdentity identity{};
  ASSERT_TRUE(GetDatabaseFileIdentity(file, &identity));
  CloseDatabase(file);
  std::string good = ReadAll(*fs::directory_iterator(root_ / "cache" / "tarnview" / "index"));
  auto le32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(good[at + i]);
    return value;
  };
  // The runs follow the header and the help file's path.
  std::size_t dictionaryAt = 80 + le32(76) + 8 * std::size_t{le32(44)}, dictionaryBytes = le32(52);
  // "ONE", "BODY", ...: the first byte, one inside the first eight, and the last letter,
  // which falls past the last whole eight bytes.
  ASSERT_EQ(good.substr(dictionaryAt, 9), std::string("ONE\0BODY\0", 9));
  ASSERT_EQ(dictionaryBytes % 8, 2u);
  const struct {
    char byte;
    bool usable;
  } cases[] = {{'a', false},  {'-', false}, {' ', false}, {'\x7F', false},
               {'\0', false}, {'9', true},  {'Z', true},  {'\x80', true}};
  for (std::size_t at : {dictionaryAt, dictionaryAt + 6, dictionaryAt + dictionaryBytes - 2})
    for (const auto& c : cases) {
      std::string bytes = good;
      bytes[at] = c.byte;
      word_index::Seal(&bytes);
      word_index::Index index;
      ASSERT_TRUE(index.Open(bytes, identity));
      EXPECT_EQ(index.Verify(), c.usable)
          << "byte " << int(static_cast<unsigned char>(c.byte)) << " at " << at - dictionaryAt;
      word_index::Candidates candidates;
      EXPECT_EQ(index.Narrow("text", &candidates) == word_index::Narrowing::kDamaged,
                c.byte == '\0')
          << at - dictionaryAt;
    }
  // An empty word with the count of words kept: "BODY" cut to "BOD" before a 0 that is
  // the first of the next eight bytes, and the 0 after "ONE" made a letter.
  std::string bytes = good;
  bytes[dictionaryAt + 7] = '\0';
  bytes[dictionaryAt + 3] = 'X';
  word_index::Seal(&bytes);
  word_index::Index index;
  EXPECT_TRUE(index.Open(bytes, identity) && !index.Verify());
}

// The builder straight from topics: enough of them that common words turn into bitmaps
// while they are gathered, added out of key order and some twice, with long words that
// share their first eight or sixteen bytes. For every word and pieces of words, the
// candidates are exactly the topics whose text holds it.
TEST(WordIndexBuilder, GathersEveryTopicOfEveryWordInAnyOrder) {
  std::mt19937 random(20270103);
  std::vector<std::string> vocabulary;
  for (int w = 0; w < 300; ++w) {
    std::string word = w % 18 == 0 ? "OverlongPrefixes" : w % 9 == 0 ? "Overlong" : "";
    for (std::size_t n = 1 + random() % (w % 5 == 0 ? 14 : 6); n > 0; --n)
      word += "abcdeABCDE0123\x84\x8E"[random() % 16];
    vocabulary.push_back(word);
  }
  // The letters of the file's page fold with their capitals (0x84 and 0x8E: a and A with
  // diaeresis), as a search folds them.
  auto fold = [](std::string text) {
    for (char& c : text)
      c = static_cast<char>(FoldLetterCase(static_cast<BYTE>(c), CodePage::k437));
    return text;
  };
  std::vector<word_index::TopicKey> keys;
  for (WORD low = 0; low < 1200; ++low) keys.push_back({low < 700 ? 0u : 5000u, low});
  std::shuffle(keys.begin(), keys.end(), random);
  std::vector<std::pair<word_index::TopicKey, std::string>> topics;  // the folded texts
  word_index::Builder builder;
  for (std::size_t t = 0; t < keys.size(); ++t) {
    std::string text;
    for (std::size_t line = random() % 4; line > 0; --line) {
      for (std::size_t w = 1 + random() % 10; w > 0; --w) {
        // Skewed towards the first words, as text is.
        std::size_t pick = random() % vocabulary.size();
        text += vocabulary[pick % (1 + random() % vocabulary.size())] + (w % 3 ? " " : ", ");
      }
      text += "\n";
    }
    std::vector<BYTE> bytes(kTopicText, 0);
    bytes[kTopicControlChar] = bytes[kTopicHiddenLineChar] = ':';
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    TopicBuffer topic{bytes.data(), static_cast<WORD>(bytes.size())};
    builder.AddTopic(keys[t], &topic);
    if (t % 97 == 0) builder.AddTopic(keys[t], &topic);  // passed over
    topics.emplace_back(keys[t], fold(text));
  }
  FileIdentity identity{1, 2, 1u << 20, 4};
  std::string bytes = builder.Finish(identity, "any.hlp");
  word_index::Index index;
  ASSERT_TRUE(index.Open(bytes, identity));
  ASSERT_TRUE(index.Verify());
  ASSERT_EQ(index.TopicCount(), keys.size());
  std::vector<std::string> texts;
  for (const std::string& word : vocabulary) {
    texts.push_back(word);
    if (word.size() > 4) texts.push_back(word.substr(1, 3 + random() % (word.size() - 4)));
  }
  for (const std::string& text : texts) {
    if (text.size() < 3) continue;
    word_index::Candidates candidates;
    ASSERT_EQ(index.Narrow(text.c_str(), &candidates), word_index::Narrowing::kNarrowed) << text;
    std::size_t holding = 0;
    for (const auto& [key, folded] : topics) {
      bool holds = folded.find(fold(text)) != std::string::npos;
      holding += holds;
      ASSERT_EQ(candidates.MustRead(key), holds) << text << " in " << folded;
    }
    EXPECT_EQ(candidates.Count(), holding) << text;
  }
}

}  // namespace
