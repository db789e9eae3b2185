// tarnhelp info and list: the databases of a file, and every topic with its title.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "help_file.h"

namespace {

constexpr const char* kInfoUsage =
    "usage: tarnhelp info FILE\n"
    "\n"
    "Describes each database of FILE in chain order (the first, then the appended\n"
    "ones): kind, name, offset in the file, topic and context counts, whether context\n"
    "strings are compared case-sensitively, and the control character.\n";

constexpr const char* kListUsage =
    "usage: tarnhelp list FILE\n"
    "\n"
    "Prints every topic of every database of FILE in stored order, one a line: its\n"
    "name, a tab, and its title (the text of its :n line) when it has one.\n";

// The one FILE argument of info and list; null after a usage error has been reported.
const char* OnlyFile(int argc, char** argv, const char* usage) {
  const char* path = nullptr;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    if (options && std::strcmp(argv[i], "--") == 0) {
      options = false;
    } else if (options && argv[i][0] == '-' && argv[i][1] != '\0') {
      UsageError(usage, "unknown option", argv[i]);
      return nullptr;
    } else if (path) {
      UsageError(usage, "unexpected argument", argv[i]);
      return nullptr;
    } else {
      path = argv[i];
    }
  }
  if (!path) UsageError(usage, "missing FILE", nullptr);
  return path;
}

std::string Describe(const DatabaseRecord& record) {
  bool compressed = record.kind & 1;
  std::string out = "kind:           ";
  out += KindName(record);
  out += "\nname:           ";
  std::string name = DatabaseName(record);
  if (name.empty())
    out += "(none)";
  else
    AppendDisplayText(&out, name);
  out += "\noffset:         " + std::to_string(record.baseOffset);
  out += "\ntopics:         " + std::to_string(compressed ? HeaderWord(record, kHeaderTopicCount)
                                                          : TopicsOf(record).size());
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

// The text of the topic's last :n line, as the viewer takes its title; "" without one.
std::string TitleOf(ContextNumber cn) {
  std::vector<BYTE> decoded = ReadDecodedTopic(cn);
  std::string title;
  ForEachLine(decoded, 1, [&](const LineRecordView& line) {
    if (line.textLength >= 2 && line.text[0] == ':' && line.text[1] == 'n')
      title.assign(reinterpret_cast<const char*>(line.text) + 2, line.textLength - 2);
  });
  return title;
}

}  // namespace

int RunInfo(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kInfoUsage, stdout);
    return kExitSuccess;
  }
  const char* path = OnlyFile(argc, argv, kInfoUsage);
  if (!path) return kExitUsage;
  ContextNumber first = OpenOrReport(path);
  if (!first) return kExitCannotOpen;
  std::string out;
  std::vector<DatabaseRecord> chain = DatabaseChain(first);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i) out += '\n';
    out += "database " + std::to_string(i + 1) + " of " + std::to_string(chain.size()) + "\n";
    out += Describe(chain[i]);
  }
  WriteOut(out);
  if (AsciiTopicFileIsCut(first))
    std::fprintf(stderr,
                 "tarnhelp: warning: %s: only the first 256 KB of this ASCII topic file can be shown.\n",
                 path);
  CloseDatabase(first);
  return kExitSuccess;
}

int RunList(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kListUsage, stdout);
    return kExitSuccess;
  }
  const char* path = OnlyFile(argc, argv, kListUsage);
  if (!path) return kExitUsage;
  ContextNumber first = OpenOrReport(path);
  if (!first) return kExitCannotOpen;
  std::string out;
  for (const DatabaseRecord& record : DatabaseChain(first)) {
    for (ContextNumber cn : TopicsOf(record)) {
      AppendDisplayText(&out, TopicName(cn));
      std::string title = TitleOf(cn);
      if (!title.empty()) {
        out += '\t';
        AppendDisplayText(&out, title);
      }
      out += '\n';
    }
  }
  WriteOut(out);
  CloseDatabase(first);
  return kExitSuccess;
}
