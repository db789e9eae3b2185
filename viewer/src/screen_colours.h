// SPDX-License-Identifier: MIT
// The topic colour table in the platform's colour values, for painting and printing.
#pragma once

#include <cstddef>

#include "engine/engine.h"
#include "platform/gdi/gdi.h"
#include "resources/colours.h"

struct ColourPair {
  COLORREF text;
  COLORREF background;
};

constexpr COLORREF ColourOf(const resources::Colour& colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// `colour` as ForEachRun gives it.
constexpr ColourPair ColourPairOf(BYTE colour) {
  const resources::TopicColours& row = resources::kTopicColourTable[colour];
  return {ColourOf(row.text), ColourOf(row.background)};
}
static_assert(kTopicColourRows == resources::kTopicColourCount);

// The runs of a line that are painted (and printed): its attribute list has room for 40
// entries, so a line of 40 pairs or more shows nothing after its 40th.
constexpr std::size_t kPaintedRuns = 40;
