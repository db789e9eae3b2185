// SPDX-License-Identifier: MIT
#include "help_file.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "files.h"
#include "platform/kernel/oem.h"
#include "text/searched_lines.h"

namespace {

// Why the engine refused a file that is a readable regular file, in words.
std::string OpenFailure(const std::string& enginePath, ContextNumber code) {
  BYTE head[4] = {};
  std::size_t got = 0;
  if (std::FILE* file = std::fopen(enginePath.c_str(), "rb")) {
    got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
  }
  char text[96];
  switch (code) {
    case kErrorNotHelpFile:
      std::snprintf(text, sizeof text, "not a help file (bad magic 0x%04X)",
                    static_cast<unsigned>(Le16(head + kHeaderMagic)));
      return text;
    case kErrorNewerVersion:
      std::snprintf(text, sizeof text, "a newer format version (%u)",
                    static_cast<unsigned>(Le16(head + kHeaderVersion)));
      return text;
    case kErrorHeaderRead:
      return got == 0 ? "an empty file, not a help file" : "damaged: its header cannot be read";
    case kErrorBadAppended:
      return "damaged: an appended database is not sound";
    case kErrorTooManyFiles:
      return "too many help files are open";
    case kErrorNoMemory:
      return "out of memory";
    default:
      return std::string("cannot be opened (") + OpenErrorText(code) + ")";
  }
}

}  // namespace

ContextNumber OpenOrReport(const std::string& path) {
  std::string enginePath = EnginePath(path);
  if (enginePath.empty()) return 0;
  ContextNumber first = OpenDatabase(enginePath.c_str());
  std::string shown = path == "-" ? "standard input" : path;
  if (IsOpenError(first)) {
    ReportFile(shown, OpenFailure(enginePath, first));
    return 0;
  }
  // A chain longer than the engine's table of databases is opened as far as it fits.
  std::size_t opened = DatabaseChain(first).size();
  if (unsigned stored = StoredDatabaseCount(first); stored > opened)
    ReportFile("warning: " + shown, "only the first " + std::to_string(opened) + " of its " +
                                        std::to_string(stored) + " databases are open");
  return first;
}

TableBytes LockTable(WORD database, int kind) {
  TableBytes table;
  HGLOBAL block = LoadTable(database, kind);
  if (block == 0 || block == kTableFailed) return table;
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
  DWORD size = GlobalSize(block);
  if (!bytes || size == 0) {
    if (bytes) GlobalUnlock(block);
    return table;
  }
  table.block = block;
  table.bytes = bytes;
  table.size = size - 1;
  return table;
}

void UnlockTable(const TableBytes& table) {
  if (table.block) GlobalUnlock(table.block);
}

const char* KindName(const DatabaseRecord& record) {
  if (record.kind & kKindCompressedBit) return "compressed";
  return (record.kind & kKindAsciiBit) ? "ascii" : "text";
}

std::vector<DatabaseRecord> DatabaseChain(ContextNumber first) {
  // The engine holds no more databases, so a longer chain can only be a loop.
  std::vector<DatabaseRecord> chain;
  ContextNumber next = first;
  while (next != 0 && chain.size() < kMostDatabasesInFile) {
    BYTE info[kDatabaseInfoSize];
    if (GetDatabaseInfo(next, info, sizeof info) != 0) break;
    DatabaseRecord record{};
    UnpackDatabaseRecord(info, &record);
    chain.push_back(record);
    next = record.nextDatabase;
  }
  return chain;
}

std::vector<ContextNumber> TopicsOf(const DatabaseRecord& record) {
  std::vector<ContextNumber> topics;
  WORD handle = HandleOf(record);
  if (record.kind & kKindCompressedBit) {
    unsigned count = HeaderWord(record, kHeaderTopicCount);
    if (count > kTopicNumberForm) count = kTopicNumberForm;
    for (unsigned t = 0; t < count; ++t)
      topics.push_back(MakeContextNumber(handle, static_cast<WORD>(kTopicNumberForm | t)));
  } else if (record.kind & kKindAsciiBit) {
    // Topic positions only grow along the walk; a step that does not move on ends it.
    for (ContextNumber cn = record.firstTopic; cn != 0;) {
      topics.push_back(cn);
      ContextNumber next = NextTopic(cn);
      if (DatabaseHandleOf(next) != handle || LowWordOf(next) <= LowWordOf(cn)) break;
      cn = next;
    }
  } else {
    topics.push_back(record.firstTopic);
  }
  return topics;
}

std::vector<BYTE> ReadDecodedTopic(ContextNumber cn) {
  WORD storedSize = TopicStoredSize(cn);
  if (storedSize == 0) return {};
  std::vector<BYTE> stored(storedSize, 0);
  WORD decodedSize = ReadTopic(cn, stored.data(), storedSize);
  if (decodedSize <= kTopicText) return {};
  std::vector<BYTE> decoded(decodedSize, 0);
  TopicBuffer topic = TopicBufferOf(decoded);
  DecodeTopic(stored.data(), storedSize, &topic, cn);
  return decoded;
}

std::vector<BYTE> ReadDecodedTopic(TopicWalk& walk, ContextNumber cn) {
  TopicBuffer topic = walk.Decode(cn);
  if (!topic.bytes || topic.size <= kTopicText) return {};
  return std::vector<BYTE>(topic.bytes, topic.bytes + topic.size);
}

TopicBuffer TopicBufferOf(std::vector<BYTE>& decoded) {
  return TopicBuffer{decoded.data(), static_cast<WORD>(decoded.size())};
}

std::string TopicName(ContextNumber cn) {
  // A context string fills at most its 64 KB table; the database part is a file name.
  static char name[0xFFFF];
  name[0] = '\0';
  ContextNameOf(name, sizeof name, cn);
  return std::string(name, strnlen(name, sizeof name));
}

std::string ListedName(ContextNumber cn) {
  std::string name = TopicName(cn);
  if (!name.empty() && name.back() == '!' && (LowWordOf(cn) & kTopicNumberForm))
    name += "#" + std::to_string(LowWordOf(cn));
  return name;
}

std::string TitleOf(std::vector<BYTE>& decoded) {
  std::string title;
  ForEachLine(decoded, 1, [&](const LineRecordView& line) {
    ControlLine control =
        ParseControlLine({reinterpret_cast<const char*>(line.text), line.textLength});
    if (control.kind == ControlKind::kTitle) title = control.title;
  });
  return title;
}

std::vector<StoredContext> StoredContexts(const DatabaseRecord& record) {
  std::vector<StoredContext> contexts;
  if (!(record.kind & kKindCompressedBit)) return contexts;
  TableBytes strings = LockTable(HandleOf(record), kTableContextStrings);
  if (!strings.bytes) return contexts;
  TableBytes map = LockTable(HandleOf(record), kTableContextMap);
  LeReader mapReader(map.bytes, map.size);
  WORD count = HeaderWord(record, kHeaderContextCount);
  DWORD at = 0;
  for (WORD i = 0; i < count && at < strings.size; ++i) {
    // The block's extra zero byte ends a last string that the table leaves open.
    DWORD length = static_cast<DWORD>(
        strnlen(reinterpret_cast<const char*>(strings.bytes + at), strings.size - at));
    WORD entry = 0;
    long topic = mapReader.U16(2u * i, &entry) ? long(entry) : -1;
    contexts.push_back(
        {std::string(reinterpret_cast<const char*>(strings.bytes + at), length), topic});
    at += length + 1;
  }
  UnlockTable(map);
  UnlockTable(strings);
  return contexts;
}

std::vector<std::vector<std::string>> NamesByTopic(const DatabaseRecord& record) {
  std::vector<std::vector<std::string>> names;
  if (!(record.kind & kKindCompressedBit)) return names;
  names.resize(std::min<unsigned>(HeaderWord(record, kHeaderTopicCount), kTopicNumberForm));
  for (StoredContext& context : StoredContexts(record))
    if (context.topic >= 0 && static_cast<std::size_t>(context.topic) < names.size())
      names[static_cast<std::size_t>(context.topic)].push_back(std::move(context.name));
  return names;
}

namespace {
CodePage chosenCodePage = CodePage::k437;
}  // namespace

CodePage ChosenCodePage() { return chosenCodePage; }
void SetChosenCodePage(CodePage page) { chosenCodePage = page; }

void AppendDisplayText(std::string* out, const BYTE* text, std::size_t length, CodePage page) {
  AppendGlyphsUtf8(out, text, length, page);
}

void AppendDisplayText(std::string* out, const std::string& text, CodePage page) {
  AppendDisplayText(out, reinterpret_cast<const BYTE*>(text.data()), text.size(), page);
}

// The command line is UTF-8, help files are OEM. Text that is not UTF-8 is taken as OEM
// bytes already; false when a character has no OEM form and so can never match.
bool CommandLineToOem(const char* text, std::string* oem, CodePage page) {
  std::string converted;
  std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length;) {
    char32_t codePoint;
    int used = DecodeUtf8(text + i, length - i, &codePoint);
    if (used == 0) {
      *oem = text;
      return true;
    }
    int byte = UnicodeToOem(codePoint, page);
    if (byte <= 0) return false;
    converted += static_cast<char>(byte);
    i += static_cast<std::size_t>(used);
  }
  *oem = converted;
  return true;
}

void LocateTopic(const std::vector<DatabaseRecord>& chain, ContextNumber cn, int* database,
                 unsigned* index) {
  *database = 0;
  *index = 0;
  for (std::size_t d = 0; d < chain.size(); ++d) {
    if (HandleOf(chain[d]) != DatabaseHandleOf(cn)) continue;
    *database = static_cast<int>(d + 1);
    WORD low = LowWordOf(cn);
    if (!(chain[d].kind & kKindCompressedBit)) {
      std::vector<ContextNumber> topics = TopicsOf(chain[d]);
      *index = static_cast<unsigned>(std::find(topics.begin(), topics.end(), cn) - topics.begin());
    } else if (low & kTopicNumberForm) {
      *index = low & 0x7FFFu;
    } else {
      std::vector<StoredContext> contexts = StoredContexts(chain[d]);
      if (low >= 1 && low <= contexts.size() && contexts[low - 1].topic >= 0)
        *index = static_cast<unsigned>(contexts[low - 1].topic);
    }
    return;
  }
}
