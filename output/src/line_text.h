// A display line's text, read from its block without trusting the block to end in a NUL.
#pragma once

#include <cstring>

#include "output/topic_text.h"

// Locks display line k's block for the life of the object; an absent or unreadable block
// reads as an empty line.
class LockedLine {
 public:
  LockedLine(const TopicText& topic, int k) : block_(topic.lineBlock ? topic.lineBlock(k) : 0) {
    if (!block_) return;
    text_ = static_cast<const char*>(GlobalLock(block_));
    if (!text_) return;
    length_ = int(strnlen(text_, GlobalSize(block_)));
  }
  ~LockedLine() {
    if (text_) GlobalUnlock(block_);
  }
  LockedLine(const LockedLine&) = delete;
  LockedLine& operator=(const LockedLine&) = delete;

  const char* Text() const { return text_ ? text_ : ""; }
  int Length() const { return length_; }

 private:
  HGLOBAL block_;
  const char* text_ = nullptr;
  int length_ = 0;
};

// "Topic: " and the title, or the program's name for a topic without one.
inline const char* TitleOrDefault(const TopicText& topic) {
  return topic.title && topic.title[0] ? topic.title : kUntitledTopic;
}
