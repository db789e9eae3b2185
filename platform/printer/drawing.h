// SPDX-License-Identifier: MIT
// The drawing module: the PDF and PostScript documents, drawn with cairo, live in a shared
// library of their own (printer-drawing.so) that the program loads the first time one is
// started or its font is measured, so that a program that never prints maps none of the
// drawing libraries. The module and the program are built together from this header.
#pragma once

#include <memory>
#include <string>

#include "drivers.h"

namespace printer {

// The print font's sizes per point of type; DejaVu Sans Mono's own until it is read.
struct FontSizes {
  double ascent, descent, advance;
};
constexpr FontSizes kDejaVuSansMono{0.928, 0.236, 0.602};

// The screen glyphs of OEM bytes in UTF-8, as the program shows them.
using GlyphTextOf = std::string (*)(const std::string& oem);

struct DrawingModule {
  // The print font's sizes, kDejaVuSansMono when the font is missing.
  FontSizes (*fontSizes)();
  // A PDF or PostScript document; null, with `reason` set, when the print font is missing.
  std::unique_ptr<Document> (*startDocument)(Format format, const Settings& settings,
                                             const std::string& title, Sink sink,
                                             GlyphTextOf glyphText, std::string* reason);
};

}  // namespace printer

// The module's one entry point: its drivers, or null when the module was built for another
// version of the program than `version` (the two share these structures).
extern "C" const printer::DrawingModule* tarn_printer_drawing(const char* version);
constexpr const char* kDrawingEntryPoint = "tarn_printer_drawing";
