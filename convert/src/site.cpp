// Page names, glyph text and writing the files of an export.
#include "convert/site.h"

#include <platform/ascii.h>
#include <platform/atomic_file.h>
#include <platform/oem.h>

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "write_files.h"

namespace convert {

namespace {

std::string Stem(const std::string& name) {
  std::string stem;
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 (c == '.' && !stem.empty());
    if (c >= 'A' && c <= 'Z')
      stem += ascii::Lower(char(c));
    else
      stem += plain ? char(c) : '-';
  }
  // "index" is the site's own page; a stem never ends in a dot, which some systems drop.
  while (!stem.empty() && stem.back() == '.') stem.pop_back();
  if (stem.empty() || stem == "index") stem = "topic-" + stem;
  return stem;
}

std::string Unique(const std::string& stem, std::set<std::string>* taken) {
  std::string candidate = stem;
  for (int n = 2; !taken->insert(candidate).second; ++n) candidate = stem + "-" + std::to_string(n);
  return candidate;
}

}  // namespace

void AssignPages(Site* site) {
  std::set<std::string> folders{"index"};
  for (Database& database : site->databases) {
    database.folder = Unique(Stem(database.name.empty() ? database.file : database.name), &folders);
    std::set<std::string> pages;
    for (std::size_t t = 0; t < database.topics.size(); ++t) {
      Topic& topic = database.topics[t];
      std::string stem = topic.names.empty() ? "topic-" + std::to_string(t) : Stem(topic.names[0]);
      topic.page = Unique(stem, &pages);
    }
  }
}

namespace {
CodePage sitePage = CodePage::k437;
}  // namespace

void SetSiteCodePage(CodePage page) { sitePage = page; }

std::string GlyphText(const std::string& oem) {
  std::string out;
  AppendGlyphsUtf8(&out, reinterpret_cast<const BYTE*>(oem.data()), oem.size(), sitePage);
  return out;
}

std::string DisplayTitle(const Topic& topic) {
  auto trimmed = [](const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  };
  if (std::string title = trimmed(topic.title); !title.empty()) return GlyphText(title);
  if (topic.frozen > 0)
    if (std::string line = trimmed(topic.lines[0].text); !line.empty()) return GlyphText(line);
  if (!topic.names.empty()) return GlyphText(topic.names[0]);
  return "Untitled topic";
}

int MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

bool FileWriter::Write(const std::string& relative, const std::string& bytes) {
  if (result.error) return false;
  std::string path = root + "/" + relative;
  std::size_t slash = path.rfind('/');
  if (int error = MakeFolders(path.substr(0, slash))) {
    result.error = error;
    result.failedPath = path.substr(0, slash);
    return false;
  }
  if (int error = atomic_file::WriteFileAtomically(path, bytes)) {
    result.error = error;
    result.failedPath = path;
    return false;
  }
  ++result.files;
  return true;
}

}  // namespace convert
