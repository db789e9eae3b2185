// The built-in printer drivers, shared by the files of platform/printer: their settings,
// the page formats and the shapes that stand in for the font's missing characters.
#pragma once

#include <platform/user.h>

#include <string>
#include <vector>

namespace printer {

enum class Format { kPdf, kPostScript, kText };

struct DriverInfo {
  const char* name;        // as in WIN.INI: "PDF"
  const char* moduleFile;  // "PDF.DRV"
  Format format;
  const char* extension;   // of the default output file
};
// Null for a name that is no built-in driver (case does not matter, ".DRV" may follow).
const DriverInfo* FindDriver(const char* name);

// A driver's settings for one device, kept in the private profile "PRINTERS.INI" in a
// section named after the device.
struct Settings {
  std::string output;  // the output file of the FILE: port, "~/" expanded when used
  bool letter = false; // paper: Letter, else A4
  int fontSize = 10;   // points, 6 to 24
};
constexpr const char* kSettingsFile = "PRINTERS.INI";
constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 24;
Settings LoadSettings(const DriverInfo& driver, const char* device);
void SaveSettings(const char* device, const Settings& settings);

// The page in points and its printable part.
struct PageGeometry {
  double width, height;  // points
  double margin;         // points, on every side
};
PageGeometry GeometryOf(const Settings& settings);

// One piece of text placed on a page, in device units.
struct Placed {
  int x, y;
  std::string text;  // OEM bytes
};

// The file formats: a document is a head, pages and a tail, written in that order. A
// section tells where in its bytes each numbered object begins (PDF only), so that the
// tail can list them.
struct Section {
  std::string bytes;
  std::vector<std::pair<int, std::size_t>> objects;
};
Section DocumentHead(Format format, const Settings& settings, const std::string& title);
Section PageBody(Format format, const Settings& settings, const std::vector<Placed>& page,
                 int pageNumber);
// `offsets[n]` is where object n begins in the file; the tail begins at `tailStart`.
Section DocumentTail(Format format, int pages, const std::vector<std::size_t>& offsets,
                     std::size_t tailStart);

// Device metrics of a driver with its settings.
TEXTMETRIC MetricsOf(Format format, const Settings& settings);
int CapsOf(Format format, const Settings& settings, int index);

}  // namespace printer
