// SPDX-License-Identifier: MIT
#include "paste_text.h"

#include <algorithm>

#include "line_text.h"
#include "platform/kernel/oem.h"
#include "platform/user/user.h"

namespace {

void AppendGlyphs(std::string* out, const char* oem, int count, CodePage page) {
  AppendGlyphsUtf8(out, reinterpret_cast<const BYTE*>(oem), std::size_t(std::max(count, 0)), page);
}

}  // namespace

std::string PasteText(const TopicText& topic) {
  std::string text = kTopicHeadPrefix;
  const char* title = TitleOrDefault(topic);
  AppendGlyphs(&text, title, lstrlen(title), topic.codePage);
  text += "\r\n\r\n";
  for (int k = FirstOutputLine(topic); k < topic.lineCount; ++k) {
    LockedLine line(topic, k);
    AppendGlyphs(&text, line.Text(), line.Length(), topic.codePage);
    text += "\r\n";
  }
  return text;
}
