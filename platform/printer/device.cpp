// Printer device contexts: a job's pages go to a temporary file, which ENDDOC moves to
// the output file (port FILE:) or hands to CUPS (any other port).
#include <platform/ascii.h>
#include <platform/cells.h>
#include <platform/process.h>
#include <platform/profile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "printer.h"

namespace printer {
namespace {

constexpr DriverInfo kDrivers[] = {
    {"PDF", "PDF.DRV", Format::kPdf, ".pdf"},
    {"PSCRIPT", "PSCRIPT.DRV", Format::kPostScript, ".ps"},
    {"TEXT", "TEXT.DRV", Format::kText, ".txt"},
};

bool SameWithoutCase(const std::string& a, const std::string& b) {
  return ascii::Equal(a, b);
}

std::string Expanded(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (path.rfind("~/", 0) == 0 && home) return std::string(home) + path.substr(1);
  return path;
}

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The message of an error the layer shows itself; the code then loses SP_NOTREPORTED.
int Reported(int code, const std::string& message) {
  MessageBox(GetActiveWindow(), message.c_str(), "Printing", MB_ICONEXCLAMATION);
  return code & ~SP_NOTREPORTED;
}

class PrinterDevice : public cells::Device {
 public:
  PrinterDevice(const DriverInfo& driver, std::string device, std::string port)
      : driver_(driver), device_(std::move(device)), port_(std::move(port)),
        settings_(LoadSettings(driver, device_.c_str())) {}
  ~PrinterDevice() override { Abandon(); }

  void Text(int x, int y, const char* text, int count) override {
    if (state_ == kPrinting) page_.push_back(Placed{x, y, std::string(text, std::size_t(count))});
  }
  TEXTMETRIC Metrics() const override { return MetricsOf(driver_.format, settings_); }
  int Caps(int index) const override { return CapsOf(driver_.format, settings_, index); }

  HDC handle = 0;

  int SetAbort(ABORTPROC procedure) {
    abort_ = procedure;
    return 1;
  }

  int StartDocument(const std::string& title) {
    if (state_ != kIdle) return SP_ERROR;
    title_ = title;
    toFile_ = SameWithoutCase(port_, "FILE:");
    if (!toFile_ && !process::InPath("lp"))
      return Reported(SP_ERROR, "Cannot print on " + device_ + " (" + port_ +
                                    "): CUPS is not installed; the program lp was not found.");
    std::string directory;
    if (toFile_) {
      target_ = Expanded(settings_.output);
      directory = DirectoryOf(target_);
    } else {
      const char* tmp = std::getenv("TMPDIR");
      directory = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = directory + "/.tarnview-print-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0)
      return Reported(errno == ENOSPC ? SP_OUTOFDISK : SP_ERROR,
                      "Cannot write the printer's output in " + directory + ": " +
                          std::strerror(errno) + ".");
    temporary_ = name.data();
    state_ = kPrinting;
    pages_ = 0;
    offsets_.assign(1, 0);
    written_ = 0;
    return Write(DocumentHead(driver_.format, settings_, title_)) ? 1 : Fail();
  }

  int EndPage() {
    if (state_ != kPrinting) return SP_ERROR;
    ++pages_;
    Section body = PageBody(driver_.format, settings_, page_, pages_);
    page_.clear();
    if (!Write(body)) return Fail();
    return Continue() ? 1 : Abort();
  }

  int EndDocument() {
    if (state_ != kPrinting) return SP_ERROR;
    if (!page_.empty()) {
      int result = EndPage();
      if (result < 0) return result;
    }
    if (!Continue()) return Abort();
    if (!Write(DocumentTail(driver_.format, pages_, offsets_, written_))) return Fail();
    // The temporary file was made private; the printout gets the permissions that any
    // file the user creates gets.
    if (toFile_) ::fchmod(fd_, 0666 & ~CurrentUmask());
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      fd_ = -1;
      return Fail();
    }
    fd_ = -1;
    state_ = kIdle;
    if (toFile_) {
      if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        Abandon();
        return Reported(SP_ERROR, "Cannot write " + target_ + ": " + reason + ".");
      }
      temporary_.clear();
      return 1;
    }
    process::Outcome outcome = process::Run({"lp", "-d", device_, "-t", title_, "--", temporary_}, "", false);
    Abandon();
    if (outcome.exitStatus != 0)
      return Reported(SP_ERROR, "The job for " + device_ + " was not accepted. " + outcome.error);
    return 1;
  }

 private:
  enum State { kIdle, kPrinting, kAbandoned };

  bool Write(const Section& section) {
    for (auto& [number, offset] : section.objects) {
      if (offsets_.size() <= std::size_t(number)) offsets_.resize(std::size_t(number) + 1, 0);
      offsets_[std::size_t(number)] = written_ + offset;
    }
    std::size_t done = 0;
    while (done < section.bytes.size()) {
      ssize_t n = ::write(fd_, section.bytes.data() + done, section.bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = errno;
        return false;
      }
      done += std::size_t(n);
    }
    written_ += done;
    return true;
  }

  bool Continue() { return !abort_ || abort_(handle, 0); }

  int Fail() {
    int code = error_ == ENOSPC ? SP_OUTOFDISK : SP_ERROR;
    Abandon();
    return code;
  }

  int Abort() {
    Abandon();
    return SP_APPABORT;
  }

  void Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    if (state_ == kPrinting) state_ = kAbandoned;
  }

  const DriverInfo& driver_;
  std::string device_, port_;
  Settings settings_;
  ABORTPROC abort_ = nullptr;
  State state_ = kIdle;
  bool toFile_ = true;
  std::string title_, target_, temporary_;
  int fd_ = -1;
  int error_ = 0;
  int pages_ = 0;
  std::vector<Placed> page_;
  std::vector<std::size_t> offsets_;
  std::size_t written_ = 0;
};

PrinterDevice* PrinterOf(HDC dc) { return dynamic_cast<PrinterDevice*>(cells::DeviceOf(dc)); }

}  // namespace

const DriverInfo* FindDriver(const char* name) {
  if (!name) return nullptr;
  std::string wanted = name;
  if (wanted.size() > 4 && SameWithoutCase(wanted.substr(wanted.size() - 4), ".DRV"))
    wanted.resize(wanted.size() - 4);
  for (const DriverInfo& driver : kDrivers)
    if (SameWithoutCase(wanted, driver.name)) return &driver;
  return nullptr;
}

Settings LoadSettings(const DriverInfo& driver, const char* device) {
  Settings settings;
  char text[512];
  std::string fallback = std::string("~/tarnview") + driver.extension;
  GetPrivateProfileString(device, "Output", fallback.c_str(), text, sizeof text, kSettingsFile);
  settings.output = text[0] ? text : fallback;
  GetPrivateProfileString(device, "Paper", "A4", text, sizeof text, kSettingsFile);
  settings.letter = SameWithoutCase(text, "Letter");
  int size = int(GetPrivateProfileInt(device, "FontSize", 10, kSettingsFile));
  settings.fontSize = size >= kMinFontSize && size <= kMaxFontSize ? size : 10;
  return settings;
}

void SaveSettings(const char* device, const Settings& settings) {
  WritePrivateProfileString(device, "Output", settings.output.c_str(), kSettingsFile);
  WritePrivateProfileString(device, "Paper", settings.letter ? "Letter" : "A4", kSettingsFile);
  WritePrivateProfileString(device, "FontSize", std::to_string(settings.fontSize).c_str(),
                            kSettingsFile);
}

}  // namespace printer

using namespace printer;

HDC CreateDC(const char* driver, const char* device, const char* port, const void*) {
  const DriverInfo* found = FindDriver(driver);
  if (!found || !device || !*device) return 0;
  auto printer = std::make_unique<PrinterDevice>(*found, device, port && *port ? port : "FILE:");
  PrinterDevice* created = printer.get();
  HDC dc = cells::CreateDeviceDC(std::move(printer));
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
    case SETABORTPROC: return printer->SetAbort(reinterpret_cast<ABORTPROC>(const_cast<void*>(in)));
    case STARTDOC: {
      const char* name = static_cast<const char*>(in);
      std::size_t length = name ? (count > 0 ? strnlen(name, std::size_t(count)) : std::strlen(name)) : 0;
      return printer->StartDocument(std::string(name ? name : "", length));
    }
    case NEWFRAME: return printer->EndPage();
    case ENDDOC: return printer->EndDocument();
    default: return 0;
  }
}
