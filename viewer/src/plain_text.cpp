// SPDX-License-Identifier: MIT
// The topic as plain text, for a program whose output is not a terminal.
#include "plain_text.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/kernel/oem.h"
#include "viewer/topic.h"

int WriteTopicText(std::FILE* out) {
  if (!CurrentTopic.lines) {
    std::fputs("tarnview: there is no topic to show (no help file is open)\n", stderr);
    return 1;
  }
  std::string text;
  CodePage page = GetDatabaseCodePage(CurrentTopic.contextNumber);
  for (int k = 0; k < CurrentTopic.lineCount; ++k) {
    char line[kLineTextCapacity];
    int length = CopyDisplayLine(k, line, sizeof line);
    for (int i = 0; i < length; ++i) {
      char bytes[kUtf8MaxBytes];
      int size = EncodeUtf8(OemGlyph(static_cast<unsigned char>(line[i]), page), bytes);
      text.append(bytes, std::size_t(size));
    }
    text += '\n';
  }
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::fprintf(stderr, "tarnview: cannot write the topic: %s\n", std::strerror(errno));
    return 2;
  }
  return 0;
}
