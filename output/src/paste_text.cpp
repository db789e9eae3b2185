/*
 * Builds the paste text in one string, turning each OEM byte into its glyph's UTF-8 and holding
 * one line's lock at a time.
 */
#include "paste_text.h"

#include "line_text.h"
#include "platform/oem.h"
#include "platform/user.h"

namespace {

void AppendGlyphs(std::string* out, const char* oem, int count) {
  for (int i = 0; i < count; ++i) {
    char encoded[kUtf8MaxBytes];
    // The BYTE cast keeps 0x80 and above from turning negative where char is signed.
    out->append(encoded, std::size_t(EncodeUtf8(OemGlyph(static_cast<BYTE>(oem[i])), encoded)));
  }
}

}  // namespace

std::string PasteText(const TopicText& topic) {
  std::string text = kTopicHeadPrefix;
  const char* title = TitleOrDefault(topic);
  AppendGlyphs(&text, title, lstrlen(title));
  text += "\r\n\r\n";
  for (int k = FirstOutputLine(topic); k < topic.lineCount; ++k) {
    LockedLine line(topic, k);
    AppendGlyphs(&text, line.Text(), line.Length());
    text += "\r\n";
  }
  return text;
}
