// tarnhelp build: help source text to a help file.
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
    "file: each database of the sources in order, appended one after another. Prints\n"
    "the decoded and stored sizes and the time taken. Every error of the sources is\n"
    "reported (up to 50), each as FILE:LINE:COLUMN: MESSAGE; then no FILE is written\n"
    "and the status is 1.\n"
    "A file that cannot be read or written gives 2. '-' as a SOURCE is standard input,\n"
    "'-o -' writes the help file to standard output (and the report to standard error).\n"
    "\n"
    "  -o FILE        the help file to write (replaced only once it is complete)\n"
    "  --no-keywords  no keyword substitution\n"
    "  --no-huffman   no Huffman stage (topic text stored as expansion codes)\n"
    "  --fast         one quick pass instead of the search for the smallest file\n"
    "  --jobs N       code N databases at once (default: one for each processor);\n"
    "                 the file is the same for any N\n"
    "  --translit     write characters outside code page 437 in their nearest form\n"
    "                 (curly quotes straight, dashes as '-', (c) for the copyright sign)\n"
    "  --werror       treat warnings as errors\n"
    "  --quiet        print nothing on success\n"
    "  --json         the report as JSON (docs/json.md)\n"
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

void PrintMessages(const std::vector<compiler::SourceError>& messages, const char* kind) {
  for (const compiler::SourceError& message : messages) {
    compiler::SourceError shown = message;
    shown.message = std::string(kind) + shown.message;
    std::fprintf(stderr, "%s\n", shown.Describe().c_str());
  }
}

void AppendJsonReport(std::string* out, const BuildRequest& request,
                      const compiler::BuildReport& report, std::size_t transliterated,
                      const std::vector<compiler::SourceError>& warnings) {
  AppendFormat(out);
  *out += ", \"output\": ";
  AppendJsonUtf8(out, request.output);
  *out += ", \"databases\": " + std::to_string(report.databases);
  *out += ", \"topics\": " + std::to_string(report.topics);
  *out += ", \"decodedBytes\": " + std::to_string(report.decodedBytes);
  *out += ", \"storedBytes\": " + std::to_string(report.storedBytes);
  *out += ", \"transliterated\": " + std::to_string(transliterated);
  *out += ", \"warnings\": [";
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    *out += i ? ", {\"file\": " : "{\"file\": ";
    AppendJsonUtf8(out, warnings[i].file);
    *out += ", \"line\": " + std::to_string(warnings[i].line);
    *out += ", \"column\": " + std::to_string(warnings[i].column);
    *out += ", \"message\": ";
    AppendJsonUtf8(out, warnings[i].message);
    *out += '}';
  }
  *out += "]}\n";
}

int RunBuild(const BuildRequest& request) {
  compiler::HelpSource source;
  compiler::ParseOptions parseOptions;
  parseOptions.transliterate = request.translit;
  compiler::ParseReport parsed;
  for (const std::string& path : request.sources) {
    std::string text;
    if (!ReadInput(path, kMostSourceBytes, &text)) return kExitCannotOpen;
    parseOptions.mostErrors = kMostErrors - parsed.errors.size();
    std::size_t before = parsed.transliterated;
    compiler::ParseSource(path == "-" ? "standard input" : path, text, &source, parseOptions,
                          &parsed);
    if (parsed.transliterated > before && !request.quiet)
      ReportFile(path == "-" ? "standard input" : path,
                 std::to_string(parsed.transliterated - before) +
                     " characters written in their nearest code page 437 form");
    if (parsed.errors.size() >= kMostErrors) break;
  }
  if (!parsed.errors.empty()) {
    PrintMessages(parsed.errors, "");
    if (parsed.errors.size() >= kMostErrors)
      std::fprintf(stderr, "tarnhelp: stopped after %zu errors\n", kMostErrors);
    return kExitNotFound;
  }
  std::vector<compiler::SourceError> warnings = parsed.warnings;
  for (const compiler::Finding& finding :
       compiler::FindProblems(source, OutputAliases(source, request.output), false))
    warnings.push_back(WarningOf(source, finding));
  auto sourceOrder = [&](const std::string& file) {
    return std::find(request.sources.begin(), request.sources.end(), file) -
           request.sources.begin();
  };
  std::stable_sort(warnings.begin(), warnings.end(),
                   [&](const compiler::SourceError& a, const compiler::SourceError& b) {
                     auto left = sourceOrder(a.file), right = sourceOrder(b.file);
                     return left != right ? left < right : a.line < b.line;
                   });
  PrintMessages(warnings, request.werror ? "error: " : "warning: ");
  if (request.werror && !warnings.empty()) {
    std::fprintf(stderr, "tarnhelp: %zu warning%s treated as errors (--werror); %s not written\n",
                 warnings.size(), warnings.size() == 1 ? "" : "s", request.output.c_str());
    return kExitNotFound;
  }

  compiler::BuildOptions options = request.options;
  if (request.fast) options.coding = compiler::Coding::kFast;
  options.jobs = request.jobs ? request.jobs : std::max(1u, std::thread::hardware_concurrency());
  auto started = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> file;
  compiler::BuildReport report;
  std::string error;
  if (!compiler::BuildHelpFile(source, options, &file, &report, &error)) {
    std::fprintf(stderr, "tarnhelp: %s\n", error.c_str());
    return kExitNotFound;
  }
  std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  if (!WriteOutputFile(request.output, bytes)) return kExitCannotOpen;
  if (request.quiet) return kExitSuccess;
  std::string out;
  if (request.json) {
    AppendJsonReport(&out, request, report, parsed.transliterated, warnings);
  } else {
    double ratio = report.decodedBytes ? 100.0 * report.storedBytes / report.decodedBytes : 0.0;
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: %zu database%s, %zu topic%s: %s bytes of text stored in %s bytes (%.1f %%) "
                  "in %.2f s\n",
                  request.output == "-" ? "standard output" : request.output.c_str(),
                  report.databases, report.databases == 1 ? "" : "s", report.topics,
                  report.topics == 1 ? "" : "s", Grouped(report.decodedBytes).c_str(),
                  Grouped(report.storedBytes).c_str(), ratio, took.count());
    out = line;
  }
  // The help file may be on standard output; the report then goes beside the messages.
  if (request.output == "-")
    std::fputs(out.c_str(), stderr);
  else
    WriteOut(out);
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
