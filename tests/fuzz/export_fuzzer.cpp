// SPDX-License-Identifier: MIT
// Arbitrary bytes as a help file, exported to HTML, Markdown and text in memory: no read
// past a topic, every file named safely below the site, and no Markdown that a renderer
// would take as HTML beyond the anchors the export writes.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "commands.h"
#include "convert/site.h"
#include "read_site.h"

// The command line's registration is linked with export.cpp but never driven here.
CLI::App* AddCommand(CLI::App* app, const char* name, const char* help) {
  return app->add_subcommand(name, help);
}

namespace {

std::string ScratchFile() {
  static std::string path = (std::filesystem::temp_directory_path() /
                             ("tarnview-export-fuzz-" + std::to_string(getpid()) + ".hlp"))
                                .string();
  return path;
}

// The length of the anchor of the safe alphabet that starts at `at`, 0 when none does.
std::size_t SafeAnchorAt(const std::string& markdown, std::size_t at) {
  static const std::string kOpen = "<a id=\"";
  if (markdown.compare(at, kOpen.size(), kOpen) != 0) return 0;
  std::size_t end = markdown.find('"', at + kOpen.size());
  if (end == std::string::npos || markdown.compare(end, 6, "\"></a>") != 0) return 0;
  for (std::size_t i = at + kOpen.size(); i < end; ++i) {
    unsigned char c = static_cast<unsigned char>(markdown[i]);
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '~') return 0;
  }
  return end + 6 - at;
}

// Where the fenced block that opens at `at` ends, or 0 when none opens there. The fence is
// a line of three backticks or more, and the block ends (as CommonMark reads it) at a line
// of as many backticks or more, indented by at most three blanks, or at the end.
std::size_t FenceEndAt(const std::string& markdown, std::size_t at) {
  if (at > 0 && markdown[at - 1] != '\n') return 0;
  std::size_t width = markdown.find_first_not_of('`', at) - at;
  if (width < 3 || at + width >= markdown.size() || markdown[at + width] != '\n') return 0;
  for (std::size_t line = at + width + 1; line < markdown.size();) {
    std::size_t end = markdown.find('\n', line);
    if (end == std::string::npos) end = markdown.size();
    std::string text = markdown.substr(line, end - line);
    std::size_t start = text.find_first_not_of(' ');
    if (start != std::string::npos && start <= 3) {
      std::size_t run = text.find_first_not_of('`', start);
      std::size_t rest = run == std::string::npos ? text.size() : run;
      if (rest - start >= width && text.find_first_not_of(" \t", rest) == std::string::npos)
        return end;
    }
    line = end + 1;
  }
  return markdown.size();
}

// Every '<' and '&' is escaped with a backslash, stands in a fenced block (which renderers
// show as text), or opens an anchor of the safe alphabet.
void CheckMarkdown(const std::string& markdown) {
  for (std::size_t at = 0; at < markdown.size(); ++at) {
    if (std::size_t end = markdown[at] == '`' ? FenceEndAt(markdown, at) : 0; end > 0) {
      at = end;
      continue;
    }
    char c = markdown[at];
    if (c != '<' && c != '&') continue;
    std::size_t slashes = 0;
    while (slashes < at && markdown[at - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 1) continue;
    if (c == '&' && markdown.compare(at, 6, "&nbsp;") == 0) continue;
    if (std::size_t anchor = c == '<' ? SafeAnchorAt(markdown, at) : 0; anchor > 0) {
      at += anchor - 1;
      continue;
    }
    std::abort();
  }
}

void CheckPath(const std::string& relative, std::set<std::string>* seen) {
  if (relative.empty() || relative[0] == '/' || !seen->insert(relative).second) std::abort();
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    std::string part = relative.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." || part.size() > 100) std::abort();
    start = slash + 1;
  }
  // A folder never takes the name of a file of the site, nor a file the name of a folder.
  for (const std::string& other : *seen)
    if (other != relative &&
        (other.rfind(relative + "/", 0) == 0 || relative.rfind(other + "/", 0) == 0))
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = ScratchFile();
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  convert::Site site;
  if (!ReadSite({path}, &site)) return 0;
  // A few bytes can claim 32,767 empty topics; their pages are alike, and writing them all
  // for every input would leave no time for the rest.
  std::size_t topics = 0;
  for (const convert::Database& database : site.databases) topics += database.topics.size();
  if (topics > 2000) return 0;
  site.title = "Help";
  convert::AssignPages(&site);
  for (auto files : {convert::HtmlFiles, convert::MarkdownFiles, convert::TextFiles}) {
    std::set<std::string> seen;
    files(site, [&](const std::string& relative, const std::string& bytes) {
      CheckPath(relative, &seen);
      if (relative.size() > 3 && relative.compare(relative.size() - 3, 3, ".md") == 0)
        CheckMarkdown(bytes);
      return true;
    });
  }
  convert::SingleText(site);
  return 0;
}
