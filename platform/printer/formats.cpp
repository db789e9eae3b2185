// The page formats of the built-in drivers: PDF and PostScript with the fixed-pitch
// Courier, and plain text. Courier lacks the line-drawing, block and shading characters
// of CP437; they are drawn as lines and filled rectangles so that boxes print as boxes.
#include <platform/oem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "printer.h"

namespace printer {
namespace {

// Device units of the PDF and PostScript drivers: tenths of a point.
constexpr double kUnitsPerPoint = 10.0;

// The arms of a line-drawing character: 0 none, 1 single, 2 double.
struct Arms {
  char32_t code;
  int up, down, left, right;
};
constexpr Arms kArms[] = {
    {U'─', 0, 0, 1, 1}, {U'│', 1, 1, 0, 0}, {U'┌', 0, 1, 0, 1}, {U'┐', 0, 1, 1, 0},
    {U'└', 1, 0, 0, 1}, {U'┘', 1, 0, 1, 0}, {U'├', 1, 1, 0, 1}, {U'┤', 1, 1, 1, 0},
    {U'┬', 0, 1, 1, 1}, {U'┴', 1, 0, 1, 1}, {U'┼', 1, 1, 1, 1}, {U'═', 0, 0, 2, 2},
    {U'║', 2, 2, 0, 0}, {U'╒', 0, 1, 0, 2}, {U'╓', 0, 2, 0, 1}, {U'╔', 0, 2, 0, 2},
    {U'╕', 0, 1, 2, 0}, {U'╖', 0, 2, 1, 0}, {U'╗', 0, 2, 2, 0}, {U'╘', 1, 0, 0, 2},
    {U'╙', 2, 0, 0, 1}, {U'╚', 2, 0, 0, 2}, {U'╛', 1, 0, 2, 0}, {U'╜', 2, 0, 1, 0},
    {U'╝', 2, 0, 2, 0}, {U'╞', 1, 1, 0, 2}, {U'╟', 2, 2, 0, 1}, {U'╠', 2, 2, 0, 2},
    {U'╡', 1, 1, 2, 0}, {U'╢', 2, 2, 1, 0}, {U'╣', 2, 2, 2, 0}, {U'╤', 0, 1, 2, 2},
    {U'╥', 0, 2, 1, 1}, {U'╦', 0, 2, 2, 2}, {U'╧', 1, 0, 2, 2}, {U'╨', 2, 0, 1, 1},
    {U'╩', 2, 0, 2, 2}, {U'╪', 1, 1, 2, 2}, {U'╫', 2, 2, 1, 1}, {U'╬', 2, 2, 2, 2},
};

// Shapes in points, y growing downwards from the cell's top left corner.
struct Shape {
  bool fill;
  double x0, y0, x1, y1;  // a line's ends, or a rectangle's corners
  double gray;            // fills: 0 black to 1 white
};

void LineShapes(const Arms& arms, double w, double h, std::vector<Shape>* out) {
  double cx = w / 2, cy = h / 2, g = w / 6;
  auto line = [&](double x0, double y0, double x1, double y1) {
    out->push_back(Shape{false, x0, y0, x1, y1, 0});
  };
  if (arms.right == 1) line(cx, cy, w, cy);
  if (arms.left == 1) line(0, cy, cx, cy);
  if (arms.up == 1) line(cx, 0, cx, cy);
  if (arms.down == 1) line(cx, cy, cx, h);
  // A double arm's two lines stop short where a crossing arm comes in, as the joints of
  // the double frames need.
  if (arms.right == 2) {
    line(arms.up ? cx + g : cx - g, cy - g, w, cy - g);
    line(arms.down ? cx + g : cx - g, cy + g, w, cy + g);
  }
  if (arms.left == 2) {
    line(0, cy - g, arms.up ? cx - g : cx + g, cy - g);
    line(0, cy + g, arms.down ? cx - g : cx + g, cy + g);
  }
  if (arms.down == 2) {
    line(cx - g, arms.left ? cy + g : cy - g, cx - g, h);
    line(cx + g, arms.right ? cy + g : cy - g, cx + g, h);
  }
  if (arms.up == 2) {
    line(cx - g, 0, cx - g, arms.left ? cy - g : cy + g);
    line(cx + g, 0, cx + g, arms.right ? cy - g : cy + g);
  }
}

// False for a character the font has.
bool VectorGlyph(char32_t code, double w, double h, std::vector<Shape>* out) {
  for (const Arms& arms : kArms)
    if (arms.code == code) {
      LineShapes(arms, w, h, out);
      return true;
    }
  auto fill = [&](double x0, double y0, double x1, double y1, double gray) {
    out->push_back(Shape{true, x0, y0, x1, y1, gray});
  };
  switch (code) {
    case U'█': fill(0, 0, w, h, 0); return true;
    case U'▀': fill(0, 0, w, h / 2, 0); return true;
    case U'▄': fill(0, h / 2, w, h, 0); return true;
    case U'▌': fill(0, 0, w / 2, h, 0); return true;
    case U'▐': fill(w / 2, 0, w, h, 0); return true;
    case U'░': fill(0, 0, w, h, 0.75); return true;
    case U'▒': fill(0, 0, w, h, 0.5); return true;
    case U'▓': fill(0, 0, w, h, 0.25); return true;
    case U'■': fill(w / 4, h * 0.3, w * 0.75, h * 0.7, 0); return true;
    default: return false;
  }
}

// The byte the font's Latin-1 encoding has for the character, or 0 for none.
int FontByte(BYTE oem) {
  char32_t code = OemToUnicode(oem);
  if (code >= 0x20 && code <= 0x7E) return int(code);
  if (code >= 0xA0 && code <= 0xFF) return int(code);
  return 0;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string shown = text;
  while (!shown.empty() && shown.back() == '0') shown.pop_back();
  if (!shown.empty() && shown.back() == '.') shown.pop_back();
  return shown == "-0" ? "0" : shown;
}

std::string StringLiteral(const std::string& bytes) {
  std::string literal = "(";
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == '(' || b == ')' || b == '\\') {
      literal += '\\';
      literal += char(b);
    } else if (b < 0x20 || b >= 0x7F) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      literal += octal;
    } else {
      literal += char(b);
    }
  }
  return literal + ")";
}

// A page of PDF or PostScript operators; both draw in points with y upwards.
std::string VectorPage(Format format, const Settings& settings, const std::vector<Placed>& page) {
  PageGeometry geometry = GeometryOf(settings);
  double size = settings.fontSize, cellWidth = size * 0.6, cellHeight = size * 1.2;
  bool pdf = format == Format::kPdf;
  std::string out;
  std::string text;
  auto flushText = [&](double x, double y) {
    if (text.empty()) return;
    if (pdf) out += "BT /F1 " + Number(size) + " Tf 1 0 0 1 " + Number(x) + " " + Number(y) + " Tm " +
                    StringLiteral(text) + " Tj ET\n";
    else out += Number(x) + " " + Number(y) + " moveto " + StringLiteral(text) + " show\n";
    text.clear();
  };
  out += pdf ? Number(size / 12) + " w\n" : Number(size / 12) + " setlinewidth\n";
  for (const Placed& piece : page) {
    double left = geometry.margin + piece.x / kUnitsPerPoint;
    double top = geometry.height - geometry.margin - piece.y / kUnitsPerPoint;
    double baseline = top - size * 0.88;
    double runStart = left;
    for (std::size_t i = 0; i < piece.text.size(); ++i) {
      BYTE oem = static_cast<BYTE>(piece.text[i]);
      double cellLeft = left + double(i) * cellWidth;
      std::vector<Shape> shapes;
      if (VectorGlyph(OemToUnicode(oem), cellWidth, cellHeight, &shapes)) {
        flushText(runStart, baseline);
        for (const Shape& shape : shapes) {
          double x0 = cellLeft + shape.x0, x1 = cellLeft + shape.x1;
          double y0 = top - shape.y0, y1 = top - shape.y1;
          if (shape.fill) {
            std::string rect = Number(x0) + " " + Number(y1) + " " + Number(x1 - x0) + " " +
                               Number(y0 - y1);
            out += pdf ? Number(shape.gray) + " g " + rect + " re f 0 g\n"
                       : Number(shape.gray) + " setgray " + rect + " rectfill 0 setgray\n";
          } else {
            std::string ends = Number(x0) + " " + Number(y0) + (pdf ? " m " : " moveto ") +
                               Number(x1) + " " + Number(y1);
            out += pdf ? ends + " l S\n" : "newpath " + ends + " lineto stroke\n";
          }
        }
        runStart = cellLeft + cellWidth;
        continue;
      }
      if (text.empty()) runStart = cellLeft;
      int byte = FontByte(oem);
      text += char(byte ? byte : (oem == 0 ? ' ' : '?'));
    }
    flushText(runStart, baseline);
  }
  return out;
}

std::string TextPage(const Settings& settings, const std::vector<Placed>& page) {
  int columns = CapsOf(Format::kText, settings, HORZRES);
  int rows = CapsOf(Format::kText, settings, VERTRES);
  std::vector<std::u32string> grid(std::size_t(std::max(rows, 1)));
  for (const Placed& piece : page) {
    if (piece.y < 0 || piece.y >= rows) continue;
    std::u32string& line = grid[std::size_t(piece.y)];
    for (std::size_t i = 0; i < piece.text.size(); ++i) {
      long column = long(piece.x) + long(i);
      if (column < 0 || column >= columns) continue;
      if (line.size() <= std::size_t(column)) line.resize(std::size_t(column) + 1, U' ');
      char32_t code = OemToUnicode(static_cast<BYTE>(piece.text[i]));
      line[std::size_t(column)] = code < 0x20 || code == 0x7F ? U' ' : code;
    }
  }
  while (!grid.empty() && grid.back().find_first_not_of(U' ') == std::u32string::npos) grid.pop_back();
  std::string out;
  for (std::u32string& line : grid) {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    for (char32_t code : line) {
      char encoded[kUtf8MaxBytes];
      out.append(encoded, std::size_t(EncodeUtf8(code, encoded)));
    }
    out += '\n';
  }
  return out;
}

std::string Object(int number, const std::string& body) {
  return std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
}

// Objects: 1 the catalog, 2 the page tree, 3 the font; page k (from 1) has its content
// in 2k + 2 and its page object in 2k + 3.
constexpr int kPageTree = 2;
int ContentObject(int page) { return 2 * page + 2; }
int PageObject(int page) { return 2 * page + 3; }

}  // namespace

PageGeometry GeometryOf(const Settings& settings) {
  return settings.letter ? PageGeometry{612, 792, 36} : PageGeometry{595, 842, 36};
}

TEXTMETRIC MetricsOf(Format format, const Settings& settings) {
  if (format == Format::kText) return TEXTMETRIC{1, 1, 0, 0, 0, 1, 1};
  int height = int(std::lround(settings.fontSize * 1.2 * kUnitsPerPoint));
  int width = int(std::lround(settings.fontSize * 0.6 * kUnitsPerPoint));
  int ascent = int(std::lround(settings.fontSize * 0.88 * kUnitsPerPoint));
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

Section DocumentHead(Format format, const Settings& settings, const std::string& title) {
  Section head;
  PageGeometry geometry = GeometryOf(settings);
  if (format == Format::kText) return head;
  if (format == Format::kPostScript) {
    std::string safeTitle;
    for (char c : title) safeTitle += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    head.bytes = "%!PS-Adobe-3.0\n%%Title: " + safeTitle + "\n%%Creator: Tarnview\n%%BoundingBox: 0 0 " +
                 Number(geometry.width) + " " + Number(geometry.height) +
                 "\n%%Pages: (atend)\n%%EndComments\n%%BeginProlog\n"
                 "/TarnFont /Courier findfont dup length dict begin\n"
                 "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
                 "  /Encoding ISOLatin1Encoding def currentdict end definefont pop\n"
                 "%%EndProlog\n";
    return head;
  }
  head.bytes = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  head.objects.push_back({1, head.bytes.size()});
  head.bytes += Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  head.objects.push_back({3, head.bytes.size()});
  head.bytes += Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier "
                          "/Encoding /WinAnsiEncoding >>");
  return head;
}

Section PageBody(Format format, const Settings& settings, const std::vector<Placed>& page,
                 int pageNumber) {
  Section body;
  if (format == Format::kText) {
    body.bytes = (pageNumber > 1 ? "\f" : "") + TextPage(settings, page);
    return body;
  }
  std::string content = VectorPage(format, settings, page);
  PageGeometry geometry = GeometryOf(settings);
  if (format == Format::kPostScript) {
    std::string number = std::to_string(pageNumber);
    body.bytes = "%%Page: " + number + " " + number + "\n/TarnFont findfont " +
                 Number(settings.fontSize) + " scalefont setfont\n" + content + "showpage\n";
    return body;
  }
  body.objects.push_back({ContentObject(pageNumber), 0});
  body.bytes = Object(ContentObject(pageNumber),
                      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "endstream");
  body.objects.push_back({PageObject(pageNumber), body.bytes.size()});
  body.bytes += Object(PageObject(pageNumber),
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(geometry.width) +
                           " " + Number(geometry.height) + "] /Resources << /Font << /F1 3 0 R >> >> "
                           "/Contents " + std::to_string(ContentObject(pageNumber)) + " 0 R >>");
  return body;
}

Section DocumentTail(Format format, int pages, const std::vector<std::size_t>& offsets,
                     std::size_t tailStart) {
  Section tail;
  if (format == Format::kText) return tail;
  if (format == Format::kPostScript) {
    tail.bytes = "%%Trailer\n%%Pages: " + std::to_string(pages) + "\n%%EOF\n";
    return tail;
  }
  std::string kids;
  for (int page = 1; page <= pages; ++page)
    kids += (page > 1 ? " " : "") + std::to_string(PageObject(page)) + " 0 R";
  tail.objects.push_back({kPageTree, 0});
  tail.bytes = Object(kPageTree, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                     std::to_string(pages) + " >>");
  std::vector<std::size_t> all = offsets;
  int count = PageObject(pages) + 1;
  if (pages == 0) count = 4;
  all.resize(std::size_t(count), 0);
  all[kPageTree] = tailStart;
  std::size_t xref = tailStart + tail.bytes.size();
  tail.bytes += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
  for (int number = 1; number < count; ++number) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", all[std::size_t(number)]);
    tail.bytes += entry;
  }
  tail.bytes += "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";
  return tail;
}

}  // namespace printer
