// SPDX-License-Identifier: MIT
// tarnhelp check: what in help files the viewer cannot follow or read.
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "compiler/compiler.h"
#include "help_file.h"
#include "json.h"

namespace {

constexpr const char* kCheckUsage =
    "usage: tarnhelp check [--json] FILE...\n"
    "\n"
    "Reads the help FILEs and reports, one a line: hotspots whose target names no\n"
    "topic (links into another of the FILEs are followed, links into other files are\n"
    "not checked), topics that no path of links from a contents topic (h.contents or\n"
    "contents, else the first topic) reaches, names given to two topics, and damaged\n"
    "tables. Exit status 1 when something was found, 2 when a FILE cannot be used.\n"
    "\n"
    "  --json   one JSON document with a record for each problem (docs/json.md)\n";

struct Problem {
  std::string file;
  int database = 0;  // in the file, from 1
  long topic = -1;   // index, -1 for the database itself
  std::string topicName;
  int line = 0;  // from 1, as the dump numbers lines; 0 for none
  std::string message;
};

// A database of the files being checked: where it came from.
struct Origin {
  std::string file;
  int database;
};

const char* const kTableNames[] = {"topic index", "context strings", "context map", "keyword",
                                   "Huffman tree"};

// "context" of "database!context".
std::string ContextPart(const std::string& name) {
  std::size_t bang = name.find('!');
  return bang == std::string::npos ? name : name.substr(bang + 1);
}

// What the engine finds damaged in the tables of one file's databases.
void FindDamage(const std::string& path, const std::vector<DatabaseRecord>& chain,
                std::vector<Problem>* problems) {
  for (std::size_t d = 0; d < chain.size(); ++d) {
    const DatabaseRecord& record = chain[d];
    if (!(record.kind & kKindCompressedBit)) continue;
    int number = static_cast<int>(d + 1);
    for (int kind = kTableTopicIndex; kind <= kTableHuffmanTree; ++kind)
      if (LoadTable(DatabaseHandleOf(record.firstTopic), kind) == kTableFailed)
        problems->push_back({path, number, -1, "", 0,
                             std::string("the ") + kTableNames[kind] + " table cannot be read"});
    unsigned counted = HeaderWord(record, kHeaderContextCount);
    std::vector<StoredContext> contexts = StoredContexts(record);
    if (contexts.size() < counted &&
        HeaderDword(record, kHeaderTableOffsets + 4 * kTableContextStrings) != 0)
      problems->push_back({path, number, -1, "", 0,
                           "the context strings table holds " + std::to_string(contexts.size()) +
                               " of the " + std::to_string(counted) +
                               " strings the header counts"});
    std::vector<ContextNumber> topics = TopicsOf(record);
    for (std::size_t t = 0; t < topics.size(); ++t)
      if (ReadDecodedTopic(topics[t]).empty())
        problems->push_back({path, number, static_cast<long>(t), ContextPart(TopicName(topics[t])),
                             0, "the topic cannot be read where the topic index puts it"});
  }
}

// The problems outlive their files, which all take the page of --codepage.
std::string Quoted(const std::string& oem) {
  std::string out;
  AppendDisplayText(&out, oem, ChosenCodePage());
  return out;
}

void PrintProblems(const std::vector<Problem>& problems, bool json) {
  std::string out;
  if (json) {
    AppendFormat(&out);
    out += ", \"problems\": [";
  }
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const Problem& p = problems[i];
    if (json) {
      out += i ? ",\n  {\"file\": " : "\n  {\"file\": ";
      AppendJsonUtf8(&out, p.file);
      out += ", \"database\": " + std::to_string(p.database);
      out += ", \"topic\": " + (p.topic < 0 ? std::string("null") : std::to_string(p.topic));
      out += ", \"name\": ";
      AppendJsonString(&out, p.topicName, ChosenCodePage());
      out += ", \"line\": " + (p.line ? std::to_string(p.line) : std::string("null"));
      out += ", \"message\": ";
      AppendJsonUtf8(&out, p.message);
      out += '}';
      continue;
    }
    out += p.file + ": database " + std::to_string(p.database);
    if (p.topic >= 0) {
      out += ", topic " + std::to_string(p.topic + 1);
      if (!p.topicName.empty()) out += " (" + Quoted(p.topicName) + ")";
    }
    if (p.line) out += ", line " + std::to_string(p.line);
    out += ": " + p.message + "\n";
  }
  if (json) out += "]}\n";
  WriteOut(out);
}

int RunCheck(const std::vector<std::string>& files, bool json) {
  std::vector<Problem> problems;
  compiler::HelpSource all;
  std::vector<std::vector<std::string>> aliases;
  std::vector<Origin> origins;
  bool allUsable = ForEachHelpFile(
      files, [&](const std::string& path, const std::vector<DatabaseRecord>& chain) {
        FindDamage(path, chain, &problems);
        if (chain.empty() || !(chain.front().kind & kKindCompressedBit)) return;
        std::string bytes;
        compiler::HelpSource source;
        std::string error;
        // Standard input was copied when the engine opened it.
        if (!ReadInput(EnginePath(path), kMostHelpFileBytes, &bytes)) return;
        if (!compiler::ReadHelpSource(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                      &source, &error)) {
          problems.push_back({path, 1, -1, "", 0, error});
          return;
        }
        std::string base = path.substr(path.find_last_of('/') + 1);
        for (std::size_t d = 0; d < source.databases.size(); ++d) {
          all.databases.push_back(std::move(source.databases[d]));
          aliases.push_back(d == 0 ? std::vector<std::string>{base, base.substr(0, base.rfind('.'))}
                                   : std::vector<std::string>{});
          origins.push_back({path, static_cast<int>(d + 1)});
        }
      });
  for (const compiler::Finding& finding : compiler::FindProblems(all, aliases, true)) {
    const compiler::TopicSource& topic = all.databases[finding.database].topics[finding.topic];
    Problem problem{origins[finding.database].file,
                    origins[finding.database].database,
                    static_cast<long>(finding.topic),
                    topic.contexts.empty() ? "" : topic.contexts.front(),
                    finding.line + 1,
                    finding.message};
    problems.push_back(std::move(problem));
  }
  PrintProblems(problems, json);
  if (!allUsable) return kExitCannotOpen;
  return problems.empty() ? kExitSuccess : kExitNotFound;
}

}  // namespace

void AddCheck(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "check", kCheckUsage);
  auto arguments = AddFileArguments(command, false);
  command->callback([=] { *status = RunCheck(arguments->files, arguments->json); });
}
