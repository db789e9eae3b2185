// SPDX-License-Identifier: MIT
// Info manuals as help topics. A manual is a run of nodes, each after a 0x1F byte and a
// header line ("File: sed.info,  Node: Top,  Next: Introduction,  Up: (dir)"); between
// them stand the tables that only Info readers use (the indirect table of a split manual,
// the tag table, local variables), which are skipped. Links name a node as "Node" in the
// same manual or "(manual)Node" in another; every link is a key "(manual)Node", so that
// nodes of manuals imported together reach each other.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/import.h"
#include "layout.h"

namespace convert {

namespace {

constexpr int kLinkColour = 2;
constexpr int kHeaderColour = 4;
// A reference's label and node: longer ones are no references, which keeps the search
// for their end linear in the text.
constexpr std::size_t kMostReference = 240;

// Where `c` first stands in [from, limit), or npos: every search of this file is bounded
// so, which keeps the import linear in the text.
std::size_t FindIn(const std::string& text, char c, std::size_t from, std::size_t limit) {
  limit = std::min(limit, text.size());
  if (from >= limit) return std::string::npos;
  const void* found = std::memchr(text.data() + from, c, limit - from);
  return found ? std::size_t(static_cast<const char*>(found) - text.data()) : std::string::npos;
}

std::string Collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// "sed.info" and "sed" name the same manual.
std::string ManualName(std::string name) {
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".info") == 0)
    name.resize(name.size() - 5);
  return name;
}

// The key of a node named as a link names it, from a node of `manual`: "(dir)" and an
// empty name lead nowhere.
std::string KeyOf(const std::string& manual, const std::string& written) {
  std::string node = Collapsed(written);
  std::string in = manual;
  if (!node.empty() && node[0] == '(') {
    std::size_t close = node.find(')');
    if (close == std::string::npos) return "";
    in = ManualName(node.substr(1, close - 1));
    node = Collapsed(node.substr(close + 1));
    if (node.empty()) node = "Top";
  }
  if (node.empty() || in == "dir") return "";
  return "(" + in + ")" + node;
}

// The value of a header field ("Next:") up to the comma or TAB that ends it.
std::string Field(const std::string& header, const std::string& label) {
  std::size_t at = 0;
  for (;;) {
    at = header.find(label, at);
    if (at == std::string::npos) return "";
    if (at == 0 || header[at - 1] == ' ' || header[at - 1] == '\t' || header[at - 1] == ',') break;
    at += label.size();
  }
  std::size_t begin = header.find_first_not_of(' ', at + label.size());
  if (begin == std::string::npos) return "";
  std::size_t end = header.find_first_of(",\t", begin);
  return Collapsed(
      header.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
}

// A stretch of a node's text that is a hotspot.
struct Span {
  std::size_t begin, end;
  std::string key;
};

// Where a node name written after a label ends: at ".", "," or TAB followed by a blank or
// the end, or at the end of the line.
std::size_t NodeEnd(const std::string& text, std::size_t from, std::size_t limit) {
  for (std::size_t at = from; at < limit; ++at) {
    char c = text[at];
    if (c == '\t' || c == '\n') return at;
    if ((c == '.' || c == ',') &&
        (at + 1 >= text.size() || text[at + 1] == ' ' || text[at + 1] == '\n'))
      return at;
  }
  return std::string::npos;
}

// "* Label::" or "* Label: Node." at `at`, the start of a line after "* Menu:".
void MenuEntry(const std::string& text, std::size_t at, const std::string& manual,
               std::vector<Span>* spans) {
  std::size_t begin = at + 2;
  std::size_t lineEnd = text.find('\n', begin);
  if (lineEnd == std::string::npos) lineEnd = text.size();
  std::size_t colon = FindIn(text, ':', begin, lineEnd);
  if (colon == std::string::npos || colon == begin) return;
  std::string node;
  if (colon + 1 < text.size() && text[colon + 1] == ':') {
    node = text.substr(begin, colon - begin);
  } else {
    std::size_t from = colon + 1;
    while (from < lineEnd && text[from] == ' ') ++from;
    if (from >= lineEnd) return;
    std::size_t end = NodeEnd(text, from, lineEnd);
    node = text.substr(from, (end == std::string::npos ? lineEnd : end) - from);
  }
  std::string key = KeyOf(manual, node);
  if (!key.empty()) spans->push_back({begin, colon, key});
}

// "*note Label: Node." or "*note Node::" at `at` (either case of "note"), which may run
// over a line's end.
void Reference(const std::string& text, std::size_t at, const std::string& manual,
               std::vector<Span>* spans) {
  std::size_t begin = at + 6;
  while (begin < text.size() && begin < at + 6 + kMostReference &&
         (text[begin] == ' ' || text[begin] == '\n'))
    ++begin;
  std::size_t limit = std::min(text.size(), begin + kMostReference);
  std::size_t colon = FindIn(text, ':', begin, limit);
  if (colon == std::string::npos || colon == begin) return;
  std::string node;
  if (colon + 1 < text.size() && text[colon + 1] == ':') {
    node = text.substr(begin, colon - begin);
  } else {
    std::size_t from = colon + 1;
    while (from < limit && (text[from] == ' ' || text[from] == '\n')) ++from;
    if (from >= limit) return;
    std::size_t end = from;
    // The node name may run over a line's end; it stops at "." or "," (or a TAB).
    while (end < limit && text[end] != '.' && text[end] != ',' && text[end] != '\t') ++end;
    if (end >= limit) return;
    node = text.substr(from, end - from);
  }
  std::string key = KeyOf(manual, node);
  if (!key.empty()) spans->push_back({begin, colon, key});
}

// The hotspots of a node's text, in order and apart.
std::vector<Span> Spans(const std::string& text, const std::string& manual) {
  std::vector<Span> spans;
  bool inMenu = false;
  for (std::size_t line = 0; line < text.size();) {
    std::size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    if (text.compare(line, 7, "* Menu:") == 0)
      inMenu = true;
    else if (inMenu && text.compare(line, 2, "* ") == 0)
      MenuEntry(text, line, manual, &spans);
    for (std::size_t at = FindIn(text, '*', line, end); at != std::string::npos;
         at = FindIn(text, '*', at + 1, end)) {
      if (at + 5 < text.size() &&
          (text.compare(at, 5, "*note") == 0 || text.compare(at, 5, "*Note") == 0) &&
          (text[at + 5] == ' ' || text[at + 5] == '\n'))
        Reference(text, at, manual, &spans);
    }
    line = end + 1;
  }
  std::vector<Span> apart;
  for (Span& span : spans)
    if (apart.empty() || span.begin >= apart.back().end) apart.push_back(std::move(span));
  return apart;
}

// The node's text without the markers Info readers act on ("\0\b[index\0\b]"), with tabs
// expanded: what the reader shows.
std::string Shown(const std::string& body) {
  std::string clean;
  for (std::size_t at = 0; at < body.size();) {
    if (body.compare(at, 3, std::string("\0\b[", 3)) == 0) {
      std::size_t close =
          std::string_view(body).substr(at + 3, kMostReference).find(std::string_view("\0\b]", 3));
      if (close != std::string::npos) {
        at += 3 + close + 3;
        continue;
      }
    }
    clean += body[at++];
  }
  std::string shown;
  for (const std::string& line : SplitLines(clean)) shown += Untabify(line) + "\n";
  return shown;
}

void AddNode(const std::string& manual, const std::string& header, const std::string& body,
             Book* book) {
  std::string node = Field(header, "Node:");
  if (node.empty()) return;
  BookTopic topic;
  topic.names.push_back(node);
  topic.keys.push_back("(" + manual + ")" + node);
  topic.database = manual;
  topic.title = node;
  topic.frozen = 1;
  SourceLine links;
  for (const char* label : {"Next:", "Prev:", "Up:"}) {
    std::string to = Field(header, label);
    if (to.empty()) continue;
    links.push_back({std::string(links.empty() ? " " : "   ") + label + " ", kHeaderColour, ""});
    std::string key = KeyOf(manual, to);
    links.push_back({to, key.empty() ? kHeaderColour : kLinkColour, key});
  }
  if (links.empty()) links.push_back({" " + node, kHeaderColour, ""});
  topic.lines.push_back(links);

  std::string text = Shown(body);
  std::vector<Span> spans = Spans(text, manual);
  std::size_t next = 0;  // the first span not yet passed
  for (std::size_t line = 0; line < text.size();) {
    std::size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    SourceLine pieces;
    std::size_t at = line;
    while (next < spans.size() && spans[next].begin < end) {
      const Span& span = spans[next];
      std::size_t from = std::max(span.begin, line);
      if (from > at) pieces.push_back({text.substr(at, from - at), 0, ""});
      std::size_t to = std::min(span.end, end);
      pieces.push_back({text.substr(from, to - from), 0, span.key});
      at = to;
      if (span.end > end) break;  // it goes on in the next line
      ++next;
    }
    if (end > at) pieces.push_back({text.substr(at, end - at), 0, ""});
    // A line too wide for the format is wrapped, its hotspots kept.
    for (SourceLine& part : Wrap(pieces, kColumns, "", "")) topic.lines.push_back(std::move(part));
    line = end + 1;
  }
  while (topic.lines.size() > 1 && topic.lines.back().size() == 1 &&
         topic.lines.back()[0].text.empty())
    topic.lines.pop_back();
  book->topics.push_back(std::move(topic));
}

}  // namespace

std::vector<std::string> InfoParts(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t table = text.find("\x1f\nIndirect:\n");
  if (table == std::string::npos) return parts;
  for (std::size_t line = table + 12; line < text.size() && text[line] != '\x1f';) {
    std::size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    std::size_t colon = FindIn(text, ':', line, end);
    if (colon != std::string::npos && colon > line) {
      std::string file = text.substr(line, colon - line);
      // A part lies beside its manual: a name that leaves the folder is no part.
      if (file.find('/') == std::string::npos && file != "." && file != "..") parts.push_back(file);
    }
    line = end + 1;
  }
  return parts;
}

void ImportInfo(const std::vector<InfoManual>& manuals, Book* book) {
  for (const InfoManual& manual : manuals) {
    std::string name = ManualName(manual.name);
    std::size_t before = book->topics.size();
    // The text before the first 0x1F and every table between the nodes is for Info readers.
    for (std::size_t at = manual.text.find('\x1f'); at != std::string::npos;) {
      std::size_t end = manual.text.find('\x1f', at + 1);
      std::string chunk = manual.text.substr(
          at + 1, (end == std::string::npos ? manual.text.size() : end) - at - 1);
      at = end;
      std::size_t start = chunk.find_first_not_of("\n\f");
      if (start == std::string::npos) continue;
      std::size_t headerEnd = chunk.find('\n', start);
      std::string header = chunk.substr(
          start, headerEnd == std::string::npos ? std::string::npos : headerEnd - start);
      if (header.find("Node:") == std::string::npos) continue;
      AddNode(name, header, headerEnd == std::string::npos ? "" : chunk.substr(headerEnd + 1),
              book);
    }
    if (book->topics.size() == before) {
      // A manual without nodes is still read: as one topic of its text.
      BookTopic topic;
      topic.names.push_back(name);
      topic.database = name;
      topic.title = name;
      for (const std::string& line : SplitLines(manual.text))
        for (SourceLine& part : Wrap({{Untabify(line), 0, ""}}, kColumns, "", ""))
          topic.lines.push_back(std::move(part));
      book->topics.push_back(std::move(topic));
    }
  }
  if (book->name.empty() && !manuals.empty()) book->name = ManualName(manuals[0].name);
}

}  // namespace convert
