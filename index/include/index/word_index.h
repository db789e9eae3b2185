// SPDX-License-Identifier: MIT
// The word index of one help file: every folded word of the searched lines of its topics
// (control lines and frozen heading lines left out, as the text search leaves them out)
// and the topics that hold it. It only narrows a search: a topic it names is a candidate
// that the search still reads and confirms with TextContains, and a topic it does not
// know is always read, so the results are those of the full walk.
//
// A word is a longest run of word bytes (digits, letters and every byte from 0x80) with
// its letters folded to their capitals in the file's code page, as TextContains folds
// them; an index records that page, and one folded in another page is not used. A line's
// words end at its first NUL byte, where TextContains stops reading it. A search text is
// cut into its runs of word bytes; a topic can hold the text only if, for each run, it
// holds a word that has the run inside it, that begins with it (the run follows another
// byte of the text), ends with it (another byte follows), or is it (both).
//
// For a text of word bytes alone the index is exact, where the page folds no byte
// between words into a word byte nor the other way: the text can then occur in a line
// only inside one of its words, so the topics that hold a word with the text inside it
// are exactly those whose searched lines contain it (Verdict::kHolds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace word_index {

// Where a topic lies in its help file, the same in every run of every program: the
// offset of its database in the file, and the low word of its context number in
// topic-number form (or as the walk gives it for ASCII topic files and plain text).
struct TopicKey {
  DWORD databaseOffset;
  WORD low;
  bool operator==(const TopicKey&) const = default;
};

// Topics whose low words follow one another in one database, as an index lists them.
struct TopicRun {
  std::uint64_t firstKey;  // database offset << 16 | low word
  std::uint32_t count;
  std::uint32_t firstOrdinal;
};

// Gathers the topics of one file. Memory grows with the distinct words and the
// (word, topic) pairs, not with the text.
class Builder {
 public:
  explicit Builder(CodePage page = CodePage::k437);
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Adds the searched lines of a decoded topic; a key added before is passed over. The
  // topic's cached line position is changed, nothing else.
  void AddTopic(TopicKey key, TopicBuffer* topic);
  // Hands the index file for a help file of this identity, opened by the engine at
  // `helpFile` (kept for the cache's upkeep; a longer path than an index holds is left
  // out), to `write` in pieces, in order, until it returns false; true when every piece
  // was taken. The builder is left empty.
  bool Finish(const FileIdentity& identity, std::string_view helpFile,
              const std::function<bool(std::string_view)>& write);
  // The same index file whole, for tests.
  std::string Finish(const FileIdentity& identity, std::string_view helpFile = {});

 private:
  struct State;
  State* state_;
};

// What an index tells of one topic and a search text.
enum class Verdict {
  kHoldsNot,  // the topic does not hold the text: it need not be read
  kMayHold,   // a candidate, or a topic the index does not know: read it and see
  kHolds,     // the topic holds the text (an exact index): only its lines need reading
};

// The topics of one index that a search text may be in.
class Candidates {
 public:
  Verdict VerdictOn(TopicKey key) const;
  // False when the topic is known not to hold the text; true for a candidate and for a
  // topic the index does not know.
  bool MustRead(TopicKey key) const { return VerdictOn(key) != Verdict::kHoldsNot; }
  std::size_t Count() const;
  // The candidates among the topics of the database at this offset.
  std::size_t CountIn(DWORD databaseOffset) const;
  // True when the index holds the topic numbers 0 to count - 1 of the compressed
  // database at this offset, and no other topic of it.
  bool KnowsTopics(DWORD databaseOffset, WORD count) const;
  // True when each candidate holds the text (Verdict::kHolds).
  bool Exact() const { return exact_; }

 private:
  friend class Index;
  std::size_t CountBetween(std::size_t first, std::size_t last) const;
  // The index's topics, shared with it, so that candidates outlive the index's bytes.
  std::shared_ptr<const std::vector<TopicRun>> runs_;
  std::size_t topicCount_ = 0;
  std::vector<std::uint64_t> bits_;  // one per topic of the index
  bool exact_ = false;               // a topic's bit says whether it holds the text
};

enum class Narrowing {
  kNarrowed,  // the candidates are filled in
  kCannot,    // a text with fewer than three word bytes: every topic must be read
  kDamaged,   // the index proved damaged while read: do not use it again
};

// An index read in place, from bytes that must outlive it (a mapped file's), and only
// where it is needed: opening reads the header, the topics and the dictionary, and a
// lookup the dictionary and the lengths and postings of the words it asks for. Whatever
// is read is checked by structure and bounds where it is used; the checksum, which alone
// catches every damage, only by Verify.
class Index {
 public:
  // False, and the index empty, unless the bytes begin with a header for a file of
  // exactly this identity and words folded in this page, their parts fill them exactly,
  // and the topics and the dictionary are sound.
  bool Open(std::string_view bytes, const FileIdentity& expected, CodePage page = CodePage::k437);
  std::size_t TopicCount() const { return topicCount_; }
  // The candidates for a search text (OEM bytes, as TextContains takes it); kDamaged when
  // a part it reads proves unsound.
  Narrowing Narrow(const char* text, Candidates* candidates) const;
  // True when the checksum is right and every word's postings are sound: no lookup then
  // finds the index damaged. Reads every byte; false for an index not opened.
  bool Verify() const;

 private:
  bool AddPostings(const std::vector<std::uint32_t>& words, std::vector<std::uint64_t>* bits) const;
  bool AddWordPostings(std::size_t at, std::size_t stop, bool bitmap,
                       std::vector<std::uint64_t>* bits) const;

  std::string_view bytes_;
  std::shared_ptr<const std::vector<TopicRun>> runs_;
  std::size_t topicCount_ = 0;
  std::size_t wordCount_ = 0;
  std::string_view dictionary_;
  std::size_t lengthsAt_ = 0;
  std::size_t postingsAt_ = 0;
  std::size_t postingsBytes_ = 0;
  CodePage page_ = CodePage::k437;
};

// Writes the checksum of an index file's bytes (76 at least) into its header, as
// Builder::Finish does; for tests that make indexes of their own.
void Seal(std::string* bytes);
// Whether the bytes hold an index file's header and the checksum it gives is theirs.
bool HasSoundChecksum(std::string_view bytes);

// What the head of an index file says it is for; unchecked, as only Verify checks the
// whole, but enough to tell an index whose help file has gone or changed.
struct IndexHeader {
  FileIdentity identity;
  std::string helpFile;        // "" when it was not recorded
  std::uint32_t codePage = 0;  // whose letters its words were folded in
};
// False unless the bytes begin with a header of this format (and the whole path).
bool ReadHeader(std::string_view bytes, IndexHeader* header);
// The most bytes ReadHeader needs.
std::size_t LargestHeaderBytes();

}  // namespace word_index
