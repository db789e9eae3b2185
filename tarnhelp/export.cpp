// SPDX-License-Identifier: MIT
// tarnhelp export: help files as a static web site, Markdown or text. The topics are read as
// the viewer reads them (control lines ':n' and ':z' taken out, every other line shown), and
// each hotspot is looked up as the viewer would follow it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "convert/site.h"
#include "help_file.h"
#include "platform/kernel/link_policy.h"
#include "read_site.h"
#include "text/searched_lines.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp export (--html | --markdown | --text) DIR [--single] [--title TITLE] FILE...\n"
    "\n"
    "Writes the topics of every database of the help FILEs below the folder DIR, which\n"
    "is made when it is missing, and says how many files it wrote. '-' as a FILE is\n"
    "standard input.\n"
    "\n"
    "  --html DIR      a static web site: index.html with every database's table of\n"
    "                  contents, a page per topic in the viewer's colours, every\n"
    "                  hotspot a link, and a search box that works without a server\n"
    "  --markdown DIR  a .md per topic, links kept, colours dropped\n"
    "  --text DIR      a UTF-8 .txt per topic\n"
    "  --single        with --text, every topic in the one file DIR ('-': standard\n"
    "                  output)\n"
    "  --title TITLE   the site's title (default: the name of the one database, or Help)\n"
    "\n"
    "Exit status 2 when a FILE cannot be read or a file cannot be written.\n";

// What resolving a context number needs to know of one exported database.
struct DatabaseIndex {
  WORD handle = 0;
  bool compressed = false;
  WORD contextBase = 0;
  int topics = 0;
  std::vector<int> topicOfString;              // the context map, by string position
  std::map<ContextNumber, int> topicOfNumber;  // ASCII and plain text topics
};

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The context strings in stored order, each given to the topic its map entry names.
void ReadContexts(const DatabaseRecord& record, convert::Database* database, DatabaseIndex* index) {
  for (StoredContext& context : StoredContexts(record)) {
    int topic = context.topic >= 0 && context.topic < long(database->topics.size())
                    ? int(context.topic)
                    : -1;
    index->topicOfString.push_back(topic);
    if (topic >= 0) database->topics[std::size_t(topic)].names.push_back(std::move(context.name));
  }
}

// Which exported topic a context number names: database and topic index, or {-1, -1}.
std::pair<int, int> Resolve(const std::vector<DatabaseIndex>& indexes, ContextNumber cn) {
  if (cn == 0) return {-1, -1};
  for (std::size_t d = 0; d < indexes.size(); ++d) {
    const DatabaseIndex& index = indexes[d];
    if (index.handle != DatabaseHandleOf(cn)) continue;
    WORD low = LowWordOf(cn);
    if (!index.compressed) {
      auto found = index.topicOfNumber.find(cn);
      return found == index.topicOfNumber.end() ? std::pair{-1, -1}
                                                : std::pair{int(d), found->second};
    }
    // A number form names a topic only when the database has one of that number.
    if (low & kTopicNumberForm) {
      int topic = low & ~kTopicNumberForm;
      return topic < index.topics ? std::pair{int(d), topic} : std::pair{-1, -1};
    }
    int position = int(low) - 1 - index.contextBase;
    if (position < 0 || position >= int(index.topicOfString.size())) return {-1, -1};
    int topic = index.topicOfString[std::size_t(position)];
    return topic < 0 ? std::pair{-1, -1} : std::pair{int(d), topic};
  }
  return {-1, -1};
}

struct PendingLink {
  int database, topic, line, link;
  std::string crossReference;  // as stored: a string, or a NUL and a low word
  ContextNumber from;
};

// Reads a topic's display lines, title, frozen count, colour runs and hotspots.
void ReadTopic(ContextNumber cn, int d, int t, convert::Topic* topic,
               std::vector<PendingLink>* links) {
  std::vector<BYTE> decoded = ReadDecodedTopic(cn);
  if (decoded.empty()) return;
  TopicBuffer buffer = TopicBufferOf(decoded);
  SetControlLineMode(&buffer, 1);
  WORD total = TopicLineCount(&buffer);
  std::vector<char> text(0x10000);
  for (WORD line = 1; line <= total && line < 0xFFFF; ++line) {
    WORD got = GetLineText(line, WORD(text.size() - 1), text.data(), &buffer);
    if (got == 0) break;
    ControlLine control = ParseControlLine(std::string_view(text.data(), got - 1u));
    if (control.kind == ControlKind::kTitle) topic->title = control.title.data();
    if (control.kind == ControlKind::kFrozenLines)
      topic->frozen = std::max<int>(0, control.frozenLineCount);
    if (control.kind != ControlKind::kNone) continue;
    convert::Line out;
    out.text = text.data();
    ForEachRun(&buffer, line, out.text.size(), [&](BYTE colour, std::size_t, std::size_t count) {
      out.runs.push_back({colour, int(count)});
    });
    LineRecordView view{};
    if (GetLineRecord(line, &buffer, &view)) {
      const BYTE* end = view.hotspots + view.hotspotBytes;
      BYTE first = 0, last = 0;
      const BYTE* target = nullptr;
      for (const BYTE* at = view.hotspots; at && at < end;) {
        const BYTE* next = NextHotspotRecord(at, end, &first, &last, &target);
        if (!next) break;
        std::string reference;
        if (target[0] == 0)
          reference.assign(reinterpret_cast<const char*>(target), 3);
        else
          reference.assign(
              reinterpret_cast<const char*>(target),
              strnlen(reinterpret_cast<const char*>(target), std::size_t(next - target)));
        if (first >= 1 && last >= first) {
          links->push_back({d, t, int(topic->lines.size()), int(out.links.size()), reference, cn});
          out.links.push_back({first - 1, last - 1, -1, -1});
        }
        at = next;
      }
    }
    topic->lines.push_back(std::move(out));
  }
  topic->frozen = std::min<int>(topic->frozen, int(topic->lines.size()));
}

}  // namespace

bool ReadSite(const std::vector<std::string>& paths, convert::Site* site) {
  std::vector<DatabaseIndex> indexes;
  std::vector<ContextNumber> firsts, opened;
  std::vector<PendingLink> links;
  // Links between the files are resolved once all are open; then they are closed again.
  auto closeAll = [&opened] {
    for (ContextNumber first : opened) CloseDatabase(first);
  };
  for (const std::string& path : paths) {
    ContextNumber first = OpenOrReport(path.c_str());
    if (first == 0) {
      closeAll();
      return false;
    }
    if (std::find(opened.begin(), opened.end(), first) == opened.end()) opened.push_back(first);
    for (const DatabaseRecord& record : DatabaseChain(first)) {
      convert::Database database;
      DatabaseIndex index;
      database.file = path == "-" ? "stdin" : BaseName(path);
      database.name = std::string(DatabaseNameOf(record));
      if (database.name.empty()) database.name = WithoutExtension(database.file);
      index.handle = HandleOf(record);
      index.compressed = record.kind & kKindCompressedBit;
      if (index.compressed) index.contextBase = HeaderWord(record, kHeaderContextBase);
      std::vector<ContextNumber> topics = TopicsOf(record);
      database.topics.resize(topics.size());
      index.topics = int(topics.size());
      int d = int(site->databases.size());
      for (std::size_t t = 0; t < topics.size(); ++t) {
        ReadTopic(topics[t], d, int(t), &database.topics[t], &links);
        if (!index.compressed) {
          index.topicOfNumber[topics[t]] = int(t);
          std::string name = TopicName(topics[t]);
          std::size_t bang = name.find('!');
          if (bang != std::string::npos) name = name.substr(bang + 1);
          if (!name.empty() && (record.kind & kKindAsciiBit))
            database.topics[t].names.push_back(name);
        }
      }
      if (index.compressed) ReadContexts(record, &database, &index);
      firsts.push_back(record.firstTopic);
      site->databases.push_back(std::move(database));
      indexes.push_back(std::move(index));
    }
  }
  for (const PendingLink& link : links) {
    auto [d, t] = Resolve(indexes, FindContext(link.crossReference.c_str(), link.from));
    convert::Link& out = site->databases[std::size_t(link.database)]
                             .topics[std::size_t(link.topic)]
                             .lines[std::size_t(link.line)]
                             .links[std::size_t(link.link)];
    out.database = d;
    out.topic = t;
  }
  for (std::size_t d = 0; d < site->databases.size(); ++d) {
    auto [cd, ct] = Resolve(indexes, FindContext("h.contents", firsts[d]));
    if (cd == int(d))
      site->databases[d].contents = ct;
    else if (!site->databases[d].topics.empty())
      site->databases[d].contents = 0;
  }
  closeAll();
  return true;
}

namespace {

enum class Output { kHtml, kMarkdown, kText };

struct ExportRequest {
  Output output = Output::kHtml;
  std::string folder;  // with --single, the text file
  std::string title;
  bool single = false;
  std::vector<std::string> files;
};

int RunExport(const ExportRequest& request) {
  convert::Site site;
  convert::SetSiteCodePage(ChosenCodePage());
  if (!ReadSite(request.files, &site)) return kExitCannotOpen;
  site.title = !request.title.empty()       ? request.title
               : site.databases.size() == 1 ? convert::GlyphText(site.databases[0].name)
                                            : std::string("Help");
  convert::AssignPages(&site);
  std::size_t topics = 0;
  for (const convert::Database& database : site.databases) topics += database.topics.size();
  if (request.single && request.folder == "-") {
    if (!WriteOutputFile("-", convert::SingleText(site))) return kExitCannotOpen;
    ReportFile("standard output",
               Counted(site.databases.size(), "database") + ", " + Counted(topics, "topic"));
    return kExitSuccess;
  }
  convert::WriteResult result =
      request.single
          ? convert::WriteSingleText(site, request.folder)
          : convert::WriteSite(request.folder,
                               request.output == Output::kHtml       ? convert::HtmlFiles
                               : request.output == Output::kMarkdown ? convert::MarkdownFiles
                                                                     : convert::TextFiles,
                               site);
  if (result.error) {
    ReportFile(result.failedPath, link_policy::ErrorText(result.failedPath, result.error));
    if (result.left > 0)
      ReportFile(request.folder, std::to_string(result.left) +
                                     (result.left == 1 ? " file" : " files") +
                                     " replaced before the failure are left; the files the "
                                     "export added were removed");
    return kExitCannotOpen;
  }
  ReportFile(request.folder, Counted(site.databases.size(), "database") + ", " +
                                 Counted(topics, "topic") + ", " +
                                 Counted(static_cast<std::size_t>(result.files), "file"));
  return kExitSuccess;
}

}  // namespace

void AddExport(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "export", kUsage);
  auto request = std::make_shared<ExportRequest>();
  auto writes = [request](Output output) {
    return [request, output](const std::string& folder) {
      request->output = output;
      request->folder = folder;
    };
  };
  CLI::Option* html = command->add_option_function<std::string>("--html", writes(Output::kHtml));
  CLI::Option* markdown =
      command->add_option_function<std::string>("--markdown", writes(Output::kMarkdown))
          ->excludes(html);
  CLI::Option* text = command->add_option_function<std::string>("--text", writes(Output::kText))
                          ->excludes(html)
                          ->excludes(markdown);
  command->add_flag("--single", request->single)->needs(text);
  command->add_option("--title", request->title);
  command->add_option("FILE", request->files)->required();
  command->callback([=] {
    if (html->count() + markdown->count() + text->count() == 0)
      throw CLI::RequiredError("--html, --markdown or --text");
    *status = RunExport(*request);
  });
}
