// The colours of a topic's attributes: row `colour` of this table (the attribute modulo 8,
// as ForEachRun hands it) gives a run's text and background. The viewer paints and
// prints with it, `tarnhelp show` writes it as terminal escapes and the web export as CSS.
#pragma once

#include <string>

namespace resources {

struct Colour {
  unsigned char red, green, blue;
  int ansi;  // the nearest of a terminal's eight colours: SGR 30 + ansi, or 40 + ansi behind
};

struct TopicColours {
  Colour text;
  Colour background;
};

inline constexpr Colour kBlack{0, 0, 0, 0};
inline constexpr Colour kWhite{255, 255, 255, 7};
inline constexpr Colour kRed{255, 0, 0, 1};
inline constexpr Colour kGreen{0, 196, 0, 2};
inline constexpr Colour kYellow{255, 255, 0, 3};

inline constexpr int kTopicColourCount = 8;
inline constexpr TopicColours kTopicColourTable[kTopicColourCount] = {
    {kBlack, kWhite}, {kRed, kWhite}, {kGreen, kWhite}, {kYellow, kWhite},
    {kWhite, kBlack}, {kRed, kBlack}, {kGreen, kBlack}, {kYellow, kBlack},
};

// The escape that sets a row's text and background on a terminal: "\x1b[31;47m".
inline std::string AnsiEscapeOf(const TopicColours& row) {
  return "\x1b[" + std::to_string(30 + row.text.ansi) + ';' +
         std::to_string(40 + row.background.ansi) + 'm';
}

// A colour as CSS writes it: "#00c400".
inline std::string CssColourOf(const Colour& colour) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string css = "#";
  for (unsigned char part : {colour.red, colour.green, colour.blue}) {
    css += kDigits[part >> 4];
    css += kDigits[part & 0xF];
  }
  return css;
}

}  // namespace resources
