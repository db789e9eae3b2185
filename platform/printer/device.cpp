// SPDX-License-Identifier: MIT
// Printer device contexts: a job's document is made page by page; a FILE: job writes it
// to a new file through a temporary one beside it, any other port hands it to CUPS.
#include <platform/kernel/atomic_file.h>
#include <platform/gdi/cells.h>
#include <platform/kernel/oem.h>
#include <platform/printer/printer.h>
#include <platform/kernel/process.h>
#include <platform/kernel/profile.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "drivers.h"

namespace {

// Read again at each turn of Spool's wait loop, so a new limit also applies to a job that is
// already waiting for lp.
int gSpoolerTimeLimit = 60000;  // milliseconds
// Spool calls this once lp has started and before its first poll; null means that nothing is
// called.
void (*gSpoolerStarted)() = nullptr;

}  // namespace

namespace printer {
namespace {

// FindDriver hands out pointers into this table and PrinterDevice keeps a reference to its entry,
// which works because the table lives as long as the program. DriverNames lists the entries in
// this order.
constexpr DriverInfo kDrivers[] = {
    {"PDF", "PDF.DRV", Format::kPdf, ".pdf"},
    {"PSCRIPT", "PSCRIPT.DRV", Format::kPostScript, ".ps"},
    {"TEXT", "TEXT.DRV", Format::kText, ".txt"},
};
// Only so many numbered names are tried before the folder counts as full of printouts.
constexpr int kMaxNumberedNames = 1000;
constexpr int kCancelTimeLimit = 5000;  // milliseconds for CUPS' cancel

// "~" gives the home folder and "~/prints" a folder in it, while "~name/prints" is left as it is
// because only the user's own home is known here. Without HOME the path also stays unchanged.
std::string Expanded(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home && (path == "~" || path.rfind("~/", 0) == 0)) return std::string(home) + path.substr(1);
  return path;
}

// The job's name as a file name: its screen glyphs in UTF-8, with "/" and the blanks at
// either end taken out and no leading "." (which would hide the file), at most 200 bytes.
std::string SafeFileName(const std::string& oem) {
  std::string name;
  for (char c : oem) {
    char32_t glyph = ScreenGlyph(static_cast<BYTE>(c));
    if (glyph == U'/') glyph = U'-';
    char encoded[kUtf8MaxBytes];
    int length = EncodeUtf8(glyph, encoded);
    if (name.size() + std::size_t(length) > 200) break;
    name.append(encoded, std::size_t(length));
  }
  std::size_t first = name.find_first_not_of(" .");
  std::size_t last = name.find_last_not_of(' ');
  name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  return name.empty() ? "Printout" : name;
}

std::string Numbered(const std::string& folder, const std::string& base, const char* extension,
                     int number) {
  // Number 1 stands for the plain name: "letter.pdf" comes first, then "letter (2).pdf".
  std::string name = number > 1 ? base + " (" + std::to_string(number) + ")" : base;
  return folder + "/" + name + extension;
}

// Anything by that name, a link to nowhere among them, takes the name.
bool Exists(const std::string& path) {
  // A path that changes when links are followed is itself a link, so it counts as taken even if
  // its target is gone.
  if (atomic_file::FollowLinks(path) != path) return true;
  OFSTRUCT found{};
  // Only ENOENT proves the name free. Any other error, such as a refused permission, counts as
  // taken, so that a file that cannot be opened is not mistaken for a free name.
  return OpenFile(path.c_str(), &found, OF_EXIST) != HFILE_ERROR || found.nErrCode != ENOENT;
}

std::string Sentence(std::string text) {
  // The final stop goes too, because the callers build the text into a sentence and add their own.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// "request id is office-12 (1 file(s))" gives "office-12".
std::string RequestId(const std::string& lpOutput) {
  const std::string marker = "request id is ";
  std::size_t start = lpOutput.find(marker);
  if (start == std::string::npos) return "";
  // The marker is 14 characters long, so the id starts 14 places after the match and runs to the
  // next blank or line end, or to the end of the output.
  start += marker.size();
  std::size_t end = lpOutput.find_first_of(" \n", start);
  return lpOutput.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class PrinterDevice : public cells::Device {
 public:
  // The settings are read with device_, not with the parameter, which has been moved from by then;
  // this relies on device_ being declared before settings_. They are read once, so later changes
  // in the set-up dialog reach only device contexts created after them.
  PrinterDevice(const DriverInfo& driver, std::string device, std::string port)
      : driver_(driver),
        device_(std::move(device)),
        port_(std::move(port)),
        settings_(LoadSettings(driver, device_.c_str())) {}
  ~PrinterDevice() override { Abandon(); }

  void Text(int x, int y, const char* text, int count, COLORREF textColour,
            COLORREF background) override {
    // Text is only collected here and drawn by EndPage. Outside a running document it is dropped,
    // so it cannot turn up on the first page of the next job.
    if (state_ == kPrinting)
      page_.push_back(Placed{x, y, std::string(text, std::size_t(count)), textColour, background});
  }
  TEXTMETRIC Metrics() const override { return MetricsOf(driver_.format, settings_); }
  int Caps(int index) const override { return CapsOf(driver_.format, settings_, index); }

  // Filled in by CreateDC once the device context exists; Continue passes it to the abort
  // procedure.
  HDC handle = 0;
  // Read at the start of a document and not cleared afterwards, so it names later jobs as well
  // until it is set again.
  std::string fileName;
  PrintJobReport report;

  int SetAbort(ABORTPROC procedure) {
    abort_ = procedure;
    return 1;
  }

  // Opens the output first and the document second, as the document may send bytes to Accept from
  // its creation on. A refusal here leaves the state at kIdle, so the program may try again on the
  // same device context.
  int StartDocument(const std::string& title) {
    if (state_ != kIdle) return SP_ERROR;
    report = PrintJobReport{};
    title_ = title;
    toFile_ = lstrcmpi(port_.c_str(), "FILE:") == 0;
    if (!toFile_ && !process::InPath("lp"))
      return Refuse(SP_ERROR, "Cannot print on " + device_ + " (" + port_ +
                                  "): CUPS is not installed; the program lp was not found.");
    if (toFile_) {
      folder_ = Expanded(settings_.folder.empty() ? DefaultFolder() : settings_.folder);
      base_ = SafeFileName(fileName.empty() ? title : fileName);
      number_ = 1;
      // Looks for the first name that seems free, stopping at the last number without testing it.
      // The choice is provisional, since another file can take the name while the pages are made;
      // Keep settles it.
      while (number_ < kMaxNumberedNames &&
             Exists(Numbered(folder_, base_, driver_.extension, number_)))
        ++number_;
      // Opening now shows a missing or unwritable folder before any page has been drawn.
      if (int error = file_.Open(Numbered(folder_, base_, driver_.extension, number_)))
        return Refuse(
            error == ENOSPC ? SP_OUTOFDISK : SP_ERROR,
            "Cannot write the printout in " + folder_ + ": " + std::strerror(error) + ".");
    }
    spool_.clear();
    std::string reason;
    // The qualifier is needed because this method hides the free function of the same name. The
    // lambda holds this, so the document must not outlive the device.
    document_ = printer::StartDocument(
        driver_.format, settings_, title_,
        [this](const char* bytes, std::size_t count) { return Accept(bytes, count); }, &reason);
    if (!document_) {
      file_.Discard();
      return Refuse(SP_ERROR, reason);
    }
    state_ = kPrinting;
    return 1;
  }

  // The collected pieces are cleared whether or not the page could be written, then the abort
  // procedure is asked once. The result is 1 or a negative SP_ code.
  int EndPage() {
    if (state_ != kPrinting) return SP_ERROR;
    bool written = document_->Page(page_);
    page_.clear();
    if (!written) return Fail();
    return Continue() ? 1 : Abort();
  }

  int EndDocument() {
    if (state_ != kPrinting) return SP_ERROR;
    // Text placed after the last NEWFRAME still gets its page. With no such text no page is added,
    // so a program that ends every page itself gets no blank one at the end.
    if (!page_.empty()) {
      int result = EndPage();
      if (result < 0) return result;
    }
    if (!Continue()) return Abort();
    if (!document_->Finish()) return Fail();
    document_.reset();
    // The document is complete, so the device is idle before the output is delivered. A failure in
    // Keep or Spool therefore still allows another STARTDOC, unlike one while pages are being
    // made.
    state_ = kIdle;
    return toFile_ ? Keep() : Spool();
  }

 private:
  // StartDocument demands kIdle and nothing leads out of kAbandoned, so a device context whose job
  // broke off while printing takes no further job.
  enum State { kIdle, kPrinting, kAbandoned };

  // Called from inside the document's Page and Finish. A job for lp is gathered whole in memory,
  // as lp gets it in one piece; a file is written as the bytes come, and the error number is kept
  // for Fail.
  bool Accept(const char* bytes, std::size_t count) {
    if (!toFile_) {
      spool_.append(bytes, count);
      return true;
    }
    writeError_ = file_.Write(bytes, count);
    return writeError_ == 0;
  }

  // The finished printout gets the first free name from the one chosen at the start on.
  int Keep() {
    // Starting with EEXIST lets the loop begin, and only EEXIST keeps it going. If "letter.pdf"
    // was free at the start but is taken by now, "letter (2).pdf" is tried next; any other error
    // ends the search.
    int error = EEXIST;
    for (; number_ <= kMaxNumberedNames && error == EEXIST; ++number_) {
      std::string path = Numbered(folder_, base_, driver_.extension, number_);
      error = file_.CommitNew(path);
      if (error == 0) report.outputFile = path;
    }
    if (error == 0) return 1;
    file_.Discard();
    return Refuse(error == ENOSPC ? SP_OUTOFDISK : SP_ERROR,
                  "Cannot write the printout in " + folder_ + ": " + std::strerror(error) + ".");
  }

  // lp runs beside the program; the abort procedure keeps the Printing dialog live.
  int Spool() {
    process::Child lp;
    if (!lp.Start({"lp", "-d", device_, "-t", title_}, std::move(spool_), process::kHelperLimits))
      return Refuse(SP_ERROR, "Cannot print on " + device_ + ": " + lp.Error());
    spool_.clear();
    if (gSpoolerStarted) gSpoolerStarted();
    auto started = std::chrono::steady_clock::now();
    while (!lp.Poll(50)) {
      if (!Continue()) {
        lp.Kill();
        CancelQueued(lp.Output());
        return SP_APPABORT;
      }
      auto waited = std::chrono::steady_clock::now() - started;
      if (waited >= std::chrono::milliseconds(gSpoolerTimeLimit)) {
        lp.Kill();
        CancelQueued(lp.Output());
        std::string said = Sentence(lp.ErrorOutput());
        int limit = (gSpoolerTimeLimit + 999) / 1000;
        return Refuse(SP_ERROR, "lp did not take the job for " + device_ + " within " +
                                    std::to_string(limit) + (limit == 1 ? " second" : " seconds") +
                                    (said.empty() ? "." : ": " + said + "."));
      }
    }
    if (lp.ExitStatus() == 0) return 1;
    std::string said = Sentence(lp.ErrorOutput());
    if (said.empty())
      said = lp.ExitStatus() < 0 ? "lp was stopped by a signal"
                                 : "lp failed with exit status " + std::to_string(lp.ExitStatus());
    return Refuse(SP_ERROR, "The job for " + device_ + " was not accepted: " + said + ".");
  }

  // A job that lp had already queued before it was ended is taken back out of the queue.
  static void CancelQueued(const std::string& lpOutput) {
    std::string id = RequestId(lpOutput);
    if (id.empty() || !process::InPath("cancel")) return;
    process::Child cancel;
    if (!cancel.Start({"cancel", id}, "", process::kHelperLimits)) return;
    if (!cancel.Poll(kCancelTimeLimit)) cancel.Kill();
  }

  // No abort procedure means carry on; a zero result from it means stop.
  bool Continue() { return !abort_ || abort_(handle, 0); }

  // Each failure that needs an explanation ends here: the sentence goes into the report before the
  // job is dropped. Abort skips this, so an abort by the program leaves no reason.
  int Refuse(int code, const std::string& reason) {
    report.reason = reason;
    Abandon();
    return code;
  }

  int Fail() {
    // The document can fail without a refused write, for example through an error inside cairo;
    // EIO then stands in for the missing number.
    int error = writeError_ != 0 ? writeError_ : EIO;
    // The target path is fetched before Refuse, which discards the file.
    std::string where = toFile_ ? file_.TargetPath() : "the job for " + device_;
    return Refuse(error == ENOSPC ? SP_OUTOFDISK : SP_ERROR,
                  "Cannot write " + where + ": " + std::strerror(error) + ".");
  }

  int Abort() {
    Abandon();
    return SP_APPABORT;
  }

  void Abandon() {
    // The document goes first, because its sink writes into file_ and spool_.
    document_.reset();
    file_.Discard();
    spool_.clear();
    if (state_ == kPrinting) state_ = kAbandoned;
  }

  const DriverInfo& driver_;
  std::string device_, port_;
  Settings settings_;
  ABORTPROC abort_ = nullptr;
  State state_ = kIdle;
  bool toFile_ = true;
  std::string title_, folder_, base_;
  int number_ = 1;
  atomic_file::AtomicFile file_;
  int writeError_ = 0;
  std::string spool_;
  // Declared after file_ and spool_, so it is also destroyed before them.
  std::unique_ptr<Document> document_;
  std::vector<Placed> page_;
};

// Gives null for a device context of another kind, which the functions below turn into an error or
// an empty result.
PrinterDevice* PrinterOf(HDC dc) { return dynamic_cast<PrinterDevice*>(cells::DeviceOf(dc)); }

}  // namespace

const DriverInfo* FindDriver(const char* name) {
  if (!name) return nullptr;
  std::string wanted = name;
  // "pdf.drv" is cut to "pdf" and matches PDF. The length test keeps the subtraction in range and
  // leaves a bare ".DRV" alone.
  if (wanted.size() > 4 && lstrcmpi(wanted.c_str() + wanted.size() - 4, ".DRV") == 0)
    wanted.resize(wanted.size() - 4);
  for (const DriverInfo& driver : kDrivers)
    if (lstrcmpi(wanted.c_str(), driver.name) == 0) return &driver;
  return nullptr;
}

std::string DriverNames() {
  std::string names;
  // The separator goes in front of each name: none before the first, " and " before the last, ", "
  // before the others.
  for (std::size_t i = 0; i < std::size(kDrivers); ++i)
    names += (i == 0                         ? ""
              : i + 1 == std::size(kDrivers) ? " and "
                                             : ", ") +
             std::string(kDrivers[i].name);
  return names;
}

std::string DefaultFolder() {
  // The program xdg-user-dir is run on the first call only, and later calls return the same
  // folder. A missing tool, a relative path or a folder that does not exist leads to the home
  // folder, or to "." without HOME.
  static const std::string folder = [] {
    const char* home = std::getenv("HOME");
    std::string fallback = home && *home ? home : ".";
    process::Outcome found = process::Run({"xdg-user-dir", "DOCUMENTS"}, "", true);
    std::string documents = found.exitStatus == 0 ? found.output : "";
    while (!documents.empty() && (documents.back() == '\n' || documents.back() == '/'))
      documents.pop_back();
    OFSTRUCT unused{};
    // Opening a folder as a file fails with EISDIR, which here proves that it exists.
    bool usable = !documents.empty() && documents.front() == '/' &&
                  (OpenFile(documents.c_str(), &unused, OF_EXIST) != HFILE_ERROR ||
                   unused.nErrCode == EISDIR);
    return usable ? documents : fallback;
  }();
  return folder;
}

Settings LoadSettings(const DriverInfo&, const char* device) {
  Settings settings;
  char text[512];
  GetPrivateProfileString(device, "Folder", "", text, sizeof text, kSettingsFile);
  settings.folder = text;
  // Settings kept before printouts got names of their own name a file: its folder is meant.
  GetPrivateProfileString(device, "Output", "", text, sizeof text, kSettingsFile);
  std::string output = text;
  // "/prints/out.pdf" gives "/prints". For "/out.pdf" the slash is at position 0, and the minimum
  // of 1 keeps "/" where an empty string would mean "not set".
  if (settings.folder.empty() && output.find('/') != std::string::npos)
    settings.folder = output.substr(0, std::max<std::size_t>(output.rfind('/'), 1));
  GetPrivateProfileString(device, "Paper", "A4", text, sizeof text, kSettingsFile);
  settings.letter = lstrcmpi(text, "Letter") == 0;
  int size = int(GetPrivateProfileInt(device, "FontSize", 10, kSettingsFile));
  // A size outside the range, for instance from a profile edited by hand, falls back to 10; it is
  // not moved to the nearest limit.
  settings.fontSize = size >= kMinFontSize && size <= kMaxFontSize ? size : 10;
  settings.colours = GetPrivateProfileInt(device, "Colours", 0, kSettingsFile) != 0;
  return settings;
}

int SaveSettings(const char* device, const Settings& settings) {
  const std::pair<const char*, std::string> keys[] = {
      {"Folder", settings.folder},
      {"Paper", settings.letter ? "Letter" : "A4"},
      {"FontSize", std::to_string(settings.fontSize)},
      {"Colours", settings.colours ? "1" : "0"},
  };
  // Stops at the first key that fails, so the keys before it may already be saved. EIO is returned
  // if no error number was recorded, because 0 would read as success.
  for (const auto& [key, value] : keys)
    if (!WritePrivateProfileString(device, key, value.c_str(), kSettingsFile))
      return LastProfileWriteError() != 0 ? LastProfileWriteError() : EIO;
  return 0;
}

}  // namespace printer

using namespace printer;

// Returns 0 for an unknown driver or a missing device name. A null or empty port means "FILE:".
HDC CreateDC(const char* driver, const char* device, const char* port, const void*) {
  const DriverInfo* found = FindDriver(driver);
  if (!found || !device || !*device) return 0;
  auto printer = std::make_unique<PrinterDevice>(*found, device, port && *port ? port : "FILE:");
  PrinterDevice* created = printer.get();
  HDC dc = cells::CreateDeviceDC(std::move(printer));
  // Ownership has passed on by now, so the plain pointer is used only when a device context was
  // really made.
  if (dc) created->handle = dc;
  return dc;
}

int SetAbortProc(HDC dc, ABORTPROC procedure) {
  PrinterDevice* printer = PrinterOf(dc);
  return printer ? printer->SetAbort(procedure) : SP_ERROR;
}

int Escape(HDC dc, int escape, int count, const void* in, void*) {
  PrinterDevice* printer = PrinterOf(dc);
  if (!printer) return SP_ERROR;
  switch (escape) {
    case SETABORTPROC:
      return printer->SetAbort(reinterpret_cast<ABORTPROC>(const_cast<void*>(in)));
    case STARTDOC: {
      const char* name = static_cast<const char*>(in);
      // A positive count bounds the name, which then needs no terminator: "Report" with a count of
      // 3 gives "Rep". With a count of 0 or less the name must end in a NUL.
      std::size_t length =
          name ? (count > 0 ? strnlen(name, std::size_t(count)) : std::strlen(name)) : 0;
      return printer->StartDocument(std::string(name ? name : "", length));
    }
    case NEWFRAME:
      return printer->EndPage();
    case ENDDOC:
      return printer->EndDocument();
    default:
      // 0 tells the program that the escape is not supported, as distinct from the negative codes
      // of a failure.
      return 0;
  }
}

void SetPrintFileName(HDC dc, const char* name) {
  // Null clears the name, so the next job is named after its document again.
  if (PrinterDevice* printer = PrinterOf(dc)) printer->fileName = name ? name : "";
}

PrintJobReport GetPrintJobReport(HDC dc) {
  PrinterDevice* printer = PrinterOf(dc);
  return printer ? printer->report : PrintJobReport{};
}

std::string PrinterDriverNames() { return DriverNames(); }

namespace platform_testing {
void SetSpoolerTimeLimit(int milliseconds) { gSpoolerTimeLimit = milliseconds; }
void SetSpoolerStartedHook(void (*hook)()) { gSpoolerStarted = hook; }
}  // namespace platform_testing
