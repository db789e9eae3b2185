// SPDX-License-Identifier: MIT
// The built-in printer drivers, shared by the files of platform/printer: their settings,
// the print font and the documents they write.
#pragma once

#include <platform/user/user.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace printer {

enum class Format { kPdf, kPostScript, kText };

struct DriverInfo {
  const char* name;        // as in WIN.INI: "PDF"
  const char* moduleFile;  // "PDF.DRV"
  Format format;
  const char* extension;  // of the output file of a FILE: job
};
// Null for a name that is no built-in driver (case does not matter, ".DRV" may follow).
const DriverInfo* FindDriver(const char* name);
// "PDF, PSCRIPT and TEXT".
std::string DriverNames();

// A driver's settings for one device, kept in the private profile "PRINTERS.INI" in a
// section named after the device.
struct Settings {
  std::string folder;    // where a FILE: job's output goes, "~/" expanded when used
  bool letter = false;   // paper: Letter, else A4
  int fontSize = 10;     // points, 6 to 24
  bool colours = false;  // PDF and PostScript: the text's colours, else black on white
};
constexpr const char* kSettingsFile = "PRINTERS.INI";
constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 24;
Settings LoadSettings(const DriverInfo& driver, const char* device);
// 0, or the errno value of the profile write that failed.
int SaveSettings(const char* device, const Settings& settings);
// The user's documents folder (`xdg-user-dir DOCUMENTS`), else the home folder.
std::string DefaultFolder();

// The page in points and its printable part.
struct PageGeometry {
  double width, height;  // points
  double margin;         // points, on every side
};
inline PageGeometry GeometryOf(const Settings& settings) {
  return settings.letter ? PageGeometry{612, 792, 36} : PageGeometry{595, 842, 36};
}
// Device units of the PDF and PostScript drivers: tenths of a point.
constexpr double kUnitsPerPoint = 10.0;

// One piece of text placed on a page, in device units.
struct Placed {
  int x, y;
  std::string text;                 // OEM bytes
  COLORREF textColour, background;  // background CLR_INVALID: not drawn
};

// Takes the document's bytes as they are made; false stops the document with a write error.
using Sink = std::function<bool(const char* bytes, std::size_t count)>;

// A document being written: its pages in order, then Finish. Destroying an unfinished
// document writes nothing more.
class Document {
 public:
  virtual ~Document() = default;
  // False when the output could not be written (the sink refused).
  virtual bool Page(const std::vector<Placed>& page) = 0;
  virtual bool Finish() = 0;
};
// The title is the document's name in OEM bytes. Null, with `reason` set, when the driver
// cannot make documents here (the print font or the drawing module is missing).
std::unique_ptr<Document> StartDocument(Format format, const Settings& settings,
                                        const std::string& title, Sink sink, std::string* reason);

// Device metrics of a driver with its settings.
TEXTMETRIC MetricsOf(Format format, const Settings& settings);
int CapsOf(Format format, const Settings& settings, int index);

}  // namespace printer
