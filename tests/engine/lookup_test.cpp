// SPDX-License-Identifier: MIT
// Context lookup, the topic walk, topic names and the back trace.
#include "fixture.h"
#include "internal.h"

using namespace fixture;

namespace {

class Lookup : public EngineTest {};

TEST(CompareContextName, Rules) {
  struct Case {
    const char* sought;
    const char* stored;
    WORD max;
    BYTE caseSensitive, wordEnd;
    int match;
  } cases[] = {
      {"Intro", "intro", 0xFFFF, 0, 0, 1},       {"Intro", "intro", 0xFFFF, 1, 0, 0},
      {"intro", "intro more words", 6, 0, 1, 1}, {"intro", "introduction", 6, 0, 1, 0},
      {"intro", "intro\tx", 6, 0, 1, 1},         {"intro", "intro\rx", 6, 0, 1, 1},
      {"intro", "intro\nx", 6, 0, 1, 1},         {"intro", "intro x", 6, 0, 0, 0},
      {"", "anything", 0xFFFF, 1, 0, 1},         {"abc", "abd", 2, 0, 0, 1},
      {"[x]", "{X}", 0xFFFF, 0, 0, 0},           {"intro", "intr", 0xFFFF, 0, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareContextName(c.sought, c.stored, c.max, c.caseSensitive, c.wordEnd), c.match)
        << c.sought << " / " << c.stored;
  }
}

TEST_F(Lookup, CompressedLookupAcrossDatabases) {
  Database guide;
  guide.name = "guide";
  guide.contexts = {{"h.contents", 0}, {"Index", 1}, {"!bang", 1}, {"also.zero", 0}};
  guide.topics = {LiteralTopic(Line("contents")), LiteralTopic(Line("index")),
                  LiteralTopic(Line("none"))};
  Database appended;  // no database name, case-sensitive, context base 10
  appended.attributes = 1;
  appended.contextBase = 10;
  appended.contexts = {{"Deep", 0}};
  appended.topics = {LiteralTopic(Line("deep"))};
  ContextNumber first =
      OpenDatabase(Write("guide.hlp", Join({Build(guide), Build(appended)})).c_str());
  ASSERT_GT(first, 10u);
  WORD g = DatabaseHandleOf(first);
  DatabaseRecord record;
  ASSERT_TRUE(FetchRecord(g, &record));
  WORD a = DatabaseHandleOf(record.nextDatabase);
  ContextNumber start = MakeContextNumber(g, 0);
  EXPECT_EQ(first, MakeContextNumber(g, 1));

  struct Case {
    const char* name;
    ContextNumber cn;
    ContextNumber found;
  } cases[] = {
      {"index", start, MakeContextNumber(g, 2)},
      {"!bang", start, MakeContextNumber(g, 3)},
      {"guide.hlp!INDEX", 0, MakeContextNumber(g, 2)},
      {"guide!index", 0, MakeContextNumber(g, 2)},
      {"Deep", start, MakeContextNumber(a, 11)},
      {"deep", start, 0},
      {"h.contents", MakeContextNumber(g, 2), 0},  // the search starts at context 2
      {"index", MakeContextNumber(g, 2), MakeContextNumber(g, 2)},
      {"missing.hlp!index", start, 0},
      {"guide!", start, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindContext(c.name, c.cn), c.found) << c.name;
  }
  const char numberForm[] = {0, 0x05, static_cast<char>(0x80)};
  EXPECT_EQ(FindContext(numberForm, start), MakeContextNumber(g, 0x8005));

  // The walk: from the last topic on to topic 0's context form; backward from topic 0
  // stays there.
  ContextNumber topic2 = MakeContextNumber(g, 0x8002);
  EXPECT_EQ(NextTopic(MakeContextNumber(g, 2)), topic2);
  EXPECT_EQ(NextTopic(topic2), MakeContextNumber(g, 1));
  EXPECT_EQ(PreviousTopic(MakeContextNumber(g, 1)), MakeContextNumber(g, 1));
  EXPECT_EQ(PreviousTopic(topic2), MakeContextNumber(g, 2));
  EXPECT_EQ(NextTopic(record.nextDatabase), record.nextDatabase);

  struct Named {
    ContextNumber cn;
    const char* name;
  } names[] = {
      {MakeContextNumber(g, 1), "guide!h.contents"},
      {MakeContextNumber(g, 0x8000), "guide!h.contents"},
      {MakeContextNumber(g, 0x8001), "guide!Index"},
      {topic2, "guide!"},
      {MakeContextNumber(g, 99), "guide!"},
      {MakeContextNumber(a, 1), "!Deep"},
  };
  for (const Named& n : names) {
    EXPECT_EQ(NameOf(n.cn), n.name);
  }
  char tiny[8];
  EXPECT_EQ(ContextNameOf(tiny, sizeof tiny, MakeContextNumber(g, 1)), 1);
  EXPECT_STREQ(tiny, "guide!h");
}

TEST_F(Lookup, WalkEndsAtTheLastDatabase) {
  Database withoutContext;  // topic 0 has no context string: the walk leaves the database
  withoutContext.contexts = {{"one", 1}};
  withoutContext.topics = {LiteralTopic(Line("zero")), LiteralTopic(Line("one"))};
  Database second;
  second.contexts = {{"two", 1}};
  second.topics = {LiteralTopic(Line("zero")), LiteralTopic(Line("two"))};
  Database empty;
  // No topics and no context tables, yet it still gets a handle and a place in the chain.
  empty.noContextTables = true;
  ContextNumber first = OpenDatabase(
      Write("w.hlp", Join({Build(withoutContext), Build(second), Build(empty)})).c_str());
  WORD w = DatabaseHandleOf(first);
  EXPECT_EQ(first, MakeContextNumber(w, 0x8000));
  // Context 1 is topic 1, the last. Going round to topic 0 would need a context string for it, so
  // the walk goes on to the next database instead.
  ContextNumber next = NextTopic(MakeContextNumber(w, 1));
  DatabaseRecord record;
  ASSERT_TRUE(FetchRecord(w, &record));
  EXPECT_EQ(next, record.nextDatabase);
  WORD s = DatabaseHandleOf(next);
  EXPECT_EQ(next, MakeContextNumber(s, 0x8000));
  // From topic 0 in number form to topic 1, which has a string and is given as context 1.
  EXPECT_EQ(NextTopic(next), MakeContextNumber(s, 1));
  ASSERT_TRUE(FetchRecord(s, &record));
  ContextNumber third = NextTopic(MakeContextNumber(s, 1));
  EXPECT_EQ(third, record.nextDatabase);
  ASSERT_NE(third, 0u);
  // A database without context strings ends a search there.
  EXPECT_EQ(FindContext("two", third), 0u);
  // A database without a context map cannot step: the walk moves to what follows (none).
  EXPECT_EQ(NextTopic(third), 0u);
}

// A topic line needs ">>" right after a line feed or at the start of the file. Neither ">>" in
// mid-line nor one after a lone carriage return counts.
TEST_F(Lookup, AsciiTopicFiles) {
  std::string file =
      ">>intro First steps\r\nText\r\n"
      "not >>a topic\r\n"
      "\r>>nor this\r\n"
      ">>INDEX\nlf-only lines\n"
      ">>\r\n>>next\r\n"
      ">>last\r\n";
  ContextNumber first = OpenDatabase(Write("notes.txt", Text(file)).c_str());
  WORD h = DatabaseHandleOf(first);
  EXPECT_EQ(first, MakeContextNumber(h, 0));
  ContextNumber index = FindContext("index", first);
  // The low word is the file position divided by 4: ">>INDEX" stands at 55, so the number holds
  // 13, which points at 52, just ahead of the line.
  EXPECT_EQ(index, MakeContextNumber(h, static_cast<WORD>(file.find(">>INDEX") / 4)));
  EXPECT_EQ(FindContext("INTRO", 0 + first), first);
  // Only the first word after ">>" is the name; the rest of the line cannot be searched for,
  // though NameOf gives it back.
  EXPECT_EQ(FindContext("First", first), 0u);
  EXPECT_EQ(FindContext("a", first), 0u);
  EXPECT_EQ(FindContext("nor", first), 0u);
  EXPECT_EQ(NameOf(first), "notes.txt!intro First steps");
  EXPECT_EQ(NameOf(index), "notes.txt!INDEX");

  std::vector<std::string> walk;
  // Unlike the compressed walk this one does not return to the first topic but ends with 0. The
  // bare ">>" line counts as a topic with an empty name.
  for (ContextNumber cn = first; cn; cn = NextTopic(cn)) walk.push_back(NameOf(cn));
  std::vector<std::string> expected = {"notes.txt!intro First steps", "notes.txt!INDEX",
                                       "notes.txt!", "notes.txt!next", "notes.txt!last"};
  EXPECT_EQ(walk, expected);
  ContextNumber last = FindContext("last", first);
  EXPECT_EQ(NameOf(PreviousTopic(last)), "notes.txt!next");
  EXPECT_EQ(PreviousTopic(first), first);
  EXPECT_EQ(PreviousTopic(index), first);
}

TEST_F(Lookup, AsciiScanNeverMatchesANameCutByTheWindow) {
  // ">>introduction" sits where the first 512-byte window ends after "intro".
  std::string file = ">>first\n" + std::string(496, 'x') + "\n";
  ASSERT_EQ(file.size(), 505u);
  file += ">>introduction\n";
  ASSERT_EQ(file.find(">>introduction"), 505u);
  file += "text\n>>intro\nthe real one\n";
  ContextNumber first = OpenDatabase(Write("cut.txt", Text(file)).c_str());
  ContextNumber found = FindContext("intro", first);
  // The line feed in the pattern keeps this find from stopping at ">>introduction".
  EXPECT_EQ(found, MakeContextNumber(DatabaseHandleOf(first),
                                     static_cast<WORD>(file.find(">>intro\n") / 4)));
  EXPECT_EQ(FindContext("introduction", first) & 0xFFFF, 505u / 4);
}

TEST_F(Lookup, AsciiPositionsPast256KNameNoTopic) {
  // A 16-bit low word in steps of 4 reaches positions below 262144. ">>far" stands at 300010,
  // which would need 75002.
  std::string file = ">>near\r\n" + std::string(300000, 'x') + "\r\n>>far\r\n";
  ContextNumber first = OpenDatabase(Write("big.txt", Text(file)).c_str());
  EXPECT_EQ(FindContext("far", first), 0u);
  EXPECT_EQ(NextTopic(first), 0u);
  Decoded near(first);
  EXPECT_TRUE(near.ok);
  // Sizes are 16-bit, so the topic is cut short of the 300000 characters that follow its line.
  EXPECT_LT(near.bytes.size(), 0x10000u);
}

TEST(BackTrace, Ring) {
  // Each row: values recorded (0 = pop), then what the pops at the end give.
  auto drain = [] {
    std::vector<ContextNumber> out;
    // 0 means the trace is empty, which ends the loop.
    for (ContextNumber cn; (cn = PopBackTrace()) != 0;) out.push_back(cn);
    return out;
  };
  // The trace is shared by the whole process, so anything left by earlier tests has to go first.
  drain();
  RecordBackTrace(0x10001);
  // Recording the same number twice in a row keeps one entry.
  RecordBackTrace(0x10001);
  RecordBackTrace(0x10002);
  EXPECT_EQ(drain(), (std::vector<ContextNumber>{0x10002, 0x10001}));
  EXPECT_EQ(PopBackTrace(), 0u);

  // The ring holds 20 entries: numbers 1 to 5 are overwritten and 25 down to 6 remain.
  for (ContextNumber i = 1; i <= 25; ++i) RecordBackTrace(0x20000 + i);
  std::vector<ContextNumber> last20 = drain();
  ASSERT_EQ(last20.size(), 20u);
  EXPECT_EQ(last20.front(), 0x20000u + 25);
  EXPECT_EQ(last20.back(), 0x20000u + 6);

  RecordBackTrace(0x30001);
  RecordBackTrace(0x30002);
  PopBackTrace();
  RecordBackTrace(0x30001);  // already in the slot at the position: ignored
  EXPECT_EQ(drain(), (std::vector<ContextNumber>{0x30001}));

  // The 21st value overwrites the 1st, and 20 pops step back once round the ring to that same
  // slot. A pop leaves the slot's value in place, so recording 21 again counts as a repeat and is
  // ignored, even though the trace is empty.
  for (ContextNumber i = 1; i <= 21; ++i) RecordBackTrace(0x40000 + i);
  for (int i = 0; i < 20; ++i) PopBackTrace();
  RecordBackTrace(0x40000 + 21);
  EXPECT_EQ(PopBackTrace(), 0u);
}

}  // namespace
