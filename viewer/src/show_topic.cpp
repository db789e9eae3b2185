// SPDX-License-Identifier: MIT
// ShowTopic: resolving a request, reading the topic into memory of its own, and the
// history. The new topic is read completely before the old one is let go, so a request
// that fails for any reason leaves the screen, the back trace and the history as they were.
#include <algorithm>
#include <cstring>
#include <string_view>

#include <platform/kernel/ascii.h>
#include <platform/kernel/locked_block.h>

#include "databases/databases.h"
#include "find.h"
#include "text/searched_lines.h"
#include "viewer/topic.h"
#include "viewer/window.h"

// Turns a request into a topic number, decodes that topic into blocks of its own, and makes it the
// topic on screen. ShowTopic drives this: Resolve picks the number, LoadTopic fills a local
// LoadedTopic, and ReplaceCurrentTopic hands its blocks to CurrentTopic. The line functions at the
// end translate between display lines, which skip control lines, and topic lines, which count
// them. CurrentTopic, LastTopic and HistoryList are shared state, and lookups start from the
// database in CurrentDatabase.
TopicOnScreen CurrentTopic;
ContextNumber LastTopic = 0;
HistoryEntry HistoryList[kHistoryLength];

namespace {

constexpr UINT kZeroed = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Copies at most capacity - 1 characters and always terminates: with capacity 4, "abcdef" becomes
// "abc". Capacity must be at least 1, because capacity - 1 is unsigned and would wrap at 0.
void CopyCut(char* destination, std::size_t capacity, const char* source) {
  std::size_t length = strnlen(source, capacity - 1);
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

// ---- Resolving a request ----------------------------------------------------------

struct Resolution {
  ContextNumber topic = 0;
  // Set when the topic was popped off the back trace. ShowTopic then doesn't record the topic
  // being left, and puts the popped one back if loading fails.
  bool fromBackTrace = false;
  bool ignored = false;  // an inert "!" command: no message, no change
};

ContextNumber CurrentSlotTopic() { return SlotContextNumber(CurrentDatabase); }

// With nothing shown yet, a step either way lands on the current database's own first topic.
// Stepping back from that topic gives 0, which ShowTopic treats as not found. Direction 0 returns
// to LastTopic.
ContextNumber ByDirection(std::int16_t direction) {
  ContextNumber current = CurrentTopic.contextNumber;
  ContextNumber own = CurrentSlotTopic();
  if (direction > 0) return current == 0 ? own : NextTopic(current);
  if (direction < 0) {
    if (current == 0) return own;
    return current == own ? 0 : PreviousTopic(current);
  }
  return LastTopic;
}

// The database name up to its first '.' that follows a character other than '.'; empty
// when the name has no such character.
std::string_view NameStem(const char* databaseName) {
  // The search for the ending dot starts at the first character that isn't a dot, so "..win.hlp"
  // gives "..win". With no later dot, find returns npos and min keeps the whole name.
  std::string_view name(databaseName);
  std::size_t first = name.find_first_not_of('.');
  if (first == std::string_view::npos) return {};
  return name.substr(0, std::min(name.find('.', first), name.size()));
}

// "h.contents" missing from the current database: its other names for a contents page,
// and at last its own first topic, so this never fails while a database is open.
ContextNumber ContentsFallback() {
  ContextNumber own = CurrentSlotTopic();
  if (ContextNumber found = FindContext("h.pg1", own)) return found;
  // For a database named "qc.hlp" the name tried here is "qc.contents", and plain "contents" comes
  // after it.
  std::string_view stem = NameStem(OpenDatabaseTable[CurrentDatabase].databaseName);
  if (!stem.empty()) {
    char name[32];
    std::memcpy(name, stem.data(), stem.size());
    std::strcpy(name + stem.size(), ".contents");
    if (ContextNumber found = FindContext(name, own)) return found;
    if (ContextNumber found = FindContext("contents", own)) return found;
  }
  return own;
}

// Searches from the highest slot down, so when several databases know the context, the one in the
// highest slot wins.
ContextNumber InEveryDatabase(const char* contextText) {
  for (int slot = DatabaseCount - 1; slot >= 0; --slot)
    if (ContextNumber found = FindContext(contextText, SlotContextNumber(slot))) return found;
  return 0;
}

Resolution ByCommand(const char* contextText) {
  Resolution result;
  char command = contextText[1];
  // strchr also matches the terminating zero, so a bare "!" has to be excluded first or it would
  // count as inert.
  if (command != '\0' && std::strchr(" !>DHKMPbcdmq", command)) {
    result.ignored = true;
  } else if (command == 'B' || (command == 'C' && std::strcmp(contextText + 1, "CQ.HB") == 0)) {
    result.topic = PopBackTrace();
    result.fromBackTrace = true;
  } else if (command == 'C') {
    // The "!C" prefix is dropped before the lookup: "!Cabc" looks up "abc". Other commands that
    // reach the lookup keep their "!".
    result.topic = FindContext(contextText + 2, CurrentSlotTopic());
  } else {
    result.topic = FindContext(contextText, CurrentSlotTopic());
  }
  return result;
}

// A nonzero number wins over the text, and direction counts only when there is no text. Only plain
// text that the current database lacks gets a second search; "h.contents" stays within the current
// database even then.
Resolution Resolve(const char* contextText, std::int16_t direction, ContextNumber number) {
  Resolution result;
  if (number != 0) {
    result.topic = number;
  } else if (!contextText) {
    result.topic = ByDirection(direction);
  } else if (contextText[0] == '\0') {
    result.topic = FindContext(contextText, CurrentSlotTopic());
  } else if (contextText[0] == '!') {
    result = ByCommand(contextText);
  } else if (!(result.topic = FindContext(contextText, CurrentSlotTopic()))) {
    result.topic = std::strcmp(contextText, "h.contents") == 0 ? ContentsFallback()
                                                               : InEveryDatabase(contextText);
  }
  return result;
}

void ReportNotFound(HWND window, const char* contextText) {
  if (!contextText) return;  // a step past the first or last topic: nothing to name
  if (std::strcmp(contextText, "!B") == 0) {
    MessageBox(window, "No more back trace.", "Back...", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  char text[128];
  wsprintf(text, "Context Topic not Found: %s", contextText);
  MessageBox(window, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

// ---- Reading a topic -----------------------------------------------------------------

struct LoadedTopic {
  // Plain handles with no destructor: whoever holds the struct must free them or pass them on,
  // which ReplaceCurrentTopic does.
  HGLOBAL topicBuffer = 0;
  WORD topicBufferSize = 0;
  HGLOBAL lines = 0;
  std::int16_t lineCount = 0;
  std::int16_t frozenLineCount = 0;
  char title[kTitleLength + 1] = "";
};

void FreeLines(HGLOBAL lines, int count) {
  if (!lines) return;
  {
    // The inner scope ends the lock on the array before the array itself is freed.
    LockedBlock<DisplayLine> entries(lines);
    int held = std::min(count, int(entries.Count()));
    for (int k = 0; k < held; ++k)
      if (entries[k].text) GlobalFree(entries[k].text);
  }
  GlobalFree(lines);
}

void ApplyControlLine(const ControlLine& control, LoadedTopic* topic) {
  if (control.kind == ControlKind::kFrozenLines)
    topic->frozenLineCount = control.frozenLineCount;
  else if (control.kind == ControlKind::kTitle)
    CopyCut(topic->title, sizeof topic->title, control.title.data());
}

// Every line that does not begin with ':' is a display line; ':' lines are control lines.
// Each display line keeps the number it has when every line counts, so that its
// attributes are asked for under the same line whatever the database's control character.
bool CopyLines(LoadedTopic* topic) {
  LockedBlock<BYTE> bytes(topic->topicBuffer);
  if (!bytes) return false;
  TopicBuffer buffer{bytes.get(), topic->topicBufferSize};
  SetControlLineMode(&buffer, 1);
  WORD total = TopicLineCount(&buffer);
  topic->lines = GlobalAlloc(kZeroed, DWORD(std::max<WORD>(total, 1)) * sizeof(DisplayLine));
  LockedBlock<DisplayLine> entries(topic->lines);
  if (!entries) {
    if (topic->lines) GlobalFree(topic->lines);
    topic->lines = 0;
    return false;
  }
  char text[kLineTextCapacity];
  int count = 0;
  for (WORD line = 1; line <= total && count < INT16_MAX; ++line) {
    WORD got = GetLineText(line, sizeof text, text, &buffer);
    if (got == 0) break;
    if (ControlLine control = ParseControlLine(std::string_view(text, got - 1u));
        control.kind != ControlKind::kNone) {
      ApplyControlLine(control, topic);
      continue;
    }
    std::size_t length = std::strlen(text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, DWORD(length + 1));
    if (LockedBlock<char> copy(block); copy) {
      std::memcpy(copy.get(), text, length + 1);
    } else if (block) {
      GlobalFree(block);
      block = 0;
    }
    entries[count++] = {block, line};
  }
  topic->lineCount = static_cast<std::int16_t>(count);
  return true;
}

// On failure nothing is left for the caller to free: CopyLines releases its own array and the
// buffer is freed here. The title starts as the one on screen, so a topic without an ":n" line
// keeps it.
bool LoadTopic(ContextNumber number, LoadedTopic* topic) {
  std::memcpy(topic->title, CurrentTopic.title, sizeof topic->title);
  topic->topicBuffer = DecodeTopicToBlock(number, &topic->topicBufferSize);
  if (!topic->topicBuffer) return false;
  if (CopyLines(topic)) return true;
  GlobalFree(topic->topicBuffer);
  return false;
}

// Takes over the handles, so the LoadedTopic must not be freed afterwards. The title copies here
// and in LoadTopic need both arrays to be the same size.
void ReplaceCurrentTopic(const LoadedTopic& topic) {
  FreeCurrentTopic();
  CurrentTopic.topicBuffer = topic.topicBuffer;
  CurrentTopic.topicBufferSize = topic.topicBufferSize;
  CurrentTopic.lines = topic.lines;
  CurrentTopic.lineCount = topic.lineCount;
  CurrentTopic.frozenLineCount = topic.frozenLineCount;
  std::memcpy(CurrentTopic.title, topic.title, sizeof CurrentTopic.title);
}

// Must run after ReplaceCurrentTopic, because the entry's title is read from CurrentTopic. The
// newest entry is at index 0 and the oldest drops off the end.
void RecordHistory(ContextNumber topic) {
  char name[256];
  ContextNameOf(name, sizeof name, topic);
  std::memmove(&HistoryList[1], &HistoryList[0], (kHistoryLength - 1) * sizeof(HistoryEntry));
  HistoryEntry& entry = HistoryList[0];
  if (const char* bang = std::strchr(name, '!')) {
    int slot = SlotOfDatabaseName(std::string_view(name, std::size_t(bang - name)));
    if (slot >= 0) entry.databaseIndex = static_cast<std::int16_t>(slot);
  }
  entry.contextNumber = topic;
  std::memcpy(entry.title, CurrentTopic.title, sizeof entry.title);
}

}  // namespace

void ShowTopic(HWND window, const char* contextText, std::int16_t direction, ContextNumber number,
               int record) {
  Resolution request = Resolve(contextText, direction, number);
  if (request.ignored) return;
  if (request.topic == 0) {
    ReportNotFound(window, contextText);
    return;
  }
  LoadedTopic topic;
  if (!LoadTopic(request.topic, &topic)) {
    if (request.fromBackTrace) RecordBackTrace(request.topic);
    return;
  }
  if (record == 1 && !request.fromBackTrace) RecordBackTrace(CurrentTopic.contextNumber);
  LastTopic = CurrentTopic.contextNumber;
  CurrentTopic.contextNumber = request.topic;
  // The caption, the table of contents and the steps through stored order follow the
  // database of the topic on screen, wherever a search or a link found it.
  if (int slot = EnterFileOfTopic(window, request.topic); slot >= 0)
    CurrentDatabase = std::int16_t(slot);
  ResetSelection(window);
  ReplaceCurrentTopic(topic);
  ClearFindMarks();
  if (record == 1) RecordHistory(request.topic);
}

// Counts k from 0 and returns the length copied. When capacity is positive, out is terminated even
// if the line doesn't exist or has no text.
int CopyDisplayLine(int k, char* out, int capacity) {
  if (capacity <= 0) return 0;
  out[0] = '\0';
  if (k < 0 || k >= CurrentTopic.lineCount || !CurrentTopic.lines) return 0;
  LockedBlock<const DisplayLine> entries(CurrentTopic.lines);
  if (entries.Count() <= std::size_t(k)) return 0;
  if (LockedBlock<const char> text(entries[k].text); text)
    CopyCut(out, std::size_t(capacity), text.get());
  return int(std::strlen(out));
}

// Returns 0 for no such line, which can't be mistaken for a real one because CopyLines numbers
// topic lines from 1.
WORD TopicLineOf(int k) {
  if (k < 0 || k >= CurrentTopic.lineCount || !CurrentTopic.lines) return 0;
  LockedBlock<const DisplayLine> entries(CurrentTopic.lines);
  return entries.Count() > std::size_t(k) ? entries[k].topicLine : 0;
}

int DisplayLineOf(WORD topicLine) {
  if (topicLine == 0 || CurrentTopic.lineCount <= 0 || !CurrentTopic.lines) return 0;
  LockedBlock<const DisplayLine> entries(CurrentTopic.lines);
  if (!entries) return 0;
  // Display lines keep their topic lines in increasing order.
  const DisplayLine* first = entries.get();
  const DisplayLine* end = first + std::min(std::size_t(CurrentTopic.lineCount), entries.Count());
  const DisplayLine* found =
      std::lower_bound(first, end, topicLine,
                       [](const DisplayLine& entry, WORD line) { return entry.topicLine < line; });
  return found != end && found->topicLine == topicLine ? int(found - first) + 1 : 0;
}

// Compares database handles, not topic numbers, so any topic of an open database finds its slot.
int SlotOfTopic(ContextNumber topic) {
  if (topic == 0) return -1;
  for (int slot = 0; slot < DatabaseCount; ++slot)
    if (DatabaseHandleOf(SlotContextNumber(slot)) == DatabaseHandleOf(topic)) return slot;
  return -1;
}

int SlotOfDatabaseName(std::string_view name) {
  if (name.empty()) return -1;
  for (int slot = 0; slot < DatabaseCount; ++slot)
    if (ascii::Equal(name, OpenDatabaseTable[slot].databaseName)) return slot;
  return -1;
}

// Expects "database!topic". Without a "!", or with a name that matches no open database,
// CurrentDatabase stays as it is.
void MakeNamedDatabaseCurrent(const char* topicName) {
  const char* bang = std::strchr(topicName, '!');
  if (!bang) return;
  int slot = SlotOfDatabaseName(std::string_view(topicName, std::size_t(bang - topicName)));
  if (slot >= 0) CurrentDatabase = static_cast<std::int16_t>(slot);
}

// Clears the handles so that a second call frees nothing. contextNumber is left alone because
// ShowTopic has already set it to the new topic when this runs.
void FreeCurrentTopic() {
  if (CurrentTopic.topicBuffer) GlobalFree(CurrentTopic.topicBuffer);
  FreeLines(CurrentTopic.lines, CurrentTopic.lineCount);
  CurrentTopic.topicBuffer = 0;
  CurrentTopic.topicBufferSize = 0;
  CurrentTopic.lines = 0;
  CurrentTopic.lineCount = 0;
}

void ClearTopicState() {
  // The blocks must be freed before the assignment below, which would overwrite their only
  // handles.
  FreeCurrentTopic();
  CurrentTopic = TopicOnScreen{};
  LastTopic = 0;
  ForgetSelection();
  std::memset(HistoryList, 0, sizeof HistoryList);
}
