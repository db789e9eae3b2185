// SPDX-License-Identifier: MIT
// tarnhelp dump: every topic of every database of files, as text or as JSON.
#include <memory>

#include "commands.h"
#include "help_file.h"
#include "json.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp dump [--json | --jsonl] FILE...\n"
    "\n"
    "Prints every topic of every database of each FILE (the first database, then the\n"
    "appended ones), control lines included.\n"
    "\n"
    "  --json   one JSON document: each database with its header fields, context\n"
    "           strings and topics, each topic with its lines, attribute pairs and\n"
    "           hotspots as stored (docs/json.md)\n"
    "  --jsonl  one JSON record a line: a database, then each of its topics with its\n"
    "           index, names and title\n"
    "  --codepage N\n"
    "           read the text in code page N (437 by default; 850, 852, 866, ...)\n";

// The context strings in stored order, each with its raw context map entry, or null
// past the map.
void AppendContexts(std::string* out, const DatabaseRecord& record, const char* separator) {
  *out += '[';
  std::vector<StoredContext> contexts = StoredContexts(record);
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    if (i) *out += ',';
    *out += separator;
    *out += "{\"name\": ";
    AppendJsonString(out, contexts[i].name, GetDatabaseCodePage(record.firstTopic));
    *out += ", \"topic\": ";
    *out += contexts[i].topic < 0 ? "null" : std::to_string(contexts[i].topic);
    *out += '}';
  }
  *out += ']';
}

// The fields of a database in the classic dump, up to its contexts.
void AppendDatabaseFields(std::string* out, const DatabaseRecord& record, const char* separator) {
  bool compressed = record.kind & kKindCompressedBit;
  *out += "\"kind\": \"";
  *out += KindName(record);
  *out += "\", \"name\": ";
  AppendJsonString(out, std::string(DatabaseNameOf(record)),
                   GetDatabaseCodePage(record.firstTopic));
  *out += ", \"offset\": " + std::to_string(record.baseOffset);
  *out += ", \"caseSensitive\": ";
  *out += compressed && (record.header[kHeaderAttributes] & 1) ? "true" : "false";
  *out += ", \"controlChar\": " + std::to_string(record.header[kHeaderControlChar]);
  *out += ", \"contextBase\": " +
          std::to_string(compressed ? HeaderWord(record, kHeaderContextBase) : 0);
  *out += *separator ? ",\n    " : ", ";
  *out += "\"contexts\": ";
  AppendContexts(out, record, separator);
}

void AppendJsonDatabase(std::string* out, const DatabaseRecord& record) {
  *out += '{';
  AppendDatabaseFields(out, record, "\n      ");
  *out += ",\n    \"topics\": [";
  bool any = false;
  TopicWalk walk(record.firstTopic);
  for (ContextNumber cn : TopicsOf(record)) {
    *out += any ? ",\n   " : "\n   ";
    any = true;
    std::vector<BYTE> decoded = ReadDecodedTopic(walk, cn);
    AppendJsonTopic(out, TopicName(cn), decoded, GetDatabaseCodePage(cn));
  }
  *out += "]}";
}

// A record for the database, then one for each of its topics, each on its own line.
void AppendJsonlDatabase(std::string* out, const std::string& path, int number,
                         const DatabaseRecord& record) {
  AppendFormat(out);
  *out += ", \"type\": \"database\", \"file\": ";
  AppendJsonUtf8(out, path);
  *out += ", \"database\": " + std::to_string(number) + ", ";
  AppendDatabaseFields(out, record, "");
  *out += "}\n";
  std::vector<std::vector<std::string>> names = NamesByTopic(record);
  std::vector<ContextNumber> topics = TopicsOf(record);
  for (std::size_t t = 0; t < topics.size(); ++t) {
    std::vector<BYTE> decoded = ReadDecodedTopic(topics[t]);
    TopicPlace place{path, number, static_cast<unsigned>(t), topics[t],
                     t < names.size() ? names[t] : std::vector<std::string>{}};
    AppendFormat(out);
    *out += ", \"type\": \"topic\", ";
    AppendTopicFields(out, place, TitleOf(decoded));
    *out += ", ";
    AppendJsonLines(out, decoded, "", GetDatabaseCodePage(topics[t]));
    *out += "}\n";
  }
}

void AppendTextDatabase(std::string* out, int number, const DatabaseRecord& record) {
  *out += "database " + std::to_string(number) + ": " + KindName(record);
  std::string name(DatabaseNameOf(record));
  if (!name.empty()) {
    *out += " \"";
    AppendDisplayText(out, name, GetDatabaseCodePage(record.firstTopic));
    *out += '"';
  }
  *out += " at offset " + std::to_string(record.baseOffset) + "\n";
  TopicWalk walk(record.firstTopic);
  for (ContextNumber cn : TopicsOf(record)) {
    *out += "\n== ";
    AppendDisplayText(out, ListedName(cn), GetDatabaseCodePage(cn));
    *out += '\n';
    std::vector<BYTE> decoded = ReadDecodedTopic(walk, cn);
    ForEachLine(decoded, 1, [&](const LineRecordView& line) {
      AppendDisplayText(out, line.text, line.textLength, GetDatabaseCodePage(cn));
      *out += '\n';
    });
  }
}

enum class Form { kText, kJson, kJsonl };

int RunDump(const std::vector<std::string>& files, Form form) {
  // One file keeps the classic document that other tools read; several are wrapped.
  bool wrapped = form == Form::kJson && files.size() > 1;
  if (wrapped) {
    std::string head;
    AppendFormat(&head);
    WriteOut(head + ", \"files\": [");
  }
  bool first = true;
  bool allOpened = ForEachHelpFile(
      files, [&](const std::string& path, const std::vector<DatabaseRecord>& chain) {
        std::string out;
        if (wrapped) {
          out += first ? "\n{\"file\": " : ",\n{\"file\": ";
          AppendJsonUtf8(&out, path);
          out += ", ";
        }
        if (form == Form::kJson) {
          out += wrapped ? "\"databases\": [" : "{\"databases\": [";
          for (std::size_t i = 0; i < chain.size(); ++i) {
            out += i ? ",\n  " : "\n  ";
            AppendJsonDatabase(&out, chain[i]);
          }
          out += wrapped ? "]}" : "]}\n";
        } else if (form == Form::kJsonl) {
          for (std::size_t i = 0; i < chain.size(); ++i)
            AppendJsonlDatabase(&out, path, static_cast<int>(i + 1), chain[i]);
        } else {
          if (!first) out += '\n';
          if (files.size() > 1) out += "==> " + path + " <==\n";
          for (std::size_t i = 0; i < chain.size(); ++i) {
            if (i) out += '\n';
            AppendTextDatabase(&out, static_cast<int>(i + 1), chain[i]);
          }
        }
        first = false;
        WriteOut(out);
      });
  if (wrapped) WriteOut("]}\n");
  return allOpened ? kExitSuccess : kExitCannotOpen;
}

}  // namespace

void AddDump(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "dump", kUsage);
  auto arguments = AddFileArguments(command, true);
  command->callback([=] {
    *status = RunDump(arguments->files, arguments->json    ? Form::kJson
                                        : arguments->jsonl ? Form::kJsonl
                                                           : Form::kText);
  });
}
