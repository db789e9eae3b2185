// Paste Topic to the clipboard or the paste file.
#include "output/paste.h"

#include <platform/atomic_file.h>
#include <platform/locked_block.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "line_text.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kHeadCapacity = 140;

// The head "Topic: <title>" with its CR LF and the empty line's.
int BuildHead(const TopicText& topic, char (&head)[kHeadCapacity]) {
  return wsprintf(head, "%s%s\r\n\r\n", kTopicHeadPrefix, TitleOrDefault(topic));
}

// The paste text into an opened file; the first failed write sticks and Commit reports it.
template <class File>
int WritePasteText(File& file, const TopicText& topic) {
  char head[kHeadCapacity];
  file.Write(head, std::size_t(BuildHead(topic, head)));
  for (int k = FirstOutputLine(topic); k < topic.lineCount; ++k) {
    LockedLine line(topic, k);
    file.Write(line.Text(), std::size_t(line.Length()));
    file.Write(kLineEnd, 2);
  }
  return file.Commit();
}

template <class File, class... Options>
PasteFileResult PasteInto(const std::string& path, const TopicText& topic, Options... options) {
  File file;
  if (int error = path.empty() ? ENOENT : file.Open(path, options...)) return {false, error};
  return {true, WritePasteText(file, topic)};
}

}  // namespace

PasteFileResult PasteTopicToFile(HWND window, const TopicText& topic, const char* fileName,
                                 int mode) {
  if (!topic.shown) return {};
  using atomic_file::LinkPolicy;
  std::string path = fileName ? fileName : "";
  PasteFileResult result =
      mode == kPasteAppend
          ? PasteInto<atomic_file::AppendFile>(path, topic, LinkPolicy::kFollowUnlessShared)
          : PasteInto<atomic_file::AtomicFile>(path, topic, atomic_file::SpecialTarget::kWriteThrough,
                                               LinkPolicy::kFollowUnlessShared);
  if (!result.opened) {
    // Room for any path the platform can name, so the message is never cut.
    char message[kOpenFilePathCapacity + 64];
    wsprintf(message, "Unable to open file: %s.\nPaste failed.", fileName ? fileName : "");
    MessageBox(window, message, nullptr, MB_ICONHAND);
  }
  return result;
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
