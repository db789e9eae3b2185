// tarnhelp import: help source from Markdown, man pages, plain text or ASCII topic files.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "convert/import.h"
#include "help_file.h"
#include "platform/atomic_file.h"
#include "platform/process.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp import --from KIND [--split-level N] [-o SOURCE] FILE...\n"
    "\n"
    "Writes help source (see tarnview-source(5)) made from other documents, to SOURCE\n"
    "or standard output; then `tarnhelp build SOURCE -o FILE.hlp`. KIND is:\n"
    "  markdown  a topic at each heading of level N or above (default 2); links to\n"
    "            headings become hotspots, emphasis and code colours\n"
    "  man       manual pages rendered by mandoc (or man); references to pages\n"
    "            imported together become hotspots\n"
    "  text      each file one topic\n"
    "  ascii     ASCII topic files, a topic at each \">>name\" line\n"
    "Text is wrapped to 78 columns, characters outside code page 437 replaced by\n"
    "their nearest form, and topics too large for a help file split into parts.\n";

constexpr std::size_t kMostInputBytes = 64u << 20;

// A document's bytes, or false with the reason printed: only regular files (or "-" for
// standard input) of a size a help file could hold are read.
bool ReadInput(const std::string& path, std::string* text) {
  if (path == "-") {
    std::ostringstream in;
    in << std::cin.rdbuf();
    *text = in.str();
    return true;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "tarnhelp: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "tarnhelp: %s: %s\n", path.c_str(),
                 S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file");
    return false;
  }
  if (std::size_t(info.st_size) > kMostInputBytes) {
    std::fprintf(stderr, "tarnhelp: %s: larger than 64 MB\n", path.c_str());
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "tarnhelp: %s: cannot be read\n", path.c_str());
    return false;
  }
  *text = bytes.str();
  return true;
}

// "ls.1.gz" is ls(1).
std::string PageName(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  for (const char* suffix : {".gz", ".bz2", ".xz"})
    if (base.size() > std::strlen(suffix) && base.compare(base.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
      base.resize(base.size() - std::strlen(suffix));
  std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return base;
  return base.substr(0, dot) + "(" + base.substr(dot + 1) + ")";
}

bool RenderManPage(const std::string& path, std::string* rendered) {
  process::Outcome outcome;
  if (process::InPath("mandoc")) {
    outcome = process::Run({"mandoc", "-T", "utf8", "-O", "width=78", path}, "", true);
  } else if (process::InPath("man")) {
    outcome = process::Run({"env", "MANWIDTH=78", "MAN_KEEP_FORMATTING=1", "GROFF_NO_SGR=1",
                            "MANPAGER=cat", "PAGER=cat", "man", "-l", path},
                           "", true);
  } else {
    std::fprintf(stderr, "tarnhelp: %s: neither mandoc nor man is installed\n", path.c_str());
    return false;
  }
  if (!outcome.started || outcome.exitStatus != 0 || outcome.output.empty()) {
    std::fprintf(stderr, "tarnhelp: %s: the page could not be rendered%s%s\n", path.c_str(),
                 outcome.error.empty() ? "" : ": ", outcome.error.c_str());
    return false;
  }
  *rendered = outcome.output;
  return true;
}

std::string ReportText(const std::string& output, const convert::Book& book,
                       const convert::ImportReport& report) {
  std::string text = output + ": " + std::to_string(book.topics.size()) +
                     (book.topics.size() == 1 ? " topic" : " topics");
  if (report.transliterated) {
    text += "; " + std::to_string(report.transliterated) + " characters outside code page 437 replaced (";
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
  if (report.split) text += "; " + count(report.split, "topic split into parts", "topics split into parts");
  return text + "\n";
}

}  // namespace

int RunImport(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return kExitSuccess;
  }
  std::string kind, output = "-";
  int splitLevel = 2;
  std::vector<std::string> files;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    std::string argument = argv[i];
    if (options && (argument == "--from" || argument == "-o" || argument == "--split-level")) {
      if (i + 1 >= argc) return UsageError(kUsage, "missing value of", argv[i]);
      std::string value = argv[++i];
      if (argument == "--from") kind = value;
      else if (argument == "-o") output = value;
      else splitLevel = std::atoi(value.c_str());
    } else if (options && argument == "--") {
      options = false;
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      return UsageError(kUsage, "unknown option", argv[i]);
    } else {
      files.push_back(argument);
    }
  }
  if (kind != "markdown" && kind != "man" && kind != "text" && kind != "ascii")
    return UsageError(kUsage, "--from takes markdown, man, text or ascii", nullptr);
  if (splitLevel < 1 || splitLevel > 6) return UsageError(kUsage, "--split-level takes 1 to 6", nullptr);
  if (files.empty()) return UsageError(kUsage, "missing FILE", nullptr);

  convert::Book book;
  std::vector<convert::Document> documents;
  std::vector<std::string> pages;
  for (const std::string& file : files) pages.push_back(PageName(file));
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::string text;
    if (kind == "man") {
      if (!RenderManPage(files[f], &text)) return kExitCannotOpen;
      convert::ImportRenderedManPage(pages[f], text, pages, &book);
      continue;
    }
    if (!ReadInput(files[f], &text)) return kExitCannotOpen;
    if (kind == "markdown") documents.push_back({files[f], text});
    else if (kind == "text") convert::ImportText(files[f], text, &book);
    else convert::ImportAsciiTopics(files[f], text, &book);
  }
  if (kind == "markdown") convert::ImportMarkdown(documents, splitLevel, &book);
  if (book.title.empty()) book.title = book.name;
  if (book.topics.size() > 1 || kind == "markdown") convert::AddContentsTopic(&book);

  convert::ImportReport report;
  std::string source = convert::WriteSource(book, &report);
  if (output == "-") {
    WriteOut(source);
  } else if (int error = atomic_file::WriteFileAtomically(output, source,
                                                           atomic_file::SpecialTarget::kWriteThrough)) {
    std::fprintf(stderr, "tarnhelp: %s: %s\n", output.c_str(), std::strerror(error));
    return kExitCannotOpen;
  }
  std::fputs(ReportText(output == "-" ? "standard output" : output, book, report).c_str(), stderr);
  return kExitSuccess;
}
