// SPDX-License-Identifier: MIT
// How cells look on terminals that lack something: colours (MonochromeStyle) or a UTF-8
// locale (StandInFor). Pure, so that the tables can be tested.
#include <algorithm>
#include <iterator>

#include <platform/kernel/oem.h>
#include <platform/terminal/terminal.h>

namespace terminal {
namespace {

// ASCII stand-ins for CP437 0x80-0xFF, row by row of sixteen.
constexpr char kUpperHalfAscii[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><||/~o..vn2# ";
static_assert(sizeof kUpperHalfAscii == 129);

// And for the pictures of 0x00-0x1F.
constexpr char kControlAscii[] = " oo*****#o#????*><|!PS-|^v><L-^v";
static_assert(sizeof kControlAscii == 33);

// The VT100 line-drawing letters of CP437 0xB0-0xDF: double lines are drawn single.
constexpr char kLineDrawing[] =
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl00000";
static_assert(sizeof kLineDrawing == 49);

// The letters of the other code pages, which 437 lacks, by code point in ascending order.
struct LetterStandIn {
  char32_t letter;
  char standIn;
};
constexpr LetterStandIn kLetterStandIns[] = {
#include "stand_in_table.inc"
};

int Luminance(COLORREF colour) {
  return 299 * GetRValue(colour) + 587 * GetGValue(colour) + 114 * GetBValue(colour);
}

}  // namespace

int MonochromeStyle(COLORREF text, COLORREF background) {
  int style = Luminance(text) > Luminance(background) ? kMonoReverse : 0;
  int r = GetRValue(text), g = GetGValue(text), b = GetBValue(text);
  bool red = r >= 128, green = g >= 128, blue = b >= 128;
  if (red && !green && !blue) style |= kMonoBold;
  if (green && !red && !blue) style |= kMonoUnderline;
  if (red && green && !blue) style |= kMonoBold | kMonoUnderline;
  if (r == g && g == b && r > 64 && r < 192) style |= kMonoDim;
  return style;
}

StandIn StandInFor(char32_t glyph) {
  if (glyph < 0x80) return StandIn{char(glyph), false};
  if (glyph == U'×') return StandIn{'x', false};
  int oem = UnicodeToOem(glyph);
  if (oem >= 0xB0 && oem <= 0xDF) return StandIn{kLineDrawing[oem - 0xB0], true};
  if (oem >= 0x80) return StandIn{kUpperHalfAscii[oem - 0x80], false};
  if (oem >= 0 && oem < 0x20) return StandIn{kControlAscii[oem], false};
  if (oem == 0x7F) return StandIn{'^', false};
  const LetterStandIn* found =
      std::lower_bound(std::begin(kLetterStandIns), std::end(kLetterStandIns), glyph,
                       [](const LetterStandIn& entry, char32_t c) { return entry.letter < c; });
  if (found != std::end(kLetterStandIns) && found->letter == glyph)
    return StandIn{found->standIn, false};
  return StandIn{'?', false};
}

}  // namespace terminal
