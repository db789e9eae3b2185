// SPDX-License-Identifier: MIT
// The fast and the smallest coder of topic text.
//
// The smallest coder works in rounds. Each round parses every topic optimally under the
// code lengths that the previous round's streams gave, measures the exact stored size,
// and keeps the smallest round. Between rounds it scores every keyword by what it saves
// against parsing its text without it, drops those that do not pay for their table entry,
// fills the free numbers with candidates (strings of two adjacent steps of the parse,
// and for real text repeated strings found by a suffix array) taken greedily by what they
// save where they occur, and numbers the keywords again: dealt by use, then pairs of
// numbers swapped while the symbol frequencies say the stream gets shorter. The better of
// the two searches then has its weakest keywords exchanged for longer candidates, each
// exchange judged by parsing again where either string occurs, and its numbers are
// searched once more in full. All arithmetic is on integers and every order has a
// tie-break, so the same topics give the same bytes everywhere.
#include "smallest_coder.h"

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "format/layout.h"
#include "optimal_parse.h"

namespace compiler {

namespace {

// The exchanges after the rounds gain more than the rounds past 16 did, in less time.
constexpr int kMostRounds = 16;
constexpr int kRoundsWithoutGain = 8;
constexpr int kRoundsOfLengthsOnly = 3;
// Between rounds only the most used keywords have their numbers swapped, once over; the
// best round's numbers are searched in full.
constexpr std::size_t kSwappedInRounds = 256;
constexpr int kRenumberingPasses = 3;
// The holes of the numbering take one byte each.
constexpr std::size_t kKeywordTableBudget = kMostKeywordTableBytes - kMostKeywords;
// Costs of a stretch of text are kept in 1/256 bits, so that a step's cost can be spread
// over its bytes without fractions.
constexpr std::uint64_t kCostScale = 256;
constexpr std::size_t kMostRepeatCandidates = 4096;
constexpr std::size_t kShortestRepeat = 3;
constexpr std::size_t kRepeatOccurrencesPerByte = 4;
// The exchanges: passes at most, candidates tried a pass (the best by estimate; those
// further down the list were seldom taken), keywords weighed as the ones to give way (the
// more used save more), steps of the parse joined into one candidate, and the bytes
// parsed again either side of an occurrence.
constexpr int kExchangePasses = 6;
constexpr std::size_t kExchangeCandidates = 600;
constexpr std::size_t kMostWeighedUses = 32;
constexpr std::size_t kLongestStepRun = 16;
// Each run is a 24-byte entry while they are sorted: a large database takes shorter runs.
constexpr std::size_t kMostStepRuns = std::size_t{1} << 20;
// Runs are gathered a share of them at a time, of at least this many.
constexpr std::size_t kFewestSharedRuns = std::size_t{1} << 16;
constexpr std::uint32_t kExchangeMargin = 32;

using Lengths = std::array<std::uint32_t, 256>;

std::uint64_t KeywordTableBytes(const std::vector<std::string>& keywords) {
  std::uint64_t bytes = 0;
  for (const std::string& keyword : keywords) bytes += 1 + keyword.size();
  return bytes;
}

std::array<std::uint64_t, 256> FrequenciesOf(
    const std::vector<std::vector<std::uint8_t>>& streams) {
  std::array<std::uint64_t, 256> frequencies{};
  for (const auto& stream : streams)
    for (std::uint8_t byte : stream) ++frequencies[byte];
  return frequencies;
}

std::uint64_t StoredSize(const CodedText& coded, bool huffman, HuffmanCode* code) {
  std::uint64_t bytes = KeywordTableBytes(coded.keywords);
  if (!huffman) {
    for (const auto& stream : coded.streams) bytes += 2 + stream.size();
    return bytes;
  }
  *code = BuildHuffmanCode(FrequenciesOf(coded.streams));
  bytes += 2 * code->tree.size();
  for (const auto& stream : coded.streams) {
    std::uint64_t bits = 0;
    for (std::uint8_t byte : stream) bits += code->lengths[byte];
    bytes += 2 + (bits + 7) / 8;
  }
  return bytes;
}

// The parser's cost of each byte: its code length, and for a byte the code does not hold
// yet a little more than the longest code.
Lengths LengthsFor(const HuffmanCode& code, bool huffman) {
  Lengths lengths;
  lengths.fill(8);
  if (!huffman) return lengths;
  std::uint32_t longest = 0;
  for (int b = 0; b < 256; ++b) longest = std::max<std::uint32_t>(longest, code.lengths[b]);
  bool single = code.tree.size() == 1;
  for (int b = 0; b < 256; ++b) {
    bool present = code.lengths[b] > 0 || (single && code.tree[0] == (0x8000 | b));
    lengths[b] = present ? code.lengths[b] : longest + 2;
  }
  return lengths;
}

struct ParsedTopic {
  std::vector<Token> tokens;
};

std::uint64_t TokenCost(const Token& token, const std::uint8_t* bytes, const StepCosts& costs) {
  std::size_t length = token.to - token.from;
  switch (token.kind) {
    case TokenKind::kLiteral:
      return costs.literal[bytes[token.from]];
    case TokenKind::kKeyword:
      return KeywordCost(costs, token.keyword, false);
    case TokenKind::kKeywordSpace:
      return KeywordCost(costs, token.keyword, true);
    case TokenKind::kSpaceRun:
      return costs.spaceRun[length];
    case TokenKind::kByteRun:
      return costs.byteRun + costs.operand[bytes[token.from]] + costs.operand[length];
  }
  return 0;
}

// The scaled cost of a topic's bytes [0, i) as its parse spends them, size + 1 entries,
// kept modulo 2^32: only stretches of a candidate's length (and a space) are measured,
// and those cost far less than 2^32, so the difference of two entries is exact.
using CostsBefore = std::vector<std::uint32_t>;

void SpreadCosts(const DecodedTopic& topic, const std::vector<Token>& tokens,
                 const StepCosts& costs, CostsBefore* before) {
  before->assign(topic.bytes.size() + 1, 0);
  for (const Token& token : tokens) {
    std::uint64_t total = TokenCost(token, topic.bytes.data(), costs) * kCostScale;
    std::uint64_t length = token.to - token.from;
    for (std::uint32_t at = token.from; at < token.to; ++at) {
      std::uint64_t share = total / length + (at + 1 == token.to ? total % length : 0);
      (*before)[at + 1] = static_cast<std::uint32_t>((*before)[at] + share);
    }
  }
}

// Every topic's costs, made when a search of candidates needs them and dropped after.
std::vector<CostsBefore> SpreadAllCosts(const std::vector<DecodedTopic>& topics,
                                        const std::vector<ParsedTopic>& parsed,
                                        const StepCosts& costs) {
  std::vector<CostsBefore> before(topics.size());
  for (std::size_t t = 0; t < topics.size(); ++t)
    SpreadCosts(topics[t], parsed[t].tokens, costs, &before[t]);
  return before;
}

struct Occurrence {
  std::uint32_t topic;
  std::uint32_t from;
  bool operator<(const Occurrence& other) const {
    return topic != other.topic ? topic < other.topic : from < other.from;
  }
};

// A candidate's occurrences in order, each a varint of its step from the one before:
// twice the bytes on within a topic, or twice the topics on plus one and then its
// position. Most take a byte or two, where a pair of words took eight.
class Occurrences {
 public:
  // `at` comes after every occurrence added so far.
  void Add(Occurrence at) {
    if (count_ > 0 && at.topic == last_.topic) {
      Put(std::uint64_t{at.from - last_.from} << 1);
    } else {
      Put((std::uint64_t{at.topic - last_.topic} << 1) | 1);
      Put(at.from);
    }
    last_ = at;
    ++count_;
  }
  void Seal() { bytes_.shrink_to_fit(); }
  std::size_t size() const { return count_; }
  const Occurrence& back() const { return last_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // Calls visit(occurrence) for each of `count` occurrences coded from `bytes` on.
  template <typename Visit>
  static void ForEachIn(const std::uint8_t* bytes, std::uint32_t count, Visit visit) {
    auto get = [&bytes] {
      std::uint64_t value = 0;
      for (int shift = 0;; shift += 7) {
        std::uint8_t byte = *bytes++;
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) return value;
      }
    };
    Occurrence at{0, 0};
    for (std::uint32_t n = 0; n < count; ++n) {
      std::uint64_t step = get();
      if (step & 1) {
        at.topic += static_cast<std::uint32_t>(step >> 1);
        at.from = static_cast<std::uint32_t>(get());
      } else {
        at.from += static_cast<std::uint32_t>(step >> 1);
      }
      visit(at);
    }
  }
  template <typename Visit>
  void ForEach(Visit visit) const {
    ForEachIn(bytes_.data(), count_, visit);
  }

 private:
  void Put(std::uint64_t value) {
    for (; value >= 0x80; value >>= 7) bytes_.push_back(static_cast<std::uint8_t>(value | 0x80));
    bytes_.push_back(static_cast<std::uint8_t>(value));
  }
  std::vector<std::uint8_t> bytes_;
  std::uint32_t count_ = 0;
  Occurrence last_{0, 0};
};

// A candidate's text and occurrences where they are held, by a Candidate or a pool.
struct CandidateView {
  std::string_view text;
  const std::uint8_t* occurrenceBytes;
  std::uint32_t occurrenceCount;
  template <typename Visit>
  void ForEachOccurrence(Visit visit) const {
    Occurrences::ForEachIn(occurrenceBytes, occurrenceCount, visit);
  }
};

struct Candidate {
  std::string text;
  Occurrences occurrences;
  CandidateView View() const {
    return {text, occurrences.bytes().data(), static_cast<std::uint32_t>(occurrences.size())};
  }
};

// Candidates held end to end, texts and occurrences in one buffer: the steps of a parse
// give many, most of them found a few times, and one allocation each cost more than
// their occurrences.
class CandidatePool {
 public:
  void Add(const Candidate& candidate) {
    entries_.push_back({static_cast<std::uint32_t>(bytes_.size()),
                        static_cast<std::uint32_t>(candidate.occurrences.size()),
                        static_cast<std::uint8_t>(candidate.text.size())});
    bytes_.insert(bytes_.end(), candidate.text.begin(), candidate.text.end());
    const std::vector<std::uint8_t>& occurrences = candidate.occurrences.bytes();
    bytes_.insert(bytes_.end(), occurrences.begin(), occurrences.end());
  }
  // In the order of their texts, which differ.
  void Sort() {
    bytes_.shrink_to_fit();
    entries_.shrink_to_fit();
    std::sort(entries_.begin(), entries_.end(),
              [this](const Entry& a, const Entry& b) { return TextOf(a) < TextOf(b); });
  }
  std::size_t size() const { return entries_.size(); }
  CandidateView operator[](std::size_t i) const {
    const Entry& entry = entries_[i];
    return {TextOf(entry), bytes_.data() + entry.at + entry.textLength, entry.count};
  }

 private:
  struct Entry {
    std::uint32_t at;  // of its text, its occurrences following
    std::uint32_t count;
    std::uint8_t textLength;  // at most kMostKeywordBytes
  };
  std::string_view TextOf(const Entry& entry) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + entry.at, entry.textLength};
  }
  std::vector<std::uint8_t> bytes_;
  std::vector<Entry> entries_;
};

// Where each topic's bytes begin in all topics' bytes end to end, and where they end.
std::vector<std::uint32_t> TopicStarts(const std::vector<DecodedTopic>& topics) {
  std::vector<std::uint32_t> starts{0};
  for (const DecodedTopic& topic : topics)
    starts.push_back(starts.back() + static_cast<std::uint32_t>(topic.bytes.size()));
  return starts;
}

Occurrence Locate(const std::vector<std::uint32_t>& starts, std::uint32_t position) {
  auto topic = static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), position) -
                                          starts.begin() - 1);
  return {topic, position - starts[topic]};
}

// The suffixes of all topics, as positions in their bytes end to end, ordered by their
// first 128 bytes (a suffix ends with its topic), ties in position order: a counting sort
// by the first two bytes, then prefix doubling within the groups still tied, so that
// repetitive text costs no more than any other. Besides the order it holds a rank and a
// byte for each position, and a group's keys while the group is sorted.
std::vector<std::uint32_t> SortedSuffixes(const std::vector<DecodedTopic>& topics,
                                          const std::vector<std::uint32_t>& starts) {
  const std::size_t count = starts.back();
  // The bytes from each suffix to the end of its topic, as far as the doubling looks.
  std::vector<std::uint8_t> left(count);
  auto firstTwo = [&](const std::vector<std::uint8_t>& bytes, std::size_t from) {
    return std::size_t{bytes[from]} * 257 + (from + 1 < bytes.size() ? bytes[from + 1] + 1u : 0u);
  };
  constexpr std::size_t kFirstTwoKeys = 256 * 257;
  std::vector<std::uint32_t> bucket(kFirstTwoKeys + 1, 0);
  for (const DecodedTopic& topic : topics)
    for (std::size_t from = 0; from < topic.bytes.size(); ++from)
      ++bucket[firstTwo(topic.bytes, from) + 1];
  for (std::size_t k = 1; k <= kFirstTwoKeys; ++k) bucket[k] += bucket[k - 1];
  // A group's rank is where it begins in the order; `head` marks those beginnings.
  std::vector<std::uint32_t> order(count);
  std::vector<std::uint32_t> rank(count);
  std::vector<bool> head(count + 1, false);
  head[count] = true;
  for (std::size_t k = 0; k < kFirstTwoKeys; ++k)
    if (bucket[k] != bucket[k + 1]) head[bucket[k]] = true;
  for (std::size_t t = 0; t < topics.size(); ++t) {
    const auto& bytes = topics[t].bytes;
    for (std::size_t from = 0; from < bytes.size(); ++from) {
      const std::uint32_t i = starts[t] + static_cast<std::uint32_t>(from);
      rank[i] = bucket[firstTwo(bytes, from)];
      left[i] = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size() - from, 255));
    }
  }
  for (std::size_t t = 0; t < topics.size(); ++t)
    for (std::size_t from = 0; from < topics[t].bytes.size(); ++from)
      order[bucket[firstTwo(topics[t].bytes, from)]++] =
          starts[t] + static_cast<std::uint32_t>(from);
  GiveBack(&bucket);
  std::vector<std::uint64_t> keys;  // the rank `span` bytes on plus one (0 past the end), position
  for (std::size_t span = 2; span * 2 <= kMostKeywordBytes + 1; span *= 2) {
    bool tied = false;
    for (std::size_t first = 0; first < count;) {
      std::size_t end = first + 1;
      while (!head[end]) ++end;
      if (end - first >= 2) {
        keys.clear();
        for (std::size_t j = first; j < end; ++j) {
          const std::uint32_t i = order[j];
          const std::uint64_t next = span < left[i] ? std::uint64_t{rank[i + span]} + 1 : 0;
          keys.push_back(next << 32 | i);
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t j = first; j < end; ++j) {
          order[j] = static_cast<std::uint32_t>(keys[j - first]);
          if (j > first && keys[j - first] >> 32 != keys[j - first - 1] >> 32)
            head[j] = true;
          else if (j > first)
            tied = true;
        }
      }
      first = end;
    }
    if (!tied) break;
    std::uint32_t start = 0;
    for (std::size_t j = 0; j < count; ++j) {
      if (head[j]) start = static_cast<std::uint32_t>(j);
      rank[order[j]] = start;
    }
  }
  return order;
}

// Repeated strings of the topics (up to the longest keyword), from the sorted suffixes
// and their longest common prefixes: for each interval of suffixes sharing a prefix,
// that prefix and where it occurs. The most promising by length times occurrences are
// kept, and no more occurrences in all than a few times the text's bytes.
std::vector<Candidate> RepeatedStrings(const std::vector<DecodedTopic>& topics) {
  const std::vector<std::uint32_t> starts = TopicStarts(topics);
  const std::vector<std::uint32_t> suffixes = SortedSuffixes(topics, starts);
  auto view = [&](std::uint32_t position) {
    Occurrence o = Locate(starts, position);
    const auto& bytes = topics[o.topic].bytes;
    std::size_t length = std::min(kMostKeywordBytes, bytes.size() - o.from);
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + o.from, length);
  };
  auto commonPrefix = [&](std::uint32_t a, std::uint32_t b) {
    std::string_view x = view(a);
    std::string_view y = view(b);
    std::size_t n = 0;
    while (n < x.size() && n < y.size() && x[n] == y[n]) ++n;
    return n;
  };
  struct Interval {
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t prefix;  // at most kMostKeywordBytes
  };
  auto worth = [](const Interval& v) { return std::size_t{v.last - v.first} * v.prefix; };
  auto better = [&](const Interval& a, const Interval& b) {
    if (worth(a) != worth(b)) return worth(a) > worth(b);
    return a.first != b.first ? a.first < b.first : a.prefix > b.prefix;
  };
  // No more than the candidates taken can be taken: the best of them are kept as they
  // are found, in a heap with the least promising on top.
  std::vector<Interval> intervals;
  auto offer = [&](const Interval& v) {
    if (intervals.size() == kMostRepeatCandidates && !better(v, intervals.front())) return;
    intervals.push_back(v);
    std::push_heap(intervals.begin(), intervals.end(), better);
    if (intervals.size() <= kMostRepeatCandidates) return;
    std::pop_heap(intervals.begin(), intervals.end(), better);
    intervals.pop_back();
  };
  std::vector<std::pair<std::size_t, std::size_t>> open;  // (prefix, first suffix)
  for (std::size_t i = 1; i <= suffixes.size(); ++i) {
    std::size_t prefix = i < suffixes.size() ? commonPrefix(suffixes[i - 1], suffixes[i]) : 0;
    std::size_t first = i - 1;
    while (!open.empty() && open.back().first > prefix) {
      first = open.back().second;
      if (open.back().first >= kShortestRepeat)
        offer({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(i - 1),
               static_cast<std::uint8_t>(open.back().first)});
      open.pop_back();
    }
    if (prefix > 0 && (open.empty() || open.back().first < prefix))
      open.emplace_back(prefix, first);
  }
  std::sort(intervals.begin(), intervals.end(), better);
  std::vector<Candidate> candidates;
  std::vector<std::uint32_t> positions;
  std::size_t occurrences = 0;
  for (const Interval& v : intervals) {
    if (candidates.size() == kMostRepeatCandidates) break;
    occurrences += v.last - v.first + 1;
    if (occurrences > kRepeatOccurrencesPerByte * suffixes.size()) break;
    Candidate candidate;
    candidate.text = std::string(view(suffixes[v.first]).substr(0, v.prefix));
    positions.assign(suffixes.begin() + v.first, suffixes.begin() + v.last + 1);
    std::sort(positions.begin(), positions.end());
    Occurrence at = Locate(starts, positions.front());
    for (std::uint32_t position : positions) {
      while (position >= starts[at.topic + 1]) ++at.topic;
      candidate.occurrences.Add({at.topic, position - starts[at.topic]});
    }
    candidate.occurrences.Seal();
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

struct StepRun {
  std::uint64_t hash;
  std::uint32_t topic;
  std::uint16_t from;  // a topic holds fewer than 64 KB
  std::uint8_t length;
  Occurrence At() const { return {topic, from}; }
};

// Calls visit(candidate) for each string that two or more of the runs are.
template <typename Visit>
void VisitRuns(const std::vector<DecodedTopic>& topics, std::vector<StepRun>* runs, Visit visit) {
  std::vector<StepRun>& entries = *runs;
  // Equal strings meet by their hash (the rare string whose hash another one shares is
  // left out), in the order the entries came in: by position, then by length. Sorted in
  // place, so that the entries are not held twice.
  std::sort(entries.begin(), entries.end(), [](const StepRun& a, const StepRun& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.topic != b.topic) return a.topic < b.topic;
    return a.from != b.from ? a.from < b.from : a.length < b.length;
  });
  auto text = [&](const StepRun& e) {
    return std::string_view(reinterpret_cast<const char*>(topics[e.topic].bytes.data()) + e.from,
                            e.length);
  };
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t end = i + 1;
    while (end < entries.size() && entries[end].hash == entries[i].hash) ++end;
    if (end - i >= 2) {
      Candidate candidate{std::string(text(entries[i])), {}};
      for (std::size_t j = i; j < end; ++j)
        if (text(entries[j]) == candidate.text &&
            (candidate.occurrences.size() == 0 || candidate.occurrences.back() < entries[j].At()))
          candidate.occurrences.Add(entries[j].At());
      candidate.occurrences.Seal();
      if (candidate.occurrences.size() >= 2) visit(std::move(candidate));
    }
    i = end;
  }
}

// Calls visit(candidate) for the runs of two to `most` adjacent steps of the parse, each
// as one string wherever the same bytes recur as such a run, in no particular order. A
// trailing space is left off: the keyword form with a space writes it.
template <typename Visit>
void ForEachStepRun(const std::vector<DecodedTopic>& topics, const std::vector<ParsedTopic>& parsed,
                    std::size_t most, Visit visit) {
  // The runs of one share of the hashes at a time, so that about an entry for every 16
  // bytes of text is held: equal strings have equal hashes, so a share holds every
  // occurrence of its strings. The hashes spread evenly, and so do the shares' runs.
  std::size_t textBytes = 0;
  std::size_t runs = 0;
  for (std::uint32_t t = 0; t < topics.size(); ++t) {
    textBytes += topics[t].bytes.size();
    runs += parsed[t].tokens.size() * (most - 1);
  }
  const std::size_t shares = 1 + runs / std::max(kFewestSharedRuns, textBytes / 16);
  std::vector<StepRun> entries;
  entries.reserve(runs / shares + runs / shares / 4);
  for (std::size_t share = 0; share < shares; ++share) {
    entries.clear();
    for (std::uint32_t t = 0; t < topics.size(); ++t) {
      const auto& tokens = parsed[t].tokens;
      const auto& bytes = topics[t].bytes;
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        // FNV-1a over the run so far, and as it was one byte before its end.
        std::uint64_t hash = 14695981039346656037ull;
        std::uint64_t hashBeforeLast = hash;
        const std::uint32_t from = tokens[i].from;
        for (std::size_t n = 1; n <= most && i + n <= tokens.size(); ++n) {
          const std::uint32_t to = tokens[i + n - 1].to;
          if (to - from > kMostKeywordBytes + 1) break;
          for (std::uint32_t at = tokens[i + n - 1].from; at < to; ++at) {
            hashBeforeLast = hash;
            hash = (hash ^ bytes[at]) * 1099511628211ull;
          }
          if (n < 2) continue;
          bool trimmed = to - from > 2 && bytes[to - 1] == ' ';
          std::uint32_t length = to - from - (trimmed ? 1 : 0);
          if (length < 2 || length > kMostKeywordBytes) continue;
          const std::uint64_t runHash = trimmed ? hashBeforeLast : hash;
          if (runHash % shares != share) continue;
          entries.push_back(
              {runHash, t, static_cast<std::uint16_t>(from), static_cast<std::uint8_t>(length)});
        }
      }
    }
    VisitRuns(topics, &entries, visit);
  }
}

// Two adjacent steps of the parse as one string, wherever the pair occurs, in the order
// of their text.
CandidatePool AdjacentSteps(const std::vector<DecodedTopic>& topics,
                            const std::vector<ParsedTopic>& parsed) {
  CandidatePool candidates;
  ForEachStepRun(topics, parsed, 2, [&](Candidate&& candidate) { candidates.Add(candidate); });
  candidates.Sort();
  return candidates;
}

struct Chosen {
  std::string text;
  std::uint64_t uses;
  std::int64_t saving;      // scaled bits
  std::uint64_t spaceUses;  // of `uses`, those before a space
};

// The keywords that save the most, kept ones and new ones alike, as many as the table
// holds. The same string from both lists is kept once.
std::vector<Chosen> Merge(std::vector<Chosen> kept, std::vector<Chosen> found) {
  kept.insert(kept.end(), std::make_move_iterator(found.begin()),
              std::make_move_iterator(found.end()));
  std::sort(kept.begin(), kept.end(), [](const Chosen& a, const Chosen& b) {
    if (a.saving != b.saving) return a.saving > b.saving;
    return a.text != b.text ? a.text < b.text : a.uses > b.uses;
  });
  std::vector<Chosen> chosen;
  std::set<std::string> seen;
  std::uint64_t tableBytes = 0;
  for (Chosen& c : kept) {
    if (chosen.size() == kMostKeywords) break;
    if (tableBytes + 1 + c.text.size() > kKeywordTableBudget) continue;
    if (!seen.insert(c.text).second) continue;
    tableBytes += 1 + c.text.size();
    chosen.push_back(std::move(c));
  }
  return chosen;
}

// What a reference costs (scaled bits) by how often the keyword is used: numbers go by
// use, so a keyword used u times costs about what the current keyword used u times costs.
class ReferenceCosts {
 public:
  void Add(std::uint64_t uses, std::uint64_t cost) { byUse_.emplace_back(uses, cost); }
  void Sort() { std::sort(byUse_.begin(), byUse_.end(), std::greater<>()); }
  std::uint64_t Of(std::uint64_t uses, std::uint64_t fallback) const {
    if (byUse_.empty()) return fallback;
    auto at = std::lower_bound(byUse_.begin(), byUse_.end(),
                               std::pair<std::uint64_t, std::uint64_t>{uses, ~std::uint64_t{0}},
                               std::greater<>());
    return at == byUse_.end() ? byUse_.back().second : at->second;
  }

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> byUse_;  // most used first
};

// A topic's bytes already given to a keyword, a bit each, so that a stretch is checked a
// word at a time.
class Mask {
 public:
  explicit Mask(std::size_t bytes = 0) : words_((bytes + 63) / 64, 0) {}
  bool Taken(std::uint32_t at) const { return (words_[at >> 6] >> (at & 63)) & 1; }
  // No byte of [from, end) is taken.
  bool Untaken(std::uint32_t from, std::uint32_t end) const {
    for (std::uint32_t at = from; at < end;) {
      const std::uint32_t stop = std::min(end, (at | 63) + 1);
      if (words_[at >> 6] & Bits(at, stop)) return false;
      at = stop;
    }
    return true;
  }
  void Take(std::uint32_t from, std::uint32_t end) {
    for (std::uint32_t at = from; at < end;) {
      const std::uint32_t stop = std::min(end, (at | 63) + 1);
      words_[at >> 6] |= Bits(at, stop);
      at = stop;
    }
  }

 private:
  // The bits of [from, stop) within their word, both in one word.
  static std::uint64_t Bits(std::uint32_t from, std::uint32_t stop) {
    const std::uint32_t count = stop - from;
    const std::uint64_t ones = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    return ones << (from & 63);
  }
  std::vector<std::uint64_t> words_;
};

// What a candidate saves where it occurs and where no keyword chosen before it lies: the
// parse's cost of each occurrence (and of a space after it) against a reference, less
// its table entry.
std::int64_t SavingInContext(const CandidateView& candidate,
                             const std::vector<DecodedTopic>& topics,
                             const std::vector<CostsBefore>& costs, const std::vector<Mask>& taken,
                             const ReferenceCosts& references, std::uint64_t fallback,
                             std::uint64_t* uses, std::uint64_t* spaceUses) {
  std::int64_t saving = -static_cast<std::int64_t>(8 * kCostScale * (candidate.text.size() + 1));
  std::uint32_t length = static_cast<std::uint32_t>(candidate.text.size());
  Occurrence last{~0u, 0};
  *uses = 0;
  *spaceUses = 0;
  candidate.ForEachOccurrence([&](const Occurrence& o) {
    if (o.topic == last.topic && o.from < last.from + length) return;
    const auto& mask = taken[o.topic];
    std::uint32_t end = o.from + length;
    if (!mask.Untaken(o.from, end)) return;
    const CostsBefore& before = costs[o.topic];
    if (end < topics[o.topic].bytes.size() && topics[o.topic].bytes[end] == ' ' &&
        !mask.Taken(end)) {
      ++end;
      ++*spaceUses;
    }
    saving += static_cast<std::uint32_t>(before[end] - before[o.from]);
    ++*uses;
    last = o;
  });
  return saving - static_cast<std::int64_t>(*uses * references.Of(*uses, fallback));
}

void Take(const CandidateView& candidate, const std::vector<DecodedTopic>& topics,
          std::vector<Mask>* taken) {
  std::uint32_t length = static_cast<std::uint32_t>(candidate.text.size());
  candidate.ForEachOccurrence([&](const Occurrence& o) {
    auto& mask = (*taken)[o.topic];
    std::uint32_t end = o.from + length;
    if (!mask.Untaken(o.from, end)) return;
    if (end < topics[o.topic].bytes.size() && topics[o.topic].bytes[end] == ' ') ++end;
    mask.Take(o.from, end);
  });
}

// Lazy greedy: a candidate's saving only falls as others are taken, so the best one whose
// fresh saving still beats every stale one is the best now.
void TakeGreedily(const std::vector<CandidateView>& candidates,
                  const std::vector<DecodedTopic>& topics, const std::vector<CostsBefore>& costs,
                  const ReferenceCosts& references, std::uint64_t reference, std::size_t slots,
                  std::vector<Mask>* taken, std::vector<Chosen>* chosen) {
  using Entry = std::pair<std::int64_t, std::size_t>;  // saving, then the lower index first
  auto lower = [](const Entry& a, const Entry& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  };
  std::priority_queue<Entry, std::vector<Entry>, decltype(lower)> queue(lower);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::uint64_t uses = 0;
    std::uint64_t spaceUses = 0;
    std::int64_t saving = SavingInContext(candidates[i], topics, costs, *taken, references,
                                          reference, &uses, &spaceUses);
    if (saving > 0) queue.emplace(saving, i);
  }
  while (!queue.empty() && slots > 0) {
    auto [stale, i] = queue.top();
    queue.pop();
    std::uint64_t uses = 0;
    std::uint64_t spaceUses = 0;
    std::int64_t saving = SavingInContext(candidates[i], topics, costs, *taken, references,
                                          reference, &uses, &spaceUses);
    if (saving <= 0) continue;
    if (!queue.empty() && saving < queue.top().first) {
      queue.emplace(saving, i);
      continue;
    }
    Take(candidates[i], topics, taken);
    chosen->push_back({std::string(candidates[i].text), uses, saving, spaceUses});
    --slots;
  }
}

// log2(x) with 24 fractional bits, x at least 1, by integer squaring alone: the numbering
// search below compares sums of these, and every machine must agree on each comparison.
std::uint64_t Log2Fixed(std::uint64_t x) {
  const int whole = std::bit_width(x) - 1;
  // x / 2^whole as a fraction of 62 bits, in [1, 2).
  std::uint64_t m = whole >= 62 ? x >> (whole - 62) : x << (62 - whole);
  std::uint64_t log = static_cast<std::uint64_t>(whole) << 24;
  for (int bit = 23; bit >= 0; --bit) {
    m = static_cast<std::uint64_t>((static_cast<unsigned __int128>(m) * m) >> 62);
    if (m >> 63) {
      m >>= 1;
      log |= std::uint64_t{1} << bit;
    }
  }
  return log;
}

// The symbols' frequencies f make a stream of about sum(f) log2 sum(f) - sum(f log2 f)
// bits; with the total fixed, the larger sum(f log2 f), the shorter the stream.
class SymbolWeights {
 public:
  explicit SymbolWeights(std::uint64_t most) {
    table_.resize(std::min<std::uint64_t>(most, std::uint64_t{1} << 20) + 1);
    for (std::uint64_t f = 1; f < table_.size(); ++f) table_[f] = f * Log2Fixed(f);
  }
  std::uint64_t Of(std::uint64_t f) const {
    if (f < table_.size()) return table_[f];
    return f * Log2Fixed(f);
  }

 private:
  std::vector<std::uint64_t> table_;
};

struct KeywordUses {
  std::uint64_t plain = 0;
  std::uint64_t space = 0;
};

// Swaps keyword numbers while that shortens the stream as its frequencies estimate it:
// a number fixes a keyword's group code and low byte, and the low byte's code is shared
// with the literals and the other groups' keywords, so which keywords share a byte and
// which share a group is worth more than the ranks alone say. `base` holds the
// frequencies of every other symbol. Gives the new number of each number.
std::vector<std::uint16_t> BetterNumbers(const std::vector<KeywordUses>& uses,
                                         std::array<std::uint64_t, 256> base, int passes,
                                         std::size_t mostSwapped) {
  const std::size_t count = uses.size();
  std::vector<KeywordUses> at = uses;  // the uses each number now carries
  std::vector<std::uint16_t> origin(count);
  for (std::size_t n = 0; n < count; ++n) origin[n] = static_cast<std::uint16_t>(n);
  std::array<std::uint64_t, 256>& f = base;
  for (std::size_t n = 0; n < count; ++n) {
    f[kKeywordCode + (n >> 8)] += at[n].plain;
    f[kKeywordSpaceCode + (n >> 8)] += at[n].space;
    f[n & 0xFF] += at[n].plain + at[n].space;
  }
  // Swaps seldom take a symbol far above the most frequent one; past the table the
  // weight is worked out each time.
  SymbolWeights weights(2 * *std::max_element(f.begin(), f.end()));
  std::array<std::uint64_t, 256> weight;  // weights.Of(f[symbol])
  for (std::size_t symbol = 0; symbol < 256; ++symbol) weight[symbol] = weights.Of(f[symbol]);
  auto isCode = [](std::size_t number) { return (number & 0xF8) == kKeywordCode; };
  // The most used numbers take part in the swaps, in number order.
  std::vector<std::size_t> swapped(count);
  for (std::size_t n = 0; n < count; ++n) swapped[n] = n;
  if (mostSwapped < count) {
    std::stable_sort(swapped.begin(), swapped.end(), [&](std::size_t x, std::size_t y) {
      return at[x].plain + at[x].space > at[y].plain + at[y].space;
    });
    swapped.resize(mostSwapped);
    std::sort(swapped.begin(), swapped.end());
  }
  for (int pass = 0; pass < passes; ++pass) {
    bool changed = false;
    for (std::size_t x = 0; x < swapped.size(); ++x) {
      const std::size_t i = swapped[x];
      for (std::size_t y = x + 1; y < swapped.size(); ++y) {
        const std::size_t j = swapped[y];
        const KeywordUses& a = at[i];
        const KeywordUses& b = at[j];
        if (a.plain == b.plain && a.space == b.space) continue;
        const std::uint64_t plain = b.plain - a.plain;  // modulo 2^64, as are the sums below
        const std::uint64_t space = b.space - a.space;
        const std::uint64_t both = plain + space;
        // The symbols a swap touches and the change of each: two group codes of each
        // number and their low bytes. Two numbers may share a group or a low byte, and a
        // low byte may be a group code; those few swaps take the general way.
        std::array<std::pair<std::size_t, std::uint64_t>, 6> moves = {{
            {kKeywordCode + (i >> 8), plain},
            {kKeywordSpaceCode + (i >> 8), space},
            {i & 0xFF, both},
            {kKeywordCode + (j >> 8), 0 - plain},
            {kKeywordSpaceCode + (j >> 8), 0 - space},
            {j & 0xFF, 0 - both},
        }};
        std::size_t symbols = moves.size();
        if ((i >> 8) == (j >> 8)) {
          moves[0] = moves[2];
          moves[1] = moves[5];
          symbols = 2;
        }
        if ((i & 0xFF) == (j & 0xFF) || isCode(i) || isCode(j)) {
          std::array<std::pair<std::size_t, std::uint64_t>, 6> merged{};
          std::size_t distinct = 0;
          for (std::size_t m = 0; m < symbols; ++m) {
            std::size_t k = 0;
            while (k < distinct && merged[k].first != moves[m].first) ++k;
            if (k == distinct) merged[distinct++] = {moves[m].first, 0};
            merged[k].second += moves[m].second;
          }
          moves = merged;
          symbols = distinct;
        }
        std::uint64_t before = 0;
        std::uint64_t after = 0;
        for (std::size_t k = 0; k < symbols; ++k) {
          before += weight[moves[k].first];
          after += weights.Of(f[moves[k].first] + moves[k].second);
        }
        if (after <= before) continue;
        for (std::size_t k = 0; k < symbols; ++k) {
          f[moves[k].first] += moves[k].second;
          weight[moves[k].first] = weights.Of(f[moves[k].first]);
        }
        std::swap(at[i], at[j]);
        std::swap(origin[i], origin[j]);
        changed = true;
      }
    }
    if (!changed) break;
  }
  std::vector<std::uint16_t> numbers(count);
  for (std::size_t n = 0; n < count; ++n) numbers[origin[n]] = static_cast<std::uint16_t>(n);
  return numbers;
}

// Keyword numbers dealt by use: the r-th most used keyword goes to group r mod G, and the
// j-th of a group takes the j-th most frequent byte of the streams as its low byte, since
// that byte shares the Huffman code with the literals. G is the number of groups of 256
// whose estimated cost (group codes and low bytes) is the least.
// With `renumber`, dealt numbers are then improved by BetterNumbers, `others` being the frequencies of the
// streams' other symbols. Without dealing, the r-th most used keyword takes number
// r / 256 * 256 plus the (r mod 256)-th most frequent byte, as the fast coder numbers them.
std::vector<std::string> NumberByUse(std::vector<Chosen> chosen,
                                     const std::array<std::uint64_t, 256>& frequencies,
                                     const std::array<std::uint64_t, 256>& others,
                                     const Lengths& lengths, bool deal, bool renumber) {
  std::sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) {
    return a.uses != b.uses ? a.uses > b.uses : a.text < b.text;
  });
  std::array<int, 256> byteRank{};
  for (int b = 0; b < 256; ++b) byteRank[b] = b;
  std::stable_sort(byteRank.begin(), byteRank.end(),
                   [&](int a, int b) { return frequencies[a] > frequencies[b]; });
  std::uint64_t total = 1;
  for (std::uint64_t f : frequencies) total += f;
  std::size_t fewestGroups = std::max<std::size_t>(1, (chosen.size() + 255) / 256);
  std::size_t groups = fewestGroups;
  std::uint64_t cheapest = ~0ull;
  for (std::size_t g = fewestGroups; g <= 4; ++g) {
    std::array<std::uint64_t, 4> groupUses{};
    std::uint64_t cost = 0;
    for (std::size_t r = 0; r < chosen.size(); ++r) {
      groupUses[r % g] += chosen[r].uses;
      cost += chosen[r].uses * lengths[byteRank[r / g]];
    }
    for (std::size_t i = 0; i < g; ++i)
      cost += groupUses[i] * static_cast<std::uint64_t>(
                                 std::bit_width(total / std::max<std::uint64_t>(1, groupUses[i])));
    if (cost < cheapest) cheapest = cost, groups = g;
  }
  std::vector<std::string> numbered;
  std::vector<KeywordUses> uses;
  for (std::size_t r = 0; r < chosen.size(); ++r) {
    std::size_t number = deal ? (r % groups) * 256 + static_cast<std::size_t>(byteRank[r / groups])
                              : r / 256 * 256 + static_cast<std::size_t>(byteRank[r % 256]);
    if (numbered.size() <= number) numbered.resize(number + 1), uses.resize(number + 1);
    numbered[number] = std::move(chosen[r].text);
    uses[number] = {chosen[r].uses - chosen[r].spaceUses, chosen[r].spaceUses};
  }
  if (!renumber) return numbered;
  std::vector<std::uint16_t> numbers = BetterNumbers(uses, others, 1, kSwappedInRounds);
  std::vector<std::string> renumbered(numbered.size());
  for (std::size_t k = 0; k < numbers.size(); ++k) renumbered[numbers[k]] = std::move(numbered[k]);
  while (!renumbered.empty() && renumbered.back().empty()) renumbered.pop_back();
  return renumbered;
}

// Threads that parse a round's topics with the calling one, topic t always on the same
// thread (t modulo their number): each topic's steps then stay in one thread's memory
// arena from round to round, where spreading them over all would leave every arena
// holding freed room for all of them.
class TopicWorkers {
 public:
  using Each = std::function<void(std::size_t, CheapestParser*)>;

  explicit TopicWorkers(std::size_t count) : parsers_(count) {
    for (std::size_t w = 1; w < count; ++w) threads_.emplace_back([this, w] { Serve(w); });
  }
  ~TopicWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Calls each(t, parser) for every t below `topics`, and returns when all are done.
  void Run(std::size_t topics, const Each& each) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &each;
      topics_ = topics;
      busy_ = threads_.size();
      ++generation_;
    }
    wake_.notify_all();
    Share(0, topics, each);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  void Share(std::size_t worker, std::size_t topics, const Each& each) {
    for (std::size_t t = worker; t < topics; t += parsers_.size()) each(t, &parsers_[worker]);
  }
  void Serve(std::size_t worker) {
    std::uint64_t seen = 0;
    for (;;) {
      const Each* job = nullptr;
      std::size_t topics = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (stop_) return;
        job = job_;
        topics = topics_;
      }
      Share(worker, topics, *job);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<CheapestParser> parsers_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const Each* job_ = nullptr;
  std::size_t topics_ = 0;
  std::size_t busy_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
};

class Rounds {
 public:
  // `workers`, when given, parse the topics of a round with this thread.
  Rounds(const std::vector<DecodedTopic>& topics, bool keywords, bool huffman, Coding coding,
         TopicWorkers* workers)
      : topics_(topics),
        workers_(workers),
        chooseKeywords_(keywords && coding >= Coding::kKeywordRounds),
        huffman_(huffman),
        deal_(coding >= Coding::kDealtByUse),
        renumber_(huffman && deal_) {
    if (chooseKeywords_ && coding >= Coding::kRepeatedStrings) repeats_ = RepeatedStrings(topics);
  }

  // Exchanges keywords of a coding this search gave, pass by pass while that makes it
  // smaller, then numbers them again.
  void Refine(CodedText* best) {
    std::uint64_t bestSize = StoredSizeOf(*best, huffman_);
    parsed_.resize(topics_.size());
    for (int pass = 0; pass < kExchangePasses; ++pass)
      if (!Exchange(best, &bestSize)) break;
    if (renumber_) Renumber(best, &bestSize);
    Release();
  }

  // Gives back the memory of the search; what it found stays with the caller.
  void Release() {
    GiveBack(&parsed_);
    GiveBack(&tokenCostBefore_);
    GiveBack(&repeats_);
  }

  CodedText Run(CodedText start) {
    HuffmanCode code;
    std::uint64_t bestSize = StoredSize(start, huffman_, &code);
    Lengths lengths = LengthsFor(code, huffman_);
    std::vector<std::string> keywords = start.keywords;
    CodedText best = std::move(start);
    parsed_.resize(topics_.size());
    int withoutGain = 0;
    for (int round = 0; round < kMostRounds && withoutGain < kRoundsWithoutGain; ++round) {
      StepCosts costs = StepCostsFor(lengths);
      CodedText coded = Parse(keywords, costs);
      std::uint64_t size = StoredSize(coded, huffman_, &code);
      std::array<std::uint64_t, 256> frequencies = FrequenciesOf(coded.streams);
      if (size < bestSize) {
        bestSize = size;
        best = std::move(coded);
        withoutGain = 0;
      } else {
        ++withoutGain;
      }
      coded = {};
      if (!chooseKeywords_ && round + 1 >= kRoundsOfLengthsOnly) break;
      lengths = LengthsFor(code, huffman_);
      if (chooseKeywords_)
        keywords = NextKeywords(keywords, costs, StepCostsFor(lengths), frequencies, lengths);
      // The round's working memory was freed on this thread, and the next round's parse
      // allocates on the workers': given back, the two do not add up in the peak.
      if (workers_) malloc_trim(0);
    }
    if (chooseKeywords_ && renumber_) Renumber(&best, &bestSize);
    // Each parse starts afresh: the steps are not kept between searches.
    GiveBack(&parsed_);
    return best;
  }

 private:
  // A stretch of a topic's parse: its steps [first, last).
  struct Span {
    std::uint32_t topic;
    std::uint32_t first;
    std::uint32_t last;
    bool operator<(const Span& other) const {
      if (topic != other.topic) return topic < other.topic;
      return first != other.first ? first < other.first : last < other.last;
    }
  };

  // The steps of the parse over bytes [from, to) of a topic and a margin either side.
  Span SpanAround(std::uint32_t topic, std::uint32_t from, std::uint32_t to) const {
    const auto& tokens = parsed_[topic].tokens;
    auto containing = [&](std::uint32_t at) {
      auto after = std::upper_bound(tokens.begin(), tokens.end(), at,
                                    [](std::uint32_t v, const Token& t) { return v < t.from; });
      return static_cast<std::uint32_t>(after - tokens.begin()) - 1;
    };
    auto size = static_cast<std::uint32_t>(topics_[topic].bytes.size());
    std::uint32_t first = containing(from > kExchangeMargin ? from - kExchangeMargin : 0);
    std::uint32_t last = containing(std::min(size, to + kExchangeMargin) - 1) + 1;
    return {topic, first, last};
  }

  // The spans in order, those of a topic that overlap or touch made one.
  static std::vector<Span> Merged(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<Span> merged;
    for (const Span& span : spans) {
      if (!merged.empty() && merged.back().topic == span.topic && span.first <= merged.back().last)
        merged.back().last = std::max(merged.back().last, span.last);
      else
        merged.push_back(span);
    }
    return merged;
  }

  // What parsing the spans again, keyword `excluded` left out and `extra` added, changes
  // in bits.
  std::int64_t Change(const std::vector<Span>& spans, const KeywordTrie& trie,
                      const StepCosts& costs, int excluded, const ExtraKeyword* extra) {
    std::int64_t change = 0;
    for (const Span& span : Merged(spans)) {
      const auto& tokens = parsed_[span.topic].tokens;
      const auto& before = tokenCostBefore_[span.topic];
      std::uint32_t from = tokens[span.first].from;
      std::uint32_t to = tokens[span.last - 1].to;
      change += static_cast<std::int64_t>(parser_.Parse(topics_[span.topic].bytes.data() + from,
                                                        to - from, trie, costs, excluded, nullptr,
                                                        extra)) -
                static_cast<std::int64_t>(
                    static_cast<std::uint32_t>(before[span.last] - before[span.first]));
    }
    return change;
  }

  // Parses the spans again and puts their new steps in place of the old ones.
  void Reparse(const std::vector<Span>& spans, const KeywordTrie& trie, const StepCosts& costs) {
    std::vector<Span> merged = Merged(spans);
    std::vector<Token> steps;
    for (auto span = merged.rbegin(); span != merged.rend(); ++span) {
      auto& tokens = parsed_[span->topic].tokens;
      std::uint32_t from = tokens[span->first].from;
      std::uint32_t to = tokens[span->last - 1].to;
      parser_.Parse(topics_[span->topic].bytes.data() + from, to - from, trie, costs, -1, &steps);
      for (Token& step : steps) step.from += from, step.to += from;
      tokens.erase(tokens.begin() + span->first, tokens.begin() + span->last);
      tokens.insert(tokens.begin() + span->first, steps.begin(), steps.end());
      if (span + 1 == merged.rend() || (span + 1)->topic != span->topic)
        CostSteps(span->topic, costs);
    }
  }

  void CostSteps(std::uint32_t t, const StepCosts& costs) {
    auto& before = tokenCostBefore_[t];
    before.assign(1, 0);
    for (const Token& token : parsed_[t].tokens)
      before.push_back(static_cast<std::uint32_t>(
          before.back() + TokenCost(token, topics_[t].bytes.data(), costs)));
  }

  // The keywords a topic's parse uses, in number order.
  std::vector<std::uint16_t> KeywordsUsedIn(std::uint32_t t) const {
    std::vector<std::uint16_t> used;
    for (const Token& token : parsed_[t].tokens)
      if (token.kind == TokenKind::kKeyword || token.kind == TokenKind::kKeywordSpace)
        used.push_back(token.keyword);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return used;
  }

  // One pass of exchanges. With the count of keywords bound, what counts is what each
  // number saves: the keywords (and free numbers) that save least where they are used
  // give their numbers to candidates that save more (runs of adjacent steps of the parse,
  // repeated strings), each exchange judged under the best coding's code lengths by
  // parsing again around where either string occurs. Gives whether the coding got smaller.
  bool Exchange(CodedText* best, std::uint64_t* bestSize) {
    HuffmanCode code;
    StoredSize(*best, huffman_, &code);
    const StepCosts costs = StepCostsFor(LengthsFor(code, huffman_));
    std::vector<std::string> keywords = best->keywords;
    keywords.resize(kMostKeywords);
    std::uint64_t textBytes = KeywordTableBytes(keywords) - kMostKeywords;
    auto trie = std::make_unique<KeywordTrie>(keywords);
    tokenCostBefore_.resize(topics_.size());
    ForEachTopic([&](std::size_t t, CheapestParser* parser) {
      const auto& bytes = topics_[t].bytes;
      parser->Parse(bytes.data(), bytes.size(), *trie, costs, -1, &parsed_[t].tokens);
      CostSteps(static_cast<std::uint32_t>(t), costs);
    });
    // The topics that use each keyword, in order.
    std::vector<std::vector<std::uint32_t>> topicsOf(kMostKeywords);
    for (std::uint32_t t = 0; t < topics_.size(); ++t)
      for (std::uint16_t k : KeywordsUsedIn(t)) topicsOf[k].push_back(t);
    auto usesOf = [&](std::size_t k) {
      std::vector<Span> spans;
      for (std::uint32_t t : topicsOf[k])
        for (const Token& token : parsed_[t].tokens)
          if ((token.kind == TokenKind::kKeyword || token.kind == TokenKind::kKeywordSpace) &&
              token.keyword == k)
            spans.push_back(SpanAround(t, token.from, token.to));
      return spans;
    };
    // What each keyword saves where it is used, the least first.
    std::vector<std::vector<Span>> usedAt(kMostKeywords);
    for (std::uint32_t t = 0; t < topics_.size(); ++t)
      for (const Token& token : parsed_[t].tokens)
        if (token.kind == TokenKind::kKeyword || token.kind == TokenKind::kKeywordSpace)
          usedAt[token.keyword].push_back(SpanAround(t, token.from, token.to));
    std::vector<std::pair<std::int64_t, std::size_t>> weakest;
    for (std::size_t k = 0; k < keywords.size(); ++k) {
      const std::vector<Span>& spans = usedAt[k];
      if (spans.size() > kMostWeighedUses) continue;
      std::int64_t saving = keywords[k].empty()
                                ? 0
                                : Change(spans, *trie, costs, static_cast<int>(k), nullptr) -
                                      static_cast<std::int64_t>(8 * (keywords[k].size() + 1));
      weakest.emplace_back(saving, k);
    }
    std::sort(weakest.begin(), weakest.end());
    // The candidates by their estimated saving (as the rounds estimate it), the greatest
    // first.
    std::uint64_t referenceBits = 0;
    std::uint64_t references = 0;
    std::vector<Mask> untaken(topics_.size());
    std::vector<CostsBefore> spread = SpreadAllCosts(topics_, parsed_, costs);
    for (std::uint32_t t = 0; t < topics_.size(); ++t) {
      untaken[t] = Mask(topics_[t].bytes.size() + 1);
      for (const Token& token : parsed_[t].tokens)
        if (token.kind == TokenKind::kKeyword || token.kind == TokenKind::kKeywordSpace) {
          referenceBits +=
              KeywordCost(costs, token.keyword, token.kind == TokenKind::kKeywordSpace);
          ++references;
        }
    }
    const std::uint64_t reference =
        kCostScale *
        (references ? referenceBits / references : costs.keyword[0] + costs.operand['e']);
    // Only the most promising are kept while the runs are found: a heap with the least
    // promising on top, ties broken by text and then runs before repeats.
    struct Ranked {
      std::int64_t estimate;
      bool repeat;
      Candidate candidate;
    };
    auto better = [](const Ranked& a, const Ranked& b) {
      if (a.estimate != b.estimate) return a.estimate > b.estimate;
      return a.candidate.text != b.candidate.text ? a.candidate.text < b.candidate.text
                                                  : a.repeat < b.repeat;
    };
    std::set<std::string_view> known(keywords.begin(), keywords.end());
    std::vector<Ranked> ranked;
    // `own`, when given, is `c` and may be taken.
    auto offer = [&](const Candidate& c, bool repeat, Candidate* own) {
      if (known.count(c.text)) return;
      std::uint64_t uses = 0;
      std::uint64_t spaceUses = 0;
      std::int64_t saving = SavingInContext(c.View(), topics_, spread, untaken, ReferenceCosts(),
                                            reference, &uses, &spaceUses);
      if (saving <= 0) return;
      ranked.push_back({saving, repeat, own ? std::move(*own) : c});
      std::push_heap(ranked.begin(), ranked.end(), better);
      if (ranked.size() <= kExchangeCandidates) return;
      std::pop_heap(ranked.begin(), ranked.end(), better);
      ranked.pop_back();
    };
    std::size_t steps = 0;
    for (const ParsedTopic& p : parsed_) steps += p.tokens.size();
    ForEachStepRun(topics_, parsed_,
                   std::clamp<std::size_t>(kMostStepRuns / std::max<std::size_t>(1, steps), 2,
                                           kLongestStepRun),
                   [&](Candidate&& c) { offer(c, false, &c); });
    for (const Candidate& c : repeats_) offer(c, true, nullptr);
    std::sort(ranked.begin(), ranked.end(), better);
    GiveBack(&spread);
    // Gives number k the text `text` (empty: none) and parses the spans again.
    auto put = [&](std::size_t k, const std::string& text, const std::vector<Span>& spans) {
      known.erase(keywords[k]);
      textBytes = textBytes + text.size() - keywords[k].size();
      keywords[k] = text;
      if (!text.empty()) known.insert(keywords[k]);
      trie = std::make_unique<KeywordTrie>(keywords);
      std::set<std::uint32_t> touched;
      for (const Span& span : spans) touched.insert(span.topic);
      std::vector<std::vector<std::uint16_t>> usedBefore;
      for (std::uint32_t t : touched) usedBefore.push_back(KeywordsUsedIn(t));
      Reparse(spans, *trie, costs);
      auto was = usedBefore.begin();
      for (std::uint32_t t : touched) {
        std::vector<std::uint16_t> now = KeywordsUsedIn(t);
        for (std::uint16_t gone : *was) {
          if (std::binary_search(now.begin(), now.end(), gone)) continue;
          auto& users = topicsOf[gone];
          auto at = std::lower_bound(users.begin(), users.end(), t);
          if (at != users.end() && *at == t) users.erase(at);
        }
        for (std::uint16_t used : now) {
          auto& users = topicsOf[used];
          auto at = std::lower_bound(users.begin(), users.end(), t);
          if (at == users.end() || *at != t) users.insert(at, t);
        }
        ++was;
      }
    };
    std::size_t next = 0;
    for (const Ranked& entry : ranked) {
      const Candidate* candidate = &entry.candidate;
      if (next == weakest.size()) break;
      const std::size_t k = weakest[next].second;
      const auto length = static_cast<std::uint32_t>(candidate->text.size());
      if (known.count(candidate->text) ||
          textBytes + length - keywords[k].size() > kKeywordTableBudget)
        continue;
      std::vector<Span> spans = usesOf(k);
      candidate->occurrences.ForEach([&](const Occurrence& o) {
        spans.push_back(SpanAround(o.topic, o.from, o.from + length));
      });
      ExtraKeyword extra{reinterpret_cast<const std::uint8_t*>(candidate->text.data()), length,
                         static_cast<std::uint16_t>(k)};
      std::int64_t change =
          Change(spans, *trie, costs, static_cast<int>(k), &extra) +
          8 * (static_cast<std::int64_t>(length) - static_cast<std::int64_t>(keywords[k].size()));
      if (change >= 0) continue;
      put(k, candidate->text, spans);
      ++next;
    }
    // Keywords that still cost more than they save, with no candidate to take their
    // numbers, give them up (an empty record keeps its length byte).
    for (; next < weakest.size() && weakest[next].first < 0; ++next) {
      const std::size_t k = weakest[next].second;
      if (keywords[k].empty()) continue;
      std::vector<Span> spans = usesOf(k);
      std::int64_t change = Change(spans, *trie, costs, static_cast<int>(k), nullptr) -
                            8 * static_cast<std::int64_t>(keywords[k].size());
      if (change >= 0) continue;
      put(k, std::string(), spans);
    }
    while (!keywords.empty() && keywords.back().empty()) keywords.pop_back();
    CodedText exchanged = Parse(keywords, costs);
    std::uint64_t size = StoredSize(exchanged, huffman_, &code);
    if (size >= *bestSize) return false;
    *bestSize = size;
    *best = std::move(exchanged);
    return true;
  }

  // Numbers the best round's keywords again by BetterNumbers, then parses under the code
  // that gives until the size stops falling; keeps what is smaller.
  void Renumber(CodedText* best, std::uint64_t* bestSize) {
    HuffmanCode code;
    StoredSize(*best, huffman_, &code);
    Lengths lengths = LengthsFor(code, huffman_);
    constexpr int kRenumberings = 3;
    for (int renumbering = 0; renumbering < kRenumberings; ++renumbering) {
      CodedText coded = Parse(best->keywords, StepCostsFor(lengths));
      std::array<std::uint64_t, 256> base = FrequenciesOf(coded.streams);
      std::vector<KeywordUses> uses(coded.keywords.size());
      for (const ParsedTopic& parsed : parsed_)
        for (const Token& token : parsed.tokens) {
          if (token.kind != TokenKind::kKeyword && token.kind != TokenKind::kKeywordSpace) continue;
          bool space = token.kind == TokenKind::kKeywordSpace;
          ++(space ? uses[token.keyword].space : uses[token.keyword].plain);
          --base[(space ? kKeywordSpaceCode : kKeywordCode) + (token.keyword >> 8)];
          --base[token.keyword & 0xFF];
        }
      std::vector<std::uint16_t> numbers =
          BetterNumbers(uses, base, kRenumberingPasses, kMostKeywords);
      std::vector<std::string> keywords(coded.keywords.size());
      for (std::size_t k = 0; k < numbers.size(); ++k) keywords[numbers[k]] = coded.keywords[k];
      while (!keywords.empty() && keywords.back().empty()) keywords.pop_back();
      for (ParsedTopic& parsed : parsed_)
        for (Token& token : parsed.tokens)
          if (token.kind == TokenKind::kKeyword || token.kind == TokenKind::kKeywordSpace)
            token.keyword = numbers[token.keyword];
      CodedText renumbered;
      renumbered.keywords = keywords;
      renumbered.streams.resize(topics_.size());
      for (std::size_t t = 0; t < topics_.size(); ++t)
        AppendTokenCodes(topics_[t].bytes, parsed_[t].tokens, &renumbered.streams[t]);
      std::uint64_t size = StoredSize(renumbered, huffman_, &code);
      for (int round = 0; round < kRoundsOfLengthsOnly; ++round) {
        if (size < *bestSize) {
          *bestSize = size;
          *best = renumbered;
        }
        lengths = LengthsFor(code, huffman_);
        renumbered = Parse(keywords, StepCostsFor(lengths));
        size = StoredSize(renumbered, huffman_, &code);
      }
      if (size < *bestSize) {
        *bestSize = size;
        *best = renumbered;
      }
      lengths = LengthsFor(code, huffman_);
    }
  }

  CodedText Parse(const std::vector<std::string>& keywords, const StepCosts& costs) {
    KeywordTrie trie(keywords);
    CodedText coded;
    coded.keywords = keywords;
    coded.streams.resize(topics_.size());
    ForEachTopic([&](std::size_t t, CheapestParser* parser) {
      const auto& bytes = topics_[t].bytes;
      parser->Parse(bytes.data(), bytes.size(), trie, costs, -1, &parsed_[t].tokens);
      AppendTokenCodes(bytes, parsed_[t].tokens, &coded.streams[t]);
    });
    return coded;
  }

  // Calls each(t, parser) for every topic t, on the workers when there are. `each` writes
  // only what belongs to its topic, so the result is the same.
  template <typename Each>
  void ForEachTopic(Each each) {
    if (workers_) {
      workers_->Run(topics_.size(), each);
      return;
    }
    for (std::size_t t = 0; t < topics_.size(); ++t) each(t, &parser_);
  }

  // `parsedCosts` are the costs the parse was made with, `costs` those of the next round.
  std::vector<std::string> NextKeywords(const std::vector<std::string>& keywords,
                                        const StepCosts& parsedCosts, const StepCosts& costs,
                                        const std::array<std::uint64_t, 256>& frequencies,
                                        const Lengths& lengths) {
    std::vector<std::uint64_t> plainUses(keywords.size());
    std::vector<std::uint64_t> spaceUses(keywords.size());
    std::uint64_t referenceBits = 0;
    std::uint64_t references = 0;
    std::array<std::uint64_t, 256> others = frequencies;
    for (std::size_t t = 0; t < topics_.size(); ++t) {
      for (const Token& token : parsed_[t].tokens) {
        if (token.kind == TokenKind::kKeyword || token.kind == TokenKind::kKeywordSpace) {
          --others[(token.kind == TokenKind::kKeyword ? kKeywordCode : kKeywordSpaceCode) +
                   (token.keyword >> 8)];
          --others[token.keyword & 0xFF];
        }
        if (token.kind == TokenKind::kKeyword) ++plainUses[token.keyword];
        if (token.kind == TokenKind::kKeywordSpace) ++spaceUses[token.keyword];
        if (token.kind == TokenKind::kKeyword || token.kind == TokenKind::kKeywordSpace) {
          referenceBits +=
              KeywordCost(costs, token.keyword, token.kind == TokenKind::kKeywordSpace);
          ++references;
        }
      }
    }
    // Scored against parsing each keyword's text with all the others.
    KeywordTrie trie(keywords);
    std::vector<Chosen> chosen;
    for (std::size_t k = 0; k < keywords.size(); ++k) {
      std::uint64_t uses = plainUses[k] + spaceUses[k];
      if (uses == 0) continue;
      const std::string& text = keywords[k];
      auto number = static_cast<std::uint16_t>(k);
      std::int64_t without = static_cast<std::int64_t>(
          parser_.Parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), trie,
                        costs, static_cast<int>(k), nullptr));
      std::int64_t saving =
          static_cast<std::int64_t>(plainUses[k]) * (without - KeywordCost(costs, number, false)) +
          static_cast<std::int64_t>(spaceUses[k]) *
              (without + costs.literal[' '] - KeywordCost(costs, number, true)) -
          static_cast<std::int64_t>(8 * (text.size() + 1));
      if (saving <= 0) continue;
      chosen.push_back({text, uses, saving * static_cast<std::int64_t>(kCostScale), spaceUses[k]});
    }
    std::uint64_t reference = kCostScale * (references ? referenceBits / references
                                                       : costs.keyword[0] + costs.operand['e']);
    CandidatePool steps = AdjacentSteps(topics_, parsed_);
    std::vector<std::string_view> known;
    for (const Chosen& c : chosen) known.push_back(c.text);
    std::sort(known.begin(), known.end());
    std::vector<CandidateView> candidates;
    auto unknown = [&](const CandidateView& c) {
      return !std::binary_search(known.begin(), known.end(), c.text);
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (unknown(steps[i])) candidates.push_back(steps[i]);
    for (const Candidate& c : repeats_)
      if (unknown(c.View())) candidates.push_back(c.View());
    std::vector<Chosen> found;
    ReferenceCosts referenceCosts;
    for (std::size_t k = 0; k < keywords.size(); ++k) {
      std::uint64_t uses = plainUses[k] + spaceUses[k];
      if (uses == 0) continue;
      auto number = static_cast<std::uint16_t>(k);
      referenceCosts.Add(uses, kCostScale *
                                   (plainUses[k] * KeywordCost(costs, number, false) +
                                    spaceUses[k] * KeywordCost(costs, number, true)) /
                                   uses);
    }
    referenceCosts.Sort();
    // The masks and costs are made once the steps' candidates are found, so that the
    // runs behind those are not held beside them.
    std::vector<Mask> mask(topics_.size());
    for (std::size_t t = 0; t < topics_.size(); ++t) mask[t] = Mask(topics_[t].bytes.size() + 1);
    TakeGreedily(candidates, topics_, SpreadAllCosts(topics_, parsed_, parsedCosts), referenceCosts,
                 reference, kMostKeywords, &mask, &found);
    chosen = Merge(std::move(chosen), std::move(found));
    return NumberByUse(std::move(chosen), frequencies, others, lengths, deal_, renumber_);
  }

  const std::vector<DecodedTopic>& topics_;
  TopicWorkers* workers_;
  bool chooseKeywords_;
  bool huffman_;
  bool deal_;
  bool renumber_;  // numbers matter only to a Huffman code
  std::vector<Candidate> repeats_;
  std::vector<ParsedTopic> parsed_;
  // Bits before each step, modulo 2^32 (a topic's steps cost less than that in all).
  std::vector<std::vector<std::uint32_t>> tokenCostBefore_;
  CheapestParser parser_;
};

}  // namespace

CodedText CodeTextFast(const std::vector<DecodedTopic>& topics, bool keywords, bool huffman) {
  CodedText coded;
  if (keywords) coded.keywords = ChooseKeywords(topics, huffman);
  KeywordNumbers numbers;
  for (std::size_t k = 0; k < coded.keywords.size(); ++k)
    numbers[coded.keywords[k]] = static_cast<std::uint16_t>(k);
  coded.streams.resize(topics.size());
  for (std::size_t t = 0; t < topics.size(); ++t)
    AppendExpansionCodes(topics[t], numbers, &coded.streams[t]);
  return coded;
}

CodedText CodeTextSmallest(const std::vector<DecodedTopic>& topics, bool keywords, bool huffman,
                           Coding coding, unsigned threads) {
  std::unique_ptr<TopicWorkers> workers;
  if (threads > 1 && topics.size() > 1)
    workers = std::make_unique<TopicWorkers>(std::min<std::size_t>(threads, topics.size()));
  // Both searches start from the fast coding, made again for the second rather than kept.
  if (!keywords || coding < Coding::kRepeatedStrings)
    return Rounds(topics, keywords, huffman, std::min(coding, Coding::kDealtByUse), workers.get())
        .Run(CodeTextFast(topics, keywords, huffman));
  // Repeated strings help real text and hurt text of few distinct words: try both, one
  // after the other, so that one search's working memory is held at a time.
  Rounds without(topics, keywords, huffman, Coding::kDealtByUse, workers.get());
  CodedText best = without.Run(CodeTextFast(topics, keywords, huffman));
  without.Release();
  Rounds with(topics, keywords, huffman, coding, workers.get());
  CodedText withRepeats = with.Run(CodeTextFast(topics, keywords, huffman));
  const bool repeatsWin = StoredSizeOf(withRepeats, huffman) < StoredSizeOf(best, huffman);
  if (repeatsWin) {
    best = std::move(withRepeats);
  } else {
    withRepeats = {};
    with.Release();
  }
  if (coding >= Coding::kSmallest) (repeatsWin ? with : without).Refine(&best);
  return best;
}

std::uint64_t StoredSizeOf(const CodedText& coded, bool huffman) {
  HuffmanCode code;
  return StoredSize(coded, huffman, &code);
}

}  // namespace compiler
