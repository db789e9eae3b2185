// SPDX-License-Identifier: MIT
// The colours of a topic's attributes: row `colour` of this table (the attribute modulo 8,
// as ForEachRun hands it) gives a run's text and background. The viewer paints and
// prints with it, `tarnhelp show` writes it as terminal escapes and the web export as CSS.
#pragma once

#include <algorithm>
#include <cmath>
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

// The relative luminance of a colour, and the contrast of two, as WCAG defines them.
inline double LuminanceOf(const Colour& colour) {
  auto linear = [](unsigned char part) {
    double c = part / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}
inline double ContrastOf(const Colour& a, const Colour& b) {
  double la = LuminanceOf(a), lb = LuminanceOf(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A row as a web page shows it: the background as it is, and the text darkened (on a light
// background) or lightened (on a dark one) along its own hue until it stands at 4.5:1, the
// contrast WCAG AA asks of text; the terminal keeps the table's own colours.
inline TopicColours WebColoursOf(const TopicColours& row) {
  constexpr double kReadable = 4.5;
  bool light = LuminanceOf(row.background) > 0.18;
  Colour text = row.text;
  for (int step = 1; step <= 255 && ContrastOf(text, row.background) < kReadable; ++step) {
    auto moved = [&](unsigned char part) {
      double towards = light ? 0.0 : 255.0;
      return static_cast<unsigned char>(std::lround(part + (towards - part) * step / 255.0));
    };
    text = {moved(row.text.red), moved(row.text.green), moved(row.text.blue), row.text.ansi};
  }
  return {text, row.background};
}

}  // namespace resources
