// SPDX-License-Identifier: MIT
// The table-driven decoder against the bit walk it replaced, and TopicWalk against the
// ordinary reads of single topics.
#include <algorithm>
#include <random>

#include "bit_walk_decoder.h"
#include "fixture.h"
#include "format/topic_codec.h"
#include "internal.h"

using namespace fixture;

namespace {

// A chain of inner nodes whose bit-1 child is a leaf: codes of 1 to `depth` bits, so that
// the longer ones run past a table lookup.
std::vector<unsigned> CombTree(int depth) {
  std::vector<unsigned> words;
  for (int i = 0; i < depth; ++i) {
    words.push_back(4u * (i + 1));
    words.push_back(0x8000u | ((i * 7 + 0x10) & 0xFF));
  }
  words.push_back(0x8000u | 0x1A);
  return words;
}

// A full tree of depth 8 over every byte, laid out as the compiler lays trees out.
void FullTree(std::vector<unsigned>* words, int depth, unsigned* symbol) {
  if (depth == 0) {
    words->push_back(0x8000u | (*symbol)++);
    return;
  }
  std::size_t at = words->size();
  words->push_back(0);
  FullTree(words, depth - 1, symbol);
  (*words)[at] = static_cast<unsigned>(2 * words->size());
  FullTree(words, depth - 1, symbol);
}

Bytes TreeBytes(const std::vector<unsigned>& words) {
  Bytes bytes;
  for (unsigned word : words) Put16(bytes, word);
  return bytes;
}

// Small random trees with links inside themselves, odd offsets and shared nodes among
// them; only those the load-time check accepts.
std::vector<Bytes> RandomSoundTrees(std::mt19937& random, int count) {
  std::vector<Bytes> trees;
  while (static_cast<int>(trees.size()) < count) {
    std::size_t words = 1 + random() % 24;
    Bytes tree;
    for (std::size_t i = 0; i < words; ++i) {
      bool leaf = random() % 3 == 0;
      Put16(tree,
            leaf ? 0x8000u | (random() & 0x7FFF) : static_cast<unsigned>(random() % (2 * words)));
    }
    if (HuffmanTreeIsSound(tree.data(), tree.size())) trees.push_back(tree);
  }
  return trees;
}

// A keyword block as LoadTable keeps it, with keywords around the pool's copy size.
Bytes KeywordBlock() {
  Bytes records;
  for (unsigned length : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 127u, 5u, 0x85u}) {
    records.push_back(static_cast<std::uint8_t>(length));
    for (unsigned i = 0; i < (length & 0x7F); ++i)
      records.push_back(static_cast<std::uint8_t>('a' + i % 26));
  }
  Bytes block(kKeywordIndexBytes, 0);
  block.insert(block.end(), records.begin(), records.end());
  block.push_back(0);
  BuildKeywordIndex(block.data(), static_cast<WORD>(records.size()));
  return block;
}

TEST(Decoder, MatchesTheBitWalkOnEveryTreeAndEveryStream) {
  std::mt19937 random(7);
  std::vector<Bytes> trees = RandomSoundTrees(random, 40);
  std::vector<unsigned> full;
  unsigned symbol = 0;
  FullTree(&full, 8, &symbol);
  // Six-bit codes for the first bytes (the text codes among them) and seven-bit ones for the
  // rest, or the other way round: a code and its operand take 12 or 13 bits, or 13 or 14,
  // on either side of a table lookup.
  auto uneven = [](int textDepth) {
    std::vector<unsigned> words{0};
    unsigned next = 0;
    FullTree(&words, textDepth, &next);
    words[0] = static_cast<unsigned>(2 * words.size());
    FullTree(&words, 11 - textDepth, &next);
    return words;
  };
  for (const auto& words : {CombTree(20), CombTree(11), CombTree(12), full, uneven(5), uneven(6),
                            std::vector<unsigned>{0x8041}, std::vector<unsigned>{0x8010},
                            std::vector<unsigned>{0x8018}})
    trees.push_back(TreeBytes(words));
  trees.push_back({});  // no Huffman stage
  Bytes block = KeywordBlock();
  std::span<const BYTE> records(block.data() + kKeywordIndexBytes,
                                block.size() - kKeywordIndexBytes - 1);

  for (std::size_t t = 0; t < trees.size(); ++t) {
    const Bytes& tree = trees[t];
    if (!tree.empty()) {
      ASSERT_TRUE(HuffmanTreeIsSound(tree.data(), tree.size())) << t;
    }
    // Without a tree and keywords, the null codec.
    std::shared_ptr<const TopicCodec> withKeywords = BuildTopicCodec(tree, records);
    std::shared_ptr<const TopicCodec> withoutKeywords =
        tree.empty() ? nullptr : BuildTopicCodec(tree, {});
    ASSERT_TRUE(withKeywords && (tree.empty() || withoutKeywords));
    // Each run's topic begun beside the previous run's, which it finishes, and finished
    // beside the next run's: topics left partway and taken up again, as a walk does.
    Bytes pendingStored, pendingText, pendingExpected;
    TopicDecoding pending;
    std::size_t pendingLength = 0;
    for (int run = 0; run < 150; ++run) {
      // Every third topic long enough for many steps between its first and last bytes.
      bool longTopic = run % 3 == 2;
      Bytes stored(random() % (longTopic ? 3000 : 120));
      for (BYTE& b : stored)
        b = static_cast<BYTE>(random() % 4 == 0 ? 0x10 + random() % 11 : random());
      if (stored.size() >= 2 && run % 2)
        PutLe16(stored.data(), static_cast<WORD>(random() % (longTopic ? 20000 : 600)));
      std::size_t capacity = run % 5 == 0 ? random() % 40 : longTopic ? 20000 : 4096;
      for (bool keywords : {true, false}) {
        Bytes expected(capacity + 1, 0), got(capacity + 1, 0);
        bit_walk::ExpandTopicText(
            expected.data(), capacity, stored.data(), stored.size(),
            keywords ? bit_walk::Keywords{block.data(), block.size()} : bit_walk::Keywords{},
            tree.empty() ? nullptr : tree.data());
        std::size_t length = ExpandTopicText({got.data(), capacity}, stored,
                                             keywords ? withKeywords.get() : withoutKeywords.get());
        ASSERT_EQ(got, expected) << "tree " << t << ", run " << run << ", keywords " << keywords;
        if (!keywords) continue;
        Bytes nextStored = stored, nextText(capacity + 1, 0);
        TopicDecoding next = StartTopicDecoding({nextText.data(), capacity}, nextStored);
        if (run > 0) {
          EXPECT_EQ(FinishTopicDecoding(pending, &next, withKeywords.get()), pendingLength);
          ASSERT_EQ(pendingText, pendingExpected)
              << "tree " << t << ", run " << run - 1 << " paired";
        }
        pending = next;
        pendingStored = std::move(nextStored);
        pendingText = std::move(nextText);
        pendingExpected = expected;
        pendingLength = length;
      }
    }
    EXPECT_EQ(FinishTopicDecoding(pending, nullptr, withKeywords.get()), pendingLength);
    ASSERT_EQ(pendingText, pendingExpected) << "tree " << t << ", the last run";
  }
}

class Walk : public EngineTest {};

// A database whose index points past the file's end, at nothing, into its own header,
// and at a last topic the file cuts short.
Bytes DamagedDatabase() {
  Database db;
  db.tree = CombTree(16);
  db.keywords = {"alpha", "be", "gamma-ray-burst-of-words"};
  std::mt19937 random(3);
  for (int t = 0; t < 9; ++t) {
    Bytes coded(20 + random() % 200);
    for (BYTE& b : coded) b = static_cast<BYTE>(random());
    db.topics.push_back({coded, static_cast<unsigned>(random() % 900)});
  }
  db.contexts = {{"first", 0}, {"fourth", 3}, {"nowhere", 40}};
  Bytes file = Build(db);
  std::size_t index = Le32(file.data() + kHeaderTableOffsets + 4 * kTableTopicIndex);
  PutLe32(file.data() + index + 4 * 2, static_cast<DWORD>(file.size() + 100));  // past the end
  PutLe32(file.data() + index + 4 * 4, Le32(file.data() + index + 4 * 5));      // nothing
  PutLe32(file.data() + index + 4 * 6, 4);                                      // the header
  file.resize(file.size() - 30);
  return file;
}

TEST_F(Walk, GivesEveryTopicAsTheSingleTopicReadsGiveIt) {
  std::string ascii = Write("a.txt", Text(">>one\nfirst\n>>two\nsecond\n"));
  std::string plain = Write("p.txt", Text("plain text\n"));
  ContextNumber first = OpenDatabase(Write("d.hlp", DamagedDatabase()).c_str());
  ASSERT_FALSE(IsOpenError(first));
  ContextNumber asciiFirst = OpenDatabase(ascii.c_str());
  ContextNumber plainFirst = OpenDatabase(plain.c_str());
  WORD database = DatabaseHandleOf(first);

  std::vector<ContextNumber> topics{asciiFirst, NextTopic(asciiFirst), plainFirst,
                                    MakeContextNumber(database, 0)};
  for (WORD t = 0; t < 12; ++t)
    topics.push_back(MakeContextNumber(database, static_cast<WORD>(kTopicNumberForm | t)));
  for (WORD c = 1; c <= 4; ++c) topics.push_back(MakeContextNumber(database, c));
  // Topic 3 by its context string right after topic 2: the one decoded ahead, named
  // another way.
  topics.push_back(MakeContextNumber(database, kTopicNumberForm | 2));
  topics.push_back(MakeContextNumber(database, 2));
  TopicWalk walk(first);
  for (int pass = 0; pass < 2; ++pass) {
    for (ContextNumber cn : topics) {
      Decoded expected(cn);
      TopicBuffer got = walk.Decode(cn);
      ASSERT_EQ(got.bytes == nullptr, expected.bytes.empty()) << std::hex << cn;
      if (got.bytes) {
        EXPECT_EQ(Bytes(got.bytes, got.bytes + got.size), expected.bytes) << std::hex << cn;
      }
    }
    std::reverse(topics.begin(), topics.end());  // backwards: every read leaves the window
  }

  // Topic 8 is decoded beside topic 7, and must not be given once the database has closed.
  EXPECT_NE(walk.Decode(MakeContextNumber(database, kTopicNumberForm | 6)).bytes, nullptr);
  EXPECT_NE(walk.Decode(MakeContextNumber(database, kTopicNumberForm | 7)).bytes, nullptr);
  CloseDatabase(first);
  ASSERT_FALSE(IsOpenError(OpenDatabase(Write("again.hlp", DamagedDatabase()).c_str())));
  EXPECT_EQ(walk.Decode(MakeContextNumber(database, kTopicNumberForm | 8)).bytes, nullptr);
  EXPECT_EQ(walk.Decode(MakeContextNumber(database, kTopicNumberForm)).bytes, nullptr);
}

}  // namespace
