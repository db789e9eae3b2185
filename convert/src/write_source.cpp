// Books written as help source: escaped for the markup, every character in code page 437,
// lines of at most 78 columns, and topics split where the format's size would be passed.
#include <platform/oem.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "convert/import.h"
#include "layout.h"

namespace convert {

namespace {

struct Stand {
  char32_t codePoint;
  const char* text;
};

// Nearest forms for characters that code page 437 lacks: punctuation of typeset text and the
// Latin letters with marks that it has no place for.
constexpr Stand kStandIns[] = {
    {0x00A0, " "},  {0x00A9, "(c)"}, {0x00AE, "(R)"}, {0x00AD, ""},     {0x00B4, "'"},
    {0x00B8, ","},  {0x00BE, "3/4"}, {0x00B9, "1"},   {0x00B3, "3"},    {0x00D7, "x"},
    {0x00C0, "A"},  {0x00C1, "A"},   {0x00C2, "A"},   {0x00C3, "A"},    {0x00C8, "E"},
    {0x00CA, "E"},  {0x00CB, "E"},   {0x00CC, "I"},   {0x00CD, "I"},    {0x00CE, "I"},
    {0x00CF, "I"},  {0x00D0, "D"},   {0x00D2, "O"},   {0x00D3, "O"},    {0x00D4, "O"},
    {0x00D5, "O"},  {0x00D8, "O"},   {0x00D9, "U"},   {0x00DA, "U"},    {0x00DB, "U"},
    {0x00DD, "Y"},  {0x00DE, "Th"},  {0x00E3, "a"},   {0x00F0, "d"},    {0x00F5, "o"},
    {0x00F8, "o"},  {0x00FD, "y"},   {0x00FE, "th"},  {0x0152, "OE"},   {0x0153, "oe"},
    {0x0160, "S"},  {0x0161, "s"},   {0x017D, "Z"},   {0x017E, "z"},    {0x0178, "Y"},
    {0x2010, "-"},  {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},    {0x2014, "--"},
    {0x2015, "--"}, {0x2212, "-"},   {0x2018, "'"},   {0x2019, "'"},    {0x201A, ","},
    {0x201B, "'"},  {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},   {0x201F, "\""},
    {0x2032, "'"},  {0x2033, "\""},  {0x2039, "<"},   {0x203A, ">"},    {0x2026, "..."},
    {0x2022, "*"},  {0x2023, ">"},   {0x2043, "-"},   {0x2122, "(TM)"}, {0x2020, "+"},
    {0x2021, "++"}, {0x2030, "%o"},  {0x20AC, "EUR"}, {0x2009, " "},    {0x200A, " "},
    {0x2002, " "},  {0x2003, " "},   {0x202F, " "},   {0x200B, ""},     {0x200C, ""},
    {0x200D, ""},   {0xFEFF, ""},    {0x2190, "<-"},  {0x2192, "->"},   {0x21D2, "=>"},
    {0x2264, "<="}, {0x2265, ">="},  {0x2260, "!="},  {0x2248, "~"},    {0x2261, "=="},
    {0x27E8, "<"},  {0x27E9, ">"},   {0x2308, "["},   {0x2309, "]"},    {0x230A, "["},
    {0x230B, "]"},  {0x2500, "-"},   {0x2502, "|"},
};

constexpr std::size_t kMostTopicBytes = 48000;  // well inside the format's 65,527 per topic

// One character as it goes into the source, counted in the report when it changes.
void AppendCharacter(std::string* out, char32_t codePoint, ImportReport* report) {
  char utf8[kUtf8MaxBytes];
  if (codePoint == '{' || codePoint == '}' || codePoint == '[' || codePoint == ']' ||
      codePoint == '|') {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "{{x%02X}}", unsigned(codePoint));
    *out += escaped;
    return;
  }
  int oem = UnicodeToOem(codePoint);
  if (oem > 0 && codePoint != 0x7F) {
    out->append(utf8, std::size_t(EncodeUtf8(codePoint, utf8)));
    return;
  }
  std::string stand = Transliteration(codePoint);
  std::string original(utf8, std::size_t(EncodeUtf8(codePoint, utf8)));
  ++report->transliterated;
  if (stand.empty() && codePoint != 0x00AD && codePoint != 0x200B && codePoint != 0xFEFF &&
      codePoint != 0x200C && codePoint != 0x200D) {
    stand = "?";
    ++report->unknown;
  }
  report->replacements[original] = stand;
  *out += stand;
}

void AppendText(std::string* out, const std::string& utf8, ImportReport* report) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t codePoint;
    int used = DecodeUtf8(utf8.data() + i, utf8.size() - i, &codePoint);
    if (used == 0) {
      codePoint = 0xFFFD;
      used = 1;
    }
    if (codePoint >= 0x20 || codePoint == '\t')
      AppendCharacter(out, codePoint == '\t' ? ' ' : codePoint, report);
    i += std::size_t(used);
  }
}

std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ' ';
    for (char c : name) {
      if (c == ' ')
        out += "{{x20}}";
      else if (c == '{')
        out += "{{x7B}}";
      else
        out += c;
    }
  }
  return out;
}

// A hotspot in its own colour, or in the bundled help's colour for links (green on
// white), so that it shows before Tab picks it.
std::string LinkSource(const std::string& text, const std::string& target, int colour) {
  constexpr int kLinkColour = 2;
  return "{{" + std::to_string(colour > 0 ? colour : kLinkColour) + ":[[" + text + "|" + target +
         "]]}}";
}

std::string LineSource(const SourceLine& pieces, ImportReport* report) {
  // Neighbours of one colour and target are one span in the source.
  SourceLine line;
  for (const Piece& piece : pieces) {
    if (!line.empty() && line.back().colour == piece.colour && line.back().target == piece.target)
      line.back().text += piece.text;
    else
      line.push_back(piece);
  }
  std::string out;
  for (const Piece& piece : line) {
    if (piece.text.empty()) continue;
    std::string text;
    AppendText(&text, piece.text, report);
    if (!piece.target.empty())
      out += LinkSource(text, piece.target, piece.colour);
    else if (piece.colour > 0 && text.find_first_not_of(' ') != std::string::npos)
      out += "{{" + std::to_string(piece.colour) + ":" + text + "}}";
    else
      out += text;
  }
  // A blank at the end of a line would be lost to editors; a leading "." could read as a
  // directive and a leading ":" as a control line.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out[0] == '.') out = "{{x2E}}" + out.substr(1);
  if (!out.empty() && out[0] == ':') out = " " + out;
  return out;
}

void WriteTopic(std::string* out, const std::vector<std::string>& names, const std::string& title,
                int frozen, const std::vector<std::string>& lines, ImportReport* report) {
  *out += ".topic " + NameList(names) + "\n";
  std::string titleText;
  AppendText(&titleText, title, report);
  if (!titleText.empty()) *out += ":n" + titleText + "\n";
  if (frozen > 0) *out += ":z " + std::to_string(frozen) + "\n";
  for (const std::string& line : lines) *out += line + "\n";
}

}  // namespace

std::string Transliteration(char32_t codePoint) {
  for (const Stand& stand : kStandIns)
    if (stand.codePoint == codePoint) return stand.text;
  return "";
}

std::string WriteSource(const Book& book, ImportReport* report) {
  std::string name;
  AppendText(&name, book.name, report);
  // A database name holds at most 13 characters of the file's one-byte text.
  std::string cut;
  for (std::size_t i = 0, count = 0; i < name.size() && count < 13; ++count) {
    char32_t codePoint;
    int used = DecodeUtf8(name.data() + i, name.size() - i, &codePoint);
    if (used == 0) break;
    cut.append(name, i, std::size_t(used));
    i += std::size_t(used);
  }
  std::string out = ".database " + cut + "\n";
  for (const BookTopic& topic : book.topics) {
    std::vector<std::string> lines;
    for (const SourceLine& line : topic.lines) {
      // Importers lay their text out already; this only catches a line they left too wide.
      int width = 0;
      for (const Piece& piece : line) width += Width(piece.text);
      if (width <= kColumns) {
        lines.push_back(LineSource(line, report));
        continue;
      }
      for (const SourceLine& part : Wrap(line, kColumns, "", "", &report->wrapped))
        lines.push_back(LineSource(part, report));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Parts of a large topic link to each other; links from elsewhere reach the first part.
    std::vector<std::vector<std::string>> parts(1);
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (bytes + lines[k].size() + 8 > kMostTopicBytes && !parts.back().empty()) {
        parts.emplace_back();
        bytes = 0;
      }
      parts.back().push_back(lines[k]);
      bytes += lines[k].size() + 8;
    }
    std::string base = topic.names.empty() ? NameOf(topic.title) : topic.names[0];
    auto partName = [&](std::size_t p) {
      return p == 0 ? base : base + "-part" + std::to_string(p + 1);
    };
    report->split += int(parts.size()) - 1;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      std::vector<std::string> names = p == 0 ? topic.names : std::vector<std::string>{partName(p)};
      if (names.empty()) names.push_back(base);
      std::vector<std::string> body;
      if (p > 0) body.push_back(LinkSource("Part " + std::to_string(p), partName(p - 1), 0));
      body.insert(body.end(), parts[p].begin(), parts[p].end());
      if (p + 1 < parts.size())
        body.push_back(
            LinkSource("Continued in part " + std::to_string(p + 2), partName(p + 1), 0));
      std::string title = p == 0 ? topic.title : topic.title + " (" + std::to_string(p + 1) + ")";
      WriteTopic(&out, names, title, p == 0 ? topic.frozen : 0, body, report);
    }
  }
  return out;
}

void AddContentsTopic(Book* book) {
  for (const BookTopic& topic : book->topics)
    for (const std::string& name : topic.names)
      if (name == "h.contents") return;
  BookTopic contents;
  contents.names = {"h.contents", "contents"};
  contents.title = book->title + ": Contents";
  contents.frozen = 1;
  contents.lines.push_back({{" " + book->title + " ", 4, ""}});
  contents.lines.push_back({});
  for (const BookTopic& topic : book->topics) {
    if (topic.names.empty()) continue;
    contents.lines.push_back({{"   ", 0, ""}, {topic.title, 0, topic.names[0]}});
  }
  book->topics.insert(book->topics.begin(), contents);
}

}  // namespace convert
