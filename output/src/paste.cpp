// Paste Topic to the clipboard or the paste file.
#include "output/paste.h"

#include <cstring>

#include "line_text.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kHeadCapacity = 140;

// The head "Topic: <title>" with its CR LF and the empty line's.
int BuildHead(const TopicText& topic, char (&head)[kHeadCapacity]) {
  return wsprintf(head, "%s%s\r\n\r\n", kTopicHeadPrefix, TitleOrDefault(topic));
}

void Write(HFILE file, const char* bytes, int count) {
  if (count > 0) _lwrite(file, bytes, UINT(count));
}

}  // namespace

void PasteTopicToFile(HWND window, const TopicText& topic, const char* fileName, int mode) {
  if (!topic.shown) return;
  OFSTRUCT opened{};
  HFILE file;
  if (mode == kPasteAppend) {
    file = OpenFile(fileName, &opened, OF_WRITE);
    if (file != HFILE_ERROR) _llseek(file, 0, 2);
  } else {
    file = OpenFile(fileName, &opened, OF_CREATE | OF_WRITE);
  }
  if (file == HFILE_ERROR) {
    // Room for any path the platform can name, so the message is never cut.
    char message[kOpenFilePathCapacity + 64];
    wsprintf(message, "Unable to open file: %s.\nPaste failed.", fileName);
    MessageBox(window, message, nullptr, MB_ICONHAND);
    return;
  }
  char head[kHeadCapacity];
  Write(file, head, BuildHead(topic, head));
  for (int k = FirstOutputLine(topic); k < topic.lineCount; ++k) {
    LockedLine line(topic, k);
    Write(file, line.Text(), line.Length());
    Write(file, kLineEnd, 2);
  }
  _lclose(file);
}

// The head and the lines, each line ended by CR LF, into `text`; false when it cannot be
// locked.
bool FillClipboardText(HGLOBAL text, const TopicText& topic, const char* head, int headLength) {
  LockedBlock<char> out(text);
  if (!out) return false;
  std::memcpy(out.get(), head, std::size_t(headLength));
  DWORD used = DWORD(headLength);
  for (int k = FirstOutputLine(topic); k < topic.lineCount; ++k) {
    LockedLine line(topic, k);
    std::memcpy(out.get() + used, line.Text(), std::size_t(line.Length()));
    used += DWORD(line.Length());
    std::memcpy(out.get() + used, kLineEnd, 2);
    used += 2;
  }
  return true;
}

void PasteTopicToClipboard(HWND window, const TopicText& topic) {
  if (!topic.shown) return;
  char head[kHeadCapacity];
  int headLength = BuildHead(topic, head);
  // An upper bound: every line block holds its text and a NUL, which CR LF replaces.
  DWORD size = DWORD(headLength) + 2 * DWORD(topic.lineCount > 0 ? topic.lineCount : 0) + 1;
  for (int k = 0; k < topic.lineCount; ++k)
    if (HGLOBAL block = topic.lineBlock(k)) size += GlobalSize(block);
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!text || !FillClipboardText(text, topic, head, headLength)) {
    if (text) GlobalFree(text);
    MessageBox(window, "Insufficient memory for clipboard.\nPaste failed.", nullptr, MB_ICONHAND);
    return;
  }
  OpenClipboard(window);
  EmptyClipboard();
  if (!SetClipboardData(CF_OEMTEXT, text)) GlobalFree(text);
  CloseClipboard();
}
