// SPDX-License-Identifier: MIT
// The documents of the built-in drivers: PDF and PostScript drawn with cairo in DejaVu Sans
// Mono, which has every glyph of CP437, and plain UTF-8 text. The lines of a page are one
// font height apart (the font's ascent plus descent), so that the box-drawing and block
// glyphs, which span that height and the full advance, join up as they do on screen.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <platform/kernel/oem.h>

#include <algorithm>
#include <cmath>

#include "drivers.h"

namespace printer {
namespace {

// Device units of the PDF and PostScript drivers: tenths of a point.
constexpr double kUnitsPerPoint = 10.0;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The print font, loaded once for the life of the program; its sizes per point of type.
struct PrintFont {
  cairo_font_face_t* face = nullptr;
  double ascent = 0.928, descent = 0.236, advance = 0.602;  // DejaVu Sans Mono's own
  std::string error;
};

const PrintFont& Font() {
  static const PrintFont font = [] {
    PrintFont loaded;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFontFile, 0, &face) != 0) {
      loaded.error = std::string("The print font DejaVu Sans Mono is missing (") + kFontFile +
                     "); it comes with the package fonts-dejavu-core.";
      return loaded;
    }
    double em = face->units_per_EM;
    loaded.ascent = face->ascender / em;
    loaded.descent = -face->descender / em;
    if (FT_Load_Char(face, 'M', FT_LOAD_NO_SCALE) == 0)
      loaded.advance = face->glyph->advance.x / em;
    loaded.face = cairo_ft_font_face_create_for_ft_face(face, 0);
    return loaded;
  }();
  return font;
}

// The glyphs a run of OEM bytes shows on screen, in UTF-8.
std::string GlyphText(const std::string& oem) {
  std::string utf8;
  for (char c : oem) {
    char encoded[kUtf8MaxBytes];
    utf8.append(encoded, std::size_t(EncodeUtf8(ScreenGlyph(static_cast<BYTE>(c)), encoded)));
  }
  return utf8;
}

cairo_status_t WriteToSink(void* closure, const unsigned char* bytes, unsigned int count) {
  auto* sink = static_cast<Sink*>(closure);
  return (*sink)(reinterpret_cast<const char*>(bytes), count) ? CAIRO_STATUS_SUCCESS
                                                              : CAIRO_STATUS_WRITE_ERROR;
}

class CairoDocument : public Document {
 public:
  CairoDocument(Format format, const Settings& settings, const std::string& title, Sink sink)
      : settings_(settings), geometry_(GeometryOf(settings)), sink_(std::move(sink)) {
    std::string name = GlyphText(title);
    if (format == Format::kPdf) {
      surface_ = cairo_pdf_surface_create_for_stream(WriteToSink, &sink_, geometry_.width,
                                                     geometry_.height);
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, name.c_str());
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Tarnview");
    } else {
      surface_ = cairo_ps_surface_create_for_stream(WriteToSink, &sink_, geometry_.width,
                                                    geometry_.height);
      cairo_ps_surface_dsc_comment(surface_, ("%%Title: " + name).c_str());
    }
    cairo_ = cairo_create(surface_);
    cairo_set_font_face(cairo_, Font().face);
    cairo_set_font_size(cairo_, settings_.fontSize);
  }
  ~CairoDocument() override {
    // An unfinished document is dropped: what cairo writes while it is destroyed goes nowhere.
    if (!finished_) sink_ = [](const char*, std::size_t) { return true; };
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
  }

  bool Page(const std::vector<Placed>& page) override {
    const PrintFont& font = Font();
    double size = settings_.fontSize;
    cairo_set_source_rgb(cairo_, 0, 0, 0);
    for (const Placed& piece : page) {
      double left = geometry_.margin + piece.x / kUnitsPerPoint;
      double top = geometry_.margin + piece.y / kUnitsPerPoint;
      if (settings_.colours && piece.background != CLR_INVALID) {
        // The cell's height as the lines are spaced, so that backgrounds meet.
        SetColour(piece.background);
        cairo_rectangle(cairo_, left, top, double(piece.text.size()) * font.advance * size,
                        (font.ascent + font.descent) * size);
        cairo_fill(cairo_);
      }
      if (settings_.colours) SetColour(piece.textColour);
      std::string text = GlyphText(piece.text);
      cairo_move_to(cairo_, left, top + font.ascent * size);
      cairo_show_text(cairo_, text.c_str());
    }
    cairo_show_page(cairo_);
    return cairo_status(cairo_) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  }

  bool Finish() override {
    cairo_surface_finish(surface_);
    finished_ = true;
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  }

 private:
  void SetColour(COLORREF colour) {
    cairo_set_source_rgb(cairo_, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                         GetBValue(colour) / 255.0);
  }

  Settings settings_;
  PageGeometry geometry_;
  Sink sink_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  bool finished_ = false;
};

// Pages of UTF-8 lines separated by form feeds; a cell holds one character.
class TextDocument : public Document {
 public:
  TextDocument(const Settings& settings, Sink sink) : settings_(settings), sink_(std::move(sink)) {}

  bool Page(const std::vector<Placed>& page) override {
    int columns = CapsOf(Format::kText, settings_, HORZRES);
    int rows = CapsOf(Format::kText, settings_, VERTRES);
    std::vector<std::u32string> grid(std::size_t(std::max(rows, 1)));
    for (const Placed& piece : page) {
      if (piece.y < 0 || piece.y >= rows) continue;
      std::u32string& line = grid[std::size_t(piece.y)];
      for (std::size_t i = 0; i < piece.text.size(); ++i) {
        long column = long(piece.x) + long(i);
        if (column < 0 || column >= columns) continue;
        if (line.size() <= std::size_t(column)) line.resize(std::size_t(column) + 1, U' ');
        line[std::size_t(column)] = ScreenGlyph(static_cast<BYTE>(piece.text[i]));
      }
    }
    while (!grid.empty() && grid.back().find_first_not_of(U' ') == std::u32string::npos)
      grid.pop_back();
    std::string out = pages_++ > 0 ? "\f" : "";
    for (std::u32string& line : grid) {
      while (!line.empty() && line.back() == U' ') line.pop_back();
      for (char32_t code : line) {
        char encoded[kUtf8MaxBytes];
        out.append(encoded, std::size_t(EncodeUtf8(code, encoded)));
      }
      out += '\n';
    }
    return sink_(out.data(), out.size());
  }
  bool Finish() override { return true; }

 private:
  Settings settings_;
  Sink sink_;
  int pages_ = 0;
};

}  // namespace

std::unique_ptr<Document> StartDocument(Format format, const Settings& settings,
                                        const std::string& title, Sink sink, std::string* reason) {
  if (format == Format::kText) return std::make_unique<TextDocument>(settings, std::move(sink));
  if (!Font().face) {
    *reason = Font().error;
    return nullptr;
  }
  return std::make_unique<CairoDocument>(format, settings, title, std::move(sink));
}

PageGeometry GeometryOf(const Settings& settings) {
  return settings.letter ? PageGeometry{612, 792, 36} : PageGeometry{595, 842, 36};
}

TEXTMETRIC MetricsOf(Format format, const Settings& settings) {
  if (format == Format::kText) return TEXTMETRIC{1, 1, 0, 0, 0, 1, 1};
  const PrintFont& font = Font();
  double units = settings.fontSize * kUnitsPerPoint;
  int ascent = int(std::lround(font.ascent * units));
  int height = int(std::lround((font.ascent + font.descent) * units));
  int width = int(std::lround(font.advance * units));
  return TEXTMETRIC{height, ascent, height - ascent, 0, 0, width, width};
}

int CapsOf(Format format, const Settings& settings, int index) {
  PageGeometry geometry = GeometryOf(settings);
  double width = geometry.width - 2 * geometry.margin;
  double height = geometry.height - 2 * geometry.margin;
  if (format == Format::kText) {
    if (index == HORZRES) return int(width / (settings.fontSize * 0.6));
    if (index == VERTRES) return int(height / (settings.fontSize * 1.2));
    return 0;
  }
  if (index == HORZRES) return int(width * kUnitsPerPoint);
  if (index == VERTRES) return int(height * kUnitsPerPoint);
  return 0;
}

}  // namespace printer
