// SPDX-License-Identifier: MIT
// Help files, opening and closing databases, and their records.
#include <sys/stat.h>

#include <filesystem>

#include "fixture.h"
#include "internal.h"
#include "platform/kernel/kernel_testing.h"

using namespace fixture;

namespace {

// Each test builds help files in memory, mostly with Small, stores them through the fixture's
// Write and opens them by name, then checks the resulting table entries through Info.
class Databases : public EngineTest {
 protected:
  // The one context leads to topic 0, whose single line is the name followed by " text", so a
  // database called "one" decodes to "one text".
  Database Small(const std::string& name, const std::string& context) {
    Database db;
    db.name = name;
    db.contexts = {{context, 0}};
    db.topics = {LiteralTopic(Line(name + " text"))};
    return db;
  }
  // The record starts zeroed and is filled only when the engine returns 0, so a failed lookup
  // reads as all zeros rather than as leftover stack bytes.
  static DatabaseRecord Info(ContextNumber cn) {
    BYTE bytes[kDatabaseInfoSize];
    DatabaseRecord record{};
    if (GetDatabaseInfo(cn, bytes, sizeof bytes) == 0) UnpackDatabaseRecord(bytes, &record);
    return record;
  }
};

TEST_F(Databases, HelpFileSlotsShareOneSystemHandle) {
  Write("guide.hlp", Text("guide bytes"));
  WORD guide = OpenHelpFile("$HELPDIR:guide.hlp");
  ASSERT_NE(guide, 0);
  EXPECT_EQ(OpenHelpFile("$HELPDIR"), 0);
  // A size of 0 with no buffer asks for the length: "guide bytes" has 11 characters. Reading at 11
  // then gives nothing, and reading 16 bytes from 6 gives the 5 that remain.
  EXPECT_EQ(ReadHelpFile(guide, 0, nullptr, 0), 11u);
  BYTE buffer[16];
  EXPECT_EQ(ReadHelpFile(guide, 11, buffer, 4), 0u);
  EXPECT_EQ(ReadHelpFile(guide, 6, buffer, 16), 5u);

  // The vector already holds guide, so the loop starts at 1 to end with exactly kFileSlotCount
  // slots.
  std::vector<WORD> slots{guide};
  for (int i = 1; i < kFileSlotCount; ++i) {
    WORD slot =
        OpenHelpFile(Write("f" + std::to_string(i), Text("file " + std::to_string(i))).c_str());
    ASSERT_NE(slot, 0) << i;
    slots.push_back(slot);
  }
  // The peak restarts here so that it covers only the refused open and the alternating reads
  // below.
  platform_testing::ResetPeakOpenFileHandles();
  EXPECT_EQ(OpenHelpFile("guide.hlp"), 0);  // all 100 slots are in use
  // Every read reopens by the saved full path, also from another working directory.
  std::filesystem::current_path("/");
  // Switching between guide and another slot on every turn makes the shared handle change files
  // each time. Offset 5 skips "file ", so slot 42 yields the two bytes "42".
  for (int i = 1; i < kFileSlotCount; ++i) {
    ASSERT_EQ(ReadHelpFile(slots[i], 5, buffer, 3), std::to_string(i).size()) << i;
    ASSERT_EQ(ReadHelpFile(guide, 0, buffer, 5), 5u);
  }
  EXPECT_EQ(platform_testing::PeakOpenFileHandles(), 1);
  std::filesystem::current_path(folder_);
  for (WORD slot : slots) CloseHelpFile(slot);
  // guide was also the first element of slots, so this closes the same slot a second time, and the
  // handle count must still end at zero.
  CloseHelpFile(guide);
  EXPECT_EQ(platform_testing::OpenFileHandles(), 0);
}

TEST_F(Databases, RecognitionAndErrors) {
  // Version 3 is refused as newer under the default magic, while the same version under 0x928B
  // opens as a compressed database.
  Database v3 = Small("v3", "c");
  v3.version = 3;
  Database old = v3;
  old.magic = 0x928B;
  struct Case {
    const char* name;
    Bytes bytes;
    ContextNumber error;  // 0: opens
    BYTE kind;
  } cases[] = {
      {"new.hlp", Build(v3), kErrorNewerVersion, 0},
      {"old.hlp", Build(old), 0, kKindCompressed},
      {"plain.txt", Text("A>text"), 0, kKindPlainText},
      {"topics.txt", Text(">>a\r\n"), 0, kKindAscii},
      {"binary.bin", Bytes{'A', 0xC4, 'x'}, kErrorNotHelpFile, 0},
      {"empty.txt", Bytes{}, kErrorHeaderRead, 0},
  };
  // Taken before any case runs: both a refused open and an open followed by a close must return to
  // this count.
  int blocks = platform_testing::LiveBlocks();
  for (const Case& c : cases) {
    ContextNumber cn = OpenDatabase(Write(c.name, c.bytes).c_str());
    if (c.error) {
      EXPECT_EQ(cn, c.error) << c.name;
    } else {
      ASSERT_GT(cn, 10u) << c.name;
      EXPECT_EQ(Info(cn).kind, c.kind) << c.name;
      CloseDatabase(cn);
    }
    EXPECT_EQ(platform_testing::LiveBlocks(), blocks)
        << c.name << ": an error leaves nothing behind";
    EXPECT_EQ(platform_testing::OpenFileHandles(), 0) << c.name;
  }
  EXPECT_EQ(OpenDatabase("missing.hlp"), kErrorFileNotFound);
  EXPECT_STREQ(OpenErrorText(kErrorNewerVersion), "Newer or incompatable help file");
  EXPECT_STREQ(OpenErrorText(kErrorNoMemory), "Memory allocation filed");
  // A code without a message gives an empty string, not a null pointer.
  EXPECT_STREQ(OpenErrorText(9), "");
}

// The reason a file could not be opened, as it goes under the message.
TEST_F(Databases, OpenFailuresGiveTheirReason) {
  std::filesystem::create_directory(folder_ / "folder.hlp");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
  // refusal must not depend on such an open finishing.
  ASSERT_EQ(::mkfifo((folder_ / "fifo.hlp").c_str(), 0600), 0);
  Write("good.hlp", Build(Small("good", "g")));
  const struct {
    const char* name;
    bool failOpen;
    const char* reason;
  } cases[] = {
      {"missing.hlp", false, "No such file or directory"},
      {"folder.hlp", false, "Is a directory"},
      {"fifo.hlp", false, "Not a regular file"},
      {"good.hlp", true, "Permission denied"},
  };
  for (const auto& c : cases) {
    // good.hlp is a valid file, so only this forced failure can make its case fail.
    if (c.failOpen) platform_testing::FailNthOpen(1);
    EXPECT_EQ(OpenDatabase((folder_ / c.name).c_str()), kErrorFileNotFound) << c.name;
    EXPECT_STREQ(OpenFailureReason(), c.reason) << c.name;
    EXPECT_FALSE(OpenFailedOnFullTable()) << c.name;
  }
  ContextNumber good = OpenDatabase("good.hlp");
  ASSERT_GT(good, 10u);
  // The loop left a reason behind from its last failure; a successful open must clear it.
  EXPECT_STREQ(OpenFailureReason(), "");
  CloseDatabase(good);
}

// An ASCII topic file of 3 GiB (sparse) costs what its first 256 KB cost: its topics
// there are found, its length saturates rather than wrapping, and it says it is cut. A
// compressed database or a plain text file of that size is not cut: it names its topics
// otherwise, or has one.
TEST_F(Databases, HugeAsciiTopicFilesAreReadOnlyAsFarAsTopicsCanBeNamed) {
  std::string path = Write("huge.hlp", Text(">>intro\r\nFirst\r\n>>second\r\nSecond\r\n"));
  std::filesystem::resize_file(path, 3ull << 30);
  std::string small = Write("small.hlp", Text(">>only\r\nText\r\n"));
  ContextNumber huge = OpenDatabase(path.c_str());
  ASSERT_GT(huge, 10u);
  EXPECT_TRUE(AsciiTopicFileIsCut(huge));
  EXPECT_EQ(ReadHelpFile(Info(huge).fileSlot, 0, nullptr, 0), 0x7FFFFFFFu);
  Decoded first(huge);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.LineText(1), "First");
  ContextNumber second = FindContext("second", huge);
  EXPECT_EQ(second, NextTopic(huge));
  EXPECT_EQ(Decoded(second).LineText(1), "Second");
  EXPECT_EQ(FindContext("nowhere", huge), 0u);
  ContextNumber plain = OpenDatabase(small.c_str());
  EXPECT_FALSE(AsciiTopicFileIsCut(plain));
  Bytes big = Build(Small("big", "intro"));
  big.resize(600 * 1024, 0);
  std::string bigText = Write("bigtext.txt", Text(std::string(600 * 1024, 'x')));
  for (const std::string& name : {Write("big.hlp", big), bigText}) {
    ContextNumber large = OpenDatabase(name.c_str());
    ASSERT_GT(large, 10u) << name;
    EXPECT_FALSE(AsciiTopicFileIsCut(large)) << name;
  }
  CloseDatabase(0);
}

TEST_F(Databases, AppendedChainAndAlreadyOpen) {
  Bytes chain = Join({Build(Small("one", "a")), Build(Small("two", "b")),
                      Build(Small("three", "c")), Text("trailing junk that is not a database")});
  std::filesystem::create_directory(folder_ / "sub");
  ContextNumber first = OpenDatabase(Write("sub/Guide.HLP", chain).c_str());
  ASSERT_GT(first, 10u);
  DatabaseRecord one = Info(first), two = Info(one.nextDatabase), three = Info(two.nextDatabase);
  // nextDatabase is itself a context number, which is why Info can follow the chain with it. The
  // trailing junk adds no fourth link.
  EXPECT_EQ(two.firstTopic, one.nextDatabase);
  EXPECT_EQ(three.nextDatabase, 0u);
  EXPECT_EQ(two.baseOffset, Build(Small("one", "a")).size());
  EXPECT_EQ(two.fileSlot, one.fileSlot);
  EXPECT_STREQ(two.fileName, "");

  // Neither the directory nor the case of the letters counts in finding an open file; the next
  // line finds a database by its own name instead.
  EXPECT_EQ(OpenDatabase("/elsewhere/GUIDE.hlp"), first);
  EXPECT_EQ(OpenDatabase("two"), one.nextDatabase);
  // An empty base name matches the first database met, from the lowest entry up.
  EXPECT_EQ(OpenDatabase("X:\\"), two.nextDatabase);
  // The search starts at the first database and goes on along the chain to the third, where "c" is
  // context 1, as contexts count from 1.
  EXPECT_EQ(FindContext("c", MakeContextNumber(DatabaseHandleOf(first), 0)),
            MakeContextNumber(DatabaseHandleOf(two.nextDatabase), 1));

  BYTE small[kDatabaseInfoSize];
  // One byte too few returns the size needed, 116, whereas a handle that is not open returns -1.
  EXPECT_EQ(GetDatabaseInfo(first, small, 115), 116);
  EXPECT_EQ(GetDatabaseInfo(MakeContextNumber(1, 0), small, sizeof small), -1);

  // Closing an appended database alone keeps the file for the ones before it.
  CloseDatabase(two.firstTopic);
  // 0x8000 reaches the database's first topic directly, without a context name being looked up.
  Decoded stillReadable(MakeContextNumber(DatabaseHandleOf(first), 0x8000));
  EXPECT_TRUE(stillReadable.ok);
  EXPECT_EQ(stillReadable.LineText(1), "one text");
  CloseDatabase(first);
  EXPECT_EQ(GetDatabaseInfo(first, small, sizeof small), -1);
  EXPECT_EQ(platform_testing::OpenFileHandles(), 0);
}

TEST_F(Databases, FullTableAndStaleHandles) {
  // 50 files of two databases each fill the 100 entries with half the file slots.
  Bytes pair = Join({Build(Small("db", "x")), Build(Small("db", "y"))});
  std::vector<ContextNumber> opened;
  for (int i = 0; i < kDatabaseTableSize / 2; ++i) {
    ContextNumber cn = OpenDatabase(Write("d" + std::to_string(i) + ".hlp", pair).c_str());
    ASSERT_GT(cn, 10u) << i;
    opened.push_back(cn);
  }
  // File slots are still free at this point, so it is the database table that refuses the file.
  EXPECT_EQ(OpenDatabase(Write("other.hlp", Build(Small("other", "z"))).c_str()),
            kErrorTooManyFiles);
  EXPECT_LE(platform_testing::OpenFileHandles(), 1);
  ContextNumber stale = opened[5];
  CloseDatabase(stale);
  ContextNumber newer = OpenDatabase("other.hlp");
  ASSERT_GT(newer, 10u);
  // The table was full, so newer must reuse an entry that closing stale freed. Its handle has to
  // differ, or old context numbers would reach the new database.
  EXPECT_NE(DatabaseHandleOf(newer), DatabaseHandleOf(stale));
  EXPECT_EQ(TopicStoredSize(stale), 0);
  EXPECT_EQ(NameOf(stale), "");
  EXPECT_EQ(FindContext("x", stale), 0u);
  CloseDatabase(0);
  EXPECT_EQ(GetDatabaseInfo(opened[0], nullptr, 116), -1);
  EXPECT_EQ(platform_testing::OpenFileHandles(), 0);
}

TEST_F(Databases, LongFileNamesAreFoundAgain) {
  ContextNumber cn =
      OpenDatabase(Write("a-very-long-file-name.hlp", Build(Small("", "intro"))).c_str());
  ASSERT_GT(cn, 10u);
  // The record keeps only the first 13 characters, yet the full name must still find the open
  // file.
  EXPECT_STREQ(Info(cn).fileName, "a-very-long-f");
  EXPECT_EQ(OpenDatabase("a-very-long-file-name.hlp"), cn);
  std::string name = NameOf(cn);
  // The database has no name of its own, so the file name stands before the "!", and the whole
  // must lead back to the same context.
  EXPECT_EQ(name, "a-very-long-file-name.hlp!intro");
  EXPECT_EQ(FindContext(name.c_str(), 0), MakeContextNumber(DatabaseHandleOf(cn), 1));
}

}  // namespace
