#include "help_file.h"

#include <cstdio>
#include <cstring>

#include "platform/oem.h"

ContextNumber OpenOrReport(const char* path) {
  ContextNumber first = OpenDatabase(path);
  if (!IsOpenError(first)) return first;
  std::fprintf(stderr, "Cannot open %s: 0x%04lx, %s\n", path, static_cast<unsigned long>(first),
               OpenErrorText(first));
  if (const char* reason = OpenFailureReason(); reason[0] != '\0') std::fprintf(stderr, "%s\n", reason);
  return 0;
}

WORD HandleOf(const DatabaseRecord& record) { return DatabaseHandleOf(record.firstTopic); }

const char* KindName(const DatabaseRecord& record) {
  if (record.kind & 1) return "compressed";
  return (record.kind & 2) ? "ascii" : "text";
}

std::string DatabaseName(const DatabaseRecord& record) {
  const char* name = reinterpret_cast<const char*>(record.header + kHeaderName);
  return std::string(name, strnlen(name, 14));
}

std::vector<DatabaseRecord> DatabaseChain(ContextNumber first) {
  // The engine holds at most 100 databases, so a longer chain can only be a loop.
  constexpr int kMostDatabases = 100;
  std::vector<DatabaseRecord> chain;
  ContextNumber next = first;
  while (next != 0 && chain.size() < kMostDatabases) {
    BYTE info[kDatabaseInfoSize];
    // A database that cannot be described ends the chain, and the records gathered so far are
    // still returned.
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
  if (record.kind & 1) {
    unsigned count = HeaderWord(record, kHeaderTopicCount);
    // An index that reached the flag bit would be lost in the OR below and repeat topic 0's
    // number, so the count stops there.
    if (count > kTopicNumberForm) count = kTopicNumberForm;
    for (unsigned t = 0; t < count; ++t)
      topics.push_back(MakeContextNumber(handle, static_cast<WORD>(kTopicNumberForm | t)));
  } else if (record.kind & 2) {
    // Topic positions only grow along the walk; a step that does not move on ends it.
    for (ContextNumber cn = record.firstTopic; cn != 0;) {
      topics.push_back(cn);
      ContextNumber next = NextTopic(cn);
      // The handle test ends the walk where the next topic no longer belongs to this database.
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
  // Nothing beyond the topic's leading bytes means no text, which callers see as an empty vector;
  // ForEachLine then visits no line.
  if (decodedSize <= kTopicText) return {};
  std::vector<BYTE> decoded(decodedSize, 0);
  TopicBuffer topic = TopicBufferOf(decoded);
  DecodeTopic(stored.data(), storedSize, &topic, cn);
  return decoded;
}

// The buffer only points into the vector, which must outlive it and not be resized meanwhile. Both
// ReadDecodedTopic forms take their length from a WORD, so the cast loses nothing.
TopicBuffer TopicBufferOf(std::vector<BYTE>& decoded) {
  return TopicBuffer{decoded.data(), static_cast<WORD>(decoded.size())};
}

std::string TopicName(ContextNumber cn) {
  // A context string fills at most its 64 KB table; the database part is a file name.
  static char name[0xFFFF];
  // Makes the result "" when nothing is written, instead of the name left in the static buffer by
  // the call before.
  name[0] = '\0';
  ContextNameOf(name, sizeof name, cn);
  return std::string(name, strnlen(name, sizeof name));
}

void AppendDisplayText(std::string* out, const BYTE* text, std::size_t length) {
  char utf8[kUtf8MaxBytes];
  for (std::size_t i = 0; i < length; ++i) out->append(utf8, EncodeUtf8(OemGlyph(text[i]), utf8));
}

void AppendDisplayText(std::string* out, const std::string& text) {
  AppendDisplayText(out, reinterpret_cast<const BYTE*>(text.data()), text.size());
}

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool AsksForHelp(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

int UsageError(const char* usage, const char* message, const char* argument) {
  std::fprintf(stderr, "tarnhelp: %s%s%s\n%s", message, argument ? " " : "", argument ? argument : "",
               usage);
  return kExitUsage;
}

// The command line is UTF-8, help files are OEM. Text that is not UTF-8 is taken as OEM
// bytes already; false when a character has no OEM form and so can never match.
bool CommandLineToOem(const char* text, std::string* oem) {
  std::string converted;
  std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length;) {
    char32_t codePoint;
    int used = DecodeUtf8(text + i, length - i, &codePoint);
    // One malformed sequence settles it for the whole text: what was converted so far is discarded
    // and the original bytes are used.
    if (used == 0) {
      *oem = text;
      return true;
    }
    int byte = UnicodeToOem(codePoint);
    if (byte <= 0) return false;
    converted += static_cast<char>(byte);
    i += static_cast<std::size_t>(used);
  }
  *oem = converted;
  return true;
}
