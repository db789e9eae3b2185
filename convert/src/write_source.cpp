// SPDX-License-Identifier: MIT
// Books written as help source: escaped for the markup, every character in code page 437,
// lines of at most 78 columns, and topics split where the format's size would be passed.
#include <platform/kernel/ascii.h>
#include <platform/kernel/oem.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "compiler/nearest_form.h"
#include "convert/import.h"
#include "layout.h"

namespace convert {

namespace {

// The format's limits, with room to spare: a topic's decoded text (65,527 bytes), a line
// (254 characters), and per database its topic index (16,382 topics), its context strings
// (32,767 of them in 65,535 bytes) and its name (13 characters). Names are kept to the 80
// characters that the command line and the ASCII topic files allow.
constexpr std::size_t kMostTopicBytes = 48000;
constexpr std::size_t kMostTitleCharacters = 252;  // after ":n", within a line
constexpr std::size_t kMostNameCharacters = 80;
constexpr int kMostLineCharacters = 250;
constexpr std::size_t kMostDatabaseName = 13;
constexpr std::size_t kMostTopicsPerDatabase = 16000;
constexpr std::size_t kMostContextsPerDatabase = 32000;
constexpr std::size_t kMostContextBytesPerDatabase = 64000;
constexpr std::size_t kMostDatabases = 100;  // in one help file
constexpr std::size_t kLeftOut = ~std::size_t(0);

// Characters that would read as markup in a line of the source.
bool IsMarkup(char32_t c) { return c == '{' || c == '}' || c == '[' || c == ']' || c == '|'; }

std::string Escape(char32_t c) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "{{x%02X}}", unsigned(c));
  return escaped;
}

// Calls each(codePoint) for the UTF-8 text; a byte that is not UTF-8 is U+FFFD.
template <typename Each>
void ForEachCodePoint(const std::string& utf8, Each each) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t codePoint;
    int used = DecodeUtf8(utf8.data() + i, utf8.size() - i, &codePoint);
    if (used == 0) {
      codePoint = 0xFFFD;
      used = 1;
    }
    each(codePoint);
    i += std::size_t(used);
  }
}

// The page of the source being written, for the characters it can hold.
thread_local CodePage writtenPage = CodePage::k437;
bool InWrittenPage(char32_t codePoint) {
  return codePoint != 0x7F && codePoint != 0 && UnicodeToOem(codePoint, writtenPage) > 0;
}

// One character of the source's page (as UTF-8), or its nearest form, counted in the report.
void AppendCharacter(std::string* out, char32_t codePoint, ImportReport* report) {
  char utf8[kUtf8MaxBytes];
  std::string original(utf8, std::size_t(EncodeUtf8(codePoint, utf8)));
  if (InWrittenPage(codePoint)) {
    *out += original;
    return;
  }
  std::string stand = Transliteration(codePoint);
  ++report->transliterated;
  if (stand == "?") ++report->unknown;
  report->replacements[original] = stand;
  *out += stand;
}

// The text in characters of code page 437 only: control characters dropped (a TAB is a
// blank), the others transliterated. Each character of the result is one byte of the file.
std::string Transliterated(const std::string& utf8, ImportReport* report) {
  std::string out;
  ForEachCodePoint(utf8, [&](char32_t c) {
    if (c == '\t')
      out += ' ';
    else if (c >= 0x20)
      AppendCharacter(&out, c, report);
  });
  return out;
}

// At most `most` characters of transliterated text.
std::string Cut(const std::string& utf8, std::size_t most) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < utf8.size(); ++at)
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && count++ == most) break;
  return utf8.substr(0, at);
}

// Transliterated text as it stands in a line, with the markup characters escaped; a name
// (on a ".topic" line, or as a hotspot's target) has its blanks and a leading "#", which
// would read as the number form, escaped too.
std::string Escaped(const std::string& text, bool name) {
  std::string out;
  ForEachCodePoint(text, [&](char32_t c) {
    if (IsMarkup(c) || (name && (c == ' ' || (c == '#' && out.empty())))) {
      out += Escape(c);
    } else {
      char utf8[kUtf8MaxBytes];
      out.append(utf8, std::size_t(EncodeUtf8(c, utf8)));
    }
  });
  return out;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = ascii::Lower(c);
  return text;
}

// The names of the source: each in code page 437, without "!" (which would name a
// database), at most 80 characters, never empty, and unique without regard to case.
struct Namer {
  std::set<std::string> taken;
  ImportReport* report;

  std::string Give(const std::string& wanted) {
    std::string name = Transliterated(wanted, report);
    for (char& c : name)
      if (c == '!') c = '-';
    name = Cut(name, kMostNameCharacters);
    if (name.find_first_not_of(' ') == std::string::npos) name = "topic";
    std::string candidate = name;
    for (int n = 2; !taken.insert(LowerAscii(candidate)).second; ++n) {
      std::string suffix = std::string("-") + std::to_string(n);
      candidate = Cut(name, kMostNameCharacters - suffix.size()) + suffix;
    }
    return candidate;
  }
};

// One topic of the source: a book's topic or a part of one too large for the format.
struct SourceTopic {
  std::vector<std::string> keys;     // what hotspots name it by: its own names, or a part's key
  std::vector<std::string> aliases;  // other keys, not given as names
  std::string group;                 // the database it wants, "" for the book's
  std::string wanted;                // the name a part would like when it has none of its own
  std::string title;                 // transliterated and cut
  int frozen = 0;
  std::vector<SourceLine> lines;   // transliterated, at most 78 columns
  std::vector<std::string> names;  // the names given
  std::size_t database = 0;
};

// Transliterated pieces, split into lines of 78 columns where they are wider.
std::vector<SourceLine> LaidOut(const SourceLine& line, ImportReport* report) {
  SourceLine clean;
  int width = 0;
  for (const Piece& piece : line) {
    clean.push_back({Transliterated(piece.text, report), piece.colour, piece.target});
    width += Width(clean.back().text);
  }
  // Importers lay their text out already; this only catches a line they left too wide. A
  // line laid out as written is kept to the format's limit only.
  bool asWritten =
      std::any_of(line.begin(), line.end(), [](const Piece& p) { return p.preformatted; });
  int most = asWritten ? kMostLineCharacters : kColumns;
  if (width <= most) return {clean};
  return Wrap(clean, most, "", "", &report->wrapped);
}

bool IsBlank(const SourceLine& line) {
  return std::all_of(line.begin(), line.end(), [](const Piece& piece) {
    return piece.target.empty() && piece.text.find_first_not_of(' ') == std::string::npos;
  });
}

// A bound on the bytes the line takes in the help file: its text, a colour pair for each
// piece and one before it, and each hotspot's record with the longest target.
std::size_t StoredBound(const SourceLine& line) {
  std::size_t bytes = 3 + 2;
  for (const Piece& piece : line) {
    bytes += std::size_t(Width(piece.text)) + 4;
    if (!piece.target.empty()) bytes += 4 + kMostNameCharacters + 1 + kMostDatabaseName;
  }
  return bytes;
}

// The book's topics as source topics, those too large split into parts that link to each
// other (links from elsewhere reach the first part).
std::vector<SourceTopic> SourceTopics(const Book& book, ImportReport* report) {
  std::vector<SourceTopic> topics;
  for (const BookTopic& topic : book.topics) {
    std::vector<SourceLine> lines;
    for (const SourceLine& line : topic.lines)
      for (SourceLine& part : LaidOut(line, report)) lines.push_back(std::move(part));
    while (!lines.empty() && IsBlank(lines.back())) lines.pop_back();
    std::string title = Transliterated(topic.title, report);
    std::string base = topic.names.empty() ? NameOf(title) : topic.names[0];
    std::size_t first = topics.size();
    auto startPart = [&] {
      SourceTopic part;
      std::size_t number = topics.size() - first + 1;
      std::string suffix = number == 1 ? "" : " (" + std::to_string(number) + ")";
      part.title = Cut(title, kMostTitleCharacters - suffix.size()) + suffix;
      part.keys = number == 1 ? topic.names : std::vector<std::string>{};
      if (number == 1) part.aliases = topic.keys;
      part.group = topic.database;
      // A part's key holds a byte no importer puts in a name, so no link meets it by chance.
      part.keys.push_back("\x01part " + std::to_string(topics.size()));
      part.wanted = number == 1 ? base : base + "-part" + std::to_string(number);
      part.frozen = number == 1 ? topic.frozen : 0;
      if (number > 1)
        part.lines.push_back(
            {{"Part " + std::to_string(number - 1), 0, topics.back().keys.back()}});
      topics.push_back(std::move(part));
    };
    startPart();
    std::size_t bytes = 0;
    for (SourceLine& line : lines) {
      std::size_t size = StoredBound(line);
      if (bytes + size > kMostTopicBytes && topics.back().lines.size() > 1) {
        std::string next = "\x01part " + std::to_string(topics.size());
        topics.back().lines.push_back(
            {{"Continued in part " + std::to_string(topics.size() - first + 1), 0, next}});
        startPart();
        bytes = 0;
        ++report->split;
      }
      bytes += size;
      topics.back().lines.push_back(std::move(line));
    }
  }
  return topics;
}

// A database name: code page 437 without blanks, markup or "!", at most 13 characters.
std::string DatabaseName(const std::string& wanted, ImportReport* report) {
  std::string name = Transliterated(wanted, report);
  for (char& c : name)
    if (c == ' ' || c == '!' || c == '#' || IsMarkup(static_cast<unsigned char>(c))) c = '-';
  return Cut(name, kMostDatabaseName);
}

// Deals the topics out to databases so that none passes the format's tables: each group
// of topics (a run that wants one database) starts its own, named after it (or the book),
// "NAME-2", "NAME-3"... when it needs more, and every name unique. Topics past the 100
// databases of a file are left out (kLeftOut) and counted.
std::vector<std::string> DealDatabases(std::vector<SourceTopic>* topics, const std::string& name,
                                       ImportReport* report) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  std::size_t count = 0, contexts = 0, contextBytes = 0, inGroup = 0;
  std::string wanted;
  auto open = [&](const std::string& group) {
    if (names.size() == kMostDatabases) return false;
    if (group != wanted || names.empty()) {
      wanted = group;
      inGroup = 0;
    }
    std::string base = wanted.empty() ? name : DatabaseName(wanted, report);
    if (base.empty()) base = "help";
    for (std::size_t n = ++inGroup;; ++n) {
      std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
      std::string candidate = Cut(base, kMostDatabaseName - suffix.size()) + suffix;
      if (taken.insert(LowerAscii(candidate)).second) {
        names.push_back(candidate);
        break;
      }
    }
    count = contexts = contextBytes = 0;
    return true;
  };
  bool full = false;
  for (SourceTopic& topic : *topics) {
    std::size_t bytes = 0;
    for (const std::string& each : topic.names) bytes += each.size() + 1;
    bool fresh = names.empty() || topic.group != wanted || count + 1 > kMostTopicsPerDatabase ||
                 contexts + topic.names.size() > kMostContextsPerDatabase ||
                 contextBytes + bytes > kMostContextBytesPerDatabase;
    if (!full && fresh && !open(topic.group)) full = true;
    if (full) {
      topic.database = kLeftOut;
      ++report->dropped;
      continue;
    }
    topic.database = names.size() - 1;
    ++count;
    contexts += topic.names.size();
    contextBytes += bytes;
  }
  if (names.empty()) names.push_back(name.empty() ? "help" : name);
  return names;
}

// A hotspot in its own colour, or in the bundled help's colour for links (green on
// white), so that it shows before Tab picks it.
std::string LinkSource(const std::string& text, const std::string& target, int colour) {
  constexpr int kLinkColour = 2;
  return "{{" + std::to_string(colour > 0 ? colour : kLinkColour) + ":[[" + text + "|" + target +
         "]]}}";
}

// A line of the source: neighbours of one colour and target are one span, each hotspot's
// target the name it was given (after the database's name when it lies in another one), a
// hotspot to no topic of the book plain text.
std::string LineSource(const SourceLine& pieces,
                       const std::function<std::string(const std::string&)>& target) {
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
    std::string text = Escaped(piece.text, false);
    std::string name = piece.target.empty() ? "" : target(piece.target);
    if (!name.empty())
      out += LinkSource(text, name, piece.colour);
    else if (piece.colour > 0 && piece.text.find_first_not_of(' ') != std::string::npos)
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

}  // namespace

std::string Transliteration(char32_t codePoint) {
  return compiler::NearestForm(codePoint, InWrittenPage);
}

namespace {

std::string WriteSourceInPage(const Book& book, ImportReport* report) {
  std::vector<SourceTopic> topics = SourceTopics(book, report);
  // Names are given in topic order, so a name two topics of a database want goes to the
  // first; every key leads to the topic that first held it.
  std::map<std::string, Namer> namers;
  std::map<std::string, std::size_t> topicOfKey;
  for (std::size_t t = 0; t < topics.size(); ++t) {
    SourceTopic& topic = topics[t];
    Namer& namer = namers.try_emplace(topic.group, Namer{{}, report}).first->second;
    for (const std::string& alias : topic.aliases) topicOfKey.emplace(alias, t);
    for (const std::string& key : topic.keys) {
      if (key.rfind("\x01part ", 0) == 0) {
        topicOfKey.emplace(key, t);
        continue;
      }
      topic.names.push_back(namer.Give(key));
      topicOfKey.emplace(key, t);
    }
    if (topic.names.empty()) topic.names.push_back(namer.Give(topic.wanted));
  }
  std::vector<std::string> databases =
      DealDatabases(&topics, DatabaseName(book.name, report), report);
  std::string out;
  for (std::size_t t = 0; t < topics.size(); ++t) {
    const SourceTopic& topic = topics[t];
    if (topic.database == kLeftOut) break;
    if (t == 0 || topic.database != topics[t - 1].database)
      out += ".database " + databases[topic.database] + "\n";
    auto target = [&](const std::string& key) -> std::string {
      auto found = topicOfKey.find(key);
      if (found == topicOfKey.end()) return "";
      const SourceTopic& to = topics[found->second];
      if (to.database == kLeftOut) return "";
      std::string name = Escaped(to.names[0], true);
      return to.database == topic.database ? name : databases[to.database] + "!" + name;
    };
    out += ".topic";
    for (const std::string& name : topic.names) {
      out += ' ';
      out += Escaped(name, true);
    }
    out += "\n";
    if (!topic.title.empty()) out += ":n" + Escaped(topic.title, false) + "\n";
    if (topic.frozen > 0) out += ":z " + std::to_string(topic.frozen) + "\n";
    for (const SourceLine& line : topic.lines) out += LineSource(line, target) + "\n";
  }
  if (topics.empty()) out = ".database " + databases[0] + "\n";
  return out;
}

}  // namespace

std::string WriteSource(const Book& book, ImportReport* report) {
  writtenPage = book.codePage;
  std::string source = WriteSourceInPage(book, report);
  writtenPage = CodePage::k437;
  if (book.codePage == CodePage::k437) return source;
  return ".codepage " + std::to_string(CodePageNumber(book.codePage)) + "\n" + source;
}

void AddContentsTopic(Book* book) {
  for (const BookTopic& topic : book->topics)
    for (const std::string& name : topic.names)
      if (name == "h.contents") return;
  const std::vector<BookDocument>& documents = book->documents;
  // A single document that lists its own topics is the contents.
  if (documents.size() == 1 && documents[0].ownContents &&
      documents[0].firstTopic < book->topics.size()) {
    std::vector<std::string>& names = book->topics[documents[0].firstTopic].names;
    names.insert(names.end(), {"h.contents", "contents"});
    return;
  }
  // Documents imported together are a library named as the user named it.
  std::string title = documents.size() > 1 || book->title.empty() ? book->name : book->title;
  BookTopic contents;
  contents.names = {"h.contents", "contents"};
  // The caption shows the database's name before the title: it is not said twice.
  contents.title = title == book->name ? "Contents" : title + ": Contents";
  contents.frozen = 1;
  contents.lines.push_back({{" " + title + " ", 4, ""}});
  contents.lines.push_back({});
  // A title longer than the line is cut here, so the entry stays one line and one hotspot.
  auto entry = [&](const std::string& indent, const std::string& text, const BookTopic& topic) {
    if (topic.names.empty()) return;
    std::size_t cut = 0;
    int most = kColumns - Width(indent);
    for (int count = 0; cut < text.size(); ++cut)
      if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80 && count++ == most) break;
    contents.lines.push_back({{indent, 0, ""}, {text.substr(0, cut), 0, topic.names[0]}});
  };
  if (documents.size() <= 1) {
    for (const BookTopic& topic : book->topics) entry("   ", topic.title, topic);
  } else {
    for (std::size_t d = 0; d < documents.size(); ++d) {
      std::size_t end =
          d + 1 < documents.size() ? documents[d + 1].firstTopic : book->topics.size();
      end = std::min(end, book->topics.size());
      if (documents[d].firstTopic >= end) continue;
      const BookTopic& first = book->topics[documents[d].firstTopic];
      entry("   ", documents[d].title.empty() ? first.title : documents[d].title, first);
      if (documents[d].ownContents) continue;
      for (std::size_t t = documents[d].firstTopic + 1; t < end; ++t)
        entry("      ", book->topics[t].title, book->topics[t]);
    }
  }
  book->topics.insert(book->topics.begin(), contents);
  for (BookDocument& document : book->documents) ++document.firstTopic;
}

}  // namespace convert
