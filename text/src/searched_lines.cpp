// SPDX-License-Identifier: MIT
#include "text/searched_lines.h"

#include <algorithm>
#include <cstring>

#include "text/topic_text.h"

ControlLine ParseControlLine(std::string_view text) {
  ControlLine control;
  if (text.empty() || text[0] != ':') return control;
  char letter = text.size() > 1 ? text[1] : '\0';
  // Empty rests still point into the text, at what follows it.
  std::string_view rest = text.substr(std::min<std::size_t>(2, text.size()));
  if (letter == 'n') {
    control.kind = ControlKind::kTitle;
    control.title = rest;
  } else if (letter == 'z') {
    control.kind = ControlKind::kFrozenLines;
    control.frozenLineCount = FrozenLineCountOf(rest);
  } else {
    control.kind = ControlKind::kOther;
  }
  return control;
}

SearchedLines::SearchedLines(TopicBuffer* topic) : topic_(topic) {
  title_[0] = '\0';
  if (topic && topic->bytes && topic->size > kTopicText)
    control_ = static_cast<char>(topic->bytes[kTopicControlChar]);
  SetControlLineMode(topic, 1);
}

bool SearchedLines::Next(SearchedLine* line) {
  // 0xFFFF asks the engine for the line count: it is never a line.
  while (next_ < 0xFFFF) {
    WORD number = next_++;
    WORD got = GetLineText(number, sizeof text_, text_, topic_);
    if (got == 0) break;
    std::size_t length = got - 1u;
    if (text_[0] != control_) ++shown_;
    ControlLine control = ParseControlLine(std::string_view(text_, length));
    if (control.kind == ControlKind::kTitle) {
      std::memcpy(title_, control.title.data(), control.title.size());
      title_[control.title.size()] = '\0';
    } else if (control.kind == ControlKind::kFrozenLines) {
      frozenLeft_ = control.frozenLineCount;
    }
    if (control.kind != ControlKind::kNone) continue;
    if (frozenLeft_ > 0) {
      --frozenLeft_;
      continue;
    }
    *line = SearchedLine{number, shown_, text_, length, title_};
    return true;
  }
  next_ = 0xFFFF;
  return false;
}

bool TopicMayContain(const char* pattern, const TopicBuffer& topic, CodePage page) {
  return topic.bytes && topic.size > kTopicText &&
         TextBlockMayContain(pattern, topic.bytes + kTopicText, topic.size - kTopicText, page);
}
