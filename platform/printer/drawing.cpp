// SPDX-License-Identifier: MIT
// The drawing module: PDF and PostScript drawn with cairo in DejaVu Sans Mono, which has every
// glyph of CP437. The lines of a page are one font height apart (the font's ascent plus
// descent), so that the box-drawing and block glyphs, which span that height and the full
// advance, join up as they do on screen.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "drawing.h"

namespace printer {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The print font, loaded once for the life of the program.
struct PrintFont {
  cairo_font_face_t* face = nullptr;
  FontSizes sizes = kDejaVuSansMono;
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
    loaded.sizes.ascent = face->ascender / em;
    loaded.sizes.descent = -face->descender / em;
    if (FT_Load_Char(face, 'M', FT_LOAD_NO_SCALE) == 0)
      loaded.sizes.advance = face->glyph->advance.x / em;
    loaded.face = cairo_ft_font_face_create_for_ft_face(face, 0);
    return loaded;
  }();
  return font;
}

cairo_status_t WriteToSink(void* closure, const unsigned char* bytes, unsigned int count) {
  auto* sink = static_cast<Sink*>(closure);
  return (*sink)(reinterpret_cast<const char*>(bytes), count) ? CAIRO_STATUS_SUCCESS
                                                              : CAIRO_STATUS_WRITE_ERROR;
}

class CairoDocument : public Document {
 public:
  CairoDocument(Format format, const Settings& settings, const std::string& title, Sink sink,
                GlyphTextOf glyphText)
      : settings_(settings),
        geometry_(GeometryOf(settings)),
        sink_(std::move(sink)),
        glyphText_(glyphText) {
    std::string name = glyphText_(title);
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
    const FontSizes& font = Font().sizes;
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
      std::string text = glyphText_(piece.text);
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
  GlyphTextOf glyphText_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  bool finished_ = false;
};

FontSizes FontSizesOf() { return Font().sizes; }

std::unique_ptr<Document> StartCairoDocument(Format format, const Settings& settings,
                                             const std::string& title, Sink sink,
                                             GlyphTextOf glyphText, std::string* reason) {
  if (!Font().face) {
    *reason = Font().error;
    return nullptr;
  }
  return std::make_unique<CairoDocument>(format, settings, title, std::move(sink), glyphText);
}

constexpr DrawingModule kDrawing{FontSizesOf, StartCairoDocument};

}  // namespace
}  // namespace printer

extern "C" __attribute__((visibility("default"))) const printer::DrawingModule*
tarn_printer_drawing(const char* version) {
  return version && std::strcmp(version, TARN_DRAWING_VERSION) == 0 ? &printer::kDrawing : nullptr;
}
