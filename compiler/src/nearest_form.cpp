// SPDX-License-Identifier: MIT
// Nearest forms in three steps: a table for what Unicode does not decompose (punctuation,
// box and bracket pieces, letters with a stroke), then the canonical decomposition with as
// many of its marks as the set can show, then the compatibility decomposition without marks.
#include "compiler/nearest_form.h"

#include <utf8proc.h>

#include <platform/kernel/oem.h>

namespace compiler {

namespace {

struct Stand {
  char32_t codePoint;
  const char* text;
};

// Each stand-in is used only when the set can show all of it; the first that it can wins,
// so a character may have a plain entry after a richer one.
constexpr Stand kStandIns[] = {
    // Typographic punctuation and symbols.
    {0x00A0, " "},
    {0x00A9, "(c)"},
    {0x00AE, "(R)"},
    {0x00B4, "'"},
    {0x00B8, ","},
    {0x00BE, "3/4"},
    {0x00B9, "1"},
    {0x00B3, "3"},
    {0x00D7, "x"},
    {0x00A6, "|"},
    {0x00A8, "\""},
    {0x00AF, "-"},
    {0x00A4, "*"},
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2012, "-"},
    {0x2013, "-"},
    {0x2014, "--"},
    {0x2015, "--"},
    {0x2212, "-"},
    {0x2018, "'"},
    {0x2019, "'"},
    {0x201A, ","},
    {0x201B, "'"},
    {0x201C, "\""},
    {0x201D, "\""},
    {0x201E, "\""},
    {0x201F, "\""},
    {0x2032, "'"},
    {0x2033, "\""},
    {0x2039, "<"},
    {0x203A, ">"},
    {0x2026, "..."},
    {0x2022, "*"},
    {0x2023, ">"},
    {0x2043, "-"},
    {0x2122, "(TM)"},
    {0x2020, "+"},
    {0x2021, "++"},
    {0x2030, "%o"},
    {0x20AC, "EUR"},
    {0x2190, "<-"},
    {0x2192, "->"},
    {0x21D2, "=>"},
    {0x2264, "<="},
    {0x2265, ">="},
    {0x2260, "!="},
    {0x2248, "~"},
    {0x2261, "=="},
    {0x27E8, "<"},
    {0x27E9, ">"},
    {0x2308, "["},
    {0x2309, "]"},
    {0x230A, "["},
    {0x230B, "]"},
    {0x22A3, "-|"},
    {0x2192, "->"},
    {0x2605, "*"},
    {0x2713, "v"},
    {0x2714, "v"},
    {0x2717, "x"},
    {0x2718, "x"},
    {0x2500, "-"},
    {0x2502, "|"},
    // Letters that no decomposition reaches.
    {0x00DF, "ss"},
    {0x1E9E, "SS"},
    {0x0141, "L"},
    {0x0142, "l"},
    {0x0110, "D"},
    {0x0111, "d"},
    {0x00D0, "D"},
    {0x00F0, "d"},
    {0x0126, "H"},
    {0x0127, "h"},
    {0x0166, "T"},
    {0x0167, "t"},
    {0x0131, "i"},
    {0x014A, "N"},
    {0x014B, "n"},
    {0x0138, "k"},
    {0x00D8, "O"},
    {0x00F8, "o"},
    {0x00DE, "Th"},
    {0x00FE, "th"},
    {0x0152, "OE"},
    {0x0153, "oe"},
    {0x00C6, "AE"},
    {0x00E6, "ae"},
    {0x0180, "b"},
    {0x0197, "I"},
    {0x0268, "i"},
    {0x01B5, "Z"},
    {0x01B6, "z"},
    // Bracket pieces, as the lines and corners of box drawing.
    {0x239B, "/"},
    {0x239C, "\xE2\x94\x82"},
    {0x239D, "\\"},
    {0x239E, "\\"},
    {0x239F, "\xE2\x94\x82"},
    {0x23A0, "/"},
    {0x23A1, "\xE2\x94\x8C"},
    {0x23A2, "\xE2\x94\x82"},
    {0x23A3, "\xE2\x94\x94"},
    {0x23A4, "\xE2\x94\x90"},
    {0x23A5, "\xE2\x94\x82"},
    {0x23A6, "\xE2\x94\x98"},
    {0x23A7, "\xE2\x94\x8C"},
    {0x23A8, "\xE2\x94\xA4"},
    {0x23A9, "\xE2\x94\x94"},
    {0x23AA, "\xE2\x94\x82"},
    {0x23AB, "\xE2\x94\x90"},
    {0x23AC, "\xE2\x94\x9C"},
    {0x23AD, "\xE2\x94\x98"},
    {0x23AE, "\xE2\x94\x82"},
    {0x23AF, "\xE2\x94\x80"},
    {0x23B8, "\xE2\x94\x82"},
    {0x23B9, "\xE2\x94\x82"},
    {0x23D0, "\xE2\x94\x82"},
    {0x2758, "\xE2\x94\x82"},
    {0x239B, "("},
    {0x239D, "("},
    {0x239E, ")"},
    {0x23A0, ")"},
    {0x23AA, "|"},
    {0x23A8, "{"},
    {0x23AC, "}"},
    // Box drawing that code page 437 lacks: heavy as light, dashed as whole, arcs as
    // corners, half lines as whole ones.
    {0x2501, "\xE2\x94\x80"},
    {0x2503, "\xE2\x94\x82"},
    {0x2504, "\xE2\x94\x80"},
    {0x2505, "\xE2\x94\x80"},
    {0x2506, "\xE2\x94\x82"},
    {0x2507, "\xE2\x94\x82"},
    {0x2508, "\xE2\x94\x80"},
    {0x2509, "\xE2\x94\x80"},
    {0x250A, "\xE2\x94\x82"},
    {0x250B, "\xE2\x94\x82"},
    {0x250D, "\xE2\x94\x8C"},
    {0x250E, "\xE2\x94\x8C"},
    {0x250F, "\xE2\x94\x8C"},
    {0x2511, "\xE2\x94\x90"},
    {0x2512, "\xE2\x94\x90"},
    {0x2513, "\xE2\x94\x90"},
    {0x2515, "\xE2\x94\x94"},
    {0x2516, "\xE2\x94\x94"},
    {0x2517, "\xE2\x94\x94"},
    {0x2519, "\xE2\x94\x98"},
    {0x251A, "\xE2\x94\x98"},
    {0x251B, "\xE2\x94\x98"},
    {0x251D, "\xE2\x94\x9C"},
    {0x251E, "\xE2\x94\x9C"},
    {0x251F, "\xE2\x94\x9C"},
    {0x2520, "\xE2\x94\x9C"},
    {0x2521, "\xE2\x94\x9C"},
    {0x2522, "\xE2\x94\x9C"},
    {0x2523, "\xE2\x94\x9C"},
    {0x2525, "\xE2\x94\xA4"},
    {0x2526, "\xE2\x94\xA4"},
    {0x2527, "\xE2\x94\xA4"},
    {0x2528, "\xE2\x94\xA4"},
    {0x2529, "\xE2\x94\xA4"},
    {0x252A, "\xE2\x94\xA4"},
    {0x252B, "\xE2\x94\xA4"},
    {0x252D, "\xE2\x94\xAC"},
    {0x252E, "\xE2\x94\xAC"},
    {0x252F, "\xE2\x94\xAC"},
    {0x2530, "\xE2\x94\xAC"},
    {0x2531, "\xE2\x94\xAC"},
    {0x2532, "\xE2\x94\xAC"},
    {0x2533, "\xE2\x94\xAC"},
    {0x2535, "\xE2\x94\xB4"},
    {0x2536, "\xE2\x94\xB4"},
    {0x2537, "\xE2\x94\xB4"},
    {0x2538, "\xE2\x94\xB4"},
    {0x2539, "\xE2\x94\xB4"},
    {0x253A, "\xE2\x94\xB4"},
    {0x253B, "\xE2\x94\xB4"},
    {0x253D, "\xE2\x94\xBC"},
    {0x253E, "\xE2\x94\xBC"},
    {0x253F, "\xE2\x94\xBC"},
    {0x2540, "\xE2\x94\xBC"},
    {0x2541, "\xE2\x94\xBC"},
    {0x2542, "\xE2\x94\xBC"},
    {0x2543, "\xE2\x94\xBC"},
    {0x2544, "\xE2\x94\xBC"},
    {0x2545, "\xE2\x94\xBC"},
    {0x2546, "\xE2\x94\xBC"},
    {0x2547, "\xE2\x94\xBC"},
    {0x2548, "\xE2\x94\xBC"},
    {0x2549, "\xE2\x94\xBC"},
    {0x254A, "\xE2\x94\xBC"},
    {0x254B, "\xE2\x94\xBC"},
    {0x254C, "\xE2\x94\x80"},
    {0x254D, "\xE2\x94\x80"},
    {0x254E, "\xE2\x94\x82"},
    {0x254F, "\xE2\x94\x82"},
    {0x256D, "\xE2\x94\x8C"},
    {0x256E, "\xE2\x94\x90"},
    {0x256F, "\xE2\x94\x98"},
    {0x2570, "\xE2\x94\x94"},
    {0x2571, "/"},
    {0x2572, "\\"},
    {0x2573, "X"},
    {0x2574, "\xE2\x94\x80"},
    {0x2575, "\xE2\x94\x82"},
    {0x2576, "\xE2\x94\x80"},
    {0x2577, "\xE2\x94\x82"},
    {0x2578, "\xE2\x94\x80"},
    {0x2579, "\xE2\x94\x82"},
    {0x257A, "\xE2\x94\x80"},
    {0x257B, "\xE2\x94\x82"},
    {0x257C, "\xE2\x94\x80"},
    {0x257D, "\xE2\x94\x82"},
    {0x257E, "\xE2\x94\x80"},
    {0x257F, "\xE2\x94\x82"},
};

// Whether the set can show every character of the UTF-8 text.
bool AllRepresentable(const std::string& utf8, Representable representable) {
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c;
    int used = DecodeUtf8(utf8.data() + at, utf8.size() - at, &c);
    if (used == 0 || !representable(c)) return false;
    at += std::size_t(used);
  }
  return true;
}

std::string Utf8(const utf8proc_int32_t* codePoints, utf8proc_ssize_t count) {
  std::string out;
  char utf8[kUtf8MaxBytes];
  for (utf8proc_ssize_t i = 0; i < count; ++i)
    out.append(utf8, std::size_t(EncodeUtf8(char32_t(codePoints[i]), utf8)));
  return out;
}

// The character decomposed (canonically), then composed again with as many of its marks as
// leave a character of the set: "\u01FB" (a with ring and acute) is "\u00E5" where the set
// has that, else "a".
std::string WithFewerMarks(char32_t codePoint, Representable representable) {
  utf8proc_int32_t parts[8];
  utf8proc_ssize_t count =
      utf8proc_decompose_char(utf8proc_int32_t(codePoint), parts, 8, UTF8PROC_DECOMPOSE, nullptr);
  if (count <= 1 || count > 8) return "";
  for (utf8proc_ssize_t keep = count - 1; keep >= 1; --keep) {
    utf8proc_int32_t composed[8];
    for (utf8proc_ssize_t i = 0; i < keep; ++i) composed[i] = parts[i];
    utf8proc_ssize_t length = utf8proc_normalize_utf32(composed, keep, UTF8PROC_COMPOSE);
    if (length <= 0) continue;
    std::string text = Utf8(composed, length);
    if (AllRepresentable(text, representable)) return text;
  }
  return "";
}

// The compatibility form without marks: ligatures spelt out, full-width letters as plain
// ones, superscripts as digits.
std::string Compatible(char32_t codePoint, Representable representable) {
  utf8proc_int32_t parts[32];
  utf8proc_ssize_t count = utf8proc_decompose_char(
      utf8proc_int32_t(codePoint), parts, 32,
      utf8proc_option_t(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_STRIPMARK), nullptr);
  if (count <= 0 || count > 32 || (count == 1 && char32_t(parts[0]) == codePoint)) return "";
  std::string text = Utf8(parts, count);
  return AllRepresentable(text, representable) ? text : "";
}

}  // namespace

bool InCodePage437(char32_t codePoint) {
  return codePoint != 0x7F && codePoint != 0 && UnicodeToOem(codePoint) > 0;
}

std::string NearestForm(char32_t codePoint, Representable representable) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return "?";
  for (const Stand& stand : kStandIns)
    if (stand.codePoint == codePoint && AllRepresentable(stand.text, representable))
      return stand.text;
  std::string form = WithFewerMarks(codePoint, representable);
  if (form.empty()) form = Compatible(codePoint, representable);
  if (!form.empty()) return form;
  switch (utf8proc_category(utf8proc_int32_t(codePoint))) {
    case UTF8PROC_CATEGORY_MN:  // a mark whose letter stands before it
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:  // soft hyphens, zero-width spaces and joiners
      return "";
    case UTF8PROC_CATEGORY_ZS:
      return " ";
    case UTF8PROC_CATEGORY_PD:
      return "-";
    default:
      return "?";
  }
}

}  // namespace compiler
