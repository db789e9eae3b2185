// SPDX-License-Identifier: MIT
// Rendered man pages, plain text files and ASCII topic files as help topics.
#include <platform/kernel/oem.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "convert/import.h"
#include "layout.h"
#include "text/searched_lines.h"

namespace convert {

namespace {

constexpr int kBoldColour = 1;
constexpr int kUnderlineColour = 2;
constexpr int kHeadingColour = 4;

std::string Trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Cell {
  std::string utf8;
  int colour = 0;
};

// One rendered line: "c BS c" is bold, "_ BS c" underlined, any other pair an overstrike
// that shows its second character.
std::vector<Cell> Overstrikes(const std::string& line) {
  std::vector<Cell> cells;
  std::size_t i = 0;
  auto next = [&](std::string* out) {
    char32_t cp;
    int used = DecodeUtf8(line.data() + i, line.size() - i, &cp);
    if (used == 0) used = 1;
    *out = line.substr(i, std::size_t(used));
    i += std::size_t(used);
  };
  while (i < line.size()) {
    std::string first;
    next(&first);
    if (first == "\b") {
      if (!cells.empty()) cells.pop_back();
      continue;
    }
    Cell cell{first, 0};
    while (i < line.size() && line[i] == '\b') {
      ++i;
      std::string second;
      if (i >= line.size()) break;
      next(&second);
      if (cell.utf8 == "_" && second != "_")
        cell.colour = cell.colour == kBoldColour ? kBoldColour : kUnderlineColour;
      else if (second == cell.utf8)
        cell.colour = kBoldColour;
      cell.utf8 = second;
    }
    if (cell.utf8 == "\t") cell.utf8 = " ";
    if (static_cast<unsigned char>(cell.utf8[0]) >= 0x20 || cell.utf8[0] < 0) cells.push_back(cell);
  }
  return cells;
}

bool IsNameCharacter(const std::string& utf8) {
  unsigned char c = static_cast<unsigned char>(utf8[0]);
  return utf8.size() == 1 && (std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':');
}

}  // namespace

namespace {

// A page this large is read by its sections: the format's topic holds about as much.
constexpr std::size_t kMostPageBytes = 48 * 1024;

// One line of a rendered page, with name(section) references to the pages imported with
// it as hotspots; `heading` is set for a section heading (bold text from the first column).
SourceLine PageLine(const std::vector<Cell>& cells, bool heading, const std::string& page,
                    const std::set<std::string>& known) {
  SourceLine line;
  for (std::size_t c = 0; c < cells.size();) {
    if (IsNameCharacter(cells[c].utf8) && (c == 0 || !IsNameCharacter(cells[c - 1].utf8))) {
      std::size_t end = c;
      while (end < cells.size() && IsNameCharacter(cells[end].utf8)) ++end;
      std::size_t close = end;
      if (close < cells.size() && cells[close].utf8 == "(") {
        while (close < cells.size() && cells[close].utf8 != ")" && close - end < 8) ++close;
        if (close < cells.size() && cells[close].utf8 == ")") {
          std::string reference;
          for (std::size_t k = c; k <= close; ++k) reference += cells[k].utf8;
          if (known.count(reference) && reference != page) {
            line.push_back({reference, 0, reference});
            c = close + 1;
            continue;
          }
        }
      }
    }
    int colour = heading ? kHeadingColour : cells[c].colour;
    if (!line.empty() && line.back().target.empty() && line.back().colour == colour)
      line.back().text += cells[c].utf8;
    else
      line.push_back({cells[c].utf8, colour, ""});
    ++c;
  }
  return line;
}

struct PageSection {
  std::string heading;
  std::vector<SourceLine> lines;  // its heading first
};

void TrimBlankEnd(std::vector<SourceLine>* lines) {
  auto blank = [](const SourceLine& line) {
    for (const Piece& piece : line)
      if (piece.text.find_first_not_of(' ') != std::string::npos) return false;
    return true;
  };
  while (!lines->empty() && blank(lines->back())) lines->pop_back();
}

}  // namespace

void ImportRenderedManPage(const std::string& page, const std::string& rendered,
                           const std::vector<std::string>& pages, Book* book) {
  std::set<std::string> known(pages.begin(), pages.end());
  std::vector<std::string> lines = SplitLines(rendered);
  // The running header and footer repeat the page's name and date on every printed page.
  while (!lines.empty() && Trimmed(lines.back()).empty()) lines.pop_back();
  if (!lines.empty()) lines.pop_back();
  if (!lines.empty()) lines.erase(lines.begin());
  std::string title;
  std::vector<PageSection> sections(1);  // the first holds what stands before any heading
  std::size_t bytes = 0;
  bool inName = false;
  for (const std::string& raw : lines) {
    std::vector<Cell> cells = Overstrikes(raw);
    std::string plain;
    for (const Cell& cell : cells) plain += cell.utf8;
    bytes += plain.size() + 1;
    bool heading = !cells.empty() && cells[0].utf8 != " " && cells[0].colour == kBoldColour;
    if (heading) {
      inName = Trimmed(plain) == "NAME";
      sections.push_back({Trimmed(plain), {}});
    } else if (inName && title.empty() && !Trimmed(plain).empty()) {
      title = Trimmed(plain);
    }
    std::vector<SourceLine>& into = sections.back().lines;
    if (into.empty() && sections.size() == 1 && Trimmed(plain).empty()) continue;
    into.push_back(PageLine(cells, heading, page, known));
  }
  if (title.empty()) title = page;
  if (book->name.empty()) book->name = page.substr(0, page.find('('));
  book->documents.push_back({title, book->topics.size(), false});
  if (bytes <= kMostPageBytes || sections.size() <= 2) {
    BookTopic topic;
    topic.names.push_back(page);
    topic.title = title;
    for (PageSection& section : sections)
      for (SourceLine& line : section.lines) topic.lines.push_back(std::move(line));
    book->topics.push_back(std::move(topic));
    return;
  }
  // The page's own topic lists its sections, each a topic of its own.
  book->documents.back().ownContents = true;
  BookTopic contents;
  contents.names.push_back(page);
  contents.title = page + ": " + title;
  contents.frozen = 1;
  contents.lines.push_back({{" " + page + ": " + title + " ", kHeadingColour, ""}});
  contents.lines.push_back({});
  for (SourceLine& line : sections[0].lines) contents.lines.push_back(std::move(line));
  std::vector<BookTopic> topics;
  std::set<std::string> names;
  for (std::size_t s = 1; s < sections.size(); ++s) {
    PageSection& section = sections[s];
    BookTopic topic;
    std::string name = page + "-" + NameOf(section.heading);
    for (int n = 2; !names.insert(name).second; ++n)
      name = page + "-" + NameOf(section.heading) + "-" + std::to_string(n);
    topic.names.push_back(name);
    topic.title = page + ": " + section.heading;
    topic.frozen = 1;
    // The heading stands in the frozen line, after a way back to the page.
    topic.lines.push_back(
        {{" ", 0, ""}, {page, 0, page}, {"  " + section.heading, kHeadingColour, ""}});
    topic.lines.insert(topic.lines.end(), std::make_move_iterator(section.lines.begin() + 1),
                       std::make_move_iterator(section.lines.end()));
    TrimBlankEnd(&topic.lines);
    contents.lines.push_back({{"   ", 0, ""}, {section.heading, 0, name}});
    topics.push_back(std::move(topic));
  }
  book->topics.push_back(std::move(contents));
  for (BookTopic& topic : topics) book->topics.push_back(std::move(topic));
}

void ImportText(const std::string& file, const std::string& text, Book* book) {
  book->documents.push_back({"", book->topics.size(), false});
  BookTopic topic;
  topic.names.push_back(NameOf(StemOf(file)));
  for (const std::string& raw : SplitLines(text)) {
    std::string line = Untabify(raw);
    if (topic.title.empty()) topic.title = Trimmed(line);
    std::size_t indent = line.find_first_not_of(' ');
    std::string lead = indent == std::string::npos ? "" : line.substr(0, indent);
    std::string body = indent == std::string::npos ? "" : line.substr(indent);
    for (SourceLine& part : Wrap({{body, 0, ""}}, kColumns, lead, lead))
      topic.lines.push_back(part);
  }
  if (topic.title.empty()) topic.title = StemOf(file);
  if (book->name.empty()) book->name = StemOf(file);
  book->documents.back().title = topic.title;
  book->topics.push_back(topic);
}

namespace {

// Code page 437 bytes as the UTF-8 of the characters they show; a TAB becomes a blank.
std::string GlyphsOf(const std::string& oem) {
  std::string text;
  char utf8[kUtf8MaxBytes];
  for (unsigned char c : oem) {
    if (c == '\t')
      text += ' ';
    else if (c != '\r')
      text.append(utf8, std::size_t(EncodeUtf8(OemGlyph(c), utf8)));
  }
  return text;
}

}  // namespace

void ImportAsciiTopics(const std::string& file, const std::string& bytes, Book* book) {
  std::size_t first = book->topics.size();
  BookTopic* topic = nullptr;
  for (const std::string& raw : SplitLines(bytes)) {
    if (raw.rfind(">>", 0) == 0) {
      book->topics.emplace_back();
      topic = &book->topics.back();
      std::string name = Trimmed(GlyphsOf(raw.substr(2)));
      if (!name.empty()) topic->names.push_back(name);
      continue;
    }
    if (!topic) continue;
    ControlLine control = ParseControlLine(raw);
    if (control.kind == ControlKind::kTitle) {
      topic->title = GlyphsOf(std::string(control.title));
      continue;
    }
    if (control.kind == ControlKind::kFrozenLines) {
      topic->frozen = std::max<int>(0, control.frozenLineCount);
      continue;
    }
    topic->lines.push_back({{GlyphsOf(raw), 0, ""}});
  }
  for (BookTopic& each : book->topics)
    if (each.title.empty()) each.title = each.names.empty() ? StemOf(file) : each.names[0];
  if (book->name.empty()) book->name = StemOf(file);
  if (book->topics.size() > first) book->documents.push_back({StemOf(file), first, false});
}

}  // namespace convert
