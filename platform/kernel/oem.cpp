// SPDX-License-Identifier: MIT
// The code pages of help files as glibc's iconv converts them, plus the screen glyphs of the
// control bytes, which are code page 437's in every page. One table of UTF-8 forms per page
// is built at compile time, so that showing text is a table look-up per byte.
#include "platform/kernel/oem.h"

#include <charconv>
#include <iterator>

namespace {

enum CharacterKind : BYTE { kLetter, kBoxPiece, kSymbol, kUndefined };

struct PageTable {
  int number;
  char32_t upperHalf[128];  // the characters of 0x80-0xFF
  BYTE capital[128];        // the byte of each one's capital letter, or the byte itself
  CharacterKind kind[128];
};

// The tables of the supported pages, in the order of kCodePages.
constexpr PageTable kPageTables[] = {
#include "code_page_tables.inc"
};
static_assert(std::size(kPageTables) == std::size(kCodePages));

constexpr bool TablesFollowThePageList() {
  for (std::size_t i = 0; i < std::size(kCodePages); ++i)
    if (kPageTables[i].number != static_cast<int>(kCodePages[i])) return false;
  return true;
}
static_assert(TablesFollowThePageList());

constexpr const PageTable& TableOf(CodePage page) {
  for (const PageTable& table : kPageTables)
    if (table.number == static_cast<int>(page)) return table;
  return kPageTables[0];
}

// The pictures of 0x00-0x1F; 0x00 draws as an empty cell.
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kDeleteGlyph = 0x2302;

// The UTF-8 form of a code point, U+FFFD for one that has none.
struct Utf8Form {
  char bytes[kUtf8MaxBytes] = {};
  int length = 0;
};
constexpr Utf8Form Utf8Of(char32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
  Utf8Form form;
  if (codePoint < 0x80) {
    form.bytes[0] = static_cast<char>(codePoint);
    form.length = 1;
  } else if (codePoint < 0x800) {
    form.bytes[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    form.bytes[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    form.length = 2;
  } else if (codePoint < 0x10000) {
    form.bytes[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    form.bytes[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    form.bytes[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    form.length = 3;
  } else {
    form.bytes[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    form.bytes[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    form.bytes[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    form.bytes[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    form.length = 4;
  }
  return form;
}

constexpr char32_t CharacterOf(const PageTable& table, BYTE oem) {
  return oem < 0x80 ? oem : table.upperHalf[oem - 0x80];
}

constexpr char32_t GlyphOf(const PageTable& table, BYTE oem) {
  if (oem < 0x20) return kControlGlyphs[oem];
  if (oem == 0x7F) return kDeleteGlyph;
  return CharacterOf(table, oem);
}

struct GlyphTable {
  Utf8Form forms[256];
};
struct GlyphTables {
  GlyphTable pages[std::size(kCodePages)];
};
constexpr GlyphTables MakeGlyphTables() {
  GlyphTables tables;
  for (std::size_t page = 0; page < std::size(kCodePages); ++page)
    for (int oem = 0; oem < 256; ++oem)
      tables.pages[page].forms[oem] = Utf8Of(GlyphOf(kPageTables[page], static_cast<BYTE>(oem)));
  return tables;
}
// The UTF-8 form of every byte's glyph in every page.
constexpr GlyphTables kGlyphUtf8 = MakeGlyphTables();

const GlyphTable& GlyphTableOf(CodePage page) {
  for (std::size_t i = 0; i < std::size(kCodePages); ++i)
    if (kCodePages[i] == page) return kGlyphUtf8.pages[i];
  return kGlyphUtf8.pages[0];
}

struct CaseFold {
  BYTE capital[256];
};
struct CaseFolds {
  CaseFold pages[std::size(kCodePages)];
};
constexpr CaseFolds MakeCaseFolds() {
  CaseFolds folds{};
  for (std::size_t page = 0; page < std::size(kCodePages); ++page)
    for (int oem = 0; oem < 256; ++oem)
      folds.pages[page].capital[oem] = oem >= 'a' && oem <= 'z' ? static_cast<BYTE>(oem - 'a' + 'A')
                                       : oem < 0x80             ? static_cast<BYTE>(oem)
                                                    : kPageTables[page].capital[oem - 0x80];
  return folds;
}
// Every page's fold of letters to their capitals, all 256 bytes.
constexpr CaseFolds kCaseFolds = MakeCaseFolds();

// Printable ASCII, the bytes that are their own glyph and their own UTF-8 form.
constexpr bool IsPlainAscii(BYTE oem) { return oem >= 0x20 && oem < 0x7F; }

}  // namespace

bool ParseCodePage(std::string_view text, CodePage* page) {
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  for (CodePage known : kCodePages) {
    if (static_cast<int>(known) != number) continue;
    *page = known;
    return true;
  }
  return false;
}

std::string CodePageList() {
  std::string list;
  for (CodePage page : kCodePages)
    list += (list.empty() ? "" : ", ") + std::to_string(CodePageNumber(page));
  return list;
}

namespace {

// How well one page explains the bytes from 0x80 up of a text: a letter beside another
// letter is a word and a box piece beside another a frame, but a box piece alone is
// another page's letter, a capital right after a small letter is a page whose cases are
// mixed up (855 read as 866), and a byte the page leaves undefined cannot be its text.
long Explanation(const PageTable& table, const BYTE* fold, const BYTE* text, std::size_t length) {
  auto kindOf = [&](BYTE b) {
    if (b >= 0x80) return table.kind[b - 0x80];
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ? kLetter : kSymbol;
  };
  // A capital is the fold of some small letter; ß and the letters of scripts without case
  // are neither.
  bool capital[256] = {};
  for (int c = 0; c < 256; ++c)
    if (fold[c] != c) capital[fold[c]] = true;
  auto isSmall = [&](BYTE b) { return kindOf(b) == kLetter && fold[b] != b; };
  auto isCapital = [&](BYTE b) { return capital[b]; };
  long score = 0;
  for (std::size_t i = 0; i < length; ++i) {
    BYTE b = text[i];
    if (b < 0x80) continue;
    CharacterKind before = i > 0 ? kindOf(text[i - 1]) : kSymbol;
    CharacterKind after = i + 1 < length ? kindOf(text[i + 1]) : kSymbol;
    switch (table.kind[b - 0x80]) {
      case kLetter:
        if (before == kLetter || after == kLetter) score += 2;
        if (i > 1 && kindOf(text[i - 2]) == kLetter && isSmall(text[i - 1]) && isCapital(b))
          score -= 3;
        break;
      case kBoxPiece:
        score += before == kBoxPiece || after == kBoxPiece ? 2 : -2;
        break;
      case kSymbol:
        if (before == kLetter && after == kLetter) score -= 1;
        break;
      case kUndefined:
        score -= 4;
        break;
    }
  }
  return score;
}

}  // namespace

// The pages in the order a tie between them is settled: by how many help files were
// written in each, so that 437 stays where no other page does better, and lower-case
// Russian, which reads as lower-case Greek in 737, is taken for what it more often is.
constexpr CodePage kGuessOrder[] = {
    CodePage::k437, CodePage::k850, CodePage::k852, CodePage::k866, CodePage::k737,
    CodePage::k865, CodePage::k860, CodePage::k863, CodePage::k861, CodePage::k857,
    CodePage::k775, CodePage::k855, CodePage::k869, CodePage::k862, CodePage::k864,
};
static_assert(std::size(kGuessOrder) == std::size(kCodePages));

CodePage GuessCodePage(const BYTE* text, std::size_t length) {
  CodePage best = CodePage::k437;
  long bestScore = 0;
  for (CodePage page : kGuessOrder) {
    std::size_t i = 0;
    while (kCodePages[i] != page) ++i;
    long score = Explanation(kPageTables[i], kCaseFolds.pages[i].capital, text, length);
    if (page == CodePage::k437 || score > bestScore) {
      best = page;
      bestScore = score;
    }
  }
  return best;
}

char32_t OemToUnicode(BYTE oem, CodePage page) { return CharacterOf(TableOf(page), oem); }

char32_t OemGlyph(BYTE oem, CodePage page) { return GlyphOf(TableOf(page), oem); }

BYTE FoldLetterCase(BYTE oem, CodePage page) { return LetterCaseFold(page)[oem]; }

const BYTE* LetterCaseFold(CodePage page) {
  for (std::size_t i = 0; i < std::size(kCodePages); ++i)
    if (kCodePages[i] == page) return kCaseFolds.pages[i].capital;
  return kCaseFolds.pages[0].capital;
}

void AppendGlyphsUtf8(std::string* out, const BYTE* oem, std::size_t length, CodePage page) {
  const GlyphTable& glyphs = GlyphTableOf(page);
  std::size_t at = 0;
  while (at < length) {
    std::size_t plain = at;
    while (plain < length && IsPlainAscii(oem[plain])) ++plain;
    out->append(reinterpret_cast<const char*>(oem + at), plain - at);
    for (at = plain; at < length && !IsPlainAscii(oem[at]); ++at) {
      const Utf8Form& form = glyphs.forms[oem[at]];
      out->append(form.bytes, static_cast<std::size_t>(form.length));
    }
  }
}

int UnicodeToOem(char32_t codePoint, CodePage page) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  const PageTable& table = TableOf(page);
  for (int i = 0; i < 128; ++i) {
    if (table.upperHalf[i] == codePoint && codePoint != 0xFFFD) return 0x80 + i;
  }
  for (int i = 1; i < 32; ++i) {
    if (kControlGlyphs[i] == codePoint) return i;
  }
  return codePoint == kDeleteGlyph ? 0x7F : -1;
}

int EncodeUtf8(char32_t codePoint, char* out) {
  const Utf8Form form = Utf8Of(codePoint);
  for (int i = 0; i < form.length; ++i) out[i] = form.bytes[i];
  return form.length;
}

// Returns the bytes consumed, or 0 for empty, cut-off or malformed input, leaving *codePoint
// untouched.
int DecodeUtf8(const char* text, std::size_t length, char32_t* codePoint) {
  if (length == 0) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  int extra = lead < 0x80             ? 0
              : (lead & 0xE0) == 0xC0 ? 1
              : (lead & 0xF0) == 0xE0 ? 2
              : (lead & 0xF8) == 0xF0 ? 3
                                      : -1;
  // A multi-byte sequence needs length above extra: E2 8C alone has extra 2 and length 2, and is
  // refused before text[2] is read.
  if (extra < 0 || static_cast<std::size_t>(extra) >= length + (extra == 0 ? 1 : 0)) return 0;
  char32_t c = extra == 0 ? lead : lead & (0x7F >> (extra + 1));
  for (int k = 1; k <= extra; ++k) {
    auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // The least value each length may carry: C0 80 decodes to 0, below 0x80, so this overlong form
  // is refused.
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *codePoint = c;
  return 1 + extra;
}

std::string Utf8ToOem(std::string_view utf8, CodePage page) {
  std::string oem;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t codePoint = 0;
    int used = DecodeUtf8(utf8.data() + i, utf8.size() - i, &codePoint);
    int byte = used > 0 ? UnicodeToOem(codePoint, page) : -1;
    oem += byte > 0 ? static_cast<char>(byte) : '?';
    i += used > 0 ? std::size_t(used) : 1;
  }
  return oem;
}
