// tarnhelp dump: every topic of every database of a file, as text or as JSON.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "help_file.h"
#include "json.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp dump FILE [--json]\n"
    "\n"
    "Prints every topic of every database of FILE (the first database, then the\n"
    "appended ones), control lines included. With --json the output is one JSON\n"
    "document: each database with its header fields, context strings and topics,\n"
    "each topic with its lines, attribute pairs and hotspots as stored.\n";

// A loaded table's bytes: its block holds the stored bytes and one zero byte more.
struct TableBytes {
  HGLOBAL block = 0;
  const BYTE* bytes = nullptr;
  DWORD size = 0;
};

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

// The context strings in stored order, at most the context count and no further than the
// table's end; each with its raw context map entry, or null past the map.
void AppendContexts(std::string* out, const DatabaseRecord& record) {
  *out += '[';
  TableBytes strings = LockTable(HandleOf(record), kTableContextStrings);
  if (strings.bytes) {
    TableBytes map = LockTable(HandleOf(record), kTableContextMap);
    WORD count = HeaderWord(record, kHeaderContextCount);
    DWORD at = 0;
    for (WORD i = 0; i < count && at < strings.size; ++i) {
      // The block's extra zero byte ends a last string that the table leaves open.
      DWORD length = static_cast<DWORD>(strnlen(reinterpret_cast<const char*>(strings.bytes + at),
                                                strings.size - at));
      *out += i ? ",\n      " : "\n      ";
      *out += "{\"name\": ";
      AppendJsonString(out, strings.bytes + at, length);
      *out += ", \"topic\": ";
      if (map.bytes && 2u * i + 2 <= map.size)
        *out += std::to_string(map.bytes[2 * i] | (map.bytes[2 * i + 1] << 8));
      else
        *out += "null";
      *out += '}';
      at += length + 1;
    }
    UnlockTable(map);
    UnlockTable(strings);
  }
  *out += ']';
}

void AppendJsonDatabase(std::string* out, const DatabaseRecord& record) {
  bool compressed = record.kind & 1;
  *out += "{\"kind\": \"";
  *out += KindName(record);
  *out += "\", \"name\": ";
  AppendJsonString(out, std::string(DatabaseNameOf(record)));
  *out += ", \"offset\": " + std::to_string(record.baseOffset);
  *out += ", \"caseSensitive\": ";
  *out += compressed && (record.header[kHeaderAttributes] & 1) ? "true" : "false";
  *out += ", \"controlChar\": " + std::to_string(record.header[kHeaderControlChar]);
  *out += ", \"contextBase\": " +
          std::to_string(compressed ? HeaderWord(record, kHeaderContextBase) : 0);
  *out += ",\n    \"contexts\": ";
  if (compressed)
    AppendContexts(out, record);
  else
    *out += "[]";
  *out += ",\n    \"topics\": [";
  bool any = false;
  TopicWalk walk(record.firstTopic);
  for (ContextNumber cn : TopicsOf(record)) {
    *out += any ? ",\n   " : "\n   ";
    any = true;
    std::vector<BYTE> decoded = ReadDecodedTopic(walk, cn);
    AppendJsonTopic(out, TopicName(cn), decoded);
  }
  *out += "]}";
}

void AppendTextDatabase(std::string* out, int number, const DatabaseRecord& record) {
  *out += "database " + std::to_string(number) + ": " + KindName(record);
  std::string name(DatabaseNameOf(record));
  if (!name.empty()) {
    *out += " \"";
    AppendDisplayText(out, name);
    *out += '"';
  }
  *out += " at offset " + std::to_string(record.baseOffset) + "\n";
  TopicWalk walk(record.firstTopic);
  for (ContextNumber cn : TopicsOf(record)) {
    *out += "\n== ";
    AppendDisplayText(out, TopicName(cn));
    *out += '\n';
    std::vector<BYTE> decoded = ReadDecodedTopic(walk, cn);
    ForEachLine(decoded, 1, [&](const LineRecordView& line) {
      AppendDisplayText(out, line.text, line.textLength);
      *out += '\n';
    });
  }
}

}  // namespace

int RunDump(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kExitSuccess;
  }
  const char* path = nullptr;
  bool json = false;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    if (options && std::strcmp(argv[i], "--") == 0) {
      options = false;
    } else if (options && std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (options && argv[i][0] == '-' && argv[i][1] != '\0') {
      return UsageError(kUsage, "unknown option", argv[i]);
    } else if (!path) {
      path = argv[i];
    } else {
      return UsageError(kUsage, "unexpected argument", argv[i]);
    }
  }
  if (!path) return UsageError(kUsage, "missing FILE", nullptr);

  ContextNumber first = OpenOrReport(path);
  if (!first) return kExitCannotOpen;
  std::string out;
  std::vector<DatabaseRecord> chain = DatabaseChain(first);
  if (json) {
    out += "{\"databases\": [";
    for (std::size_t i = 0; i < chain.size(); ++i) {
      out += i ? ",\n  " : "\n  ";
      AppendJsonDatabase(&out, chain[i]);
    }
    out += "]}\n";
  } else {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (i) out += '\n';
      AppendTextDatabase(&out, static_cast<int>(i + 1), chain[i]);
    }
  }
  WriteOut(out);
  CloseDatabase(first);
  return kExitSuccess;
}
