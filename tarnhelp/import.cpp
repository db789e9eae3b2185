// SPDX-License-Identifier: MIT
// tarnhelp import: help source from Markdown, man pages, plain text or ASCII topic files.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "convert/import.h"
#include "help_file.h"
#include "json.h"
#include "platform/kernel/process.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp import --from KIND [--split-level N] [--name NAME] [-o SOURCE] [--json]\n"
    "                       FILE...\n"
    "\n"
    "Writes help source (see tarnview-source(5)) made from other documents, to SOURCE\n"
    "or standard output; then `tarnhelp build SOURCE -o FILE.hlp`. A report of what was\n"
    "made and changed goes to standard error. '-' as a FILE is standard input.\n"
    "\n"
    "  --from KIND      what the FILEs are:\n"
    "     markdown      a topic at each heading of level N or above; links to\n"
    "                   headings become hotspots, emphasis and code colours\n"
    "     man           manual pages rendered by mandoc (or man); references to pages\n"
    "                   imported together become hotspots\n"
    "     info          Info manuals (split ones through their indirect table), each\n"
    "                   a database of its nodes; menus, references and Next, Prev\n"
    "                   and Up become hotspots\n"
    "     text          each file one topic\n"
    "     ascii         ASCII topic files, a topic at each \">>name\" line\n"
    "  --split-level N  the heading level, 1 to 6, that starts a topic (default 2)\n"
    "  --name NAME      the database's name (default: SOURCE's, without its folder\n"
    "                   and extension); documents imported together are one\n"
    "                   database whose contents list them (Info manuals: one each)\n"
    "  -o SOURCE        the source to write (replaced only once it is complete)\n"
    "  --json           the report as JSON (docs/json.md), on standard output when\n"
    "                   the source goes to SOURCE\n"
    "\n"
    "FILEs may be compressed (gzip, xz, bzip2 or zstd). Text is wrapped to 78\n"
    "columns, characters outside code page 437 (or the page --codepage N names, which\n"
    "the source then records) replaced by their nearest form, and topics too large for\n"
    "a help file split into parts.\n"
    "Exit status 2 when a FILE cannot be read or SOURCE cannot be written.\n";

constexpr const char* kCompressionSuffixes[] = {".gz", ".bz2", ".xz", ".zst"};

// "ls.1.gz" is ls(1).
std::string PageName(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  for (const char* suffix : kCompressionSuffixes)
    if (base.size() > std::strlen(suffix) &&
        base.compare(base.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
      base.resize(base.size() - std::strlen(suffix));
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return base;
  return base.substr(0, dot) + "(" + base.substr(dot + 1) + ")";
}

bool RenderManPage(const std::string& file, std::string* rendered) {
  std::string shown = file == "-" ? "standard input" : file;
  // The page is read (and uncompressed) here and given to the renderer on its standard
  // input, so that what it is, not what it is called, decides how it is read.
  std::string page;
  if (!ReadDocument(file, kMostSourceBytes, &page)) return false;
  // A page can loop or swell without end: the renderer is bounded.
  process::Outcome outcome;
  if (process::InPath("mandoc")) {
    outcome = process::Run({{"mandoc", "-T", "utf8", "-O", "width=78"}, {}, process::kHelperLimits},
                           page, true);
  } else if (process::InPath("man")) {
    // Hyphenated and justified lines would change the words and their spacing.
    outcome = process::Run(
        {{"man", "--nh", "--nj", "-l", "-"},
         {"MANWIDTH=78", "MAN_KEEP_FORMATTING=1", "GROFF_NO_SGR=1", "MANPAGER=cat", "PAGER=cat"},
         process::kHelperLimits},
        page, true);
  } else {
    ReportFile(shown, "neither mandoc nor man is installed");
    return false;
  }
  if (!outcome.started || outcome.exitStatus != 0 || outcome.output.empty()) {
    ReportFile(shown, "the page could not be rendered" +
                          (outcome.error.empty() ? "" : ": " + outcome.error));
    return false;
  }
  if (outcome.output.size() > kMostSourceBytes) {
    ReportFile(shown, "the rendered page is larger than " + std::to_string(kMostSourceBytes >> 20) +
                          " MB, the most tarnhelp reads");
    return false;
  }
  *rendered = outcome.output;
  return true;
}

// The file's name without its folder and a compression suffix: "sed.info.gz" is "sed.info".
std::string BaseName(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  for (const char* suffix : kCompressionSuffixes)
    if (base.size() > std::strlen(suffix) &&
        base.compare(base.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
      base.resize(base.size() - std::strlen(suffix));
  return base;
}

// A part of a split manual ("sed.info-2"), read through its manual's indirect table.
bool IsInfoPart(const std::string& base) {
  std::size_t dash = base.rfind(".info-");
  return dash != std::string::npos && dash + 6 < base.size() &&
         base.find_first_not_of("0123456789", dash + 6) == std::string::npos;
}

// A manual and, when it is split, its parts beside it (compressed or not), joined so that
// each part's own preamble stands apart as a table between nodes does.
bool ReadInfoManual(const std::string& file, convert::InfoManual* manual) {
  if (!ReadDocument(file, kMostSourceBytes, &manual->text)) return false;
  std::string base = BaseName(file == "-" ? "stdin" : file);
  manual->name = base.substr(0, base.find(".info"));
  std::string folder =
      file.find('/') == std::string::npos ? "" : file.substr(0, file.rfind('/') + 1);
  for (const std::string& part : convert::InfoParts(manual->text)) {
    std::string found;
    for (const char* suffix : {"", ".gz", ".xz", ".bz2", ".zst"}) {
      struct stat status {};
      if (stat((folder + part + suffix).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        found = folder + part + suffix;
        break;
      }
    }
    if (found.empty()) {
      ReportFile(folder + part,
                 "the part of " + base + " that its indirect table names is missing");
      return false;
    }
    std::string text;
    if (!ReadDocument(found, kMostSourceBytes, &text)) return false;
    if (manual->text.size() + text.size() > kMostSourceBytes) {
      ReportFile(file, "its parts hold more than " + std::to_string(kMostSourceBytes >> 20) +
                           " MB, the most tarnhelp reads");
      return false;
    }
    manual->text += "\x1f\n" + text;
  }
  return true;
}

std::string ReportText(const std::string& output, const convert::Book& book,
                       const convert::ImportReport& report) {
  std::string text = "tarnhelp: " + output + ": " + Counted(book.topics.size(), "topic");
  if (report.transliterated) {
    text += "; " + std::to_string(report.transliterated) +
            (report.transliterated == 1 ? " character" : " characters") + " outside code page " +
            std::to_string(CodePageNumber(book.codePage)) + " replaced (";
    int shown = 0;
    for (const auto& [from, to] : report.replacements) {
      if (shown++ == 8) {
        text += ", ...";
        break;
      }
      text += (shown > 1 ? ", " : "") + from + " as \"" + to + "\"";
    }
    text += ")";
  }
  auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  if (report.wrapped) text += "; " + count(report.wrapped, "line wrapped", "lines wrapped");
  if (report.split)
    text += "; " + count(report.split, "topic split into parts", "topics split into parts");
  if (report.dropped)
    text += "; " + count(report.dropped, "topic", "topics") +
            " left out (a help file holds at most 100 databases)";
  text += "\n";
  for (const convert::LeftOut& link : book.unresolvedLinks)
    text += "tarnhelp: " + link.file + ":" + std::to_string(link.line) + ": the link to \"" +
            link.text + "\" leads to no topic of the documents\n";
  for (const convert::LeftOut& html : book.droppedHtml)
    text += "tarnhelp: " + html.file + ":" + std::to_string(html.line) +
            ": raw HTML left out: " + html.text + "\n";
  return text;
}

std::string JsonReport(const std::string& output, const convert::Book& book,
                       const convert::ImportReport& report) {
  std::string out;
  AppendFormat(&out);
  out += ", \"output\": ";
  AppendJsonUtf8(&out, output);
  out += ", \"topics\": " + std::to_string(book.topics.size());
  out += ", \"transliterated\": " + std::to_string(report.transliterated);
  out += ", \"replacements\": [";
  const char* separator = "";
  for (const auto& [from, to] : report.replacements) {
    out += std::string(separator) + "{\"from\": ";
    AppendJsonUtf8(&out, from);
    out += ", \"to\": ";
    AppendJsonUtf8(&out, to);
    out += '}';
    separator = ", ";
  }
  out += "], \"unknown\": " + std::to_string(report.unknown);
  out += ", \"wrapped\": " + std::to_string(report.wrapped);
  out += ", \"split\": " + std::to_string(report.split);
  out += ", \"dropped\": " + std::to_string(report.dropped);
  auto list = [&](const char* key, const char* field, const std::vector<convert::LeftOut>& items) {
    out += std::string(", \"") + key + "\": [";
    for (std::size_t i = 0; i < items.size(); ++i) {
      out += i ? ", {\"file\": " : "{\"file\": ";
      AppendJsonUtf8(&out, items[i].file);
      out += ", \"line\": " + std::to_string(items[i].line) + ", \"" + field + "\": ";
      AppendJsonUtf8(&out, items[i].text);
      out += '}';
    }
    out += ']';
  };
  list("unresolvedLinks", "target", book.unresolvedLinks);
  list("droppedHtml", "text", book.droppedHtml);
  return out + "}\n";
}

struct ImportRequest {
  std::string kind;
  int splitLevel = 2;
  std::string output = "-";
  std::string name;
  bool json = false;
  std::vector<std::string> files;
};

int RunImport(const ImportRequest& request) {
  const std::string& kind = request.kind;
  const std::vector<std::string>& files = request.files;
  convert::Book book;
  // The database is named as the user names it, else after the source written, whatever
  // documents it holds; only on standard output does the first document name it.
  book.name = request.name;
  if (book.name.empty() && request.output != "-") {
    std::string base = BaseName(request.output);
    book.name = base.substr(0, base.rfind('.') == 0 ? std::string::npos : base.rfind('.'));
  }
  std::vector<convert::Document> documents;
  // Standard input names its database and topics "stdin", as a file of that name would.
  std::vector<std::string> names, pages;
  for (const std::string& file : files) names.push_back(file == "-" ? "stdin" : file);
  for (const std::string& name : names) pages.push_back(PageName(name));
  std::vector<convert::InfoManual> manuals;
  std::set<std::string> given;
  for (const std::string& file : files) given.insert(BaseName(file));
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::string text;
    if (kind == "info") {
      // A part given beside its manual (as "*.info*" gives it) is read with the manual.
      std::string base = BaseName(files[f]);
      if (IsInfoPart(base) && given.count(base.substr(0, base.rfind('-')))) continue;
      manuals.emplace_back();
      if (!ReadInfoManual(files[f], &manuals.back())) return kExitCannotOpen;
      continue;
    }
    if (kind == "man") {
      if (!RenderManPage(files[f], &text)) return kExitCannotOpen;
      convert::ImportRenderedManPage(pages[f], text, pages, &book);
      continue;
    }
    if (!ReadDocument(files[f], kMostSourceBytes, &text)) return kExitCannotOpen;
    if (kind == "markdown")
      documents.push_back({names[f], text});
    else if (kind == "text")
      convert::ImportText(names[f], text, &book);
    else
      convert::ImportAsciiTopics(names[f], text, &book);
  }
  if (kind == "markdown") convert::ImportMarkdown(documents, request.splitLevel, &book);
  if (kind == "info") convert::ImportInfo(manuals, &book);
  if (book.title.empty()) book.title = book.name;
  // A manual's Top node is its contents.
  if ((book.topics.size() > 1 || kind == "markdown") && kind != "info")
    convert::AddContentsTopic(&book);

  convert::ImportReport report;
  book.codePage = ChosenCodePage();
  std::string source = convert::WriteSource(book, &report);
  if (!WriteOutputFile(request.output, source)) return kExitCannotOpen;
  bool toStandardOutput = request.output == "-";
  std::string output = toStandardOutput ? "standard output" : request.output;
  if (!request.json)
    std::fputs(ReportText(output, book, report).c_str(), stderr);
  else if (toStandardOutput)
    std::fputs(JsonReport(output, book, report).c_str(), stderr);
  else
    WriteOut(JsonReport(output, book, report));
  return kExitSuccess;
}

}  // namespace

void AddImport(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "import", kUsage);
  auto request = std::make_shared<ImportRequest>();
  command->add_option("--from", request->kind)
      ->required()
      ->check(CLI::IsMember({"markdown", "man", "info", "text", "ascii"}));
  command->add_option("--split-level", request->splitLevel)->check(CLI::Range(1, 6));
  command->add_option("-o", request->output);
  command->add_option("--name", request->name);
  command->add_flag("--json", request->json);
  command->add_option("FILE", request->files)->required();
  command->callback([=] { *status = RunImport(*request); });
}
