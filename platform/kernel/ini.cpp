// SPDX-License-Identifier: MIT
#include "ini.h"

#include <platform/kernel/ascii.h>

#include <vector>

namespace ini {
namespace {

// The views point into the text given to Parse, so that text must outlive the lines. A line that
// is neither header nor entry (blank, comment, malformed) survives only through raw.
struct Line {
  std::string_view raw;      // without its line end
  std::string_view section;  // set on a section header
  std::string_view key;      // set on an entry
  std::string_view value;
  bool isHeader = false;
  bool isEntry = false;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

Line ParseLine(std::string_view raw) {
  Line line;
  line.raw = raw;
  std::string_view s = Trim(raw);
  if (s.empty() || s.front() == ';') return line;
  if (s.front() == '[') {
    // A '[' without its ']' makes the line neither header nor entry, so the section before it goes
    // on. Text after the ']' is ignored.
    std::size_t close = s.find(']');
    if (close == std::string_view::npos) return line;
    line.isHeader = true;
    line.section = Trim(s.substr(1, close - 1));
    return line;
  }
  // The first '=' divides, so "a=b=c" gives key "a" and value "b=c".
  std::size_t equals = s.find('=');
  if (equals == std::string_view::npos) return line;
  line.isEntry = true;
  line.key = Trim(s.substr(0, equals));
  line.value = Trim(s.substr(equals + 1));
  return line;
}

std::vector<Line> Parse(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(ParseLine(text.substr(0, end)));
    // A final '\n' yields no extra empty line: "a\n" is one line.
    text.remove_prefix(end < text.size() ? end + 1 : end);
  }
  return lines;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) { return ascii::Equal(a, b); }

std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
  bool inSection = false;
  for (const Line& line : Parse(text)) {
    if (line.isHeader)
      inSection = NamesEqual(line.section, section);
    else if (inSection && line.isEntry && NamesEqual(line.key, key))
      return std::string(line.value);
  }
  return std::nullopt;
}

std::string ListNames(std::string_view text, std::optional<std::string_view> section) {
  std::string names;
  bool inSection = false;
  for (const Line& line : Parse(text)) {
    if (line.isHeader) {
      inSection = section && NamesEqual(line.section, *section);
      if (!section) names.append(line.section).push_back('\0');
    } else if (inSection && line.isEntry) {
      names.append(line.key).push_back('\0');
    }
  }
  return names;
}

std::string Replace(std::string_view text, std::string_view section,
                    std::optional<std::string_view> key, std::optional<std::string_view> value) {
  std::vector<Line> lines = Parse(text);
  std::string out;
  bool inSection = false;
  bool sectionSeen = false;
  bool done = false;
  auto writeEntry = [&] {
    out.append(*key).push_back('=');
    out.append(*value).push_back('\n');
  };
  // Must run before inSection changes: a key not found by the end of its section is added there.
  // Setting y=2 in [A] turns "[A]\nx=1\n[B]\n" into "[A]\nx=1\ny=2\n[B]\n". Setting done keeps a
  // later [A] from getting it again.
  auto closeSection = [&] {
    if (inSection && !done && key && value) writeEntry();
    if (inSection) done = true;
  };
  for (const Line& line : lines) {
    if (line.isHeader) {
      closeSection();
      inSection = NamesEqual(line.section, section);
      sectionSeen = sectionSeen || inSection;
      if (inSection && !key) continue;
    } else if (inSection) {
      if (!key) continue;
      if (line.isEntry && NamesEqual(line.key, *key)) {
        // The first match is rewritten in place; later duplicates are dropped, and with a null
        // value every match is.
        if (value && !done) writeEntry();
        done = true;
        continue;
      }
    }
    out.append(line.raw).push_back('\n');
  }
  closeSection();
  if (!sectionSeen && key && value) {
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out.push_back('[');
    out.append(section).append("]\n");
    writeEntry();
  }
  return out;
}

}  // namespace ini
