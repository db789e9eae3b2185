// tarn_corpus: writes a synthetic corpus for the speed measurements, the same from the
// same seed. DIR/db000.hlp ... hold N databases of M topics of English-like text with
// colours and hotspots; DIR/text/db000.txt ... the same text lines as plain text, for
// grep and gzip; DIR/lookup.hlp one database of 5,000 context strings.
//
//   tarn_corpus DIR [--databases N] [--topics M] [--lines L] [--seed S]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <platform/ascii.h>
#include <vector>

#include "compiler/compiler.h"

namespace {

namespace fs = std::filesystem;

struct Random {
  std::uint64_t state;
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

constexpr const char* kCommonWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "he", "was", "for", "on",
    "are", "with", "as", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had",
    "by", "word", "but", "what", "some", "we", "can", "out", "other", "were", "all", "there",
    "when", "up", "use", "your", "how", "said", "an", "each", "she", "which", "do", "their",
    "time", "if", "will", "way", "about", "many", "then", "them", "write", "would", "like", "so",
    "these", "her", "long", "make", "thing", "see", "him", "two", "has", "look", "more", "day",
    "could", "go", "come", "did", "number", "sound", "no", "most", "people", "my", "over", "know",
    "water", "than", "call", "first", "who", "may", "down", "side", "been", "now", "find", "any",
    "new", "work", "part", "take", "get", "place", "made", "live", "where", "after", "back",
    "little", "only", "round", "man", "year", "came", "show", "every", "good", "me", "give",
    "our", "under", "name", "very", "through", "just", "form", "sentence", "great", "think",
    "say", "help", "low", "line", "differ", "turn", "cause", "much", "mean", "before", "move",
    "right", "boy", "old", "too", "same", "tell", "does", "set", "three", "want", "air", "well",
    "also", "play", "small", "end", "put", "home", "read", "hand", "port", "large", "spell",
    "add", "even", "land", "here", "must", "big", "high", "such", "follow", "act", "why", "ask",
    "topic", "window", "database", "file", "screen", "key", "menu", "search", "print", "open",
    "close", "printer", "option", "command", "table", "contents", "select", "press", "text",
};

constexpr const char* kSyllables[] = {
    "ar", "be", "con", "de", "en", "er", "ex", "fa", "ge", "in", "ing", "ion", "ka", "la",
    "ment", "mo", "na", "or", "pre", "pro", "ra", "re", "sa", "ta", "ter", "ti", "to", "un",
    "ver", "vi", "al", "ble", "cal", "com", "di", "ful", "ic", "is", "ly", "ness", "per", "sub",
};

// Words ranked from most to least frequent, drawn with Zipf's law (weight 1 / rank).
class Vocabulary {
 public:
  explicit Vocabulary(Random* random) {
    for (const char* word : kCommonWords) words_.push_back(word);
    while (words_.size() < 6000) {
      std::string word;
      std::size_t syllables = 2 + random->Below(3);
      for (std::size_t i = 0; i < syllables; ++i) word += kSyllables[random->Below(std::size(kSyllables))];
      words_.push_back(word);
    }
    double total = 0;
    for (std::size_t rank = 1; rank <= words_.size(); ++rank) {
      total += 1.0 / static_cast<double>(rank);
      cumulative_.push_back(total);
    }
    for (double& c : cumulative_) c /= total;
  }
  const std::string& Draw(Random* random) const {
    double u = random->Unit();
    std::size_t low = 0;
    std::size_t high = cumulative_.size() - 1;
    while (low < high) {
      std::size_t mid = (low + high) / 2;
      if (cumulative_[mid] < u) low = mid + 1; else high = mid;
    }
    return words_[low];
  }

 private:
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

struct Options {
  fs::path directory;
  int databases = 100;
  int topics = 500;
  int lines = 20;
  std::uint64_t seed = 1;
};

std::string ContextName(int database, int topic) {
  char name[32];
  std::snprintf(name, sizeof name, "d%d.t%d", database, topic);
  return name;
}

// One topic: a title, then wrapped sentences, some words coloured and some hotspots.
compiler::TopicSpec MakeTopic(const Options& options, const Vocabulary& vocabulary, Random* random,
                              int database, int topic, std::string* plain) {
  compiler::TopicSpec topicSource;
  topicSource.contexts.push_back(ContextName(database, topic));
  if (topic % 5 == 0) topicSource.contexts.push_back("alias." + ContextName(database, topic));
  compiler::LineSpec title;
  title.text = ":n";
  for (int w = 0; w < 3; ++w) title.text += " " + vocabulary.Draw(random);
  topicSource.lines.push_back(title);
  for (int l = 0; l < options.lines; ++l) {
    compiler::LineSpec line;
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
        compiler::HotspotSpec hotspot;
        hotspot.firstColumn = static_cast<std::uint8_t>(start + 1);
        hotspot.lastColumn = static_cast<std::uint8_t>(line.text.size());
        hotspot.target = ContextName(static_cast<int>(random->Below(static_cast<std::size_t>(options.databases))),
                                     static_cast<int>(random->Below(static_cast<std::size_t>(options.topics))));
        line.hotspots.push_back(hotspot);
      }
      if (roll <= 1) {  // hotspots and a few other words in colour
        if (start > plainRun) line.pairs.push_back({0, static_cast<std::uint8_t>(start - plainRun)});
        line.pairs.push_back({static_cast<std::uint8_t>(roll == 0 ? 2 : 1), static_cast<std::uint8_t>(word.size())});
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

bool WriteBytes(const fs::path& path, const void* data, std::size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && ok;
}

bool BuildAndWrite(const compiler::HelpSource& source, const fs::path& path) {
  std::vector<std::uint8_t> file;
  compiler::BuildReport report;
  std::string error;
  if (!compiler::BuildHelpFile(source, {}, &file, &report, &error)) {
    std::fprintf(stderr, "tarn_corpus: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return WriteBytes(path, file.data(), file.size());
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    auto value = [&](long* into) {
      if (i + 1 >= argc) return false;
      *into = std::strtol(argv[++i], nullptr, 10);
      return *into > 0;
    };
    long number = 0;
    if (std::strcmp(argv[i], "--databases") == 0 && value(&number)) options->databases = static_cast<int>(number);
    else if (std::strcmp(argv[i], "--topics") == 0 && value(&number)) options->topics = static_cast<int>(number);
    else if (std::strcmp(argv[i], "--lines") == 0 && value(&number)) options->lines = static_cast<int>(number);
    else if (std::strcmp(argv[i], "--seed") == 0 && value(&number)) options->seed = static_cast<std::uint64_t>(number);
    else if (argv[i][0] != '-' && options->directory.empty()) options->directory = argv[i];
    else return false;
  }
  return !options->directory.empty() && options->topics <= 16000;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs("usage: tarn_corpus DIR [--databases N] [--topics M] [--lines L] [--seed S]\n", stderr);
    return 2;
  }
  fs::create_directories(options.directory / "text");
  Random random{options.seed};
  Vocabulary vocabulary(&random);
  for (int d = 0; d < options.databases; ++d) {
    compiler::HelpSource source;
    source.databases.emplace_back();
    char name[16];
    std::snprintf(name, sizeof name, "db%03d", d);
    source.databases[0].name = name;
    std::string plain;
    for (int t = 0; t < options.topics; ++t)
      source.databases[0].topics.push_back(MakeTopic(options, vocabulary, &random, d, t, &plain));
    if (!BuildAndWrite(source, options.directory / (std::string(name) + ".hlp")) ||
        !WriteBytes(options.directory / "text" / (std::string(name) + ".txt"), plain.data(), plain.size()))
      return 1;
  }
  compiler::HelpSource lookup;
  lookup.databases.emplace_back();
  lookup.databases[0].name = "lookup";
  for (int t = 0; t < 5000; ++t) {
    compiler::TopicSpec topic;
    char context[32];
    std::snprintf(context, sizeof context, "entry.%04d", t);
    topic.contexts.push_back(context);
    topic.lines.push_back({std::string("Entry ") + context, {}, {}});
    lookup.databases[0].topics.push_back(topic);
  }
  return BuildAndWrite(lookup, options.directory / "lookup.hlp") ? 0 : 1;
}
