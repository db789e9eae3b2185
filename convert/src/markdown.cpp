// SPDX-License-Identifier: MIT
// Markdown and plain text: the same topics, without colour. Markdown keeps the links, and
// each topic's names as anchors, so that importing the files again gives the same names.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/site.h"

namespace convert {

namespace {

std::string MarkdownPath(const Site& site, int database, int topic) {
  const Database& d = site.databases[std::size_t(database)];
  return d.folder + "/" + d.topics[std::size_t(topic)].page + ".md";
}

// An anchor that no renderer reads as markup: letters, digits, '-', '_' and '.' as they are,
// every other byte of the OEM name as "~HH", so two names never share an anchor.
std::string Anchor(const std::string& oem) {
  std::string anchor;
  for (unsigned char c : oem) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.';
    if (plain) {
      anchor += char(c);
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "~%02X", c);
      anchor += code;
    }
  }
  return anchor;
}

// Characters that Markdown would read as markup are escaped; leading blanks are kept as
// no-break spaces, since Markdown drops them.
void AppendMarkdownText(std::string* out, const std::string& utf8, bool atLineStart) {
  std::size_t i = 0;
  if (atLineStart)
    for (; i < utf8.size() && utf8[i] == ' '; ++i) *out += "&nbsp;";
  // A line that begins like an item of a list ("-", "+", "1.", "1)") or a heading's rule
  // ("=") would be read as one; its marker is escaped too.
  std::size_t marker = std::string::npos;
  if (atLineStart && i == 0) {
    std::size_t digits = utf8.find_first_not_of("0123456789");
    if (digits != std::string::npos && digits > 0 && (utf8[digits] == '.' || utf8[digits] == ')'))
      marker = digits;
    else if (!utf8.empty() && std::string_view("-+=").find(utf8[0]) != std::string_view::npos)
      marker = 0;
  }
  for (; i < utf8.size(); ++i) {
    char c = utf8[i];
    if (i == marker || std::string_view("\\`*_[]<>#|~!&").find(c) != std::string_view::npos)
      *out += '\\';
    *out += c;
  }
}

void AppendMarkdownLine(std::string* out, const Site& site, const Line& line) {
  int length = int(line.text.size());
  for (int column = 0; column < length;) {
    const Link* link = nullptr;
    for (const Link& candidate : line.links)
      if (column >= candidate.first && column <= candidate.last) link = &candidate;
    int end = column + 1;
    if (link)
      end = std::min(length, link->last + 1);
    else
      while (end < length && std::none_of(line.links.begin(), line.links.end(), [&](const Link& l) {
               return end >= l.first && end <= l.last;
             }))
        ++end;
    std::string text = GlyphText(line.text.substr(std::size_t(column), std::size_t(end - column)));
    if (link && link->topic >= 0) {
      *out += '[';
      AppendMarkdownText(out, text, false);
      const Database& target = site.databases[std::size_t(link->database)];
      const Topic& topic = target.topics[std::size_t(link->topic)];
      std::string anchor = topic.names.empty() ? topic.page : Anchor(topic.names[0]);
      *out += "](../" + MarkdownPath(site, link->database, link->topic) + "#" + anchor + ")";
    } else {
      AppendMarkdownText(out, text, column == 0);
    }
    column = end;
  }
}

bool IsBlank(const Line& line) { return line.text.find_first_not_of(' ') == std::string::npos; }

// Lines end with a hard break so the layout holds; a blank line starts a new paragraph.
void AppendProse(std::string* out, const Site& site, const Topic& topic, const Block& block) {
  for (int k = block.first; k < block.end; ++k) {
    const Line& line = topic.lines[std::size_t(k)];
    if (IsBlank(line)) {
      *out += '\n';
      continue;
    }
    AppendMarkdownLine(out, site, line);
    bool nextBlank = k + 1 == block.end || IsBlank(topic.lines[std::size_t(k + 1)]);
    *out += nextBlank ? "\n" : "\\\n";
  }
}

// Lines in columns as a fenced block, which renderers show as written in a fixed font. The
// fence is longer than any run of backticks in the block, so no line of it can close it.
void AppendFenced(std::string* out, const Topic& topic, const Block& block) {
  std::size_t longest = 0;
  std::vector<std::string> lines;
  int last = block.first;
  for (int k = block.first; k < block.end; ++k) {
    lines.push_back(GlyphText(topic.lines[std::size_t(k)].text));
    if (!IsBlank(topic.lines[std::size_t(k)])) last = k;
    std::size_t run = 0;
    for (char c : lines.back()) longest = std::max(longest, run = c == '`' ? run + 1 : 0);
  }
  std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  *out += fence + "\n";
  for (int k = block.first; k <= last; ++k) {
    std::string& text = lines[std::size_t(k - block.first)];
    text.erase(text.find_last_not_of(' ') + 1);
    *out += text + "\n";
  }
  *out += fence + "\n\n";
}

std::string TopicMarkdown(const Site& site, int d, int t) {
  const Topic& topic = site.databases[std::size_t(d)].topics[std::size_t(t)];
  std::string out;
  for (const std::string& name : topic.names) out += "<a id=\"" + Anchor(name) + "\"></a>";
  if (!topic.names.empty()) out += "\n\n";
  out += "## ";
  AppendMarkdownText(&out, DisplayTitle(topic), false);
  out += "\n\n";
  int frozen = std::min<int>(topic.frozen, int(topic.lines.size()));
  // The frozen lines are a heading block: quoted, or fenced when they head columns.
  for (const Block& block : Blocks(topic, 0, frozen)) {
    if (block.columns && !block.linked) {
      AppendFenced(&out, topic, block);
      continue;
    }
    for (int k = block.first; k < block.end; ++k) {
      out += "> ";
      AppendMarkdownLine(&out, site, topic.lines[std::size_t(k)]);
      out += k + 1 < block.end ? "\\\n" : "\n\n";
    }
  }
  for (const Block& block : Blocks(topic, frozen, int(topic.lines.size()))) {
    if (block.columns && !block.linked)
      AppendFenced(&out, topic, block);
    else
      AppendProse(&out, site, topic, block);
  }
  return out;
}

std::string TopicText(const Topic& topic) {
  std::string out;
  for (const Line& line : topic.lines) out += GlyphText(line.text) + "\n";
  return out;
}

}  // namespace

void MarkdownFiles(const Site& site, const FileSink& sink) {
  std::string index = "# ";
  AppendMarkdownText(&index, site.title, false);
  index += "\n\n";
  for (std::size_t d = 0; d < site.databases.size(); ++d) {
    const Database& database = site.databases[d];
    index += "## ";
    AppendMarkdownText(&index, GlyphText(database.name), false);
    index += "\n\n";
    for (std::size_t t = 0; t < database.topics.size(); ++t) {
      index += "- [";
      AppendMarkdownText(&index, DisplayTitle(database.topics[t]), false);
      index += "](" + MarkdownPath(site, int(d), int(t)) + ")\n";
      if (!sink(MarkdownPath(site, int(d), int(t)), TopicMarkdown(site, int(d), int(t)))) return;
    }
    index += "\n";
  }
  sink("index.md", index);
}

std::string SingleText(const Site& site) {
  std::string all;
  for (const Database& database : site.databases)
    for (const Topic& topic : database.topics) {
      std::string title = DisplayTitle(topic) + " (" + GlyphText(database.name) + ")";
      if (!all.empty()) all += "\n";
      all += title + "\n" + std::string(std::min<std::size_t>(title.size(), 78), '=') + "\n\n";
      all += TopicText(topic);
    }
  return all;
}

void TextFiles(const Site& site, const FileSink& sink) {
  for (const Database& database : site.databases)
    for (const Topic& topic : database.topics)
      if (!sink(database.folder + "/" + topic.page + ".txt", TopicText(topic))) return;
}

}  // namespace convert
