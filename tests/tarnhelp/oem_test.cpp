// SPDX-License-Identifier: MIT
#include "platform/kernel/oem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Utf8(char32_t codePoint) {
  char bytes[kUtf8MaxBytes];
  return std::string(bytes, EncodeUtf8(codePoint, bytes));
}

struct OemCase {
  BYTE oem;
  char32_t text;   // OemToUnicode
  char32_t glyph;  // OemGlyph
};

// Data keeps the control bytes; the screen shows their pictures instead.
constexpr OemCase kOemCases[] = {
    {0x00, 0x0000, 0x0020}, {0x01, 0x0001, 0x263A}, {0x09, 0x0009, 0x25CB}, {0x0A, 0x000A, 0x25D9},
    {0x0D, 0x000D, 0x266A}, {0x1B, 0x001B, 0x2190}, {0x1F, 0x001F, 0x25BC}, {0x20, 0x0020, 0x0020},
    {0x41, 0x0041, 0x0041}, {0x7E, 0x007E, 0x007E}, {0x7F, 0x007F, 0x2302}, {0x80, 0x00C7, 0x00C7},
    {0x9E, 0x20A7, 0x20A7}, {0xB0, 0x2591, 0x2591}, {0xC4, 0x2500, 0x2500}, {0xE1, 0x00DF, 0x00DF},
    {0xE6, 0x00B5, 0x00B5}, {0xEE, 0x03B5, 0x03B5}, {0xF9, 0x2219, 0x2219}, {0xFA, 0x00B7, 0x00B7},
    {0xFF, 0x00A0, 0x00A0},
};

TEST(Oem, MapsBytesToTextAndToGlyphs) {
  for (const OemCase& c : kOemCases) {
    SCOPED_TRACE(c.oem);
    EXPECT_EQ(OemToUnicode(c.oem), c.text);
    EXPECT_EQ(OemGlyph(c.oem), c.glyph);
  }
}

TEST(Oem, GlyphsAreNeverControlCodes) {
  for (int b = 0; b < 256; ++b) {
    char32_t glyph = OemGlyph(static_cast<BYTE>(b));
    EXPECT_GE(glyph, 0x20u) << b;
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << b;
  }
}

TEST(Oem, EveryByteHasItsOwnCharacterAndGlyph) {
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(UnicodeToOem(OemToUnicode(static_cast<BYTE>(b))), b);
    EXPECT_EQ(UnicodeToOem(OemGlyph(static_cast<BYTE>(b))), b);
  }
  EXPECT_EQ(UnicodeToOem(0x20AC), -1);  // the euro sign is not in the code page
}

// Runs of plain ASCII copied whole and every other byte through its glyph give what one
// glyph at a time gives, whatever the mix, and add to what the string held.
TEST(Oem, AppendsGlyphsAsUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& oem :
       {std::string(), std::string("plain"), std::string("\x01\xB0x\x7F"), "ab" + all + "yz"}) {
    std::string expected = "kept:";
    for (char c : oem) expected += Utf8(OemGlyph(static_cast<BYTE>(c)));
    std::string got = "kept:";
    AppendGlyphsUtf8(&got, reinterpret_cast<const BYTE*>(oem.data()), oem.size());
    EXPECT_EQ(got, expected) << oem.size();
  }
}

TEST(Oem, EncodesUtf8) {
  EXPECT_EQ(Utf8(0x41), "A");
  EXPECT_EQ(Utf8(0x00DF), "\xC3\x9F");
  EXPECT_EQ(Utf8(0x2591), "\xE2\x96\x91");
  EXPECT_EQ(Utf8(0x1F600), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8(0xD800), "\xEF\xBF\xBD");
}

TEST(Oem, Utf8TextToOemBytes) {
  EXPECT_EQ(Utf8ToOem("café ♪ ╔"), "caf\x82 \x0D \xC9");
  EXPECT_EQ(Utf8ToOem("€ \xFF x"), "? ? x");  // no OEM form, not UTF-8
}

}  // namespace

// Letters that the pages put where 437 has box pieces or other letters, read back in
// each page's own words.
TEST(CodePages, ReadTheirOwnLetters) {
  struct PageCase {
    CodePage page;
    const char* oem;
    const char* utf8;
  };
  const PageCase kCases[] = {
      {CodePage::k437, "\x82t\x82 \xC9\xCD\xBB", "été ╔═╗"},
      {CodePage::k850,
       "\x82t\x82 \x90T\x90 Stra\xE1"
       "e \x9D \x9C",
       "été ÉTÉ Straße Ø £"},
      {CodePage::k852, "z\xA5\xA9\xE4 \xA4\xA8\xBD\xBE", "ząęń ĄĘŻż"},
      {CodePage::k866, "\xAF\xE0\xA8\xA2\xA5\xE2 \x8F\x90\x88\x82\x85\x92", "привет ПРИВЕТ"},
      {CodePage::k737, "\x98\xA2\xAD\xE0 \x80", "αλφω Α"},
      {CodePage::k862, "\x80\x81", "אב"},
      {CodePage::k866, "\x01\x1F\x7F", "☺▼⌂"},  // 437's pictures below 0x20 in every page
  };
  for (const PageCase& c : kCases) {
    SCOPED_TRACE(CodePageNumber(c.page));
    std::string shown;
    AppendGlyphsUtf8(&shown, reinterpret_cast<const BYTE*>(c.oem), std::strlen(c.oem), c.page);
    EXPECT_EQ(shown, c.utf8);
    EXPECT_EQ(Utf8ToOem(c.utf8, c.page), c.oem);
  }
}

// Every page is a one-to-one map of its defined bytes, whose glyphs are never control codes.
TEST(CodePages, EveryDefinedByteRoundTrips) {
  for (CodePage page : kCodePages) {
    SCOPED_TRACE(CodePageNumber(page));
    for (int b = 1; b < 256; ++b) {
      char32_t character = OemToUnicode(static_cast<BYTE>(b), page);
      char32_t glyph = OemGlyph(static_cast<BYTE>(b), page);
      EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << b;
      if (character != 0xFFFD) {
        EXPECT_EQ(UnicodeToOem(character, page), b);
      }
    }
    EXPECT_EQ(UnicodeToOem(0xFFFD, page), -1);
  }
}

TEST(CodePages, FoldLettersToTheirCapitals) {
  struct FoldCase {
    CodePage page;
    BYTE letter, capital;
  };
  constexpr FoldCase kCases[] = {
      {CodePage::k437, 'q', 'Q'},   {CodePage::k437, 0x82, 0x90},  // é É
      {CodePage::k437, 0xE1, 0xE1},                                // ß has no one-letter capital
      {CodePage::k850, 0x82, 0x90}, {CodePage::k850, 0x9B, 0x9D},  // ø Ø
      {CodePage::k850, 0xC4, 0xC4},                                // a box piece stays
      {CodePage::k852, 0xA4, 0xA4}, {CodePage::k852, 0xA5, 0xA4},  // Ą stays, ą to Ą
      {CodePage::k866, 0xA6, 0x86}, {CodePage::k866, 0xEF, 0x9F},  // ж Ж, я Я
      {CodePage::k737, 0x98, 0x80},                                // α Α
  };
  for (const FoldCase& c : kCases)
    EXPECT_EQ(FoldLetterCase(c.letter, c.page), c.capital)
        << CodePageNumber(c.page) << " " << int(c.letter);
}

TEST(CodePages, ParsesOnlySupportedNumbers) {
  CodePage page = CodePage::k437;
  EXPECT_TRUE(ParseCodePage("866", &page));
  EXPECT_EQ(page, CodePage::k866);
  for (const char* bad : {"", "1252", "85", "850x", "-850", " 850", "65536"})
    EXPECT_FALSE(ParseCodePage(bad, &page)) << bad;
  EXPECT_EQ(page, CodePage::k866);
}

// Texts of five languages, stored in the page their writers used, are read right in the
// page guessed from their bytes (German and French read the same in 437 and 850); a text
// of plain ASCII or of frames stays in 437.
TEST(CodePages, GuessReadsTextsOfFiveLanguages) {
  struct GuessCase {
    const char* utf8;
    CodePage page;
  };
  const GuessCase kCases[] = {
      {"Die Größe der Übersicht: für Straßen, Brücken und Gewässer ändert sich täglich.",
       CodePage::k850},
      {"Élève, été, hôtel, façade: à côté de la forêt, où naît le ruisseau, ça suffit.",
       CodePage::k850},
      {"Zażółć gęślą jaźń. Łódź leży nad rzeką; świat się zmienia, książka też.", CodePage::k852},
      {"Съешь же ещё этих мягких французских булок, да выпей чаю. Привет, мир!", CodePage::k866},
      {"╔══════╗ Größe und Maße ║ Übersicht ╚══════╝ für Straßen", CodePage::k437},
      {"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Καλημέρα κόσμε, αυτό είναι ελληνικά.", CodePage::k737},
  };
  for (const GuessCase& c : kCases) {
    SCOPED_TRACE(c.utf8);
    std::string oem = Utf8ToOem(c.utf8, c.page);
    ASSERT_EQ(oem.find('?'), std::string::npos);
    CodePage guessed = GuessCodePage(reinterpret_cast<const BYTE*>(oem.data()), oem.size());
    std::string read;
    AppendGlyphsUtf8(&read, reinterpret_cast<const BYTE*>(oem.data()), oem.size(), guessed);
    EXPECT_EQ(read, c.utf8) << CodePageNumber(guessed);
  }
  for (const std::string& oem :
       {std::string("plain text"), std::string("\xC9\xCD\xCD\xBB x \xC8\xCD\xBC")})
    EXPECT_EQ(GuessCodePage(reinterpret_cast<const BYTE*>(oem.data()), oem.size()), CodePage::k437);
}
