// SPDX-License-Identifier: MIT
#include "output/topic_text.h"

int FirstOutputLine(const TopicText& topic) {
  if (topic.frozenLineCount <= 0) return 0;
  return topic.frozenLineCount < topic.lineCount ? topic.frozenLineCount : topic.lineCount;
}
