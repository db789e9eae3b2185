// SPDX-License-Identifier: MIT
// Modules, printer device contexts, the drivers' output and set-up, and the default
// printers when there is no WIN.INI.
#include <gtest/gtest.h>
#include <platform/headless/headless.h>
#include <platform/kernel/kernel_testing.h>
#include <platform/kernel/oem.h>
#include <platform/printer/printer.h>
#include <platform/kernel/profile.h>
#include <platform/user/user.h>
#include <resources/resources.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder with the profile directory and a bin directory for fake programs;
// PATH and the harness's profile settings are put back afterwards.
struct Scratch {
  fs::path root;
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  headless::Harness harness{80, 25};
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-print-XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "bin");
    fs::create_directories(root / "out");
    harness.SetProfileDirectory((root / "config").string());
    harness.SetWinIni((root / "config" / "WIN.INI").string());
  }
  ~Scratch() {
    setenv("PATH", oldPath.c_str(), 1);
    platform_testing::SetSpoolerTimeLimit(60000);
    platform_testing::SetSpoolerStartedHook(nullptr);
    platform_testing::SetDrawingModule(nullptr);
    fs::remove_all(root);
  }
  void FakeProgram(const std::string& name, const std::string& script) {
    std::ofstream(root / "bin" / name) << "#!/bin/sh\n" << script;
    fs::permissions(root / "bin" / name, fs::perms::owner_all);
  }
  void OnlyFakePrograms() { setenv("PATH", (root / "bin").string().c_str(), 1); }
  void FakeProgramsFirst() { setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1); }
  // The device's printouts go to `folder` (the scratch folder's "out" by default).
  fs::path Folder(const char* device, const fs::path& folder = {}) {
    fs::path path = folder.empty() ? root / "out" : folder;
    WritePrivateProfileString(device, "Folder", path.string().c_str(), "PRINTERS.INI");
    return path;
  }
  std::vector<std::string> Files(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Prints pages of lines the way the viewer does: one line height apart from the top.
int PrintPages(HDC dc, const std::vector<std::vector<std::string>>& pages) {
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);
  int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  const char title[] = "WinTarnview - Boxes \x0E";
  SetPrintFileName(dc, "Boxes");
  int result = Escape(dc, STARTDOC, int(sizeof title - 1), title, nullptr);
  if (result <= 0) return result;
  for (const auto& page : pages) {
    for (std::size_t i = 0; i < page.size(); ++i)
      TextOut(dc, 0, int(i) * lineHeight, page[i].c_str(), int(page[i].size()));
    result = Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    if (result < 0) return result;
  }
  return Escape(dc, ENDDOC, 0, nullptr, nullptr);
}

const std::vector<std::vector<std::string>> kBoxPages = {
    {"Topic: Boxes", "", "\xC9\xCD\xCD\xBB Hello \x01\x0D\x7F", "\xBA\xB0\xB2\xBA caf\x82",
     "\xC8\xCD\xCD\xBC"},
    {"Second page", "\xDA\xC4\xBF \xDB\xDC (a) \\ b"},
};

// Every CP437 byte but NUL, 32 to a line, and the UTF-8 of the glyphs each line shows.
std::vector<std::string> AllGlyphLines(std::vector<std::string>* utf8) {
  std::vector<std::string> lines;
  for (int first = 0; first < 256; first += 32) {
    std::string line;
    for (int b = std::max(first, 1); b < first + 32; ++b) line += char(b);
    lines.push_back(line);
    if (!utf8) continue;
    std::string text;
    for (char c : line) {
      char encoded[kUtf8MaxBytes];
      text.append(encoded, std::size_t(EncodeUtf8(OemGlyph(static_cast<BYTE>(c)), encoded)));
    }
    utf8->push_back(text);
  }
  return lines;
}

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// A program with a main window that runs `onCommand` for every WM_COMMAND it takes.
HINSTANCE gInstance = 0;

void RunCommands(headless::Harness& harness, void (*onCommand)(HWND)) {
  static HINSTANCE instance;
  static void (*command)(HWND);
  instance = gInstance = harness.Instance(resources::Program());
  command = onCommand;
  harness.Start([] {
    WNDCLASS wc{0,       DefWindowProc, 0, 0, instance, 0, 0, GetStockObject(WHITE_BRUSH),
                nullptr, "Main"};
    RegisterClass(&wc);
    HWND window = CreateWindow("Main", "Main", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT,
                               0, 0, 0, instance, 0);
    ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (GetMessage(&message, 0, 0, 0))
      if (message.message == WM_COMMAND)
        command(window);
      else
        DispatchMessage(&message);
    return 0;
  });
}

TEST(Modules, BuiltInDriversAreFoundByFileName) {
  HINSTANCE module = LoadLibrary("PSCRIPT.DRV");
  EXPECT_GE(module, 32u);
  EXPECT_EQ(LoadLibrary("c:\\windows\\pscript.drv"), module);
  EXPECT_NE(GetProcAddress(module, "DEVICEMODE"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "ExtDeviceMode"), nullptr);
  EXPECT_GE(LoadLibrary("PDF.DRV"), 32u);
  EXPECT_GE(LoadLibrary("text.drv"), 32u);
  EXPECT_LT(LoadLibrary("NOSUCH.DRV"), 32u);
  EXPECT_LT(LoadLibrary("PSCRIPT"), 32u);
  FreeLibrary(module);
  FreeLibrary(module);
  EXPECT_EQ(GetProcAddress(module, "DEVICEMODE"), nullptr);  // no longer loaded
}

TEST(Printers, DefaultsWithoutWinIniListBuiltInAndCupsPrinters) {
  Scratch scratch;
  scratch.FakeProgram("lpstat",
                      "[ \"$1\" = -e ] || exit 1\nprintf 'office\\nbad,name\\nlab_2\\n'\n");
  scratch.OnlyFakePrograms();
  char names[512];
  int length = GetProfileString("devices", nullptr, "", names, sizeof names);
  const char expected[] = "PDF Printer\0PostScript Printer\0Text Printer\0office\0lab_2\0";
  EXPECT_EQ(std::string(names, std::size_t(length)), std::string(expected, sizeof expected - 1));
  char value[80];
  GetProfileString("devices", "office", "", value, sizeof value);
  EXPECT_STREQ(value, "PSCRIPT,LPT1:");
  GetProfileString("windows", "device", ",,,", value, sizeof value);
  EXPECT_STREQ(value, "PDF Printer,PDF,FILE:");

  fs::create_directories(scratch.root / "config");
  std::ofstream(scratch.root / "config" / "WIN.INI") << "[windows]\nload=\n";
  GetProfileString("windows", "device", ",,,", value, sizeof value);
  EXPECT_STREQ(value, ",,,");  // a WIN.INI of one's own is read as it is
}

// Every glyph reaches the PDF as text in the embedded font, and the PDF carries the title.
TEST(Printers, PdfHoldsEveryCp437GlyphAndItsTitle) {
  Scratch scratch;
  fs::path folder = scratch.Folder("PDF Printer");
  HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  ASSERT_NE(dc, HDC(0));
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 7700);  // A4 inside half-inch margins, in 1/10 pt
  std::vector<std::string> utf8;
  std::vector<std::string> lines = AllGlyphLines(&utf8);
  std::vector<std::vector<std::string>> pages = kBoxPages;
  pages[1].insert(pages[1].end(), lines.begin(), lines.end());
  EXPECT_GT(PrintPages(dc, pages), 0);
  EXPECT_EQ(GetPrintJobReport(dc).outputFile, (folder / "Boxes.pdf").string());
  DeleteDC(dc);
  fs::path pdf = folder / "Boxes.pdf";
  ASSERT_EQ(Slurp(pdf).rfind("%PDF-", 0), 0u);
  if (!Have("pdftotext") || !Have("pdfinfo")) GTEST_SKIP() << "poppler-utils is missing";
  std::string read = Capture("pdftotext -layout '" + pdf.string() + "' -");
  for (const char* expected :
       {"Topic: Boxes", "╔══╗ Hello ☺♪⌂", "║░▓║ café", "╚══╝", "Second page", "┌─┐ █▄ (a) \\ b"})
    EXPECT_NE(read.find(expected), std::string::npos) << expected << " in:\n" << read;
  // pdftotext gives no-break space (0xFF) and space alike; the rest must be each glyph.
  for (std::string line : utf8) {
    for (std::size_t at; (at = line.find("\xC2\xA0")) != std::string::npos;)
      line.replace(at, 2, " ");
    std::string trimmed = line.substr(0, line.find_last_not_of(' ') + 1);
    EXPECT_NE(read.find(trimmed), std::string::npos) << trimmed;
  }
  EXPECT_EQ(std::count(read.begin(), read.end(), '\f'), 2);  // two pages
  std::string info = Capture("pdfinfo '" + pdf.string() + "'");
  std::size_t title = info.find("Title:");
  ASSERT_NE(title, std::string::npos) << info;
  std::string titleLine = info.substr(title, info.find('\n', title) - title);
  EXPECT_EQ(titleLine.substr(titleLine.find_first_not_of(' ', 6)), "WinTarnview - Boxes ♫");
}

TEST(Printers, PostScriptAndTextJobs) {
  Scratch scratch;
  fs::path folder = scratch.Folder("PostScript Printer");
  HDC dc = CreateDC("PSCRIPT.DRV", "PostScript Printer", "FILE:", nullptr);
  EXPECT_GT(PrintPages(dc, kBoxPages), 0);
  DeleteDC(dc);
  std::string ps = Slurp(folder / "Boxes.ps");
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_NE(ps.find("%%Title: WinTarnview - Boxes ♫"), std::string::npos);
  EXPECT_NE(ps.find("%%Pages: 2"), std::string::npos);
  EXPECT_NE(ps.find("DejaVuSansMono"), std::string::npos);  // the font is embedded

  scratch.Folder("Text Printer");
  dc = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
  EXPECT_GT(PrintPages(dc, kBoxPages), 0);
  DeleteDC(dc);
  EXPECT_EQ(Slurp(folder / "Boxes.txt"),
            "Topic: Boxes\n\n╔══╗ Hello ☺♪⌂\n║░▓║ café\n╚══╝\n\fSecond page\n┌─┐ █▄ (a) \\ b\n");
}

// A FILE: printout is a new file: a taken name gets a number, nothing of the user's is
// replaced, and the file gets the permissions that any file the user creates gets.
TEST(Printers, FilePrintoutsNeverReplaceAFile) {
  Scratch scratch;
  fs::path folder = scratch.Folder("Text Printer");
  std::ofstream(folder / "Boxes (3).txt") << "mine";
  fs::create_symlink(scratch.root / "elsewhere.txt", folder / "Boxes (5).txt");
  mode_t mask = ::umask(022);
  std::vector<std::string> written;
  for (int k = 0; k < 4; ++k) {
    HDC dc = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
    EXPECT_GT(PrintPages(dc, {{"copy"}}), 0);
    written.push_back(fs::path(GetPrintJobReport(dc).outputFile).filename());
    DeleteDC(dc);
  }
  ::umask(mask);
  EXPECT_EQ(written, (std::vector<std::string>{"Boxes.txt", "Boxes (2).txt", "Boxes (4).txt",
                                               "Boxes (6).txt"}));
  EXPECT_FALSE(fs::exists(scratch.root / "elsewhere.txt"));  // a link to nowhere is a taken name
  EXPECT_EQ(Slurp(folder / "Boxes (3).txt"), "mine");
  EXPECT_EQ(Slurp(folder / "Boxes (4).txt"), "copy\n");
  EXPECT_EQ(fs::status(folder / "Boxes (4).txt").permissions(), fs::perms(0644));

  // A name is made safe for a file: no folder in it, not hidden.
  HDC dc = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
  SetPrintFileName(dc, "../a/b \x0D");
  Escape(dc, STARTDOC, 1, "x", nullptr);
  TextOut(dc, 0, 0, "y", 1);
  EXPECT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetPrintJobReport(dc).outputFile, (folder / "-a-b ♪.txt").string());
  DeleteDC(dc);

  // Settings from before named an output file: its folder takes the printouts now.
  WritePrivateProfileString("Old Text", "Output", (folder / "old.txt").c_str(), "PRINTERS.INI");
  dc = CreateDC("TEXT", "Old Text", "FILE:", nullptr);
  EXPECT_GT(PrintPages(dc, {{"old"}}), 0);
  EXPECT_EQ(GetPrintJobReport(dc).outputFile, (folder / "Boxes (7).txt").string());
  DeleteDC(dc);
}

// A job that cannot be written says why, leaves no file, and keeps what was there.
TEST(Printers, FailedAndAbandonedJobsLeaveNoFile) {
  Scratch scratch;
  fs::path folder = scratch.Folder("PDF Printer");
  static int calls;
  calls = 0;
  HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  SetAbortProc(dc, [](HDC, int) -> BOOL { return ++calls < 2; });
  EXPECT_EQ(PrintPages(dc, {{"one"}, {"two"}, {"three"}}), SP_APPABORT);
  EXPECT_EQ(calls, 2);  // between the pages
  EXPECT_EQ(GetPrintJobReport(dc).reason, "");
  DeleteDC(dc);
  // A job dropped before ENDDOC leaves nothing either.
  dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  Escape(dc, STARTDOC, 4, "Gone", nullptr);
  TextOut(dc, 0, 0, "x", 1);
  Escape(dc, NEWFRAME, 0, nullptr, nullptr);
  DeleteDC(dc);
  // The disk fills up while the document is written.
  platform_testing::FailNthAtomicWrite(1, ENOSPC);
  dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  EXPECT_EQ(PrintPages(dc, {{"full"}}), SP_OUTOFDISK);
  platform_testing::FailNthAtomicWrite(0, 0);
  EXPECT_EQ(GetPrintJobReport(dc).reason,
            "Cannot write " + (folder / "Boxes.pdf").string() + ": No space left on device.");
  DeleteDC(dc);
  EXPECT_TRUE(scratch.Files(folder).empty()) << scratch.Files(folder).front();
  // A folder that is not there.
  scratch.Folder("PDF Printer", scratch.root / "missing");
  dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  EXPECT_EQ(PrintPages(dc, {{"nowhere"}}), SP_ERROR);
  EXPECT_EQ(GetPrintJobReport(dc).reason, "Cannot write the printout in " +
                                              (scratch.root / "missing").string() +
                                              ": No such file or directory.");
  DeleteDC(dc);
  EXPECT_EQ(CreateDC("NOSUCH", "PDF Printer", "FILE:", nullptr), HDC(0));
  EXPECT_EQ(CreateDC("", "", "", nullptr), HDC(0));
}

// Without its drawing module a PDF or PostScript job fails at its start, says which file
// could not be loaded and why, and leaves no file; plain text needs no module.
TEST(Printers, AMissingDrawingModuleFailsTheJobWithItsReason) {
  Scratch scratch;
  fs::path folder = scratch.Folder("PDF Printer");
  std::ofstream(scratch.root / "not-a-library.so") << "text";
  const struct {
    fs::path module;
    std::string words;
  } kCases[] = {
      {scratch.root / "none" / "printer-drawing.so", "cannot open shared object file"},
      {scratch.root / "not-a-library.so", "too short"},
  };
  for (const auto& test : kCases) {
    platform_testing::SetDrawingModule(test.module.c_str());
    HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    EXPECT_EQ(metrics.tmHeight, 116);  // the font's own sizes at 10 pt
    EXPECT_EQ(PrintPages(dc, kBoxPages), SP_ERROR);
    std::string reason = GetPrintJobReport(dc).reason;
    EXPECT_EQ(reason.rfind("The PDF and PostScript drivers cannot be loaded from " +
                               test.module.string() + ": ",
                           0),
              0u)
        << reason;
    EXPECT_NE(reason.find(test.words), std::string::npos) << reason;
    DeleteDC(dc);
  }
  scratch.Folder("Text Printer");
  HDC text = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
  EXPECT_GT(PrintPages(text, kBoxPages), 0);
  DeleteDC(text);
  EXPECT_EQ(scratch.Files(folder), std::vector<std::string>{"Boxes.txt"});
  // The places a program looks in give the module back.
  platform_testing::SetDrawingModule(nullptr);
  HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  EXPECT_GT(PrintPages(dc, kBoxPages), 0);
  DeleteDC(dc);
  EXPECT_TRUE(fs::exists(folder / "Boxes.pdf"));
}

// The stand-in lp writes its arguments and its input beside itself.
constexpr const char* kRecordingLp = "printf '%s|' \"$@\" > \"$0.args\"\ncat > \"$0.job\"\n";

TEST(Printers, CupsJobsGoToLpWhichMustBeThereAndAcceptThem) {
  Scratch scratch;
  auto print = [] {
    HDC dc = CreateDC("PSCRIPT", "office", "LPT1:", nullptr);
    int result = PrintPages(dc, {{"to the spooler"}});
    std::string reason = GetPrintJobReport(dc).reason;
    DeleteDC(dc);
    return std::to_string(result) + " " + reason;
  };
  scratch.OnlyFakePrograms();  // no lp at all
  EXPECT_EQ(print(),
            "-1 Cannot print on office (LPT1:): CUPS is not installed; the program lp "
            "was not found.");

  scratch.FakeProgram("lp", kRecordingLp);
  scratch.FakeProgramsFirst();
  EXPECT_EQ(print(), "1 ");
  EXPECT_EQ(Slurp(scratch.root / "bin" / "lp.args"), "-d|office|-t|WinTarnview - Boxes \x0E|");
  EXPECT_EQ(Slurp(scratch.root / "bin" / "lp.job").rfind("%!PS-Adobe-3.0", 0), 0u);

  scratch.FakeProgram(
      "lp", "cat >/dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n");
  EXPECT_EQ(print(),
            "-1 The job for office was not accepted: lp: The printer or class does not exist.");
  scratch.FakeProgram("lp", "exit 3\n");
  EXPECT_EQ(print(), "-1 The job for office was not accepted: lp failed with exit status 3.");
}

// lp runs beside the job's abort procedure: an abort ends it at once, and a job that lp had
// queued already is cancelled; an lp that does not finish within the limit is ended.
TEST(Printers, SlowLpIsEndedOnAbortAndAfterTheTimeLimit) {
  Scratch scratch;
  scratch.FakeProgramsFirst();
  std::string marker = (scratch.root / "bin" / "lp.done").string();
  scratch.FakeProgram("cancel", "printf '%s|' \"$@\" > \"$0.args\"\n");
  static bool started, stop;
  platform_testing::SetSpoolerStartedHook([] { started = true; });
  auto print = [&](bool abortOnStart) {
    started = stop = false;
    HDC dc = CreateDC("PSCRIPT", "office", "LPT1:", nullptr);
    static bool abortNow;
    abortNow = abortOnStart;
    SetAbortProc(dc, [](HDC, int) -> BOOL { return !(abortNow && started); });
    auto begin = std::chrono::steady_clock::now();
    int result = PrintPages(dc, {{"slow"}});
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::string reason = GetPrintJobReport(dc).reason;
    DeleteDC(dc);
    EXPECT_LT(seconds, 4.0);
    EXPECT_TRUE(started);
    return std::to_string(result) + " " + reason;
  };
  // Nothing queued yet: the abort ends lp (and the sleep it started) and nothing is queued.
  scratch.FakeProgram("lp", "cat >/dev/null\nsleep 20\ntouch '" + marker + "'\n");
  EXPECT_EQ(print(true), "-2 ");
  // Queued already: cancelled with CUPS' own cancel.
  scratch.FakeProgram("lp",
                      "cat >/dev/null\necho 'request id is office-7 (1 file(s))'\nsleep 20\n"
                      "touch '" +
                          marker + "'\n");
  EXPECT_EQ(print(true), "-2 ");
  EXPECT_EQ(Slurp(scratch.root / "bin" / "cancel.args"), "office-7|");
  fs::remove(scratch.root / "bin" / "cancel.args");
  // The time limit, here shortened: lp's own words are passed on.
  platform_testing::SetSpoolerTimeLimit(300);
  scratch.FakeProgram("lp",
                      "cat >/dev/null\necho 'lp: Unable to connect to server' >&2\nsleep 20\n"
                      "touch '" +
                          marker + "'\n");
  EXPECT_EQ(print(false),
            "-1 lp did not take the job for office within 1 second: lp: Unable to "
            "connect to server.");
  EXPECT_FALSE(fs::exists(scratch.root / "bin" / "cancel.args"));  // no request id, no cancel
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(marker));  // every lp was ended, its sleep too
}

TEST(Printers, DeviceModeDialogKeepsTheSettings) {
  Scratch scratch;
  auto& h = scratch.harness;
  RunCommands(h, [](HWND window) {
    HINSTANCE driver = LoadLibrary("PDF.DRV");
    auto setup = reinterpret_cast<DEVICEMODEPROC>(GetProcAddress(driver, "DEVICEMODE"));
    setup(window, driver, "PDF Printer", "FILE:");
    FreeLibrary(driver);
  });
  h.Command(0, 1);
  ASSERT_EQ(h.OpenDialogName(), "PRINTERSETUP");
  EXPECT_EQ(h.ItemText(10).rfind('/', 0), 0u);  // the documents folder, or the home folder
  EXPECT_TRUE(h.Checked(11));
  EXPECT_EQ(h.ItemText(13), "10");
  fs::path folder = scratch.root / "letter";
  fs::create_directories(folder);
  SetDlgItemText(h.OpenDialog(), 10, folder.c_str());
  h.PressButton(12);  // Letter
  SetDlgItemText(h.OpenDialog(), 13, "99");
  h.Key(VK_RETURN);
  ASSERT_NE(h.OpenMessageBox(), nullptr);  // out of range: the dialog stays
  h.AnswerMessageBox();
  SetDlgItemText(h.OpenDialog(), 13, "12");
  // Settings that cannot be saved say why, and the dialog stays.
  platform_testing::FailNthAtomicWrite(1, EACCES);
  h.Key(VK_RETURN);
  platform_testing::FailNthAtomicWrite(0, 0);
  ASSERT_NE(h.OpenMessageBox(), nullptr);
  EXPECT_EQ(h.OpenMessageBox()->text, "Cannot save the printer settings to " +
                                          (scratch.root / "config" / "PRINTERS.INI").string() +
                                          ": Permission denied.");
  h.AnswerMessageBox();
  EXPECT_EQ(h.OpenDialogName(), "PRINTERSETUP");
  h.Key(VK_RETURN);
  EXPECT_EQ(h.OpenDialog(), HWND(0));
  HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);
  EXPECT_EQ(metrics.tmHeight, 140);             // 12 pt in the font's ascent and descent
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 7200);  // Letter inside half-inch margins
  EXPECT_GT(PrintPages(dc, {{"on letter"}}), 0);
  DeleteDC(dc);
  EXPECT_TRUE(fs::exists(folder / "Boxes.pdf"));
}

// The Printing dialog and abort procedure as a program writes them: Cancel (here Escape,
// typed ahead) is met while the first page is written, and the job is abandoned.
HWND gPrinting = 0;
bool gAborted = false;

BOOL PrintingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_COMMAND) return FALSE;
  gAborted = true;
  EnableWindow(GetParent(dialog), TRUE);
  DestroyWindow(dialog);
  gPrinting = 0;
  return TRUE;
}

BOOL PumpingAbortProc(HDC, int) {
  MSG message;
  while (!gAborted && PeekMessage(&message, 0, 0, 0, PM_REMOVE))
    if (!gPrinting || !IsDialogMessage(gPrinting, &message)) {
      TranslateMessage(&message);
      DispatchMessage(&message);
    }
  return !gAborted;
}

TEST(Printers, CancelInThePrintingDialogAbandonsTheJob) {
  Scratch scratch;
  auto& h = scratch.harness;
  fs::path folder = scratch.Folder("PDF Printer");
  static int result;
  RunCommands(h, [](HWND window) {
    HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
    EnableWindow(window, FALSE);
    gAborted = false;
    gPrinting = CreateDialog(gInstance, "PRINTBOX", window, PrintingProc);
    SetAbortProc(dc, PumpingAbortProc);
    result = PrintPages(dc, {{"one"}, {"two"}, {"three"}});
    if (!gAborted) {
      EnableWindow(window, TRUE);
      DestroyWindow(gPrinting);
    }
    DeleteDC(dc);
  });
  h.Command(0, 1, "key Escape");
  EXPECT_EQ(result, SP_APPABORT);
  EXPECT_TRUE(gAborted);
  EXPECT_EQ(h.OpenDialog(), HWND(0));
  EXPECT_TRUE(scratch.Files(folder).empty());
  HWND main = GetActiveWindow();
  EXPECT_TRUE(IsWindowEnabled(main));
}

}  // namespace
