// SPDX-License-Identifier: MIT
// The source writer: a HelpSource as source text, the decompiler's output.
//
// Each line is written with inline markup when that expresses its attribute pairs and
// hotspots exactly, and checked by parsing it back; a line the markup cannot express
// (runs past its text, overlapping hotspots, columns out of order) is written as plain
// text followed by ".attrs" and ".hotspot" lines that give the stored values.
#include <string>

#include "compiler/compiler.h"
#include "platform/kernel/oem.h"
#include "source_text.h"

namespace compiler {

namespace {

constexpr std::size_t kPairsPerAttrsLine = 16;

// The page of the source being written, whose characters the bytes are written as.
thread_local CodePage writtenPage = CodePage::k437;

std::string Escape(std::uint8_t byte) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("{{x") + kHex[byte >> 4] + kHex[byte & 15] + "}}";
}

// The UTF-8 form of one OEM byte in source text: control bytes as their pictures, so
// that the source shows what the viewer shows. Bytes without a visible form (NUL and
// 0xFF, a no-break space) are escaped, and so are bytes the page leaves undefined.
std::string CharacterOf(std::uint8_t byte) {
  if (byte == 0x00 || byte == 0xFF) return Escape(byte);
  if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) return std::string(1, static_cast<char>(byte));
  char32_t glyph = OemGlyph(byte, writtenPage);
  if (glyph == 0xFFFD) return Escape(byte);
  char utf8[kUtf8MaxBytes];
  int length = EncodeUtf8(glyph, utf8);
  return std::string(utf8, static_cast<std::size_t>(length));
}

// One piece of an output line: a character of text or a piece of markup.
enum class PieceKind {
  kCharacter,
  kSpanOpen,
  kSpanClose,
  kHotspotOpen,
  kHotspotBar,
  kHotspotClose,
  kTarget
};
struct Piece {
  PieceKind kind;
  std::uint8_t byte;  // the character
  std::string text;   // the markup as written
};

// What a character must not be mistaken for where it stands.
struct Place {
  bool inSpan = false;
  bool inHotspot = false;
  bool inName = false;    // a blank-separated name: blanks and braces are escaped
  bool inTarget = false;  // a target: ends at "]]", "#" first means a number
  // Blanks at the very end (and, for arguments, the start) are escaped, so that editors
  // that trim lines do not change the text.
  bool guardEnd = false;
  bool guardStart = false;
};

// `following` is the first byte of what is written after the character (0 at the end).
bool NeedsEscape(std::uint8_t byte, const Place& place, char following, bool first, bool last) {
  if ((byte == '{' && following == '{') || (byte == '[' && following == '[')) return true;
  bool blank = byte == ' ' || byte == '\t';
  if (blank && ((place.guardEnd && last) || (place.guardStart && first))) return true;
  if (place.inSpan && byte == '}' && following == '}') return true;
  if (place.inHotspot && (byte == '|' || (byte == ']' && following == ']'))) return true;
  if (place.inName && (byte == ' ' || byte == '\t' || byte == '{')) return true;
  if (place.inTarget && ((byte == '#' && first) || (byte == ']' && (following == ']' || last))))
    return true;
  return false;
}

// Serialises pieces; the place of each character follows from the markup before it, and
// whether it needs an escape from what is written after it, so the text is made from the
// end backwards.
std::string Serialise(const std::vector<Piece>& pieces, Place place) {
  std::vector<Place> places;
  for (const Piece& piece : pieces) {
    switch (piece.kind) {
      case PieceKind::kSpanOpen:
        place.inSpan = true;
        break;
      case PieceKind::kSpanClose:
        place.inSpan = false;
        break;
      case PieceKind::kHotspotOpen:
        place.inHotspot = true;
        break;
      case PieceKind::kHotspotBar:
        place.inHotspot = false;
        break;
      case PieceKind::kHotspotClose:
        place.inHotspot = false;
        break;
      case PieceKind::kTarget:
        break;
      case PieceKind::kCharacter:
        break;
    }
    places.push_back(place);
  }
  std::vector<std::string> written(pieces.size());
  char following = 0;
  for (std::size_t i = pieces.size(); i-- > 0;) {
    const Piece& piece = pieces[i];
    if (piece.kind != PieceKind::kCharacter) {
      written[i] = piece.text;
    } else {
      bool escape = NeedsEscape(piece.byte, places[i], following, i == 0, i + 1 == pieces.size());
      written[i] = escape ? Escape(piece.byte) : CharacterOf(piece.byte);
    }
    if (!written[i].empty()) following = written[i][0];
  }
  std::string out;
  for (const std::string& text : written) out += text;
  return out;
}

void AddText(std::vector<Piece>* pieces, std::string_view text) {
  for (char c : text) pieces->push_back({PieceKind::kCharacter, static_cast<std::uint8_t>(c), {}});
}
void AddMarkup(std::vector<Piece>* pieces, PieceKind kind, std::string text) {
  pieces->push_back({kind, 0, std::move(text)});
}

// Text of a rest-of-line argument (a database name, a context string, a target).
std::string ArgumentText(const std::string& text, bool target) {
  std::vector<Piece> pieces;
  AddText(&pieces, text);
  Place place;
  place.inTarget = target;
  place.guardStart = place.guardEnd = true;
  return Serialise(pieces, place);
}

std::string TargetText(const HotspotSource& hotspot) {
  if (hotspot.isNumber) return "#" + std::to_string(hotspot.number);
  return ArgumentText(hotspot.target, true);
}

// The line with inline markup, or "" when the markup cannot express it.
std::string InlineForm(const LineSource& line) {
  const std::string& text = line.text;
  std::size_t covered = 0;
  for (const AttributePair& pair : line.pairs) covered += pair.runLength;
  if (covered > text.size()) return {};
  std::size_t previousLast = 0;
  for (const HotspotSource& hotspot : line.hotspots) {
    if (hotspot.firstColumn < 1 || hotspot.firstColumn <= previousLast ||
        hotspot.lastColumn < hotspot.firstColumn || hotspot.lastColumn > text.size())
      return {};
    previousLast = hotspot.lastColumn;
  }
  // Opening and closing points of the colour spans: a stretch of attribute 0 between
  // spans is plain text, every other pair a span.
  std::vector<Piece> pieces;
  std::size_t pair = 0;
  std::size_t pairEnd = 0;
  bool spanOpen = false;
  bool previousPlain = false;
  std::size_t hotspot = 0;
  auto advancePairs = [&](std::size_t position) {
    while (true) {
      if (pair > 0 && position == pairEnd && spanOpen) {
        AddMarkup(&pieces, PieceKind::kSpanClose, "}}");
        spanOpen = false;
      }
      if (pair >= line.pairs.size() || position < pairEnd) return;
      const AttributePair& next = line.pairs[pair];
      bool plain = next.attribute == 0 && next.runLength > 0 && pair + 1 < line.pairs.size() &&
                   !previousPlain;
      pairEnd = position + next.runLength;
      ++pair;
      previousPlain = plain;
      if (!plain) {
        AddMarkup(&pieces, PieceKind::kSpanOpen, "{{" + std::to_string(next.attribute) + ":");
        spanOpen = true;
      }
      if (next.runLength > 0) return;
    }
  };
  for (std::size_t position = 0; position <= text.size(); ++position) {
    if (hotspot > 0 && line.hotspots[hotspot - 1].lastColumn == position) {
      const HotspotSource& done = line.hotspots[hotspot - 1];
      std::string own = text.substr(done.firstColumn - 1, done.lastColumn - done.firstColumn + 1);
      if (done.isNumber || done.target != own) {
        AddMarkup(&pieces, PieceKind::kHotspotBar, "|");
        AddMarkup(&pieces, PieceKind::kTarget, TargetText(done));
      }
      AddMarkup(&pieces, PieceKind::kHotspotClose, "]]");
    }
    advancePairs(position);
    if (position == text.size()) break;
    if (hotspot < line.hotspots.size() && line.hotspots[hotspot].firstColumn == position + 1) {
      AddMarkup(&pieces, PieceKind::kHotspotOpen, "[[");
      ++hotspot;
    }
    pieces.push_back({PieceKind::kCharacter, static_cast<std::uint8_t>(text[position]), {}});
  }
  if (spanOpen) AddMarkup(&pieces, PieceKind::kSpanClose, "}}");
  Place place;
  place.guardEnd = true;
  return Serialise(pieces, place);
}

// Plain text of a line, safe to stand as a topic line.
std::string PlainForm(const std::string& text) {
  std::vector<Piece> pieces;
  AddText(&pieces, text);
  Place place;
  place.guardEnd = true;
  return Serialise(pieces, place);
}

std::string GuardDirective(std::string line) {
  if (IsDirectiveLine(line)) line = Escape('.') + line.substr(1);
  return line;
}

void WriteLine(const LineSource& line, std::string* out) {
  std::string form = InlineForm(line);
  LineSource check;
  if (!form.empty() || (line.text.empty() && line.pairs.empty() && line.hotspots.empty())) {
    form = GuardDirective(form);
    if (ParseTopicLine(form, &check, writtenPage) && check == line) {
      *out += form + "\n";
      return;
    }
  }
  *out += GuardDirective(PlainForm(line.text)) + "\n";
  for (std::size_t i = 0; i < line.pairs.size(); i += kPairsPerAttrsLine) {
    *out += ".attrs";
    for (std::size_t k = i; k < line.pairs.size() && k < i + kPairsPerAttrsLine; ++k)
      *out += " " + std::to_string(line.pairs[k].attribute) + " " +
              std::to_string(line.pairs[k].runLength);
    *out += "\n";
  }
  for (const HotspotSource& hotspot : line.hotspots)
    *out += ".hotspot " + std::to_string(hotspot.firstColumn) + " " +
            std::to_string(hotspot.lastColumn) + " " + TargetText(hotspot) + "\n";
}

std::string NameToken(const std::string& name) {
  std::vector<Piece> pieces;
  AddText(&pieces, name);
  Place place;
  place.inName = true;
  return Serialise(pieces, place);
}

std::string Hex4(std::uint16_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
  return out;
}

void WriteDatabase(const DatabaseSource& database, std::string* out) {
  *out += ".database";
  if (!database.name.empty()) *out += " " + ArgumentText(database.name, false);
  *out += "\n";
  if (database.caseSensitive) *out += ".case-sensitive yes\n";
  if (database.controlChar != ':')
    *out += ".control-char " +
            ArgumentText(std::string(1, static_cast<char>(database.controlChar)), false) + "\n";
  if (database.contextBase != 0)
    *out += ".context-base " + std::to_string(database.contextBase) + "\n";
  if (database.magic != kMagicCompressed) *out += ".magic " + Hex4(database.magic) + "\n";
  if (database.version != 2) *out += ".version " + std::to_string(database.version) + "\n";
  if (!database.contextMap) *out += ".no-context-map\n";
  for (const ContextSource& context : database.contexts)
    *out += ".context " + std::to_string(context.topic) + " " + ArgumentText(context.name, false) +
            "\n";
  for (const TopicSource& topic : database.topics) {
    *out += ".topic";
    for (const std::string& name : topic.contexts) *out += " " + NameToken(name);
    *out += "\n";
    for (const LineSource& line : topic.lines) WriteLine(line, out);
  }
}

}  // namespace

std::string WriteSource(const HelpSource& source) {
  std::string out;
  writtenPage = source.codePage;
  if (source.codePage != CodePage::k437)
    out += ".codepage " + std::to_string(CodePageNumber(source.codePage)) + "\n";
  for (std::size_t i = 0; i < source.databases.size(); ++i) {
    WriteDatabase(source.databases[i], &out);
  }
  writtenPage = CodePage::k437;
  return out;
}

}  // namespace compiler
