// SPDX-License-Identifier: MIT
// Markdown to help topics, through the md4c CommonMark parser's callbacks. Emphasis is
// colour 2, strong text colour 1, code colour 6 and headings inside a topic colour 4.
#include <md4c.h>
#include <platform/kernel/oem.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "convert/import.h"
#include "layout.h"

namespace convert {

namespace {

constexpr int kStrongColour = 1;
constexpr int kEmphasisColour = 2;
constexpr int kHeadingColour = 4;
constexpr int kCodeColour = 6;
constexpr const char* kLinkMark = "\x01";  // marks a target that is still an address
constexpr std::size_t kMostAddressBytes = 4096;

struct Container {
  MD_BLOCKTYPE type;
  bool tight = false;
  unsigned number = 0;  // the next item's number in an ordered list
};

struct Importer {
  Book* book;
  int splitLevel;
  std::string file;
  std::set<std::string>* names;                      // every name given, for uniqueness
  std::map<std::string, std::string>* anchors;       // "file#anchor" and "#anchor" -> topic name
  std::map<std::string, std::string>* firstTopicOf;  // file -> its first topic's name

  std::vector<Container> containers;
  std::vector<Piece> pieces;  // the inline text of the block being read
  std::vector<int> colours{0};
  std::vector<std::string> links;
  std::vector<std::string> pendingIds;
  std::string code;  // a code block's text
  bool inCode = false;
  bool itemStarted = false;  // the current list item has not yet shown its marker
  std::vector<std::vector<std::string>> tableRows;
  int headingLevel = 0;
  std::string linkText;                 // the text of the link being read
  std::map<std::string, int> slugs;     // GitHub's anchors given so far, with their count
  std::vector<std::size_t> lineStarts;  // where each line of the document starts
  const char* documentStart = nullptr;
  const char* documentEnd = nullptr;
  bool inHtml = false;
  std::string htmlBlock;  // the raw HTML block being read
  int htmlLine = 0;
  std::string documentTitle;  // from the front matter, else ""
  std::size_t firstTopic = 0;

  BookTopic& Topic() {
    if (book->topics.size() == firstTopic || book->topics.back().names.empty())
      StartTopic(Stem(), documentTitle.empty() ? Stem() : documentTitle);
    return book->topics.back();
  }

  std::string Stem() const { return StemOf(file); }

  // The line (from 1) of a pointer into the document, 0 for text md4c made itself.
  int LineOf(const char* at) const {
    if (!documentStart || at < documentStart || at >= documentEnd) return 0;
    auto after =
        std::upper_bound(lineStarts.begin(), lineStarts.end(), std::size_t(at - documentStart));
    return int(after - lineStarts.begin());
  }

  // GitHub's anchor for a heading: lower case, punctuation dropped, blanks as "-", and
  // "-1", "-2"... for a heading said again in the document.
  std::string GitHubAnchor(const std::string& heading) {
    std::string slug;
    for (unsigned char c : heading) {
      if (c >= 'A' && c <= 'Z')
        slug += char(c - 'A' + 'a');
      else if (c == ' ')
        slug += '-';
      else if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_')
        slug += char(c);
    }
    int& seen = slugs[slug];
    std::string anchor = seen == 0 ? slug : slug + "-" + std::to_string(seen);
    ++seen;
    return anchor;
  }

  void AddAnchor(const std::string& anchor, const std::string& topic) {
    if (anchor.empty()) return;
    anchors->emplace("#" + anchor, topic);
    anchors->emplace(file + "#" + anchor, topic);
  }

  std::string UniqueName(const std::string& wanted) {
    std::string name = wanted;
    for (int n = 2; !names->insert(name).second; ++n) name = wanted + "-" + std::to_string(n);
    return name;
  }

  void StartTopic(const std::string& heading, const std::string& title) {
    BookTopic topic;
    for (const std::string& id : pendingIds) topic.names.push_back(UniqueName(id));
    std::string slug = NameOf(heading);
    std::string primary = topic.names.empty() ? UniqueName(slug) : topic.names[0];
    (*anchors)["#" + slug] = primary;
    (*anchors)[file + "#" + slug] = primary;
    for (const std::string& id : pendingIds) {
      (*anchors)["#" + id] = primary;
      (*anchors)[file + "#" + id] = primary;
    }
    if (topic.names.empty()) topic.names.push_back(primary);
    // Links written for GitHub name the heading by its anchor there.
    std::string github = GitHubAnchor(heading);
    AddAnchor(github, primary);
    if (!github.empty() && github != primary && names->insert(github).second)
      topic.names.push_back(github);
    pendingIds.clear();
    if (!firstTopicOf->count(file)) (*firstTopicOf)[file] = primary;
    topic.title = title;
    topic.frozen = 1;
    topic.lines.push_back({{" " + title + " ", kHeadingColour, ""}});
    topic.lines.push_back({});
    book->topics.push_back(topic);
  }

  // The indents of the containers, for a block's first line and for the lines after it.
  std::pair<std::string, std::string> Indents() {
    std::string first, rest;
    for (Container& container : containers) {
      if (container.type == MD_BLOCK_QUOTE) {
        first += "\xE2\x94\x82 ";  // a vertical bar and a blank
        rest += "\xE2\x94\x82 ";
      } else if (container.type == MD_BLOCK_LI) {
        bool isLast = &container == &containers.back() ||
                      std::none_of(&container + 1, containers.data() + containers.size(),
                                   [](const Container& c) { return c.type == MD_BLOCK_LI; });
        std::string marker = "- ";
        const Container* list = &container - 1;
        if (list >= containers.data() && list->type == MD_BLOCK_OL)
          marker = std::to_string(list->number - 1) + ". ";
        if (isLast && itemStarted)
          first += marker;
        else
          first += std::string(marker.size(), ' ');
        rest += std::string(marker.size(), ' ');
      }
    }
    return {first, rest};
  }

  bool Tight() const {
    for (auto it = containers.rbegin(); it != containers.rend(); ++it)
      if (it->type == MD_BLOCK_UL || it->type == MD_BLOCK_OL) return it->tight;
    return false;
  }

  void Blank() {
    BookTopic& topic = Topic();
    if (!topic.lines.empty() && !topic.lines.back().empty()) topic.lines.push_back({});
  }

  void FlushParagraph(bool blankAfter) {
    bool any = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) {
      return p.text.find_first_not_of(' ') != std::string::npos;
    });
    if (!any) {
      pieces.clear();
      return;
    }
    auto [first, rest] = Indents();
    itemStarted = false;
    for (SourceLine& line : Wrap(pieces, kColumns, first, rest)) Topic().lines.push_back(line);
    pieces.clear();
    if (blankAfter) Blank();
  }

  void AddText(const std::string& text) {
    if (text.empty()) return;
    if (!links.empty() && linkText.size() < kMostAddressBytes) linkText += text;
    Piece piece{text, colours.back(), links.empty() ? "" : links.back()};
    if (!pieces.empty() && pieces.back().colour == piece.colour &&
        pieces.back().target == piece.target)
      pieces.back().text += text;
    else
      pieces.push_back(piece);
  }

  void TakeIds(const std::string& html) {
    for (std::size_t at = html.find("id=\""); at != std::string::npos;
         at = html.find("id=\"", at + 1)) {
      std::size_t end = html.find('"', at + 4);
      if (end == std::string::npos) break;
      pendingIds.push_back(html.substr(at + 4, end - at - 4));
    }
  }

  void EndTable() {
    if (tableRows.empty()) return;
    std::size_t columns = 0;
    for (auto& row : tableRows) columns = std::max(columns, row.size());
    std::vector<int> widths(columns, 0);
    for (auto& row : tableRows)
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
    auto [first, rest] = Indents();
    auto cell = [&](const std::string& text, int width) {
      std::string out;
      int used = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (lead && used == width) break;
        if (lead) ++used;
        out += text[i];
      }
      return out + std::string(std::size_t(std::max(0, width - used)), ' ');
    };
    for (std::size_t r = 0; r < tableRows.size(); ++r) {
      std::string line = rest;
      for (std::size_t c = 0; c < columns; ++c) {
        if (c) line += " \xE2\x94\x82 ";
        line += cell(c < tableRows[r].size() ? tableRows[r][c] : "", widths[c]);
      }
      // A table keeps its columns: the viewer scrolls sideways to a wide one.
      Topic().lines.push_back({{line, 0, "", true}});
      if (r == 0) {
        std::string rule = rest;
        for (std::size_t c = 0; c < columns; ++c) {
          if (c) rule += "\xE2\x94\x80\xE2\x94\xBC\xE2\x94\x80";
          for (int i = 0; i < widths[c]; ++i) rule += "\xE2\x94\x80";
        }
        Topic().lines.push_back({{rule, 0, "", true}});
      }
    }
    tableRows.clear();
    Blank();
  }
};

bool IsWebAddress(const std::string& href) {
  return href.find("://") != std::string::npos || href.rfind("mailto:", 0) == 0;
}

// Whether raw HTML says more than the anchors (`<a id="...">`) and comments that the
// import reads or can leave out without loss.
bool HoldsMoreThanAnchors(const std::string& html) {
  std::string rest;
  for (std::size_t at = 0; at < html.size();) {
    if (html.compare(at, 4, "<!--") == 0) {
      std::size_t end = html.find("-->", at + 4);
      at = end == std::string::npos ? html.size() : end + 3;
    } else if (html.compare(at, 3, "<a ") == 0 || html.compare(at, 4, "</a>") == 0) {
      std::size_t end = html.find('>', at);
      at = end == std::string::npos ? html.size() : end + 1;
    } else {
      rest += html[at++];
    }
  }
  return rest.find_first_not_of(" \t\r\n") != std::string::npos;
}

std::string PlainText(const std::vector<Piece>& pieces) {
  std::string text;
  for (const Piece& piece : pieces) text += piece.text;
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Entity(const std::string& entity) {
  static const std::map<std::string, std::string> kNamed = {{"&amp;", "&"},
                                                            {"&lt;", "<"},
                                                            {"&gt;", ">"},
                                                            {"&quot;", "\""},
                                                            {"&apos;", "'"},
                                                            {"&nbsp;", "\xC2\xA0"},
                                                            {"&copy;", "\xC2\xA9"},
                                                            {"&mdash;", "\xE2\x80\x94"},
                                                            {"&ndash;", "\xE2\x80\x93"},
                                                            {"&hellip;", "\xE2\x80\xA6"}};
  if (auto found = kNamed.find(entity); found != kNamed.end()) return found->second;
  if (entity.size() > 3 && entity[1] == '#') {
    bool hex = entity[2] == 'x' || entity[2] == 'X';
    unsigned long value = std::strtoul(entity.c_str() + (hex ? 3 : 2), nullptr, hex ? 16 : 10);
    if (value > 0 && value <= 0x10FFFF) {
      char utf8[kUtf8MaxBytes];
      return std::string(utf8, std::size_t(EncodeUtf8(char32_t(value), utf8)));
    }
  }
  return entity;
}

int EnterBlock(MD_BLOCKTYPE type, void* detail, void* data) {
  auto* in = static_cast<Importer*>(data);
  switch (type) {
    case MD_BLOCK_QUOTE:
      in->FlushParagraph(true);
      in->containers.push_back({type});
      break;
    case MD_BLOCK_UL:
      in->FlushParagraph(false);
      in->containers.push_back({type, static_cast<MD_BLOCK_UL_DETAIL*>(detail)->is_tight != 0});
      break;
    case MD_BLOCK_OL: {
      in->FlushParagraph(false);
      auto* ol = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
      in->containers.push_back({type, ol->is_tight != 0, ol->start});
      break;
    }
    case MD_BLOCK_LI:
      in->FlushParagraph(false);
      if (!in->containers.empty() && in->containers.back().type == MD_BLOCK_OL)
        ++in->containers.back().number;
      in->containers.push_back({type});
      in->itemStarted = true;
      break;
    case MD_BLOCK_H:
      in->FlushParagraph(true);
      in->headingLevel = int(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
      break;
    case MD_BLOCK_CODE:
      in->FlushParagraph(false);
      in->inCode = true;
      in->code.clear();
      break;
    case MD_BLOCK_HTML:
      in->FlushParagraph(false);
      in->inHtml = true;
      in->htmlBlock.clear();
      in->htmlLine = 0;
      break;
    case MD_BLOCK_HR: {
      in->FlushParagraph(true);
      std::string rule;
      for (int i = 0; i < 40; ++i) rule += "\xE2\x94\x80";
      in->Topic().lines.push_back({{in->Indents().second + rule, 0, ""}});
      in->Blank();
      break;
    }
    case MD_BLOCK_TR:
      in->tableRows.emplace_back();
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      in->pieces.clear();
      break;
    default:
      break;
  }
  return 0;
}

int LeaveBlock(MD_BLOCKTYPE type, void*, void* data) {
  auto* in = static_cast<Importer*>(data);
  switch (type) {
    case MD_BLOCK_P:
      in->FlushParagraph(!in->Tight());
      break;
    case MD_BLOCK_H: {
      std::string heading = PlainText(in->pieces);
      in->pieces.clear();
      if (in->book->title.empty() && in->headingLevel == 1) in->book->title = heading;
      if (in->headingLevel <= in->splitLevel && !heading.empty()) {
        in->StartTopic(heading, heading);
      } else if (!heading.empty()) {
        std::string topic = in->Topic().names[0];
        in->AddAnchor(in->GitHubAnchor(heading), topic);
        in->AddAnchor(NameOf(heading), topic);
        in->Blank();
        in->Topic().lines.push_back({{" " + heading + " ", kHeadingColour, ""}});
        in->Topic().lines.push_back({});
      }
      in->headingLevel = 0;
      break;
    }
    case MD_BLOCK_CODE: {
      in->inCode = false;
      auto [first, rest] = in->Indents();
      std::vector<std::string> lines = SplitLines(in->code);
      // Code is shown as written, never wrapped: the viewer scrolls sideways.
      for (std::size_t k = 0; k < lines.size(); ++k)
        in->Topic().lines.push_back({{(k == 0 ? first : rest) + "    ", 0, "", true},
                                     {Untabify(lines[k]), kCodeColour, "", true}});
      in->itemStarted = false;
      in->Blank();
      break;
    }
    case MD_BLOCK_LI:
      in->FlushParagraph(!in->Tight());
      in->containers.pop_back();
      break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
      in->containers.pop_back();
      if (std::none_of(in->containers.begin(), in->containers.end(),
                       [](const Container& c) { return c.type == MD_BLOCK_LI; }))
        in->Blank();
      break;
    case MD_BLOCK_QUOTE:
      in->FlushParagraph(false);
      in->containers.pop_back();
      in->Blank();
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      if (!in->tableRows.empty()) in->tableRows.back().push_back(PlainText(in->pieces));
      in->pieces.clear();
      break;
    case MD_BLOCK_TABLE:
      in->EndTable();
      break;
    case MD_BLOCK_HTML:
      in->inHtml = false;
      if (HoldsMoreThanAnchors(in->htmlBlock)) {
        std::string first = in->htmlBlock.substr(0, in->htmlBlock.find('\n'));
        if (Width(first) > 60) first = first.substr(0, first.find(' ', 40)) + " ...";
        in->book->droppedHtml.push_back({in->file, in->htmlLine, first});
      }
      break;
    default:
      break;
  }
  return 0;
}

int EnterSpan(MD_SPANTYPE type, void* detail, void* data) {
  auto* in = static_cast<Importer*>(data);
  switch (type) {
    case MD_SPAN_EM:
      in->colours.push_back(kEmphasisColour);
      break;
    case MD_SPAN_STRONG:
      in->colours.push_back(kStrongColour);
      break;
    case MD_SPAN_CODE:
      in->colours.push_back(kCodeColour);
      break;
    case MD_SPAN_A: {
      auto* a = static_cast<MD_SPAN_A_DETAIL*>(detail);
      // Every piece of the link's text carries its address; one longer than any heading's
      // name could be is kept short, so that a huge address cannot be copied for each piece.
      std::string href(a->href.text, std::min<std::size_t>(a->href.size, kMostAddressBytes));
      in->links.push_back(kLinkMark + in->file + "\n" + std::to_string(in->LineOf(a->href.text)) +
                          "\n" + href);
      in->linkText.clear();
      break;
    }
    case MD_SPAN_IMG:
      in->AddText("[image: ");
      break;
    default:
      break;
  }
  return 0;
}

int LeaveSpan(MD_SPANTYPE type, void*, void* data) {
  auto* in = static_cast<Importer*>(data);
  switch (type) {
    case MD_SPAN_EM:
    case MD_SPAN_STRONG:
    case MD_SPAN_CODE:
      if (in->colours.size() > 1) in->colours.pop_back();
      break;
    case MD_SPAN_A: {
      if (in->links.empty()) break;
      std::string href = in->links.back().substr(in->links.back().rfind('\n') + 1);
      in->links.pop_back();
      // A web address is said once, after the whole text of its link, wherever that wraps.
      if (IsWebAddress(href) && in->linkText.find(href) == std::string::npos)
        in->AddText(" <" + href + ">");
      break;
    }
    case MD_SPAN_IMG:
      in->AddText("]");
      break;
    default:
      break;
  }
  return 0;
}

int Text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
  auto* in = static_cast<Importer*>(data);
  std::string chunk(text, size);
  if (in->inCode) {
    in->code += chunk;
    return 0;
  }
  switch (type) {
    case MD_TEXT_NULLCHAR:
      break;
    case MD_TEXT_SOFTBR:
      in->AddText(" ");
      break;
    case MD_TEXT_BR: {
      auto [first, rest] = in->Indents();
      in->itemStarted = false;
      for (SourceLine& line : Wrap(in->pieces, kColumns, first, rest))
        in->Topic().lines.push_back(line);
      in->pieces.clear();
      break;
    }
    case MD_TEXT_ENTITY:
      in->AddText(Entity(chunk));
      break;
    case MD_TEXT_HTML:
      if (in->inHtml) {
        if (in->htmlLine == 0) in->htmlLine = in->LineOf(text);
        if (in->htmlBlock.size() < kMostAddressBytes) in->htmlBlock += chunk;
      }
      in->TakeIds(chunk);
      break;
    default:
      in->AddText(chunk);
      break;
  }
  return 0;
}

// A link's address as a topic name: a heading of the same or another document, another
// document itself, or "" for an address outside the imported documents.
std::string Resolve(const std::string& marked, const std::map<std::string, std::string>& anchors,
                    const std::map<std::string, std::string>& firstTopicOf) {
  std::size_t newline = marked.find('\n');
  std::string from = marked.substr(1, newline - 1);
  std::string href = marked.substr(marked.find('\n', newline + 1) + 1);
  if (IsWebAddress(href)) return "";
  std::size_t hash = href.find('#');
  std::string file = href.substr(0, hash);
  std::string anchor = hash == std::string::npos ? "" : href.substr(hash + 1);
  std::string base = file.substr(file.rfind('/') + 1);
  auto fileOf = [&](const std::string& wanted) -> std::string {
    for (const auto& [name, first] : firstTopicOf)
      if (name.substr(name.rfind('/') + 1) == wanted) return name;
    return "";
  };
  std::string target = file.empty() ? from : fileOf(base);
  if (!anchor.empty()) {
    if (auto found = anchors.find(target + "#" + anchor); found != anchors.end())
      return found->second;
    if (auto found = anchors.find("#" + anchor); found != anchors.end()) return found->second;
    if (auto found = anchors.find("#" + NameOf(anchor)); found != anchors.end())
      return found->second;
    return "";
  }
  if (auto found = firstTopicOf.find(target); found != firstTopicOf.end() && !file.empty())
    return found->second;
  return "";
}

}  // namespace

// The YAML front matter at the start of a document ("---" to "---" or "..."), which is data
// for a site generator: taken out of the text, its `title:` given.
std::string TakeFrontMatter(std::string* text) {
  if (text->rfind("---\n", 0) != 0 && text->rfind("---\r\n", 0) != 0) return "";
  std::string title;
  for (std::size_t line = text->find('\n') + 1; line < text->size();) {
    std::size_t end = text->find('\n', line);
    if (end == std::string::npos) end = text->size();
    std::string content = text->substr(line, end - line);
    if (!content.empty() && content.back() == '\r') content.pop_back();
    if (content == "---" || content == "...") {
      text->erase(0, std::min(text->size(), end + 1));
      return title;
    }
    if (content.rfind("title:", 0) == 0) {
      title = content.substr(6);
      std::size_t first = title.find_first_not_of(' ');
      title = first == std::string::npos
                  ? ""
                  : title.substr(first, title.find_last_not_of(' ') - first + 1);
      if (title.size() >= 2 && (title[0] == '"' || title[0] == '\'') && title.back() == title[0])
        title = title.substr(1, title.size() - 2);
    }
    line = end + 1;
  }
  return "";  // no end: it was a rule and text, not front matter
}

void ImportMarkdown(const std::vector<Document>& documents, int splitLevel, Book* book) {
  std::set<std::string> names;
  std::map<std::string, std::string> anchors, firstTopicOf;
  for (const Document& document : documents) {
    Importer importer;
    importer.book = book;
    importer.splitLevel = splitLevel;
    importer.file = document.file;
    importer.names = &names;
    importer.anchors = &anchors;
    importer.firstTopicOf = &firstTopicOf;
    importer.firstTopic = book->topics.size();
    std::string text = document.text;
    importer.documentTitle = TakeFrontMatter(&text);
    importer.documentStart = text.data();
    importer.documentEnd = text.data() + text.size();
    importer.lineStarts.push_back(0);
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      importer.lineStarts.push_back(at + 1);
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS;
    parser.enter_block = EnterBlock;
    parser.leave_block = LeaveBlock;
    parser.enter_span = EnterSpan;
    parser.leave_span = LeaveSpan;
    parser.text = Text;
    md_parse(text.data(), MD_SIZE(text.size()), &parser, &importer);
    importer.FlushParagraph(false);
    if (book->name.empty()) book->name = importer.Stem();
    if (book->topics.size() > importer.firstTopic) {
      std::string title = importer.documentTitle.empty() ? book->topics[importer.firstTopic].title
                                                         : importer.documentTitle;
      book->documents.push_back({title, importer.firstTopic, false});
      if (book->title.empty()) book->title = importer.documentTitle;
    }
  }
  if (book->title.empty()) book->title = book->name;
  // Addresses become topic names now that every heading of every document is known; a
  // link that leads to none of them is listed once, where it stands.
  std::set<std::string> listed;
  for (BookTopic& topic : book->topics)
    for (SourceLine& line : topic.lines)
      for (Piece& piece : line) {
        if (piece.target.rfind(kLinkMark, 0) != 0) continue;
        std::string marked = std::move(piece.target);
        piece.target = Resolve(marked, anchors, firstTopicOf);
        std::size_t newline = marked.find('\n'), second = marked.find('\n', newline + 1);
        std::string href = marked.substr(second + 1);
        if (piece.target.empty() && !IsWebAddress(href) && listed.insert(marked).second)
          book->unresolvedLinks.push_back(
              {marked.substr(1, newline - 1), std::atoi(marked.c_str() + newline + 1), href});
      }
}

}  // namespace convert
