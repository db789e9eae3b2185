// SPDX-License-Identifier: MIT
// tarnhelp build: help source text to a help file.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "compiler/compiler.h"
#include "help_file.h"
#include "json.h"

namespace {

constexpr const char* kBuildUsage =
    "usage: tarnhelp build [OPTIONS] SOURCE... -o FILE\n"
    "\n"
    "Compiles the help sources (UTF-8 text, see docs/source-format.md) into one help\n"
    "file: each database of the sources in order, appended one after another, at most\n"
    "100. Reports on standard error the decoded and stored sizes and the time taken.\n"
    "Every error of the sources is reported (up to 50), each as FILE:LINE:COLUMN:\n"
    "MESSAGE; then no FILE is written and the status is 1. Warnings are shown up to\n"
    "50, with the count of the rest.\n"
    "A file that cannot be read or written gives 2. '-' as a SOURCE is standard input,\n"
    "'-o -' writes the help file to standard output (and the report to standard error).\n"
    "\n"
    "  -o FILE        the help file to write (replaced only once it is complete)\n"
    "  --no-keywords  no keyword substitution\n"
    "  --no-huffman   no Huffman stage (topic text stored as expansion codes)\n"
    "  --fast         one quick pass instead of the search for the smallest file\n"
    "  --jobs N       code N databases at once (default: one for each processor);\n"
    "                 the file is the same for any N\n"
    "  --translit     write characters outside the code page in their nearest form\n"
    "                 (curly quotes straight, dashes as '-', (c) for the copyright sign)\n"
    "  --codepage N   store the text in code page N (437), unless a source says\n"
    "                 \".codepage N\" itself\n"
    "  --werror       treat warnings as errors\n"
    "  --quiet        print nothing on success, and no warnings\n"
    "  --json         the report, errors and warnings as JSON on standard output\n"
    "                 (docs/json.md)\n"
    "\n"
    "Warnings: a hotspot that names no topic of the databases built, two topics with\n"
    "one name, a line that begins like a misspelt directive.\n";

constexpr std::size_t kMostErrors = 50;

struct BuildRequest {
  std::vector<std::string> sources;
  std::string output;
  compiler::BuildOptions options;
  bool fast = false;
  unsigned jobs = 0;
  bool translit = false;
  bool werror = false;
  bool quiet = false;
  bool json = false;
};

std::string Grouped(std::size_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// The names by which the databases built are reached besides their own: an unnamed one
// is named after the file it is written to.
std::vector<std::vector<std::string>> OutputAliases(const compiler::HelpSource& source,
                                                    const std::string& output) {
  std::string base = output.substr(output.find_last_of('/') + 1);
  std::vector<std::string> names{base, base.substr(0, base.rfind('.'))};
  return std::vector<std::vector<std::string>>(source.databases.size(),
                                               output == "-" ? std::vector<std::string>{} : names);
}

compiler::SourceError WarningOf(const compiler::HelpSource& source,
                                const compiler::Finding& finding) {
  const compiler::DatabaseSource& database = source.databases[finding.database];
  compiler::SourceError warning{"", 0, 1, finding.message};
  if (finding.topic < database.topics.size()) {
    const compiler::TopicSource& topic = database.topics[finding.topic];
    warning.file = topic.sourceFile;
    warning.line = topic.sourceLine;
    if (finding.line >= 0 && static_cast<std::size_t>(finding.line) < topic.lineSourceLines.size())
      warning.line = topic.lineSourceLines[static_cast<std::size_t>(finding.line)];
  }
  return warning;
}

// What a build says about its sources: on standard error as FILE:LINE:COLUMN: MESSAGE,
// or with --json as records on standard output.
struct Messages {
  std::vector<compiler::SourceError> errors;
  std::vector<compiler::SourceError> warnings;
};

void PrintMessages(const std::vector<compiler::SourceError>& messages, const char* kind,
                   std::size_t most) {
  for (std::size_t i = 0; i < messages.size() && i < most; ++i) {
    compiler::SourceError shown = messages[i];
    shown.message = std::string(kind) + shown.message;
    std::fprintf(stderr, "%s\n", shown.Describe().c_str());
  }
}

void AppendJsonMessages(std::string* out, const char* field,
                        const std::vector<compiler::SourceError>& messages) {
  *out += ", \"";
  *out += field;
  *out += "\": [";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    *out += i ? ",\n  {\"file\": " : "\n  {\"file\": ";
    AppendJsonUtf8(out, messages[i].file);
    // A file that could not be read or written has no line to name.
    *out += ", \"line\": " + (messages[i].line ? std::to_string(messages[i].line) : "null");
    *out += ", \"column\": " + (messages[i].line ? std::to_string(messages[i].column) : "null");
    *out += ", \"message\": ";
    AppendJsonUtf8(out, messages[i].message);
    *out += '}';
  }
  *out += ']';
}

void AppendJsonReport(std::string* out, const BuildRequest& request,
                      const compiler::BuildReport& report, std::size_t transliterated,
                      const std::vector<compiler::SourceError>& warnings) {
  AppendFormat(out);
  *out += ", \"output\": ";
  AppendJsonUtf8(out, request.output);
  *out += ", \"written\": true";
  *out += ", \"databases\": " + std::to_string(report.databases);
  *out += ", \"topics\": " + std::to_string(report.topics);
  *out += ", \"decodedBytes\": " + std::to_string(report.decodedBytes);
  *out += ", \"storedBytes\": " + std::to_string(report.storedBytes);
  *out += ", \"transliterated\": " + std::to_string(transliterated);
  AppendJsonMessages(out, "warnings", warnings);
  *out += "}\n";
}

// The help file may be on standard output; a JSON document then goes beside the messages.
void PrintJson(const BuildRequest& request, const std::string& document) {
  if (request.output == "-")
    std::fputs(document.c_str(), stderr);
  else
    WriteOut(document);
}

// A build that wrote nothing: with --json its document (the messages were shown
// otherwise). Gives `status`.
int Fail(const BuildRequest& request, const Messages& messages, int status) {
  if (request.json) {
    std::string out;
    AppendFormat(&out);
    out += ", \"output\": ";
    AppendJsonUtf8(&out, request.output);
    out += ", \"written\": false";
    AppendJsonMessages(&out, "errors", messages.errors);
    AppendJsonMessages(&out, "warnings", messages.warnings);
    out += "}\n";
    PrintJson(request, out);
  }
  return status;
}

// A failure that concerns a file as a whole: reported at once, and kept for the JSON.
void FileError(const std::string& path, const std::string& reason, Messages* messages) {
  ReportFile(path, reason);
  messages->errors.push_back({path, 0, 0, reason});
}

// Runs `step`, which reports its failure about the file `shown` through ReportFile,
// keeping the reason for the JSON too.
template <typename Step>
bool Kept(const std::string& shown, Step step, Messages* messages) {
  std::string lines;
  ReportInto(&lines);
  bool ok = step();
  ReportInto(nullptr);
  std::fputs(lines.c_str(), stderr);
  std::string prefix = "tarnhelp: " + shown + ": ";
  if (!ok && lines.compare(0, prefix.size(), prefix) == 0)
    messages->errors.push_back(
        {shown, 0, 0, lines.substr(prefix.size(), lines.find('\n') - prefix.size())});
  return ok;
}

void SortBySource(const BuildRequest& request, std::vector<compiler::SourceError>* messages) {
  auto sourceOrder = [&](const std::string& file) {
    return std::find(request.sources.begin(), request.sources.end(), file) -
           request.sources.begin();
  };
  std::stable_sort(messages->begin(), messages->end(),
                   [&](const compiler::SourceError& a, const compiler::SourceError& b) {
                     auto left = sourceOrder(a.file), right = sourceOrder(b.file);
                     return left != right ? left < right : a.line < b.line;
                   });
}

std::string TextReport(const compiler::BuildReport& report,
                       std::chrono::steady_clock::time_point started) {
  double ratio = report.decodedBytes ? 100.0 * report.storedBytes / report.decodedBytes : 0.0;
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  char sizes[160];
  std::snprintf(sizes, sizeof sizes, ": %s bytes of text stored in %s bytes (%.1f %%) in %.2f s",
                Grouped(report.decodedBytes).c_str(), Grouped(report.storedBytes).c_str(), ratio,
                took.count());
  return Counted(report.databases, "database") + ", " + Counted(report.topics, "topic") + sizes;
}

unsigned Jobs(const BuildRequest& request) {
  return request.jobs ? request.jobs : std::max(1u, std::thread::hardware_concurrency());
}

int RunBuild(const BuildRequest& request) {
  // The report's time is that of the whole build, reading and checking included.
  auto started = std::chrono::steady_clock::now();
  // A build's working memory comes in large blocks that live for a round of coding:
  // mapped and unmapped at a fixed size rather than kept in each thread's arena (where
  // the threshold would otherwise rise), so that the peak is what the threads hold at
  // once, not the sum of what each held at its own peak.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  compiler::HelpSource source;
  compiler::ParseOptions parseOptions;
  parseOptions.transliterate = request.translit;
  parseOptions.codePage = ChosenCodePage();
  compiler::ParseReport parsed;
  Messages messages;
  {
    // Read in turn, parsed at once.
    std::vector<std::string> texts(request.sources.size());
    std::vector<std::string> shown(request.sources.size());
    std::vector<compiler::NamedText> named;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string& path = request.sources[i];
      shown[i] = path == "-" ? "standard input" : path;
      if (!Kept(
              shown[i], [&] { return ReadDocument(path, kMostSourceBytes, &texts[i]); }, &messages))
        return Fail(request, messages, kExitCannotOpen);
      named.push_back({shown[i], texts[i]});
    }
    parseOptions.mostErrors = kMostErrors;
    std::vector<compiler::ParseReport> reports;
    compiler::ParseSources(named, parseOptions, Jobs(request), &source, &reports);
    for (std::size_t i = 0; i < reports.size(); ++i) {
      if (reports[i].transliterated > 0 && !request.quiet)
        ReportFile(shown[i], Counted(reports[i].transliterated, "character") +
                                 " written in their nearest code page " +
                                 std::to_string(CodePageNumber(source.codePage)) + " form");
      parsed.transliterated += reports[i].transliterated;
      for (auto& error : reports[i].errors) parsed.errors.push_back(std::move(error));
      for (auto& warning : reports[i].warnings) parsed.warnings.push_back(std::move(warning));
    }
  }
  messages.errors = parsed.errors;
  if (!messages.errors.empty()) {
    if (!request.json) {
      PrintMessages(messages.errors, "", kMostErrors);
      if (messages.errors.size() >= kMostErrors)
        Report("stopped after " + Counted(kMostErrors, "error"));
    }
    return Fail(request, messages, kExitNotFound);
  }
  if (std::string tooMany = compiler::DatabaseCountError(source); !tooMany.empty()) {
    FileError(request.output, tooMany + "; not written", &messages);
    return Fail(request, messages, kExitNotFound);
  }
  messages.warnings = parsed.warnings;
  for (const compiler::Finding& finding :
       compiler::FindProblems(source, OutputAliases(source, request.output), false))
    messages.warnings.push_back(WarningOf(source, finding));
  SortBySource(request, &messages.warnings);
  std::size_t warnings = messages.warnings.size();
  bool showWarnings = !request.json && (request.werror || !request.quiet);
  if (showWarnings) {
    PrintMessages(messages.warnings, request.werror ? "error: " : "warning: ", kMostErrors);
    if (warnings > kMostErrors)
      Report(Counted(warnings - kMostErrors, request.werror ? "more error" : "more warning") +
             " not shown");
  }
  if (request.werror && warnings > 0) {
    if (!request.json)
      Report(Counted(warnings, "warning") + " treated as errors (--werror); " + request.output +
             " not written");
    messages.errors = std::move(messages.warnings);
    messages.warnings.clear();
    return Fail(request, messages, kExitNotFound);
  }

  compiler::BuildOptions options = request.options;
  if (request.fast) options.coding = compiler::Coding::kFast;
  options.jobs = Jobs(request);
  std::vector<std::uint8_t> file;
  compiler::BuildReport report;
  std::string error;
  if (!compiler::BuildHelpFile(std::move(source), options, &file, &report, &error)) {
    FileError(request.output, error + "; not written", &messages);
    return Fail(request, messages, kExitNotFound);
  }
  std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  std::string shownOutput = request.output == "-" ? "standard output" : request.output;
  if (!Kept(
          shownOutput, [&] { return WriteOutputFile(request.output, bytes); }, &messages))
    return Fail(request, messages, kExitCannotOpen);
  if (request.json) {
    std::string out;
    AppendJsonReport(&out, request, report, parsed.transliterated, messages.warnings);
    PrintJson(request, out);
  } else if (!request.quiet) {
    ReportFile(shownOutput, TextReport(report, started));
  }
  return kExitSuccess;
}

}  // namespace

void AddBuild(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "build", kBuildUsage);
  auto request = std::make_shared<BuildRequest>();
  auto noKeywords = std::make_shared<bool>(false);
  auto noHuffman = std::make_shared<bool>(false);
  command->add_option("-o", request->output)->required();
  command->add_flag("--no-keywords", *noKeywords);
  command->add_flag("--no-huffman", *noHuffman);
  command->add_flag("--fast", request->fast);
  command->add_option("--jobs", request->jobs)->check(CLI::Range(1u, 1024u));
  command->add_flag("--translit", request->translit);
  command->add_flag("--werror", request->werror);
  CLI::Option* quiet = command->add_flag("--quiet", request->quiet);
  command->add_flag("--json", request->json)->excludes(quiet);
  command->add_option("SOURCE", request->sources)->required();
  command->callback([=] {
    request->options.keywords = !*noKeywords;
    request->options.huffman = !*noHuffman;
    *status = RunBuild(*request);
  });
}
