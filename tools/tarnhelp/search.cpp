// tarnhelp search: the topics whose text contains a string, found as the viewer's global
// search finds them, with the topics of each file shared among worker threads.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "commands.h"
#include "help_file.h"
#include "json.h"
#include "search/topic_text.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp search [-n | --count | -l | --json | --jsonl] [--jobs N] TEXT FILE...\n"
    "\n"
    "Prints every topic of the FILEs with a text line that contains TEXT, the letters\n"
    "A to Z matching either case: one line per topic, its name, a tab, and the first\n"
    "line that matches. Control lines and a topic's frozen heading lines are not\n"
    "searched. A TEXT that begins with '-' follows '--'.\n"
    "\n"
    "  -n          every matching line: the topic's name, a tab, the line's number (as\n"
    "              'show' prints the topic), a tab and the line\n"
    "  --count     the number of matching topics (of each FILE when there are several)\n"
    "  -l          only the names of the FILEs that have a match\n"
    "  --json      one JSON document with a record for each matching topic and its\n"
    "              matching lines (docs/json.md)\n"
    "  --jsonl     one JSON record a line\n"
    "  --jobs N    search with N threads (default: one for each processor)\n"
    "\n"
    "Exit status 0 when something was found, 1 when nothing was, 2 when a FILE cannot\n"
    "be opened.\n";

enum class Output { kFirstLine, kEveryLine, kCount, kFiles, kJson, kJsonl };

struct Request {
  std::string pattern;  // OEM
  bool canMatch = true;
  Output output = Output::kFirstLine;
  unsigned jobs = 1;
};

struct MatchedLine {
  unsigned number;   // as `show` counts lines: control lines left out
  std::string text;  // OEM, at most 255 characters
};

struct TopicResult {
  std::vector<MatchedLine> lines;
  std::string title;
};

// The engine keeps its open files, databases and memory blocks in global tables, so
// every call into it holds this lock; the lines of a decoded topic are read from the
// worker's own copy without it.
std::mutex engineLock;

// The topic's matching lines, as the global search reads lines: at most 255 characters
// each, control lines and frozen heading lines passed over. `all` false stops at the first.
void MatchLines(std::vector<BYTE>& decoded, const Request& request, bool all, TopicResult* result) {
  if (decoded.empty()) return;
  TopicBuffer topic = TopicBufferOf(decoded);
  SetControlLineMode(&topic, 1);
  char control = static_cast<char>(decoded[kTopicControlChar]);
  char line[256];
  int skip = 0;
  unsigned shown = 0;
  for (WORD j = 1; j < 0xFFFF && GetLineText(j, sizeof line, line, &topic) != 0; ++j) {
    if (line[0] != control) ++shown;
    if (line[0] == ':') {
      if (line[1] == 'z') skip = FrozenLineCountOf(line + 2);
      continue;
    }
    // A count below 0 freezes no line, so it hides none from the search either.
    if (skip > 0) {
      --skip;
      continue;
    }
    if (TextContains(request.pattern.c_str(), line)) {
      result->lines.push_back({shown, line});
      if (!all) return;
    }
  }
}

// Decodes and matches topics[i] into results[i], `jobs` threads taking topics in turn.
void SearchTopics(const std::vector<ContextNumber>& topics, const Request& request,
                  std::vector<TopicResult>* results) {
  bool all = request.output == Output::kEveryLine || request.output == Output::kJson ||
             request.output == Output::kJsonl;
  bool titles = request.output == Output::kJson || request.output == Output::kJsonl;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < topics.size();) {
      std::vector<BYTE> decoded;
      {
        std::lock_guard<std::mutex> hold(engineLock);
        decoded = ReadDecodedTopic(topics[i]);
      }
      TopicResult& result = (*results)[i];
      MatchLines(decoded, request, all, &result);
      if (titles && !result.lines.empty()) result.title = TitleOf(decoded);
    }
  };
  unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(request.jobs, topics.size())) ;
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < helpers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
}

struct FileTally {
  std::size_t topics = 0;
};

// Writes the results of one file; the engine still has the file open, for the names.
void AppendResults(std::string* out, const Request& request, const std::string& path, int database,
                   const DatabaseRecord& record, const std::vector<ContextNumber>& topics,
                   const std::vector<TopicResult>& results, bool* anyRecord, FileTally* tally) {
  std::vector<std::vector<std::string>> names;
  for (std::size_t t = 0; t < topics.size(); ++t) {
    const TopicResult& result = results[t];
    if (result.lines.empty()) continue;
    ++tally->topics;
    switch (request.output) {
      case Output::kFirstLine:
      case Output::kEveryLine:
        for (const MatchedLine& line : result.lines) {
          AppendDisplayText(out, TopicName(topics[t]));
          if (request.output == Output::kEveryLine) *out += '\t' + std::to_string(line.number);
          *out += '\t';
          AppendDisplayText(out, line.text);
          *out += '\n';
        }
        break;
      case Output::kJson:
      case Output::kJsonl: {
        if (names.empty()) names = NamesByTopic(record);
        TopicPlace place{path, database, static_cast<unsigned>(t), topics[t],
                         t < names.size() ? names[t] : std::vector<std::string>{}};
        if (request.output == Output::kJson) {
          *out += *anyRecord ? ",\n  {" : "\n  {";
        } else {
          AppendFormat(out);
          *out += ", ";
        }
        *anyRecord = true;
        AppendTopicFields(out, place, result.title);
        *out += ", \"matches\": [";
        for (std::size_t i = 0; i < result.lines.size(); ++i) {
          *out += i ? ", {\"line\": " : "{\"line\": ";
          *out += std::to_string(result.lines[i].number) + ", \"text\": ";
          AppendJsonString(out, result.lines[i].text);
          *out += '}';
        }
        *out += request.output == Output::kJsonl ? "]}\n" : "]}";
        break;
      }
      case Output::kCount:
      case Output::kFiles:
        break;
    }
  }
}

int RunSearch(const std::string& text, const std::vector<std::string>& files, Request request) {
  request.canMatch = CommandLineToOem(text.c_str(), &request.pattern);
  std::string head;
  if (request.output == Output::kJson) {
    AppendFormat(&head);
    head += ", \"results\": [";
    WriteOut(head);
  }
  bool anyRecord = false;
  bool found = false;
  bool allOpened = ForEachHelpFile(files, [&](const std::string& path, const std::vector<DatabaseRecord>& chain) {
    std::string out;
    FileTally tally;
    for (std::size_t d = 0; d < chain.size() && request.canMatch; ++d) {
      std::vector<ContextNumber> topics = TopicsOf(chain[d]);
      std::vector<TopicResult> results(topics.size());
      SearchTopics(topics, request, &results);
      AppendResults(&out, request, path, static_cast<int>(d + 1), chain[d], topics, results, &anyRecord, &tally);
    }
    found = found || tally.topics > 0;
    if (request.output == Output::kCount)
      out = (files.size() > 1 ? path + ":" : std::string()) + std::to_string(tally.topics) + "\n";
    else if (request.output == Output::kFiles && tally.topics > 0)
      out = path + "\n";
    WriteOut(out);
  });
  if (request.output == Output::kJson) WriteOut("]}\n");
  if (!allOpened) return kExitCannotOpen;
  return found ? kExitSuccess : kExitNotFound;
}

}  // namespace

void AddSearch(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "search", kUsage);
  auto text = std::make_shared<std::string>();
  auto files = std::make_shared<std::vector<std::string>>();
  auto flags = std::make_shared<std::array<bool, 5>>();
  auto jobs = std::make_shared<unsigned>(std::max(1u, std::thread::hardware_concurrency()));
  CLI::Option* every = command->add_flag("-n", (*flags)[0]);
  CLI::Option* count = command->add_flag("--count", (*flags)[1])->excludes(every);
  CLI::Option* names = command->add_flag("-l", (*flags)[2])->excludes(every)->excludes(count);
  CLI::Option* json = command->add_flag("--json", (*flags)[3])->excludes(every)->excludes(count)->excludes(names);
  command->add_flag("--jsonl", (*flags)[4])->excludes(every)->excludes(count)->excludes(names)->excludes(json);
  command->add_option("--jobs", *jobs)->check(CLI::Range(1u, 1024u));
  command->add_option("TEXT", *text)->required();
  command->add_option("FILE", *files)->required();
  command->callback([=] {
    Request request;
    const Output forms[] = {Output::kEveryLine, Output::kCount, Output::kFiles, Output::kJson, Output::kJsonl};
    for (std::size_t i = 0; i < flags->size(); ++i)
      if ((*flags)[i]) request.output = forms[i];
    request.jobs = *jobs;
    *status = RunSearch(*text, *files, request);
  });
}
