// Code page 437 as the Unicode Consortium's mapping gives it, plus the screen glyphs of
// its control bytes.
#include "platform/oem.h"

namespace {

constexpr char32_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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

constexpr char32_t GlyphOf(BYTE oem) {
  if (oem < 0x20) return kControlGlyphs[oem];
  if (oem == 0x7F) return kDeleteGlyph;
  return oem < 0x80 ? oem : kUpperHalf[oem - 0x80];
}

struct GlyphTable {
  Utf8Form forms[256];
};
constexpr GlyphTable MakeGlyphTable() {
  GlyphTable table;
  for (int oem = 0; oem < 256; ++oem) table.forms[oem] = Utf8Of(GlyphOf(static_cast<BYTE>(oem)));
  return table;
}
// The UTF-8 form of every byte's glyph.
constexpr GlyphTable kGlyphUtf8 = MakeGlyphTable();

// Printable ASCII, the bytes that are their own glyph and their own UTF-8 form.
constexpr bool IsPlainAscii(BYTE oem) { return oem >= 0x20 && oem < 0x7F; }

}  // namespace

char32_t OemToUnicode(BYTE oem) { return oem < 0x80 ? oem : kUpperHalf[oem - 0x80]; }

char32_t OemGlyph(BYTE oem) { return GlyphOf(oem); }

void AppendGlyphsUtf8(std::string* out, const BYTE* oem, std::size_t length) {
  std::size_t at = 0;
  while (at < length) {
    std::size_t plain = at;
    while (plain < length && IsPlainAscii(oem[plain])) ++plain;
    out->append(reinterpret_cast<const char*>(oem + at), plain - at);
    for (at = plain; at < length && !IsPlainAscii(oem[at]); ++at) {
      const Utf8Form& form = kGlyphUtf8.forms[oem[at]];
      out->append(form.bytes, static_cast<std::size_t>(form.length));
    }
  }
}

int UnicodeToOem(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (int i = 0; i < 128; ++i) {
    if (kUpperHalf[i] == codePoint) return 0x80 + i;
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

int DecodeUtf8(const char* text, std::size_t length, char32_t* codePoint) {
  if (length == 0) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  int extra = lead < 0x80             ? 0
              : (lead & 0xE0) == 0xC0 ? 1
              : (lead & 0xF0) == 0xE0 ? 2
              : (lead & 0xF8) == 0xF0 ? 3
                                      : -1;
  if (extra < 0 || static_cast<std::size_t>(extra) >= length + (extra == 0 ? 1 : 0)) return 0;
  char32_t c = extra == 0 ? lead : lead & (0x7F >> (extra + 1));
  for (int k = 1; k <= extra; ++k) {
    auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *codePoint = c;
  return 1 + extra;
}

std::string Utf8ToOem(std::string_view utf8) {
  std::string oem;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t codePoint = 0;
    int used = DecodeUtf8(utf8.data() + i, utf8.size() - i, &codePoint);
    int byte = used > 0 ? UnicodeToOem(codePoint) : -1;
    oem += byte > 0 ? static_cast<char>(byte) : '?';
    i += used > 0 ? std::size_t(used) : 1;
  }
  return oem;
}
