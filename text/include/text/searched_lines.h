// SPDX-License-Identifier: MIT
// Which lines of a decoded topic a text search reads, and the control lines that steer
// it. The viewer's global search, `tarnhelp search` and the word index builder all walk
// a topic through ForEachSearchedLine, so that an index never leaves out a line that a
// search reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/engine.h"

// What a line of topic text whose first character is ':' says.
enum class ControlKind {
  kNone,         // not a control line
  kTitle,        // ':n', the topic's title
  kFrozenLines,  // ':z', the number of frozen heading lines
  kOther,        // any other control line: no effect
};

struct ControlLine {
  ControlKind kind = ControlKind::kNone;
  std::string_view title;            // kTitle: the text after ":n", as long as the line
  std::int16_t frozenLineCount = 0;  // kFrozenLines: FrozenLineCountOf the text after ":z"
};

// The line's meaning as a control line; `title` points into `text`, at its end when empty,
// so a NUL-terminated text gives a NUL-terminated title.
ControlLine ParseControlLine(std::string_view text);

// The longest copy of a line that a search reads, its NUL included.
inline constexpr std::size_t kSearchedLineCapacity = 256;

// One line a search reads. Its text and the title stay valid until the walk goes on.
struct SearchedLine {
  WORD number;         // from 1, every line counted (SetControlLineMode(topic, 1))
  WORD shownNumber;    // among the lines that do not begin with the topic's control
                       // character, as `tarnhelp show` numbers them
  const char* text;    // NUL-terminated, at most 255 characters; a line without text is
                       // one blank
  std::size_t length;  // of `text`, NUL bytes of the line included
  const char* title;   // the text of the last ':n' line before this one, "" when none
};

// Walks a topic's lines in order, every line counted, and gives those a search reads:
// control lines are passed over, and after a ':z' line as many lines as it counts (its
// frozen heading lines; a count below 1 hides none, and a later ':z' starts the count
// again). The topic's control-line mode and line cache are changed, nothing else.
class SearchedLines {
 public:
  explicit SearchedLines(TopicBuffer* topic);
  // False once no line is left.
  bool Next(SearchedLine* line);

 private:
  TopicBuffer* topic_;
  WORD next_ = 1;
  WORD shown_ = 0;
  int frozenLeft_ = 0;
  char control_ = 0;
  char text_[kSearchedLineCapacity];
  char title_[kSearchedLineCapacity];
};

// Calls visit(const SearchedLine&) for each line a search reads, until it returns false.
template <typename Visit>
void ForEachSearchedLine(TopicBuffer* topic, Visit visit) {
  SearchedLines lines(topic);
  SearchedLine line;
  while (lines.Next(&line))
    if (!visit(line)) return;
}

// False when no searched line of the topic can contain `pattern` as TextContains
// compares (TextBlockMayContain over the topic's text); false too for a topic without
// text.
bool TopicMayContain(const char* pattern, const TopicBuffer& topic, CodePage page);
