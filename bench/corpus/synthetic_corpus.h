// SPDX-License-Identifier: MIT
// The synthetic corpus's text, shared by tarn_corpus and the compiler's tests: English-like
// topics drawn from a fixed vocabulary by Zipf's law, with colours and hotspots, the same
// from the same seed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "platform/kernel/ascii.h"

namespace synthetic {

// Makes the corpus text from one stream of pseudo-random numbers. Vocabulary takes its made-up
// words from the stream first, and MakeTopic then draws words, colours, hotspots and punctuation
// from the same one. Each draw moves the shared state, so a draw added, dropped or moved changes
// the text that follows it. MakeTopic returns the topic for the compiler and appends its body
// lines to a plain copy.
struct Random {
  std::uint64_t state;
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // From 0 to n - 1; n must not be 0, since it divides.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  // The top 53 bits over 2^53: a double holds each such value exactly, and the result is at least
  // 0 and always below 1, which Draw relies on.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

constexpr const char* kCommonWords[] = {
    "the",    "of",      "and",      "to",       "a",      "in",     "is",    "it",     "you",
    "that",   "he",      "was",      "for",      "on",     "are",    "with",  "as",     "his",
    "they",   "be",      "at",       "one",      "have",   "this",   "from",  "or",     "had",
    "by",     "word",    "but",      "what",     "some",   "we",     "can",   "out",    "other",
    "were",   "all",     "there",    "when",     "up",     "use",    "your",  "how",    "said",
    "an",     "each",    "she",      "which",    "do",     "their",  "time",  "if",     "will",
    "way",    "about",   "many",     "then",     "them",   "write",  "would", "like",   "so",
    "these",  "her",     "long",     "make",     "thing",  "see",    "him",   "two",    "has",
    "look",   "more",    "day",      "could",    "go",     "come",   "did",   "number", "sound",
    "no",     "most",    "people",   "my",       "over",   "know",   "water", "than",   "call",
    "first",  "who",     "may",      "down",     "side",   "been",   "now",   "find",   "any",
    "new",    "work",    "part",     "take",     "get",    "place",  "made",  "live",   "where",
    "after",  "back",    "little",   "only",     "round",  "man",    "year",  "came",   "show",
    "every",  "good",    "me",       "give",     "our",    "under",  "name",  "very",   "through",
    "just",   "form",    "sentence", "great",    "think",  "say",    "help",  "low",    "line",
    "differ", "turn",    "cause",    "much",     "mean",   "before", "move",  "right",  "boy",
    "old",    "too",     "same",     "tell",     "does",   "set",    "three", "want",   "air",
    "well",   "also",    "play",     "small",    "end",    "put",    "home",  "read",   "hand",
    "port",   "large",   "spell",    "add",      "even",   "land",   "here",  "must",   "big",
    "high",   "such",    "follow",   "act",      "why",    "ask",    "topic", "window", "database",
    "file",   "screen",  "key",      "menu",     "search", "print",  "open",  "close",  "printer",
    "option", "command", "table",    "contents", "select", "press",  "text",
};

constexpr const char* kSyllables[] = {
    "ar",   "be", "con", "de",  "en",  "er",  "ex", "fa",  "ge", "in", "ing", "ion",  "ka",  "la",
    "ment", "mo", "na",  "or",  "pre", "pro", "ra", "re",  "sa", "ta", "ter", "ti",   "to",  "un",
    "ver",  "vi", "al",  "ble", "cal", "com", "di", "ful", "ic", "is", "ly",  "ness", "per", "sub",
};

// Words ranked from most to least frequent, drawn with Zipf's law (weight 1 / rank).
class Vocabulary {
 public:
  explicit Vocabulary(Random* random) {
    for (const char* word : kCommonWords) words_.push_back(word);
    // Made-up words of two to four syllables fill the lower ranks. Repeats are not looked for, so
    // one word may hold several ranks.
    while (words_.size() < 6000) {
      std::string word;
      std::size_t syllables = 2 + random->Below(3);
      for (std::size_t i = 0; i < syllables; ++i)
        word += kSyllables[random->Below(std::size(kSyllables))];
      words_.push_back(word);
    }
    double total = 0;
    for (std::size_t rank = 1; rank <= words_.size(); ++rank) {
      total += 1.0 / static_cast<double>(rank);
      cumulative_.push_back(total);
    }
    // Dividing by the total makes the last entry exactly 1. With three words the weights 1, 1/2
    // and 1/3 would give 0.545, 0.818 and 1.
    for (double& c : cumulative_) c /= total;
  }
  // Binary search for the first cumulative entry not below u. With the entries 0.545, 0.818 and 1,
  // u = 0.6 narrows to index 1, the second word. As u is below 1 and the last entry is 1, there is
  // always such an entry.
  const std::string& Draw(Random* random) const {
    double u = random->Unit();
    std::size_t low = 0;
    std::size_t high = cumulative_.size() - 1;
    while (low < high) {
      std::size_t mid = (low + high) / 2;
      if (cumulative_[mid] < u)
        low = mid + 1;
      else
        high = mid;
    }
    return words_[low];
  }

 private:
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

struct Options {
  std::filesystem::path directory;
  // The counts of databases and topics also bound the targets that MakeTopic draws for hotspots,
  // so both must be above 0.
  int databases = 100;
  int topics = 500;
  // Body lines only: a topic also has its title and a closing blank line.
  int lines = 20;
  std::uint64_t seed = 1;
  bool fast = false;  // coded in one fast pass, for corpora whose size matters, not their bytes
};

// Names topics and hotspot targets alike, such as d3.t17, so that a target matches the context of
// the topic it means.
inline std::string ContextName(int database, int topic) {
  char name[32];
  std::snprintf(name, sizeof name, "d%d.t%d", database, topic);
  return name;
}

// One topic: a title, then wrapped sentences, some words coloured and some hotspots.
inline compiler::TopicSource MakeTopic(const Options& options, const Vocabulary& vocabulary,
                                       Random* random, int database, int topic,
                                       std::string* plain) {
  compiler::TopicSource topicSource;
  topicSource.contexts.push_back(ContextName(database, topic));
  if (topic % 5 == 0) topicSource.contexts.push_back("alias." + ContextName(database, topic));
  compiler::LineSource title;
  title.text = ":n";
  for (int w = 0; w < 3; ++w) title.text += " " + vocabulary.Draw(random);
  topicSource.lines.push_back(title);
  for (int l = 0; l < options.lines; ++l) {
    compiler::LineSource line;
    std::size_t plainRun = 0;
    bool sentenceStart = l == 0 || random->Below(3) == 0;
    while (line.text.size() < 60) {
      std::string word = vocabulary.Draw(random);
      if (sentenceStart) word[0] = ascii::Upper(word[0]);
      sentenceStart = false;
      if (!line.text.empty()) line.text += ' ';
      std::size_t start = line.text.size();
      std::size_t roll = random->Below(40);
      line.text += word;
      if (roll == 0) {  // a hotspot to another topic of the corpus
        compiler::HotspotSource hotspot;
        hotspot.firstColumn = static_cast<std::uint8_t>(start + 1);
        hotspot.lastColumn = static_cast<std::uint8_t>(line.text.size());
        // Drawn one after the other: the order of a call's arguments is the compiler's choice.
        int targetDatabase =
            static_cast<int>(random->Below(static_cast<std::size_t>(options.databases)));
        int targetTopic = static_cast<int>(random->Below(static_cast<std::size_t>(options.topics)));
        hotspot.target = ContextName(targetDatabase, targetTopic);
        line.hotspots.push_back(hotspot);
      }
      if (roll <= 1) {  // hotspots and a few other words in colour
        if (start > plainRun)
          line.pairs.push_back({0, static_cast<std::uint8_t>(start - plainRun)});
        line.pairs.push_back(
            {static_cast<std::uint8_t>(roll == 0 ? 2 : 1), static_cast<std::uint8_t>(word.size())});
        plainRun = line.text.size();
      }
      if (random->Below(8) == 0) {
        line.text += random->Below(3) == 0 ? "," : ".";
        sentenceStart = line.text.back() == '.';
      }
    }
    *plain += line.text + "\n";
    topicSource.lines.push_back(line);
  }
  topicSource.lines.emplace_back();  // a blank line ends every page
  *plain += "\n";
  return topicSource;
}

}  // namespace synthetic
