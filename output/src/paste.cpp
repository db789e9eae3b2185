// SPDX-License-Identifier: MIT
// Paste Topic to the clipboard or the paste file.
#include "output/paste.h"

#include <platform/kernel/atomic_file.h>
#include <platform/kernel/link_policy.h>
#include <platform/kernel/locked_block.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "paste_text.h"

namespace {

// "Unable to open file: NAME.\nPaste failed: REASON." in one box, so the user learns why.
void ReportPasteFailure(HWND window, const char* fileName, int error) {
  std::string message = std::string("Unable to open file: ") + fileName + ".\nPaste failed";
  message += error != 0 ? ": " + link_policy::ErrorText(fileName, error) + "." : std::string(".");
  MessageBox(window, message.c_str(), nullptr, MB_ICONHAND);
}

}  // namespace

void ReportPasteWriteFailure(HWND window, const char* fileName, int error) {
  std::string message = std::string("Unable to write file: ") + fileName +
                        ".\nPaste failed: " + std::strerror(error) +
                        "; the file was left as it was.";
  MessageBox(window, message.c_str(), nullptr, MB_ICONHAND);
}

namespace {

// The paste text into the file opened with `options`; a write that fails sticks, and
// Commit reports it after undoing what was written.
template <class File, class... Options>
PasteFileResult PasteInto(const std::string& path, const std::string& text, Options... options) {
  File file;
  // An empty path gives ENOENT without calling Open; a non-zero code from Open returns before
  // anything is written, with opened false.
  if (int error = path.empty() ? ENOENT : file.Open(path, options...)) return {false, error};
  file.Write(text);
  return {true, file.Commit()};
}

}  // namespace

PasteFileResult PasteTopicToFile(HWND window, const TopicText& topic, const char* fileName,
                                 int mode) {
  if (!topic.shown) return {};
  std::string path = fileName ? fileName : "";
  std::string text = PasteText(topic);
  PasteFileResult result = mode == kPasteAppend
                               ? PasteInto<atomic_file::AppendFile>(path, text)
                               : PasteInto<atomic_file::AtomicFile>(
                                     path, text, atomic_file::SpecialTarget::kWriteThrough);
  if (!result.opened) ReportPasteFailure(window, path.c_str(), result.error);
  return result;
}

void PasteTopicToClipboard(HWND window, const TopicText& topic) {
  if (!topic.shown) return;
  std::string text = PasteText(topic);
  // The extra byte is the NUL that CF_TEXT needs: memcpy fills text.size() bytes and GMEM_ZEROINIT
  // leaves the last one zero.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(text.size() + 1));
  bool filled = false;
  // The lock lasts as long as this if statement, so it ends before the block is freed or handed to
  // the clipboard. A failed allocation or lock leaves filled false.
  if (LockedBlock<char> out(block); out) {
    std::memcpy(out.get(), text.data(), text.size());
    filled = true;
  }
  if (!filled) {
    if (block) GlobalFree(block);
    MessageBox(window, "Insufficient memory for clipboard.\nPaste failed.", nullptr, MB_ICONHAND);
    return;
  }
  OpenClipboard(window);
  EmptyClipboard();
  // Once SetClipboardData succeeds the system owns the block; only a refused one is still ours to
  // free.
  if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  CloseClipboard();
}
