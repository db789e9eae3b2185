// SPDX-License-Identifier: MIT
// The source parser: UTF-8 source text to a HelpSource.
//
// Each source line is decoded to code points first, so that every message can name the
// column the author sees. A line is a directive when it begins with "." and a directive
// name (see kDirectives); every other line inside a topic is a line of that topic, with
// its inline markup: {{N:text}} colour spans, [[text|target]] hotspots and {{xHH}} bytes.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <thread>

#include "compiler/compiler.h"
#include "compiler/nearest_form.h"
#include "platform/kernel/oem.h"
#include "source_text.h"

namespace compiler {

std::string SourceError::Describe() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  if (column > 0) out += ":" + std::to_string(column);
  return out + ": " + message;
}

namespace {

// Fails with `message` at code point `at` (0-based) of the current line.
struct Failure {
  std::size_t at;
  std::string message;
};

class LineCursor {
 public:
  explicit LineCursor(const std::u32string& points) : points_(points) {}

  bool AtEnd() const { return at_ >= points_.size(); }
  std::size_t Position() const { return at_; }
  char32_t Peek(std::size_t ahead = 0) const {
    return at_ + ahead < points_.size() ? points_[at_ + ahead] : 0;
  }
  bool LooksAt(std::u32string_view text) const {
    return points_.size() - std::min(at_, points_.size()) >= text.size() &&
           std::u32string_view(points_).substr(at_, text.size()) == text;
  }
  void Skip(std::size_t count) { at_ += count; }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == U' ' || Peek() == U'\t')) ++at_;
  }

 private:
  const std::u32string& points_;
  std::size_t at_ = 0;
};

int HexValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

// At "{{": reads an escape {{xHH}} and gives its byte, or -1 when it is no escape.
int ReadByteEscape(LineCursor* cursor) {
  if (!cursor->LooksAt(U"{{") || cursor->Peek(2) != U'x') return -1;
  int high = HexValue(cursor->Peek(3));
  int low = HexValue(cursor->Peek(4));
  if (high < 0 || low < 0 || cursor->Peek(5) != U'}' || cursor->Peek(6) != U'}') return -1;
  cursor->Skip(7);
  return high * 16 + low;
}

// Set while a source is parsed with --translit: counts the characters it changed.
thread_local std::size_t* transliterated = nullptr;
// The page the text of the source being parsed is stored in.
thread_local CodePage sourcePage = CodePage::k437;

bool InSourcePage(char32_t codePoint) { return UnicodeToOem(codePoint, sourcePage) >= 0; }

// One character of text as its OEM byte.
bool ReadCharacter(LineCursor* cursor, std::string* out, Failure* failure) {
  char32_t c = cursor->Peek();
  int oem = UnicodeToOem(c, sourcePage);
  if (oem < 0 && transliterated) {
    // The form is made of characters of the set, each its own byte.
    std::string form = NearestForm(c, InSourcePage);
    for (std::size_t at = 0; at < form.size();) {
      char32_t part;
      int used = DecodeUtf8(form.data() + at, form.size() - at, &part);
      if (used == 0) break;
      out->push_back(static_cast<char>(UnicodeToOem(part, sourcePage)));
      at += std::size_t(used);
    }
    ++*transliterated;
    cursor->Skip(1);
    return true;
  }
  if (oem < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    *failure = {cursor->Position(), std::string("the character ") + code +
                                        " is not in the OEM character set (code page " +
                                        std::to_string(CodePageNumber(sourcePage)) + ")"};
    return false;
  }
  out->push_back(static_cast<char>(oem));
  cursor->Skip(1);
  return true;
}

Failure UnknownMarkup(const LineCursor& cursor) {
  return {cursor.Position(), "unknown markup after \"{{\" (write {{x7B}} for a literal \"{\")"};
}

// Reads text with byte escapes only, up to the end of the line or the first point of
// `stopBefore`.
bool ReadEscapedText(LineCursor* cursor, std::u32string_view stopBefore, std::string* out,
                     Failure* failure) {
  while (!cursor->AtEnd() && (stopBefore.empty() || !cursor->LooksAt(stopBefore))) {
    if (cursor->LooksAt(U"{{")) {
      int byte = ReadByteEscape(cursor);
      if (byte < 0) {
        *failure = UnknownMarkup(*cursor);
        return false;
      }
      out->push_back(static_cast<char>(byte));
      continue;
    }
    if (!ReadCharacter(cursor, out, failure)) return false;
  }
  return true;
}

bool ParseNumber(std::string_view text, unsigned limit, unsigned* value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return ec == std::errc() && end == text.data() + text.size() && *value <= limit;
}

// Reads a blank-separated word of plain ASCII (numbers, yes/no).
std::string ReadWord(LineCursor* cursor) {
  cursor->SkipBlanks();
  std::string word;
  while (!cursor->AtEnd() && cursor->Peek() != U' ' && cursor->Peek() != U'\t') {
    word.push_back(cursor->Peek() < 0x80 ? static_cast<char>(cursor->Peek()) : '?');
    cursor->Skip(1);
  }
  return word;
}

bool ReadNumberArgument(LineCursor* cursor, const char* what, unsigned limit, unsigned* value,
                        Failure* failure) {
  cursor->SkipBlanks();
  std::size_t at = cursor->Position();
  std::string word = ReadWord(cursor);
  if (ParseNumber(word, limit, value)) return true;
  *failure = {at, std::string(what) + " must be a number from 0 to " + std::to_string(limit) +
                      (word.empty() ? "" : ", not \"" + word + "\"")};
  return false;
}

// A hotspot target: "#N" for the number form, otherwise a context string.
bool ReadTarget(LineCursor* cursor, std::u32string_view stopBefore, HotspotSource* hotspot,
                Failure* failure) {
  std::size_t at = cursor->Position();
  if (cursor->Peek() == U'#') {
    cursor->Skip(1);
    std::string digits;
    if (!ReadEscapedText(cursor, stopBefore, &digits, failure)) return false;
    unsigned number = 0;
    if (!ParseNumber(digits, 0xFFFF, &number)) {
      *failure = {at,
                  "a target \"#N\" needs a number from 0 to 65535 (write {{x23}} for a "
                  "context string that begins with \"#\")"};
      return false;
    }
    hotspot->isNumber = true;
    hotspot->number = static_cast<std::uint16_t>(number);
    return true;
  }
  if (!ReadEscapedText(cursor, stopBefore, &hotspot->target, failure)) return false;
  if (hotspot->target.empty()) {
    *failure = {at, "a hotspot needs a target"};
    return false;
  }
  if (hotspot->target.find('\0') != std::string::npos) {
    *failure = {at, "a context string cannot hold the byte 00"};
    return false;
  }
  return true;
}

constexpr std::size_t kMostLineCharacters = 254;

// What the inline markup of one line gave, beside the line itself.
struct InlineMarkup {
  bool colours = false;
  bool hotspots = false;
};

// Parses a topic line with its inline markup into `line`.
bool ParseTextLine(const std::u32string& points, LineSource* line, InlineMarkup* markup,
                   Failure* failure) {
  LineCursor cursor(points);
  std::string& text = line->text;
  bool colourOpen = false;
  std::size_t colourOpenedAt = 0;
  std::size_t colourStart = 0;
  unsigned colour = 0;
  std::size_t plainStart = 0;
  bool hotOpen = false;
  std::size_t hotOpenedAt = 0;
  std::size_t hotStart = 0;
  while (!cursor.AtEnd()) {
    if (cursor.LooksAt(U"{{")) {
      int byte = ReadByteEscape(&cursor);
      if (byte >= 0) {
        text.push_back(static_cast<char>(byte));
        continue;
      }
      std::size_t at = cursor.Position();
      std::size_t digits = 0;
      while (cursor.Peek(2 + digits) >= U'0' && cursor.Peek(2 + digits) <= U'9') ++digits;
      if (digits == 0 || cursor.Peek(2 + digits) != U':') {
        *failure = UnknownMarkup(cursor);
        return false;
      }
      if (colourOpen) {
        *failure = {at, "a colour span cannot open inside another one"};
        return false;
      }
      std::string number;
      for (std::size_t i = 0; i < digits; ++i)
        number.push_back(static_cast<char>(cursor.Peek(2 + i)));
      if (!ParseNumber(number, 254, &colour)) {
        *failure = {at + 2, "a colour must be a number from 0 to 254"};
        return false;
      }
      if (text.size() > plainStart)
        line->pairs.push_back(
            {0, static_cast<std::uint8_t>(std::min<std::size_t>(text.size() - plainStart, 255))});
      cursor.Skip(3 + digits);
      colourOpen = true;
      colourOpenedAt = at;
      colourStart = text.size();
      markup->colours = true;
      continue;
    }
    if (colourOpen && cursor.LooksAt(U"}}")) {
      cursor.Skip(2);
      line->pairs.push_back(
          {static_cast<std::uint8_t>(colour),
           static_cast<std::uint8_t>(std::min<std::size_t>(text.size() - colourStart, 255))});
      colourOpen = false;
      plainStart = text.size();
      continue;
    }
    if (cursor.LooksAt(U"[[")) {
      if (hotOpen) {
        *failure = {cursor.Position(), "a hotspot cannot open inside another one"};
        return false;
      }
      hotOpen = true;
      hotOpenedAt = cursor.Position();
      hotStart = text.size();
      cursor.Skip(2);
      continue;
    }
    if (hotOpen && (cursor.Peek() == U'|' || cursor.LooksAt(U"]]"))) {
      HotspotSource hotspot;
      if (text.size() == hotStart) {
        *failure = {cursor.Position(), "a hotspot needs at least one character of text"};
        return false;
      }
      if (cursor.Peek() == U'|') {
        cursor.Skip(1);
        if (!ReadTarget(&cursor, U"]]", &hotspot, failure)) return false;
        if (cursor.AtEnd()) {
          *failure = {hotOpenedAt, "the hotspot opened here has no \"]]\""};
          return false;
        }
      } else {
        hotspot.target = text.substr(hotStart);
        if (hotspot.target.find('\0') != std::string::npos) {
          *failure = {cursor.Position(), "a context string cannot hold the byte 00"};
          return false;
        }
      }
      cursor.Skip(2);
      hotspot.firstColumn = static_cast<std::uint8_t>(std::min<std::size_t>(hotStart + 1, 255));
      hotspot.lastColumn = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 255));
      line->hotspots.push_back(std::move(hotspot));
      hotOpen = false;
      markup->hotspots = true;
      continue;
    }
    if (!ReadCharacter(&cursor, &text, failure)) return false;
  }
  if (colourOpen) {
    *failure = {colourOpenedAt, "the colour span opened here has no \"}}\""};
    return false;
  }
  if (hotOpen) {
    *failure = {hotOpenedAt, "the hotspot opened here has no \"]]\""};
    return false;
  }
  if (text.size() > kMostLineCharacters) {
    *failure = {points.size(), "the line has " + std::to_string(text.size()) +
                                   " characters; a line holds at most 254"};
    return false;
  }
  return true;
}

enum class Directive {
  kComment,
  kDatabase,
  kCaseSensitive,
  kControlChar,
  kContextBase,
  kMagic,
  kVersion,
  kContext,
  kTopic,
  kAttrs,
  kHotspot,
  kNoContextMap,
  kCodePage,
};

struct DirectiveName {
  std::u32string_view name;
  Directive directive;
};

constexpr DirectiveName kDirectives[] = {
    {U"#", Directive::kComment},
    {U"database", Directive::kDatabase},
    {U"case-sensitive", Directive::kCaseSensitive},
    {U"control-char", Directive::kControlChar},
    {U"context-base", Directive::kContextBase},
    {U"magic", Directive::kMagic},
    {U"version", Directive::kVersion},
    {U"context", Directive::kContext},
    {U"topic", Directive::kTopic},
    {U"attrs", Directive::kAttrs},
    {U"hotspot", Directive::kHotspot},
    {U"no-context-map", Directive::kNoContextMap},
    {U"codepage", Directive::kCodePage},
};

// The number of single-character edits that turn one word into the other.
std::size_t EditDistance(std::u32string_view a, std::u32string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The directive a line that begins "." and a word seems to mean, "" when none is close.
std::string DirectiveMeant(const std::u32string& points) {
  if (points.size() < 2 || points[0] != U'.') return {};
  std::size_t end = 1;
  while (end < points.size() &&
         ((points[end] >= U'a' && points[end] <= U'z') || points[end] == U'-' ||
          (points[end] >= U'A' && points[end] <= U'Z')))
    ++end;
  std::u32string word = points.substr(1, end - 1);
  if (word.size() < 3 || (end < points.size() && points[end] != U' ' && points[end] != U'\t'))
    return {};
  for (char32_t& c : word)
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
  std::string best;
  std::size_t bestDistance = word.size() <= 4 ? 2 : 3;
  for (const DirectiveName& entry : kDirectives) {
    std::size_t distance = EditDistance(word, entry.name);
    if (distance < bestDistance) {
      bestDistance = distance;
      best.assign(entry.name.begin(), entry.name.end());
    }
  }
  return best.empty() ? best : "." + best;
}

std::string Utf8Of(std::u32string_view points) {
  std::string out;
  char utf8[kUtf8MaxBytes];
  for (char32_t c : points) out.append(utf8, static_cast<std::size_t>(EncodeUtf8(c, utf8)));
  return out;
}

class Parser {
 public:
  Parser(std::string_view fileName, HelpSource* into, std::vector<SourceError>* warnings)
      : fileName_(fileName), into_(into), warnings_(warnings) {}

  bool ParseLine(int lineNumber, const std::u32string& points, Failure* failure);

 private:
  DatabaseSource& StartDatabase() {
    into_->databases.emplace_back();
    database_ = &into_->databases.back();
    topic_ = nullptr;
    line_ = nullptr;
    namedTopics_ = false;
    sawText_ = true;
    return *database_;
  }
  bool RunDirective(Directive directive, LineCursor* cursor, Failure* failure);
  bool NeedDatabase(Failure* failure);
  bool NeedLine(const char* what, Failure* failure);
  bool CheckContextForms(std::size_t at, Failure* failure);

  std::string_view fileName_;
  HelpSource* into_;
  std::vector<SourceError>* warnings_;
  int lineNumber_ = 0;
  DatabaseSource* database_ = nullptr;
  TopicSource* topic_ = nullptr;
  LineSource* line_ = nullptr;
  InlineMarkup lineMarkup_;
  bool namedTopics_ = false;
  bool sawText_ = false;  // a database or topic began, whose text took the page already
};

// A directive at the start of the line, if there is one; the cursor then stands after
// its name.
bool FindDirective(LineCursor* cursor, Directive* directive) {
  if (cursor->Peek() != U'.') return false;
  for (const DirectiveName& entry : kDirectives) {
    std::size_t length = entry.name.size();
    bool named = true;
    for (std::size_t i = 0; i < length && named; ++i) named = cursor->Peek(1 + i) == entry.name[i];
    char32_t after = cursor->Peek(1 + length);
    if (named && (after == 0 || after == U' ' || after == U'\t')) {
      cursor->Skip(1 + length);
      *directive = entry.directive;
      return true;
    }
  }
  return false;
}

bool Parser::NeedDatabase(Failure* failure) {
  if (database_) return true;
  *failure = {0, "a setting needs a \".database\" line before it"};
  return false;
}

bool Parser::NeedLine(const char* what, Failure* failure) {
  if (line_) return true;
  *failure = {0, std::string("\"") + what + "\" belongs directly after a line of a topic"};
  return false;
}

bool Parser::CheckContextForms(std::size_t at, Failure* failure) {
  if (!(database_->explicitContexts && namedTopics_)) return true;
  *failure = {at, "a database with \".context\" lines names no contexts on its \".topic\" lines"};
  return false;
}

bool Parser::RunDirective(Directive directive, LineCursor* cursor, Failure* failure) {
  if (directive != Directive::kAttrs && directive != Directive::kHotspot &&
      directive != Directive::kComment)
    line_ = nullptr;
  unsigned value = 0;
  switch (directive) {
    case Directive::kComment:
      return true;
    case Directive::kCodePage: {
      cursor->SkipBlanks();
      std::size_t at = cursor->Position();
      std::string word = ReadWord(cursor);
      CodePage page = CodePage::k437;
      if (!ParseCodePage(word, &page)) {
        *failure = {at, "\".codepage\" takes a supported code page (437, 850, 852, 866, ...)"};
        return false;
      }
      if (sawText_) {
        *failure = {0, "\".codepage\" comes before the first \".database\" or \".topic\""};
        return false;
      }
      sourcePage = page;
      into_->codePage = page;
      return true;
    }
    case Directive::kNoContextMap:
      if (!NeedDatabase(failure)) return false;
      database_->contextMap = false;
      return true;
    case Directive::kDatabase: {
      DatabaseSource& database = StartDatabase();
      cursor->SkipBlanks();
      std::size_t at = cursor->Position();
      if (!ReadEscapedText(cursor, U"", &database.name, failure)) return false;
      if (database.name.size() > 13 || database.name.find('\0') != std::string::npos) {
        *failure = {at, "a database name has at most 13 characters and no byte 00"};
        return false;
      }
      return true;
    }
    case Directive::kCaseSensitive: {
      if (!NeedDatabase(failure)) return false;
      cursor->SkipBlanks();
      std::size_t at = cursor->Position();
      std::string word = ReadWord(cursor);
      if (word != "yes" && word != "no") {
        *failure = {at, "\".case-sensitive\" takes \"yes\" or \"no\""};
        return false;
      }
      database_->caseSensitive = word == "yes";
      return true;
    }
    case Directive::kControlChar: {
      if (!NeedDatabase(failure)) return false;
      cursor->SkipBlanks();
      std::size_t at = cursor->Position();
      std::string character;
      if (!ReadEscapedText(cursor, U"", &character, failure)) return false;
      if (character.size() != 1) {
        *failure = {at, "\".control-char\" takes one character"};
        return false;
      }
      database_->controlChar = static_cast<std::uint8_t>(character[0]);
      return true;
    }
    case Directive::kContextBase:
      if (!NeedDatabase(failure) ||
          !ReadNumberArgument(cursor, "the context base", 0xFFFF, &value, failure))
        return false;
      database_->contextBase = static_cast<std::uint16_t>(value);
      return true;
    case Directive::kMagic: {
      if (!NeedDatabase(failure)) return false;
      cursor->SkipBlanks();
      std::size_t at = cursor->Position();
      std::string word = ReadWord(cursor);
      if (!ParseNumber(word, 0xFFFF, &value) ||
          (value != kMagicCompressed && value != kMagicCompressedOld)) {
        *failure = {at, "the magic is 0x4E4C or 0x928B"};
        return false;
      }
      database_->magic = static_cast<std::uint16_t>(value);
      return true;
    }
    case Directive::kVersion:
      if (!NeedDatabase(failure) ||
          !ReadNumberArgument(cursor, "the version", 0xFFFF, &value, failure))
        return false;
      database_->version = static_cast<std::uint16_t>(value);
      return true;
    case Directive::kContext: {
      if (!NeedDatabase(failure)) return false;
      std::size_t at = cursor->Position();
      if (!ReadNumberArgument(cursor, "a context's topic number", 0xFFFF, &value, failure))
        return false;
      if (!cursor->AtEnd()) cursor->Skip(1);
      ContextSource context{{}, static_cast<std::uint16_t>(value)};
      if (!ReadEscapedText(cursor, U"", &context.name, failure)) return false;
      if (context.name.find('\0') != std::string::npos) {
        *failure = {at, "a context string cannot hold the byte 00"};
        return false;
      }
      database_->explicitContexts = true;
      database_->contexts.push_back(std::move(context));
      return CheckContextForms(at, failure);
    }
    case Directive::kTopic: {
      if (!database_) StartDatabase();
      database_->topics.emplace_back();
      topic_ = &database_->topics.back();
      topic_->sourceFile = std::string(fileName_);
      topic_->sourceLine = lineNumber_;
      for (;;) {
        cursor->SkipBlanks();
        if (cursor->AtEnd()) break;
        std::size_t at = cursor->Position();
        std::string name;
        while (!cursor->AtEnd() && cursor->Peek() != U' ' && cursor->Peek() != U'\t') {
          if (cursor->LooksAt(U"{{")) {
            int byte = ReadByteEscape(cursor);
            if (byte < 0) {
              *failure = UnknownMarkup(*cursor);
              return false;
            }
            name.push_back(static_cast<char>(byte));
          } else if (!ReadCharacter(cursor, &name, failure)) {
            return false;
          }
        }
        if (name.find('\0') != std::string::npos) {
          *failure = {at, "a context string cannot hold the byte 00"};
          return false;
        }
        topic_->contexts.push_back(std::move(name));
        namedTopics_ = true;
        if (!CheckContextForms(at, failure)) return false;
      }
      return true;
    }
    case Directive::kAttrs: {
      if (!NeedLine(".attrs", failure)) return false;
      if (lineMarkup_.colours) {
        *failure = {0, "\".attrs\" follows a line that has colour spans of its own"};
        return false;
      }
      for (;;) {
        cursor->SkipBlanks();
        if (cursor->AtEnd()) return true;
        unsigned attribute = 0;
        unsigned run = 0;
        if (!ReadNumberArgument(cursor, "an attribute", 254, &attribute, failure) ||
            !ReadNumberArgument(cursor, "a run length", 255, &run, failure))
          return false;
        line_->pairs.push_back(
            {static_cast<std::uint8_t>(attribute), static_cast<std::uint8_t>(run)});
      }
    }
    case Directive::kHotspot: {
      if (!NeedLine(".hotspot", failure)) return false;
      if (lineMarkup_.hotspots) {
        *failure = {0, "\".hotspot\" follows a line that has hotspots of its own"};
        return false;
      }
      unsigned first = 0;
      unsigned last = 0;
      if (!ReadNumberArgument(cursor, "a first column", 255, &first, failure) ||
          !ReadNumberArgument(cursor, "a last column", 255, &last, failure))
        return false;
      if (!cursor->AtEnd()) cursor->Skip(1);
      HotspotSource hotspot;
      hotspot.firstColumn = static_cast<std::uint8_t>(first);
      hotspot.lastColumn = static_cast<std::uint8_t>(last);
      if (!ReadTarget(cursor, U"", &hotspot, failure)) return false;
      line_->hotspots.push_back(std::move(hotspot));
      return true;
    }
  }
  return true;
}

bool IsBlank(const std::u32string& points) {
  return std::all_of(points.begin(), points.end(),
                     [](char32_t c) { return c == U' ' || c == U'\t'; });
}

bool Parser::ParseLine(int lineNumber, const std::u32string& points, Failure* failure) {
  lineNumber_ = lineNumber;
  LineCursor cursor(points);
  Directive directive;
  if (FindDirective(&cursor, &directive)) return RunDirective(directive, &cursor, failure);
  std::string meant = DirectiveMeant(points);
  std::string typed =
      meant.empty() ? ""
                    : Utf8Of(std::u32string_view(points).substr(0, points.find_first_of(U" \t")));
  if (!topic_) {
    if (IsBlank(points)) return true;
    if (!meant.empty()) {
      *failure = {0, "unknown directive \"" + typed + "\" (did you mean \"" + meant + "\"?)"};
      return false;
    }
    *failure = {0, "text outside a topic (a topic begins with a \".topic\" line)"};
    return false;
  }
  if (!meant.empty() && warnings_)
    warnings_->push_back(
        {std::string(fileName_), lineNumber, 1,
         "\"" + typed + "\" is read as a line of text (did you mean \"" + meant + "\"?)"});
  LineSource line;
  lineMarkup_ = {};
  if (!ParseTextLine(points, &line, &lineMarkup_, failure)) return false;
  topic_->lines.push_back(std::move(line));
  topic_->lineSourceLines.push_back(lineNumber);
  line_ = &topic_->lines.back();
  return true;
}

// Decodes one line of UTF-8. On failure `bad` is the index of the code point at fault.
bool DecodeUtf8Line(std::string_view bytes, std::u32string* points, std::size_t* bad) {
  points->clear();
  for (std::size_t i = 0; i < bytes.size();) {
    *bad = points->size();
    char32_t c;
    int used = DecodeUtf8(bytes.data() + i, bytes.size() - i, &c);
    if (used == 0) return false;
    points->push_back(c);
    i += static_cast<std::size_t>(used);
  }
  return true;
}

}  // namespace

bool IsDirectiveLine(std::string_view utf8) {
  std::u32string points;
  std::size_t bad = 0;
  if (!DecodeUtf8Line(utf8, &points, &bad)) return false;
  LineCursor cursor(points);
  Directive directive;
  return FindDirective(&cursor, &directive);
}

bool ParseTopicLine(std::string_view utf8, LineSource* line, CodePage page) {
  std::u32string points;
  std::size_t bad = 0;
  if (!DecodeUtf8Line(utf8, &points, &bad)) return false;
  LineCursor cursor(points);
  Directive directive;
  if (FindDirective(&cursor, &directive)) return false;
  InlineMarkup markup;
  Failure failure{0, {}};
  *line = {};
  CodePage outer = sourcePage;
  sourcePage = page;
  bool parsed = ParseTextLine(points, line, &markup, &failure);
  sourcePage = outer;
  return parsed;
}

bool ParseSource(std::string_view fileName, std::string_view text, HelpSource* into,
                 const ParseOptions& options, ParseReport* report) {
  Parser parser(fileName, into, &report->warnings);
  std::size_t changed = 0;
  transliterated = options.transliterate ? &changed : nullptr;
  sourcePage = options.codePage;
  into->codePage = options.codePage;
  std::u32string points;
  int lineNumber = 0;
  std::size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;  // a byte-order mark some editors write
  while (start < text.size() && report->errors.size() < options.mostErrors) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNumber;
    std::size_t bad = 0;
    Failure failure{0, {}};
    if (!DecodeUtf8Line(line, &points, &bad)) {
      report->errors.push_back({std::string(fileName), lineNumber, static_cast<int>(bad) + 1,
                                "the text is not valid UTF-8"});
    } else if (!parser.ParseLine(lineNumber, points, &failure)) {
      report->errors.push_back(
          {std::string(fileName), lineNumber, static_cast<int>(failure.at) + 1, failure.message});
    }
    start = end + 1;
  }
  transliterated = nullptr;
  sourcePage = CodePage::k437;
  report->transliterated += changed;
  return report->errors.empty();
}

bool ParseSources(const std::vector<NamedText>& sources, const ParseOptions& options, unsigned jobs,
                  HelpSource* into, std::vector<ParseReport>* reports) {
  // Each source is parsed on its own with the whole error budget; only the one that
  // ends a serial parse early is parsed again with what was left of it.
  std::vector<HelpSource> parsed(sources.size());
  std::vector<ParseReport> own(sources.size());
  std::atomic<std::size_t> next{0};
  // No source after one that uses up the budget alone is read.
  std::atomic<std::size_t> last{sources.size()};
  auto work = [&] {
    for (std::size_t i = next++; i < sources.size() && i <= last; i = next++) {
      ParseSource(sources[i].fileName, sources[i].text, &parsed[i], options, &own[i]);
      if (own[i].errors.size() < options.mostErrors) continue;
      for (std::size_t seen = last; i < seen && !last.compare_exchange_weak(seen, i);) {
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t workers = std::min<std::size_t>(std::max(1u, jobs), sources.size());
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  reports->clear();
  std::size_t errors = 0;
  for (std::size_t i = 0; i < sources.size() && errors < options.mostErrors; ++i) {
    if (own[i].errors.size() >= options.mostErrors - errors) {
      ParseOptions rest = options;
      rest.mostErrors = options.mostErrors - errors;
      parsed[i] = {};
      own[i] = {};
      ParseSource(sources[i].fileName, sources[i].text, &parsed[i], rest, &own[i]);
    }
    errors += own[i].errors.size();
    for (DatabaseSource& database : parsed[i].databases)
      into->databases.push_back(std::move(database));
    into->codePage = parsed[i].codePage;
    parsed[i] = {};
    reports->push_back(std::move(own[i]));
  }
  return errors == 0;
}

bool ParseSource(std::string_view fileName, std::string_view text, HelpSource* into,
                 SourceError* error) {
  ParseOptions options;
  options.mostErrors = 1;
  ParseReport report;
  if (ParseSource(fileName, text, into, options, &report)) return true;
  *error = report.errors.front();
  return false;
}

}  // namespace compiler
