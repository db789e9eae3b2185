// SPDX-License-Identifier: MIT
// The documents of the built-in drivers: plain UTF-8 text here, PDF and PostScript in the
// drawing module (drawing.cpp), loaded the first time they are needed.
#include <dlfcn.h>
#include <platform/kernel/oem.h>
#include <platform/printer/printer.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "drawing.h"

namespace printer {
namespace {

const char* gModuleForTests = nullptr;

// The glyphs a run of OEM bytes shows on screen, in UTF-8.
std::string GlyphText(const std::string& oem) {
  std::string utf8;
  for (char c : oem) {
    char encoded[kUtf8MaxBytes];
    utf8.append(encoded, std::size_t(EncodeUtf8(ScreenGlyph(static_cast<BYTE>(c)), encoded)));
  }
  return utf8;
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

// Where the module may be, first found first: the build's own for a program run from the
// build tree, then the one installed beside the program's bin folder, then the one at the
// installed path. Never the current folder or one an environment variable names: which
// code runs is not the user's environment's to choose.
std::vector<std::string> ModulePaths() {
  if (gModuleForTests) return {gModuleForTests};
  std::vector<std::string> paths;
  std::string program = ProgramPath();
  std::string build = TARN_BUILD_DIR;
  if (program.compare(0, build.size() + 1, build + "/") == 0) paths.push_back(TARN_DRAWING_BUILT);
  std::size_t slash = program.rfind('/');
  if (slash != std::string::npos && slash > 0)
    paths.push_back(program.substr(0, slash) + "/" TARN_DRAWING_FROM_BIN);
  paths.push_back(TARN_DRAWING_INSTALLED);
  return paths;
}

// dlerror's words without the file name it starts with, which the reason gives already.
std::string LoaderWords(const std::string& path) {
  const char* said = dlerror();
  std::string words = said ? said : "unknown error";
  if (words.rfind(path + ": ", 0) == 0) words.erase(0, path.size() + 2);
  return words;
}

struct Drawing {
  const DrawingModule* module = nullptr;
  std::string error;  // why there is no module
};

// The module is loaded at most once (once more after a test moves it) and never unloaded,
// since its documents and font live as long as the program.
Drawing Load() {
  std::vector<std::string> paths = ModulePaths();
  std::string path = paths.back();
  for (const std::string& candidate : paths)
    if (::access(candidate.c_str(), F_OK) == 0) {
      path = candidate;
      break;
    }
  std::string where = "The PDF and PostScript drivers cannot be loaded from " + path + ": ";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return {nullptr, where + LoaderWords(path) + "."};
  auto entry = reinterpret_cast<decltype(&tarn_printer_drawing)>(dlsym(handle, kDrawingEntryPoint));
  if (!entry) return {nullptr, where + "it has no " + kDrawingEntryPoint + "."};
  const DrawingModule* module = entry(TARN_DRAWING_VERSION);
  if (!module) return {nullptr, where + "it is of another version than " TARN_DRAWING_VERSION "."};
  return {module, ""};
}

bool gLoaded = false;
Drawing gDrawing;

const Drawing& DrawingDrivers() {
  if (!gLoaded) {
    gDrawing = Load();
    gLoaded = true;
  }
  return gDrawing;
}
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
  const Drawing& drawing = DrawingDrivers();
  if (!drawing.module) {
    *reason = drawing.error;
    return nullptr;
  }
  return drawing.module->startDocument(format, settings, title, std::move(sink), GlyphText, reason);
}

TEXTMETRIC MetricsOf(Format format, const Settings& settings) {
  if (format == Format::kText) return TEXTMETRIC{1, 1, 0, 0, 0, 1, 1};
  // Without the module the job fails at its start, and says why; until then the font's own
  // sizes stand in.
  const Drawing& drawing = DrawingDrivers();
  FontSizes font = drawing.module ? drawing.module->fontSizes() : kDejaVuSansMono;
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
    // Columns and rows come from the printable area and the font size, rounded down. A4 at 10
    // points has 523 by 770 points, which gives 87 columns and 64 rows.
    if (index == HORZRES) return int(width / (settings.fontSize * 0.6));
    if (index == VERTRES) return int(height / (settings.fontSize * 1.2));
    return 0;
  }
  // For A4 this gives 5230 by 7700 units, the same tenths of a point in which MetricsOf measures.
  if (index == HORZRES) return int(width * kUnitsPerPoint);
  if (index == VERTRES) return int(height * kUnitsPerPoint);
  return 0;
}

}  // namespace printer

void platform_testing::SetDrawingModule(const char* path) {
  printer::gModuleForTests = path;
  printer::gLoaded = false;
}
