// Modules, printer device contexts, the drivers' output and set-up, and the default
// printers when there is no WIN.INI.
#include <gtest/gtest.h>
#include <platform/headless.h>
#include <platform/profile.h>
#include <platform/user.h>
#include <resources/resources.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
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
    harness.SetProfileDirectory((root / "config").string());
    harness.SetWinIni((root / "config" / "WIN.INI").string());
  }
  ~Scratch() {
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(root);
  }
  void FakeProgram(const std::string& name, const std::string& script) {
    std::ofstream(root / "bin" / name) << "#!/bin/sh\n" << script;
    fs::permissions(root / "bin" / name, fs::perms::owner_all);
  }
  void OnlyFakePrograms() { setenv("PATH", (root / "bin").string().c_str(), 1); }
  void FakeProgramsFirst() { setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1); }
  // The output file of the device, set as the driver keeps it.
  fs::path Output(const char* device, const char* name) {
    fs::path path = root / name;
    WritePrivateProfileString(device, "Output", path.string().c_str(), "PRINTERS.INI");
    return path;
  }
};

// Prints pages of lines the way the viewer does: one line height apart from the top.
int PrintPages(HDC dc, const std::vector<std::vector<std::string>>& pages) {
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);
  int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  const char title[] = "WinTarnview - Boxes";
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
    {"Topic: Boxes", "", "\xC9\xCD\xCD\xBB Hello", "\xBA\xB0\xB2\xBA caf\x82", "\xC8\xCD\xCD\xBC"},
    {"Second page", "\xDA\xC4\xBF \xDB\xDC (a) \\ b"},
};

// A program with a main window that runs `onCommand` for every WM_COMMAND it takes.
HINSTANCE gInstance = 0;

void RunCommands(headless::Harness& harness, void (*onCommand)(HWND)) {
  static HINSTANCE instance;
  static void (*command)(HWND);
  instance = gInstance = harness.Instance(resources::Program());
  command = onCommand;
  harness.Start([] {
    WNDCLASS wc{0, DefWindowProc, 0, 0, instance, 0, 0, GetStockObject(WHITE_BRUSH), nullptr, "Main"};
    RegisterClass(&wc);
    HWND window = CreateWindow("Main", "Main", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                               CW_USEDEFAULT, 0, 0, 0, instance, 0);
    ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (GetMessage(&message, 0, 0, 0))
      if (message.message == WM_COMMAND) command(window);
      else DispatchMessage(&message);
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
  scratch.FakeProgram("lpstat", "[ \"$1\" = -e ] || exit 1\nprintf 'office\\nbad,name\\nlab_2\\n'\n");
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

TEST(Printers, PdfReadsBackAsThePrintedTextWithBoxesDrawn) {
  Scratch scratch;
  fs::path output = scratch.Output("PDF Printer", "out.pdf");
  HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  ASSERT_NE(dc, HDC(0));
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 7700);  // A4 inside half-inch margins, in 1/10 pt
  EXPECT_GT(PrintPages(dc, kBoxPages), 0);
  DeleteDC(dc);
  std::string pdf = Slurp(output);
  ASSERT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(pdf.find(" l S"), std::string::npos);   // the lines of the boxes
  EXPECT_NE(pdf.find(" re f"), std::string::npos);  // blocks and shading
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  fs::path text = scratch.root / "out.txt";
  std::string command = "pdftotext -layout '" + output.string() + "' '" + text.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string read = Slurp(text);
  for (const char* expected : {"Topic: Boxes", "Hello", "café", "Second page", "(a) \\ b"})
    EXPECT_NE(read.find(expected), std::string::npos) << expected << " in:\n" << read;
  EXPECT_EQ(read.find("\xE2\x95\x94"), std::string::npos);  // ╔ is drawn, not a character
  EXPECT_EQ(std::count(read.begin(), read.end(), '\f'), 2);  // two pages
}

TEST(Printers, PostScriptAndTextJobs) {
  Scratch scratch;
  fs::path postscript = scratch.Output("PostScript Printer", "out.ps");
  HDC dc = CreateDC("PSCRIPT.DRV", "PostScript Printer", "FILE:", nullptr);
  EXPECT_GT(PrintPages(dc, kBoxPages), 0);
  DeleteDC(dc);
  std::string ps = Slurp(postscript);
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_NE(ps.find("%%Page: 2 2"), std::string::npos);
  EXPECT_NE(ps.find("(Topic: Boxes) show"), std::string::npos);
  EXPECT_NE(ps.find("\\(a\\) \\\\ b) show"), std::string::npos);
  EXPECT_NE(ps.find("lineto stroke"), std::string::npos);
  EXPECT_NE(ps.find("%%Pages: 2\n%%EOF"), std::string::npos);

  fs::path text = scratch.Output("Text Printer", "out.txt");
  dc = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
  EXPECT_GT(PrintPages(dc, kBoxPages), 0);
  DeleteDC(dc);
  EXPECT_EQ(Slurp(text), "Topic: Boxes\n\n╔══╗ Hello\n║░▓║ café\n╚══╝\n\fSecond page\n┌─┐ █▄ (a) \\ b\n");
  // The output file is the user's like any other, not private as its temporary was.
  mode_t mask = ::umask(022);
  dc = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
  EXPECT_GT(PrintPages(dc, kBoxPages), 0);
  DeleteDC(dc);
  ::umask(mask);
  EXPECT_EQ(fs::status(text).permissions(), fs::perms(0644));
}

TEST(Printers, AbandonedJobLeavesNoFile) {
  Scratch scratch;
  fs::path output = scratch.Output("PDF Printer", "out.pdf");
  static int calls;
  calls = 0;
  HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  SetAbortProc(dc, [](HDC, int) -> BOOL { return ++calls < 2; });
  EXPECT_EQ(PrintPages(dc, {{"one"}, {"two"}, {"three"}}), SP_APPABORT);
  EXPECT_EQ(calls, 2);  // between the pages
  DeleteDC(dc);
  // A job dropped before ENDDOC leaves nothing either.
  dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  Escape(dc, STARTDOC, 4, "Gone", nullptr);
  TextOut(dc, 0, 0, "x", 1);
  Escape(dc, NEWFRAME, 0, nullptr, nullptr);
  DeleteDC(dc);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(scratch.root))
    if (entry.is_regular_file()) left.push_back(entry.path());
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_EQ(CreateDC("NOSUCH", "PDF Printer", "FILE:", nullptr), HDC(0));
  EXPECT_EQ(CreateDC("", "", "", nullptr), HDC(0));
}

TEST(Printers, CupsPortsGoThroughLpAndLpMissingIsReported) {
  Scratch scratch;
  auto& h = scratch.harness;
  static std::function<void()> job;
  static int result;
  RunCommands(h, [](HWND) { job(); });
  job = [] {
    HDC dc = CreateDC("PSCRIPT", "office", "LPT1:", nullptr);
    result = PrintPages(dc, {{"to the spooler"}});
    DeleteDC(dc);
  };
  scratch.OnlyFakePrograms();  // no lp at all
  h.Command(0, 1);
  ASSERT_NE(h.OpenMessageBox(), nullptr);
  EXPECT_NE(h.OpenMessageBox()->text.find("lp was not found"), std::string::npos);
  h.AnswerMessageBox();
  EXPECT_EQ(result, SP_ERROR & ~SP_NOTREPORTED);  // a general error, already reported

  scratch.FakeProgram("lp", "printf '%s|' \"$@\" > \"$0.args\"\ncp \"$6\" \"$0.job\"\n");
  scratch.FakeProgramsFirst();
  h.Command(0, 1);
  EXPECT_GT(result, 0);
  std::string args = Slurp(scratch.root / "bin" / "lp.args");
  std::size_t last = args.rfind('|', args.size() - 2) + 1;
  EXPECT_EQ(args.substr(0, last), "-d|office|-t|WinTarnview - Boxes|--|");
  EXPECT_NE(Slurp(scratch.root / "bin" / "lp.job").find("(to the spooler) show"), std::string::npos);
  EXPECT_FALSE(fs::exists(args.substr(last, args.size() - 1 - last)));  // the spool file is gone

  scratch.FakeProgram("lp", "exit 1\n");
  h.Command(0, 1);
  ASSERT_NE(h.OpenMessageBox(), nullptr);
  EXPECT_NE(h.OpenMessageBox()->text.find("not accepted"), std::string::npos);
  h.AnswerMessageBox();
  EXPECT_EQ(result, SP_ERROR & ~SP_NOTREPORTED);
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
  EXPECT_EQ(h.ItemText(10), "~/tarnview.pdf");
  EXPECT_TRUE(h.Checked(11));
  EXPECT_EQ(h.ItemText(13), "10");
  std::string output = (scratch.root / "letter.pdf").string();
  SetDlgItemText(h.OpenDialog(), 10, output.c_str());
  h.PressButton(12);  // Letter
  SetDlgItemText(h.OpenDialog(), 13, "99");
  h.Key(VK_RETURN);
  ASSERT_NE(h.OpenMessageBox(), nullptr);  // out of range: the dialog stays
  h.AnswerMessageBox();
  SetDlgItemText(h.OpenDialog(), 13, "12");
  h.Key(VK_RETURN);
  EXPECT_EQ(h.OpenDialog(), HWND(0));
  HDC dc = CreateDC("PDF", "PDF Printer", "FILE:", nullptr);
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);
  EXPECT_EQ(metrics.tmHeight, 144);              // 12 pt at 1.2 lines
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 7200);   // Letter inside half-inch margins
  EXPECT_GT(PrintPages(dc, {{"on letter"}}), 0);
  DeleteDC(dc);
  EXPECT_TRUE(fs::exists(output));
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
  fs::path output = scratch.Output("PDF Printer", "cancelled.pdf");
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
  EXPECT_FALSE(fs::exists(output));
  HWND main = GetActiveWindow();
  EXPECT_TRUE(IsWindowEnabled(main));
}

}  // namespace
