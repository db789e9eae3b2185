// SPDX-License-Identifier: MIT
// Decoding, lines and hotspots of topics.
#include <numeric>

#include "fixture.h"

using namespace fixture;

namespace {

class Topics : public EngineTest {
 protected:
  ContextNumber OpenBuilt(const Database& db, const std::string& name = "t.hlp") {
    ContextNumber cn = OpenDatabase(Write(name, Build(db)).c_str());
    // EXPECT and not ASSERT, because ASSERT can return only from a void function.
    EXPECT_GT(cn, 10u);
    return cn;
  }
  // Addresses a topic by its index with the high bit set, so the databases here need no context
  // strings.
  static ContextNumber TopicNumber(ContextNumber first, unsigned topic) {
    return MakeContextNumber(DatabaseHandleOf(first), static_cast<WORD>(0x8000 + topic));
  }
};

TEST_F(Topics, ExpansionCodesAndHuffmanStage) {
  Database db;
  // 1024 keywords make the largest index the codes can form, 0x3FF, a real one.
  for (int i = 0; i < 1024; ++i) db.keywords.push_back("k" + std::to_string(i));
  // Codes 0x10 to 0x17 take the index's top two bits from their low two bits and the rest from the
  // next byte; bit 2 adds a space. So 11 02 is keyword 258, 15 02 the same with a space, 13 FF is
  // 1023 and 17 00 is 768 with a space. 18 03 writes three spaces, 19 2D 04 four dashes, and 1A 12
  // the plain byte 0x12.
  db.topics = {
      {{0x41, 0x1A, 0x12, 0x18, 0x03, 0x19, 0x2D, 0x04}, 9},
      {{0x11, 0x02, 0x2E, 0x15, 0x02, 0x13, 0xFF, 0x17, 0x00}, 4 + 1 + 5 + 5 + 5},
      {{0x10, 0x05, 0x18, 0x00, 0x41}, 3},  // an empty run writes nothing
  };
  ContextNumber first = OpenBuilt(db);
  EXPECT_EQ(Decoded(TopicNumber(first, 0)).Text(), "A\x12   ----");
  EXPECT_EQ(Decoded(TopicNumber(first, 1)).Text(), "k258.k258 k1023k768 ");
  EXPECT_EQ(Decoded(TopicNumber(first, 2)).Text(), "k5A");

  // In a tree an inner word holds the byte offset of its 0 child, and its 1 child is the word
  // right after it. With {0x0004, 0x8061, 0x8062} a 1 bit gives "a" and a 0 bit jumps to byte 4,
  // "b". 0xA0 starts 1010, hence "abab"; the decoded length stops the four bits left over from
  // becoming text. In the last case bits 1 and 0 give 14 00, keyword 0 with a space.
  struct Case {
    const char* what;
    std::vector<unsigned> tree;
    Topic topic;
    std::string text;
  } cases[] = {
      {"bits from the top", {0x0004, 0x8061, 0x8062}, {{0xA0}, 4}, "abab"},
      {"symbols run on into the next byte",
       {0x0004, 0x8061, 0x8062},
       {{0xFF, 0xC0}, 10},
       "aaaaaaaaaa"},
      {"a leaf root takes no bits", {0x8078}, {{}, 5}, "xxxxx"},
      {"an operand comes through the tree too", {0x0004, 0x8014, 0x8000}, {{0x80}, 3}, "hi "},
  };
  for (const Case& c : cases) {
    Database coded;
    coded.keywords = {"hi"};
    coded.tree = c.tree;
    coded.topics = {c.topic};
    // Each case writes the same file name, so the database of the case before is closed first.
    CloseDatabase(0);
    ContextNumber cn = OpenBuilt(coded, "coded.hlp");
    EXPECT_EQ(Decoded(TopicNumber(cn, 0)).Text(), c.text) << c.what;
  }
}

TEST_F(Topics, HostileStreamsStayInsideTheirBlocks) {
  struct Case {
    const char* what;
    std::vector<unsigned> tree;
    std::vector<std::string> keywords;
    Topic topic;
    std::string text;
    // A stream that does not fit its length or keywords still decodes as far as it goes; in these
    // cases only an unsound tree makes decoding fail. A keyword that does not exist writes
    // nothing, but the space of code 0x14 remains, hence " z". The looping tree's root names
    // itself as its 0 child, and the other one points to byte 256 of a 4-byte tree.
    bool decodes;
  } cases[] = {
      {"stream ends before the decoded length", {}, {}, {{'a', 'b', 'c'}, 100}, "abc", true},
      {"keyword past the table", {}, {"x"}, {{0x10, 0x07, 'z'}, 2}, "z", true},
      {"keyword without a table", {}, {}, {{0x14, 0x00, 'z'}, 2}, " z", true},
      {"a last step longer than what remains", {}, {"long"}, {{0x10, 0x00}, 2}, "lo", true},
      {"tree that loops", {0x0000, 0x8041}, {}, {{0x00, 0x00}, 4}, "", false},
      {"tree pointing outside itself", {0x0100, 0x8041}, {}, {{0x00}, 4}, "", false},
  };
  for (const Case& c : cases) {
    Database db;
    db.tree = c.tree;
    db.keywords = c.keywords;
    db.topics = {c.topic};
    CloseDatabase(0);
    ContextNumber cn = OpenBuilt(db, "hostile.hlp");
    Decoded decoded(TopicNumber(cn, 0));
    EXPECT_EQ(decoded.ok, c.decodes) << c.what;
    // Checked after a failed decode too: the text must then read as empty.
    EXPECT_EQ(decoded.Text(), c.text) << c.what;
  }
}

TEST_F(Topics, LineCountingAndText) {
  Database db;
  Bytes text = Join(
      {Line("abcd"), Line("", {{1, 5}}), Line(":z 2"), Line("tail", {{2, 1}, {3, 2}, {4, 0xFF}})});
  db.topics = {LiteralTopic(text)};
  ContextNumber cn = OpenBuilt(db);
  Decoded d(TopicNumber(cn, 0));
  ASSERT_TRUE(d.ok);
  // Four records but three lines, because ":z 2" starts with the control character and is left out
  // until the mode is set.
  EXPECT_EQ(TopicLineCount(&d.topic), 3);
  EXPECT_EQ(d.LineText(1), "abcd");
  // An empty line is given as one space.
  EXPECT_EQ(d.LineText(2), " ");
  EXPECT_EQ(d.LineText(3), "tail");
  EXPECT_EQ(d.LineText(4), "<none>");
  // Lines count from 1.
  EXPECT_EQ(d.LineText(0), "<none>");
  // Capacity includes the ending zero, so 3 leaves room for two characters.
  EXPECT_EQ(d.LineText(1, 3), "ab");
  SetControlLineMode(&d.topic, 1);
  EXPECT_EQ(TopicLineCount(&d.topic), 4);
  EXPECT_EQ(d.LineText(3), ":z 2");
  // The cache: an earlier line after a later one restarts from the top.
  EXPECT_EQ(d.LineText(4), "tail");
  EXPECT_EQ(d.LineText(2), " ");
  EXPECT_EQ(TopicLineCount(&d.topic), 4);

  // One entry more than the 160 bytes passed below, each entry being four bytes.
  LineAttribute runs[41];
  // Three pairs and the end entry, four bytes each. A run length of 0xFF is an ordinary value; the
  // end entry is known by 0xFFFF.
  EXPECT_EQ(GetLineAttributes(4, 160, runs, &d.topic), 16);
  EXPECT_EQ(runs[0].attribute, 2);
  EXPECT_EQ(runs[2].runLength, 0xFF);
  EXPECT_EQ(runs[3].runLength, 0xFFFF);
  // Word 8 is the one right after the 16 bytes reported, and it holds 0xFFFF as well.
  EXPECT_EQ(reinterpret_cast<WORD*>(runs)[8], 0xFFFF);
  // A line that does not exist gives the end entry alone.
  EXPECT_EQ(GetLineAttributes(99, 160, runs, &d.topic), 4);
  // Too small for even one entry, so nothing is given.
  EXPECT_EQ(GetLineAttributes(4, 3, runs, &d.topic), 0);
}

TEST_F(Topics, FortyRunsFillTheBufferWithoutTheEndEntry) {
  // One pair more than the 40 entries that fit in 160 bytes. The call fills the buffer with runs
  // and drops the end entry, so a caller must also stop at the returned size. GetLineRecord still
  // reports all 41.
  std::vector<std::pair<int, int>> pairs(41, {1, 1});
  Database db;
  db.topics = {LiteralTopic(Line(std::string(41, 'x'), pairs))};
  Decoded d(TopicNumber(OpenBuilt(db), 0));
  LineAttribute runs[40];
  EXPECT_EQ(GetLineAttributes(1, 160, runs, &d.topic), 160);
  LineRecordView view;
  ASSERT_TRUE(GetLineRecord(1, &d.topic, &view));
  EXPECT_EQ(view.pairCount, 41);
}

// The runs of a line's pairs, written "colour:column+count".
std::string RunsOf(const std::vector<BYTE>& pairs, std::size_t length, std::size_t maxRuns) {
  LineRecordView line{};
  line.pairs = pairs.data();
  line.pairCount = static_cast<WORD>(pairs.size() / 2);
  std::string runs;
  ForEachRun(
      line, length,
      [&](BYTE colour, std::size_t column, std::size_t count) {
        runs += (runs.empty() ? "" : " ") + std::to_string(colour) + ":" + std::to_string(column) +
                "+" + std::to_string(count);
      },
      maxRuns);
  return runs;
}

TEST(ForEachRun, GivesTheRunsAsThePainterDrawsThem) {
  const struct {
    const char* what;
    std::vector<BYTE> pairs;
    std::size_t length;
    std::size_t maxRuns;
    const char* runs;
  } cases[] = {
      {"no pairs: the line in colour 0", {}, 8, kEveryRun, "0:0+8"},
      {"10 at column 5 of 8 draws 3, the next none",
       {0, 5, 1, 10, 2, 4},
       8,
       kEveryRun,
       "0:0+5 1:5+3"},
      {"the text after the last pair", {3, 2}, 5, kEveryRun, "3:0+2 0:2+3"},
      {"a pair of length 0 covers nothing", {1, 0, 2, 3}, 4, kEveryRun, "2:0+3 0:3+1"},
      {"attributes past the table", {9, 1, 15, 1, 8, 1}, 3, kEveryRun, "1:0+1 7:1+1 0:2+1"},
      {"no text", {1, 4}, 0, kEveryRun, ""},
      {"as many pairs as allowed: nothing after them", {1, 1, 2, 1}, 4, 2, "1:0+1 2:1+1"},
      {"fewer pairs than allowed: the rest too", {1, 1}, 4, 2, "1:0+1 0:1+3"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunsOf(c.pairs, c.length, c.maxRuns), c.runs) << c.what;
}

TEST_F(Topics, TextWithoutItsEndingRecordEndsAtTheBuffer) {
  // A length byte that promises more than is there, and an odd attribute block.
  Database db;
  // The length byte 9 promises eight characters and three follow; the cut record still counts as a
  // line.
  Bytes text = Join({Line("ok", {{1, 2}}), Bytes{0x09, 'c', 'u', 't'}});
  db.topics = {LiteralTopic(text)};
  Bytes odd = Line("odd", {{1, 1}});
  // The record ends with a two-byte length word and one two-byte pair, so this is the word's low
  // byte. It goes from 4 to 5, which also claims one byte more than the text has.
  odd[odd.size() - 2 - 2] += 1;  // attribute block length becomes odd
  db.topics.push_back(LiteralTopic(odd));
  ContextNumber cn = OpenBuilt(db);
  Decoded d(TopicNumber(cn, 0));
  EXPECT_EQ(TopicLineCount(&d.topic), 2);
  EXPECT_EQ(d.LineText(1), "ok");
  Decoded o(TopicNumber(cn, 1));
  LineAttribute runs[8];
  // At most the one whole pair and the end entry; the odd byte must not become a run.
  EXPECT_LE(GetLineAttributes(1, sizeof runs, runs, &o.topic), 8);
}

TEST_F(Topics, Hotspots) {
  Database db;
  Bytes text =
      Join({Line("one", {}, {{1, 3, "early"}}), Line("no hotspots"),
            Line(":control", {}, {{2, 3, "ctl"}}),
            Line("Alpha bravo charlie delta", {{1, 25}}, {{5, 9, "", 0x8005}, {20, 24, "delta"}}),
            Line("Bravo"), Line("bravo again", {}, {{1, 5, "b"}})});
  db.topics = {LiteralTopic(text)};
  ContextNumber cn = OpenBuilt(db);
  Decoded d(TopicNumber(cn, 0));
  struct Case {
    int direction;
    WORD line, column;
    int found;  // 0 none, else expected line
    WORD first, last;
  } cases[] = {
      {0, 3, 1, 3, 5, 9},   {0, 3, 10, 3, 20, 24},  {0, 3, 7, 3, 5, 9},    {0, 3, 25, 5, 1, 5},
      {-1, 3, 20, 3, 5, 9}, {-1, 3, 22, 3, 20, 24}, {-1, 3, 5, 1, 1, 3},   {0, 0, 1, 0, 0, 0},
      {'B', 3, 1, 5, 1, 5}, {'A', 3, 10, 0, 0, 0},  {-'O', 5, 2, 1, 1, 3},
  };
  for (const Case& c : cases) {
    HotspotPosition position{c.line, c.column, 0, nullptr};
    BYTE found = FindHotspot(static_cast<std::int16_t>(c.direction), &d.topic, &position);
    SCOPED_TRACE(testing::Message()
                 << "direction " << c.direction << " from " << c.line << "," << c.column);
    ASSERT_EQ(found, c.found != 0);
    // The position is compared only after a hit.
    if (!found) continue;
    EXPECT_EQ(position.line, c.found);
    EXPECT_EQ(position.firstColumn, c.first);
    EXPECT_EQ(position.lastColumn, c.last);
  }
  // A number-form cross-reference goes straight to FindContext.
  HotspotPosition at{3, 9, 0, nullptr};
  const BYTE* reference = HotspotAt(&d.topic, &at);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(FindContext(reinterpret_cast<const char*>(reference), cn),
            MakeContextNumber(DatabaseHandleOf(cn), 0x8005));
  // Unlike FindHotspot, HotspotAt gives null between two hotspots, but the position is still moved
  // to the next one, at column 20.
  HotspotPosition between{3, 12, 0, nullptr};
  EXPECT_EQ(HotspotAt(&d.topic, &between), nullptr);
  EXPECT_EQ(between.firstColumn, 20);
  // With control lines counted the same hotspot lies one line lower.
  SetControlLineMode(&d.topic, 1);
  HotspotPosition shifted{4, 1, 0, nullptr};
  ASSERT_TRUE(FindHotspot(0, &d.topic, &shifted));
  EXPECT_EQ(shifted.firstColumn, 5);
}

TEST_F(Topics, AsciiTopicsAreCutAtTheNextTopicLine) {
  // Topic lines at 0, 10 and 30; the one at 10 is addressed by low word 2 (position 8).
  std::string file = ">>a\r\nxxx\r\n>>b\r\n1234567890123\r\n>>c\r\n";
  ASSERT_EQ(file.find(">>c"), 30u);
  ContextNumber first = OpenDatabase(Write("a.txt", Text(file)).c_str());
  ContextNumber b = MakeContextNumber(DatabaseHandleOf(first), 2);
  // 22 is the distance from position 8, where the number points, to the next topic line at 30; the
  // stored size is four more.
  EXPECT_EQ(TopicStoredSize(b), 22 + 4);
  Decoded d(b);
  // The line end at 8 and 9 lies before the topic line and is not part of the text.
  EXPECT_EQ(d.Text(), ">>b\r\n1234567890123\r\n");
  EXPECT_EQ(d.bytes.size(), 28u);
  // A topic that ends with ">" keeps it and its line end.
  std::string ends = ">>a\r\n12345678>\r\n>>b\r\n";
  ContextNumber e = OpenDatabase(Write("e.txt", Text(ends)).c_str());
  EXPECT_EQ(Decoded(e).Text(), ">>a\r\n12345678>\r\n");
  // No topic line follows, so this topic runs to the end of the file.
  Decoded last(NextTopic(e));
  EXPECT_EQ(last.Text(), ">>b\r\n");
}

TEST_F(Topics, AsciiAndPlainLines) {
  std::string file =
      ">>intro First steps\nline one\r\n>hidden\r\n\r\n" + std::string(300, 'w') + "\r\n";
  ContextNumber cn = OpenDatabase(Write("notes.txt", Text(file)).c_str());
  Decoded d(FindContext("intro", cn));
  ASSERT_TRUE(d.ok);
  // The topic line and ">hidden" are left out, as lines starting with ">" count only in control
  // line mode; the empty line does count.
  EXPECT_EQ(TopicLineCount(&d.topic), 3);
  EXPECT_EQ(d.LineText(1), "line one");
  EXPECT_EQ(d.LineText(2), " ");
  EXPECT_EQ(d.LineText(3).size(), 255u);
  std::vector<char> line(256);
  // The result counts the ending zero: 255 characters and one more fill the buffer, and the rest
  // of the 300 are cut.
  EXPECT_EQ(GetLineText(3, 256, line.data(), &d.topic), 256);
  LineAttribute runs[4];
  // An ASCII line has no attributes, so the end entry comes alone.
  EXPECT_EQ(GetLineAttributes(1, sizeof runs, runs, &d.topic), 4);
  SetControlLineMode(&d.topic, 1);
  EXPECT_EQ(d.LineText(1), ">>intro First steps");
  EXPECT_EQ(TopicLineCount(&d.topic), 5);
  HotspotPosition position{1, 1, 0, nullptr};
  // ASCII topics have no hotspots, so the search fails even on an existing line.
  EXPECT_EQ(FindHotspot(0, &d.topic, &position), 0);

  std::string plain = "first\n\xFFskipped\nlast\n";
  // Larger than a 16-bit size can hold, so the text is cut, here to 65524 characters.
  plain += std::string(70000 - plain.size(), 'p');
  Decoded p(OpenDatabase(Write("plain.txt", Text(plain)).c_str()));
  EXPECT_EQ(p.Text().size(), 65524u);
  for (BYTE mode : {0, 1}) {
    SetControlLineMode(&p.topic, mode);
    EXPECT_EQ(TopicLineCount(&p.topic), 3);
    EXPECT_EQ(p.LineText(2), "last");
  }
  // Appended as a character so that the zero is kept inside the string; the decoded text ends
  // there.
  std::string nul = std::string(100, 'n') + '\0' + "after";
  EXPECT_EQ(Decoded(OpenDatabase(Write("nul.txt", Text(nul)).c_str())).Text().size(), 100u);
}

}  // namespace
