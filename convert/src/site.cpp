// SPDX-License-Identifier: MIT
// Page names, glyph text and writing the files of an export.
//
// A site is written in one of two ways. When its folder does not exist, every file goes
// into a private folder made beside it, which is renamed into place once the file system
// has been flushed: a failure removes that folder and leaves nothing. When the folder
// exists (a site written before, or a folder of the user's), each file replaces its
// namesake atomically; a failure removes the files the export added and says how many it
// replaced. Either way the file system is flushed once, not once per page.
#include "convert/site.h"

#include <platform/kernel/ascii.h>
#include <platform/kernel/atomic_file.h>
#include <platform/kernel/link_policy.h>
#include <platform/kernel/oem.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

namespace convert {

namespace {

constexpr std::size_t kMostStemBytes = 64;

// The site's own files at its top, which no database folder may take.
constexpr const char* kSiteFiles[] = {"index",     "index.html",      "index.md",
                                      "style.css", "search-index.js", "search.js"};

std::string ShortHash(const std::string& text) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(hash));
  return hex;
}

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
  // A name too long for a file keeps its start, and a hash of the whole keeps it apart from
  // others that start alike.
  if (stem.size() > kMostStemBytes)
    stem = stem.substr(0, kMostStemBytes - 9) + "-" + ShortHash(name);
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

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the folder and every folder above it that is missing; 0 or an errno value.
int MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

// Removes a folder the export made, with everything in it.
void RemoveTree(const std::string& folder) {
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(listing)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = folder + "/" + name;
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        RemoveTree(path);
      else
        ::unlink(path.c_str());
    }
    ::closedir(listing);
  }
  ::rmdir(folder.c_str());
}

// Flushes the file system that holds the folder: one call for every file of the site.
int SyncFileSystem(const std::string& folder) {
  int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  int error = ::syncfs(descriptor) == 0 ? 0 : errno;
  ::close(descriptor);
  return error;
}

mode_t FolderMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

// The rename is durable only once the folder's entry is on disk.
void SyncFolder(const std::string& folder) {
  int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

struct SiteWriter {
  std::string root;
  std::string shown;               // the folder as the user named it, for messages
  bool fresh = false;              // root is the private folder of a new site
  std::vector<std::string> added;  // files and folders that did not exist before
  WriteResult result;

  bool Fail(int error, const std::string& path) {
    result.error = error;
    bool below = path.compare(0, root.size(), root) == 0 && !root.empty();
    result.failedPath = below ? shown + path.substr(root.size()) : path;
    return false;
  }

  // The folder of a file below the root, made when missing; a link in the way is judged by
  // the link rule, and must lead to a folder.
  bool EnsureFolder(const std::string& folder) {
    std::string target;
    if (int refused = link_policy::ResolveForWriting(folder, &target)) return Fail(refused, folder);
    if (::mkdir(target.c_str(), 0777) == 0) {
      added.push_back(target);
      return true;
    }
    struct stat info {};
    if (errno != EEXIST) return Fail(errno, folder);
    if (::stat(target.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Fail(ENOTDIR, folder);
    return true;
  }

  bool Write(const std::string& relative, const std::string& bytes) {
    if (result.error) return false;
    std::string path = root + "/" + relative;
    std::size_t slash = relative.rfind('/');
    if (slash != std::string::npos && !EnsureFolder(root + "/" + relative.substr(0, slash)))
      return false;
    bool existed = !fresh && ::access(path.c_str(), F_OK) == 0;
    atomic_file::AtomicFile file;
    int error = file.Open(path);
    if (error == 0) error = file.Write(bytes);
    if (error == 0) error = file.Commit(atomic_file::Sync::kLater);
    if (error != 0) return Fail(error, path);
    if (existed)
      ++result.left;
    else
      added.push_back(file.TargetPath());
    ++result.files;
    return true;
  }

  // What a failure in a folder that existed leaves: the files it replaced.
  void UndoAdded() {
    for (auto it = added.rbegin(); it != added.rend(); ++it)
      if (::unlink(it->c_str()) != 0) ::rmdir(it->c_str());
  }
};

}  // namespace

void AssignPages(Site* site) {
  std::set<std::string> folders(std::begin(kSiteFiles), std::end(kSiteFiles));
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

bool Blank(const Line& line) { return line.text.find_first_not_of(' ') == std::string::npos; }

// Columns show as a gap inside the text (two blanks, but not those after a full stop, which
// prose may carry) or as the characters of code page 437 that draw lines and boxes.
bool InColumns(const Line& line) {
  const std::string& text = line.text;
  for (unsigned char c : text)
    if (c >= 0xB3 && c <= 0xDA) return true;
  std::size_t at = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  while (at != std::string::npos && at < last) {
    std::size_t gap = text.find("  ", at);
    if (gap == std::string::npos || gap >= last) return false;
    std::size_t next = text.find_first_not_of(' ', gap);
    bool afterSentence =
        gap > 0 && std::string_view(".!?:").find(text[gap - 1]) != std::string_view::npos;
    if (next - gap > 2 || !afterSentence) return true;
    at = next;
  }
  return false;
}

}  // namespace

std::vector<Block> Blocks(const Topic& topic, int from, int to) {
  std::vector<Block> blocks;
  for (int k = from; k < to;) {
    Block block;
    block.first = k;
    for (; k < to && !Blank(topic.lines[std::size_t(k)]); ++k) {
      const Line& line = topic.lines[std::size_t(k)];
      block.columns = block.columns || InColumns(line);
      block.linked = block.linked || !line.links.empty();
    }
    while (k < to && Blank(topic.lines[std::size_t(k)])) ++k;
    block.end = k;
    blocks.push_back(block);
  }
  return blocks;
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

WriteResult WriteSite(const std::string& folder, void (*files)(const Site&, const FileSink&),
                      const Site& site) {
  SiteWriter writer;
  std::string named = folder;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  writer.shown = named;
  std::string target;
  if (int refused = link_policy::ResolveForWriting(named, &target)) {
    writer.Fail(refused, folder);
    return writer.result;
  }
  struct stat info {};
  bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && !S_ISDIR(info.st_mode)) {
    writer.Fail(ENOTDIR, folder);
    return writer.result;
  }
  std::string parent = FolderOf(target);
  if (!exists) {
    if (int error = MakeFolders(parent)) {
      writer.Fail(error, parent);
      return writer.result;
    }
    std::string pattern = parent + "/." + target.substr(target.rfind('/') + 1) + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      writer.Fail(errno, parent);
      return writer.result;
    }
    writer.root = pattern;
    writer.fresh = true;
  } else {
    writer.root = named;
  }
  files(site, [&writer](const std::string& relative, const std::string& bytes) {
    return writer.Write(relative, bytes);
  });
  if (writer.result.error == 0)
    if (int error = SyncFileSystem(writer.root)) writer.Fail(error, folder);
  if (writer.fresh) {
    // The private folder is made 0700; the site gets what a folder made by mkdir would.
    if (writer.result.error == 0 && ::chmod(writer.root.c_str(), FolderMode()) != 0)
      writer.Fail(errno, folder);
    if (writer.result.error == 0 &&
        ::renameat2(AT_FDCWD, writer.root.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
      writer.Fail(errno, folder);
    if (writer.result.error != 0) {
      RemoveTree(writer.root);
      writer.result.files = 0;
      return writer.result;
    }
    SyncFolder(parent);
    return writer.result;
  }
  if (writer.result.error != 0) {
    writer.UndoAdded();
    writer.result.files = writer.result.left;
  }
  return writer.result;
}

WriteResult WriteSingleText(const Site& site, const std::string& path) {
  WriteResult result;
  if (int error = atomic_file::WriteFileAtomically(path, SingleText(site))) {
    result.error = error;
    result.failedPath = path;
  } else {
    result.files = 1;
  }
  return result;
}

}  // namespace convert
