// SPDX-License-Identifier: MIT
// A display line's text, read from its block without trusting the block to end in a NUL.
#pragma once

#include <cstring>

#include <platform/kernel/locked_block.h>

#include "output/topic_text.h"

// Locks display line k's block for the life of the object; an absent or unreadable block
// reads as an empty line.
class LockedLine {
 public:
  LockedLine(const TopicText& topic, int k)
      : text_(topic.lineBlock ? topic.lineBlock(k) : HGLOBAL(0)),
        length_(text_ ? int(strnlen(text_.get(), text_.Size())) : 0) {}

  const char* Text() const { return text_ ? text_.get() : ""; }
  int Length() const { return length_; }

 private:
  LockedBlock<const char> text_;
  int length_;
};

// "Topic: " and the title, or the program's name for a topic without one.
inline const char* TitleOrDefault(const TopicText& topic) {
  return topic.title && topic.title[0] ? topic.title : kUntitledTopic;
}
