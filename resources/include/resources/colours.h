// The colours of a topic's attributes: row attribute % 8 of this table gives a run's text
// and background. The viewer paints with it and the web export writes it as CSS.
#pragma once

namespace resources {

struct Rgb {
  unsigned char red, green, blue;
};

struct TopicColours {
  Rgb text;
  Rgb background;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 196, 0};
inline constexpr Rgb kYellow{255, 255, 0};

inline constexpr TopicColours kTopicColourTable[8] = {
    {kBlack, kWhite}, {kRed, kWhite}, {kGreen, kWhite}, {kYellow, kWhite},
    {kWhite, kBlack}, {kRed, kBlack}, {kGreen, kBlack}, {kYellow, kBlack},
};

}  // namespace resources
