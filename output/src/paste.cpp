// Paste Topic to the clipboard or the paste file.
#include "output/paste.h"

#include <cstring>
#include <string>

#include "paste_text.h"

namespace {

// "Unable to open file: NAME.\nPaste failed: REASON." in one box, so the user learns why.
void ReportPasteFailure(HWND window, const char* fileName, int error) {
  std::string message = std::string("Unable to open file: ") + fileName + ".\nPaste failed";
  message += error != 0 ? std::string(": ") + std::strerror(error) + "." : std::string(".");
  MessageBox(window, message.c_str(), nullptr, MB_ICONHAND);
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
    ReportPasteFailure(window, fileName, opened.nErrCode);
    return;
  }
  std::string text = PasteText(topic);
  if (!text.empty()) _lwrite(file, text.data(), UINT(text.size()));
  _lclose(file);
}

void PasteTopicToClipboard(HWND window, const TopicText& topic) {
  if (!topic.shown) return;
  std::string text = PasteText(topic);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(text.size() + 1));
  char* out = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
  if (!out) {
    if (block) GlobalFree(block);
    MessageBox(window, "Insufficient memory for clipboard.\nPaste failed.", nullptr, MB_ICONHAND);
    return;
  }
  std::memcpy(out, text.data(), text.size());
  GlobalUnlock(block);
  OpenClipboard(window);
  EmptyClipboard();
  if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  CloseClipboard();
}
