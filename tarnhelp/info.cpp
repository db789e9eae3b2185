// SPDX-License-Identifier: MIT
// tarnhelp info and list: the databases of files, and every topic with its title.
#include <cstdio>

#include "commands.h"
#include "help_file.h"
#include "json.h"

namespace {

constexpr const char* kInfoHelp =
    "usage: tarnhelp info [--json] FILE...\n"
    "\n"
    "Describes each database of each FILE in chain order (the first, then the appended\n"
    "ones): kind, name, offset in the file, topic and context counts, whether context\n"
    "strings are compared case-sensitively, and the control character.\n"
    "\n"
    "  --json   one JSON document (docs/json.md)\n";

constexpr const char* kListHelp =
    "usage: tarnhelp list [--json | --jsonl | --names] FILE...\n"
    "\n"
    "Prints every topic of every database of each FILE in stored order, one a line: its\n"
    "name, a tab, and its title (the text of its :n line) when it has one.\n"
    "\n"
    "  --json   one JSON document with a record for each topic (docs/json.md)\n"
    "  --jsonl  one JSON record a line\n"
    "  --names  only the names that look a topic up, one a line\n";

unsigned TopicCount(const DatabaseRecord& record) {
  return (record.kind & kKindCompressedBit) ? HeaderWord(record, kHeaderTopicCount)
                                            : static_cast<unsigned>(TopicsOf(record).size());
}

std::string Describe(const DatabaseRecord& record) {
  bool compressed = record.kind & kKindCompressedBit;
  std::string out = "kind:           ";
  out += KindName(record);
  out += "\nname:           ";
  std::string name(DatabaseNameOf(record));
  if (name.empty())
    out += "(none)";
  else
    AppendDisplayText(&out, name, GetDatabaseCodePage(record.firstTopic));
  out += "\noffset:         " + std::to_string(record.baseOffset);
  out += "\ntopics:         " + std::to_string(TopicCount(record));
  out += "\ncontexts:       ";
  out += compressed ? std::to_string(HeaderWord(record, kHeaderContextCount)) : "none";
  if (compressed)
    out += "\ncontext base:   " + std::to_string(HeaderWord(record, kHeaderContextBase));
  out += "\ncase:           ";
  out += compressed && (record.header[kHeaderAttributes] & 1) ? "sensitive" : "insensitive";
  BYTE control = record.header[kHeaderControlChar];
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", control);
  out += "\ncontrol char:   ";
  out += hex;
  if (control > 0x20 && control < 0x7F) out += std::string(" '") + static_cast<char>(control) + "'";
  out += '\n';
  return out;
}

void AppendJsonDatabaseFacts(std::string* out, const DatabaseRecord& record) {
  bool compressed = record.kind & kKindCompressedBit;
  *out += "{\"kind\": \"";
  *out += KindName(record);
  *out += "\", \"name\": ";
  AppendJsonString(out, std::string(DatabaseNameOf(record)),
                   GetDatabaseCodePage(record.firstTopic));
  *out += ", \"offset\": " + std::to_string(record.baseOffset);
  *out += ", \"topics\": " + std::to_string(TopicCount(record));
  *out +=
      ", \"contexts\": " + std::to_string(compressed ? HeaderWord(record, kHeaderContextCount) : 0);
  *out += ", \"contextBase\": " +
          std::to_string(compressed ? HeaderWord(record, kHeaderContextBase) : 0);
  *out += ", \"caseSensitive\": ";
  *out += compressed && (record.header[kHeaderAttributes] & 1) ? "true" : "false";
  *out += ", \"controlChar\": " + std::to_string(record.header[kHeaderControlChar]);
  *out += ", \"version\": " + std::to_string(compressed ? HeaderWord(record, kHeaderVersion) : 0);
  *out += '}';
}

int RunInfo(const std::vector<std::string>& files, bool json) {
  std::string out;
  if (json) {
    AppendFormat(&out);
    out += ", \"files\": [";
  }
  bool first = true;
  bool allOpened = ForEachHelpFile(files, [&](const std::string& path,
                                              const std::vector<DatabaseRecord>& chain) {
    if (!chain.empty() && AsciiTopicFileIsCut(chain[0].firstTopic))
      ReportFile(path, "warning: only the first 256 KB of this ASCII topic file can be shown");
    if (json) {
      out += first ? "\n  " : ",\n  ";
      out += "{\"file\": ";
      AppendJsonUtf8(&out, path);
      out += ", \"databases\": [";
      for (std::size_t i = 0; i < chain.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        AppendJsonDatabaseFacts(&out, chain[i]);
      }
      out += "]}";
    } else {
      if (!first) out += '\n';
      if (files.size() > 1) out += path + ":\n";
      for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i) out += '\n';
        out += "database " + std::to_string(i + 1) + " of " + std::to_string(chain.size()) + "\n";
        out += Describe(chain[i]);
      }
    }
    first = false;
  });
  if (json) out += "]}\n";
  WriteOut(out);
  return allOpened ? kExitSuccess : kExitCannotOpen;
}

// Every context string of each topic, without its database, as show and the viewer take
// it; a topic without one by the name list gives it, so that a completion can offer them.
int RunListNames(const std::vector<std::string>& files) {
  std::string out;
  bool allOpened =
      ForEachHelpFile(files, [&](const std::string&, const std::vector<DatabaseRecord>& chain) {
        for (const DatabaseRecord& database : chain) {
          std::vector<std::vector<std::string>> names = NamesByTopic(database);
          std::vector<ContextNumber> topics = TopicsOf(database);
          for (std::size_t t = 0; t < topics.size(); ++t) {
            if (t < names.size() && !names[t].empty()) {
              for (const std::string& name : names[t]) {
                AppendDisplayText(&out, name, GetDatabaseCodePage(topics[t]));
                out += '\n';
              }
              continue;
            }
            std::string listed = ListedName(topics[t]);
            std::size_t bang = listed.find('!');
            if (bang != std::string::npos) listed.erase(0, bang + 1);
            if (listed.empty()) continue;
            AppendDisplayText(&out, listed, GetDatabaseCodePage(topics[t]));
            out += '\n';
          }
        }
      });
  WriteOut(out);
  return allOpened ? kExitSuccess : kExitCannotOpen;
}

int RunList(const std::vector<std::string>& files, bool json, bool jsonl) {
  std::string out;
  if (json) {
    AppendFormat(&out);
    out += ", \"topics\": [";
  }
  bool any = false;
  bool allOpened = ForEachHelpFile(
      files, [&](const std::string& path, const std::vector<DatabaseRecord>& chain) {
        for (std::size_t d = 0; d < chain.size(); ++d) {
          std::vector<std::vector<std::string>> names = NamesByTopic(chain[d]);
          std::vector<ContextNumber> topics = TopicsOf(chain[d]);
          for (std::size_t t = 0; t < topics.size(); ++t) {
            std::vector<BYTE> decoded = ReadDecodedTopic(topics[t]);
            std::string title = TitleOf(decoded);
            if (json || jsonl) {
              TopicPlace place{path, static_cast<int>(d + 1), static_cast<unsigned>(t), topics[t],
                               t < names.size() ? names[t] : std::vector<std::string>{}};
              if (json) {
                out += any ? ",\n  {" : "\n  {";
              } else {
                AppendFormat(&out);
                out += ", ";
              }
              AppendTopicFields(&out, place, title);
              out += jsonl ? "}\n" : "}";
            } else {
              AppendDisplayText(&out, ListedName(topics[t]), GetDatabaseCodePage(topics[t]));
              if (!title.empty()) {
                out += '\t';
                AppendDisplayText(&out, title, GetDatabaseCodePage(topics[t]));
              }
              out += '\n';
            }
            any = true;
          }
        }
      });
  if (json) out += "]}\n";
  WriteOut(out);
  return allOpened ? kExitSuccess : kExitCannotOpen;
}

}  // namespace

void AddInfo(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "info", kInfoHelp);
  auto arguments = AddFileArguments(command, false);
  command->callback([=] { *status = RunInfo(arguments->files, arguments->json); });
}

void AddList(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "list", kListHelp);
  auto arguments = AddFileArguments(command, true);
  auto names = std::make_shared<bool>(false);
  command->add_flag("--names", *names)->excludes("--json")->excludes("--jsonl");
  command->callback([=] {
    *status = *names ? RunListNames(arguments->files)
                     : RunList(arguments->files, arguments->json, arguments->jsonl);
  });
}
