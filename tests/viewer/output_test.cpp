// Paste Topic, Print Topic and Printer Setup, with the printer table from WIN.INI.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "fixture.h"
#include "output/paste.h"
#include "output/print.h"
#include "output/printer_table.h"
#include "platform/profile.h"

namespace {

const char* const kGuide =
    ".database guide\n"
    ".topic h.contents\n"
    ":nFrozen title\n"
    ":z 2\n"
    "frozen one\n"
    "frozen two\n"
    "line three\n"
    "café four\n";

// What Paste writes for the guide's topic: the frozen lines are left out, and é stays the
// OEM byte 0x82.
const std::string kGuidePaste = "Topic: Frozen title\r\n\r\nline three\r\ncaf\x82 four\r\n";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A viewer whose WIN.INI is `winIni`, showing the topic of `source`.
class OutputRun : public ViewerRun {
 public:
  explicit OutputRun(const std::string& winIni, const std::string& source = kGuide) {
    root_ = TestDirectory();
    BuildHelp(root_ / "help" / "guide.hlp", source);
    WriteText(ProfileDirectory() / "WIN.INI", winIni);
    Harness().SetWinIni((ProfileDirectory() / "WIN.INI").string());
    Start((root_ / "help").string().c_str());
  }
  ~OutputRun() {
    Quit();
    FreePrinterTable();
  }
  fs::path Root() const { return root_; }
  void Command(int id, const std::string& typedAhead = "") {
    Harness().Command(Window(), id, typedAhead);
  }
  // The box that is open: its text, then it is answered.
  std::string TakeBox() {
    const auto* box = Harness().OpenMessageBox();
    if (!box) return "(no box)";
    std::string text = box->text + " | " + box->caption + " | " + std::to_string(box->type);
    Harness().AnswerMessageBox();
    return text;
  }

 private:
  fs::path root_;
};

std::string Box(const std::string& text, const std::string& caption, UINT type) {
  return text + " | " + caption + " | " + std::to_string(type);
}

const std::string kPdfWinIni =
    "[windows]\ndevice=PDF Printer,PDF,FILE:\n"
    "[devices]\nPDF Printer=PDF,FILE:\nText Printer=TEXT,FILE:\noffice=PSCRIPT,LPT1:\n";

// ---- Paste Topic --------------------------------------------------------------------

// Paste goes to `file` in the mode (105 overwrite, 106 append).
void PasteToFile(const fs::path& file, std::int16_t mode) {
  std::snprintf(ViewerSettings.pasteFile, sizeof ViewerSettings.pasteFile, "%s",
                file.string().c_str());
  ViewerSettings.pasteDest = 103;
  ViewerSettings.pasteMode = mode;
}

TEST(PasteTopic, FileOverwriteAppendAndFrozenLines) {
  OutputRun viewer(kPdfWinIni);
  fs::path file = viewer.Root() / "paste.txt";
  PasteToFile(file, 105);
  viewer.Command(140);
  viewer.Command(140);
  EXPECT_EQ(Slurp(file), kGuidePaste);  // overwritten, not added to

  ViewerSettings.pasteMode = 106;
  viewer.Command(140);
  viewer.Command(140);
  EXPECT_EQ(Slurp(file), kGuidePaste + kGuidePaste + kGuidePaste);

  // Frozen counts out of range: at or below 0 every line, at or past the end none.
  ViewerSettings.pasteMode = 105;
  const std::string head = "Topic: Frozen title\r\n\r\n";
  const std::string all = "frozen one\r\nfrozen two\r\nline three\r\ncaf\x82 four\r\n";
  struct Case {
    std::int16_t frozen;
    std::string expected;
  };
  for (const Case& c : {Case{-1, head + all}, Case{0, head + all}, Case{3, head + "caf\x82 four\r\n"},
                        Case{4, head}, Case{9, head}}) {
    CurrentTopic.frozenLineCount = c.frozen;
    viewer.Command(140);
    EXPECT_EQ(Slurp(file), c.expected) << c.frozen;
  }
  CurrentTopic.frozenLineCount = 2;
  CurrentTopic.title[0] = '\0';
  viewer.Command(140);
  EXPECT_EQ(Slurp(file), "Topic: Tarnview for Windows\r\n\r\nline three\r\ncaf\x82 four\r\n");
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
}

TEST(PasteTopic, FileThatCannotBeOpened) {
  OutputRun viewer(kPdfWinIni);
  for (const fs::path& file :
       {viewer.Root() / "missing.txt", viewer.Root() / "no" / "such" / "dir.txt"}) {
    PasteToFile(file, file.filename() == "missing.txt" ? 106 : 105);
    viewer.Command(140);
    EXPECT_EQ(viewer.TakeBox(),
              Box("Unable to open file: " + file.string() + ".\nPaste failed.", "Error",
                  MB_ICONHAND));
    EXPECT_FALSE(fs::exists(file));  // append mode does not create the file
  }
}

// A topic of 300 lines, 12,000 bytes of paste text, held in blocks of its own.
std::vector<HGLOBAL> gLongLines;
HGLOBAL LongLine(int k) { return gLongLines[std::size_t(k)]; }

TopicText LongTopic() {
  if (gLongLines.empty())
    for (int k = 0; k < 300; ++k) {
      std::string text(37, char('a' + k % 26));
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, DWORD(text.size() + 1));
      std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
      GlobalUnlock(block);
      gLongLines.push_back(block);
    }
  return TopicText{true, 300, 0, "Long", LongLine};
}

// The file-size limit fails writes past `bytes` with EFBIG, as a full disk fails them.
struct FileSizeLimit {
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
  }
};

// A paste that cannot be written whole leaves the old paste file as it was, says why, and
// leaves no temporary file behind.
TEST(PasteTopic, AFailedWriteKeepsTheOldFile) {
  fs::path folder = TestDirectory();
  fs::path file = folder / "paste.kvx";
  const std::string old = "Topic: Old\r\n\r\nold paste\r\n";
  const TopicText topic = LongTopic();
  enum Fault { kNone, kNoSpace, kSizeLimit };
  const struct {
    int mode;
    Fault fault;
    int error;
  } cases[] = {
      {105, kNoSpace, ENOSPC}, {106, kNoSpace, ENOSPC}, {105, kSizeLimit, EFBIG},
      {106, kSizeLimit, EFBIG}, {105, kNone, 0},        {106, kNone, 0},
  };
  for (const auto& c : cases) {
    WriteText(file, old);
    PasteFileResult result;
    if (c.fault == kSizeLimit) {
      FileSizeLimit limit(4096);
      result = PasteTopicToFile(0, topic, file.c_str(), c.mode);
    } else {
      platform_testing::FailNthAtomicWrite(c.fault == kNoSpace ? 40 : 0, ENOSPC);
      result = PasteTopicToFile(0, topic, file.c_str(), c.mode);
      platform_testing::FailNthAtomicWrite(0, 0);
    }
    SCOPED_TRACE(std::to_string(c.mode) + " fault " + std::to_string(c.fault));
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.error, c.error);
    std::string now = Slurp(file);
    if (c.error != 0) {
      EXPECT_EQ(now, old);
    } else {
      EXPECT_EQ(now.size(), (c.mode == 106 ? old.size() : 0) + 15 + 300 * 39);
      EXPECT_EQ(now.substr(0, c.mode == 106 ? old.size() : 0), c.mode == 106 ? old : "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

// Another user's link in a shared folder such as /tmp never redirects a paste; elsewhere
// a link is followed.
TEST(PasteTopic, SymbolicLinksAreFollowedOnlyOutsideSharedFolders) {
  OutputRun viewer(kPdfWinIni);
  fs::path shared = viewer.Root() / "shared", own = viewer.Root() / "own";
  fs::create_directories(shared);
  fs::create_directories(own);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(own, fs::perms::owner_all);
  fs::path victim = viewer.Root() / "victim.txt";
  const std::string precious = "precious\n";
  const struct {
    fs::path folder;
    int mode;
    bool followed;
    bool refused;
  } cases[] = {
      {shared, 105, false, false},
      {shared, 106, false, true},
      {own, 105, true, false},
      {own, 106, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.filename().string() + " " + std::to_string(c.mode));
    WriteText(victim, precious);
    fs::path link = c.folder / "paste.kvx";
    fs::remove(link);
    fs::create_symlink(victim, link);
    PasteToFile(link, std::int16_t(c.mode));
    viewer.Command(140);
    if (c.refused)
      EXPECT_EQ(viewer.TakeBox(), Box("Unable to open file: " + link.string() + ".\nPaste failed.",
                                      "Error", MB_ICONHAND));
    std::string expected = c.mode == 106 ? precious + kGuidePaste : kGuidePaste;
    EXPECT_EQ(Slurp(victim), c.followed ? expected : precious);
    EXPECT_EQ(fs::is_symlink(link), c.followed || c.refused);
    if (!c.followed && !c.refused) EXPECT_EQ(Slurp(link), kGuidePaste);
  }
  EXPECT_TRUE(viewer.Harness().MessageBoxes().size() == 1u);
}

TEST(PasteTopic, ClipboardGetsTheFileTextAsOemText) {
  OutputRun viewer(kPdfWinIni);
  ViewerSettings.pasteDest = 102;
  viewer.Command(140);
  EXPECT_EQ(viewer.Harness().ClipboardText(), kGuidePaste);
  viewer.OnProgram([] {
    OpenClipboard(0);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
    HGLOBAL block = GetClipboardData(CF_OEMTEXT);
    const char* text = static_cast<const char*>(GlobalLock(block));
    ASSERT_NE(text, nullptr);
    ASSERT_GT(GlobalSize(block), kGuidePaste.size());
    EXPECT_EQ(std::string(text, kGuidePaste.size() + 1), kGuidePaste + '\0');
    GlobalUnlock(block);
    CloseClipboard();
  });

  // Without memory for the text the clipboard keeps what it had.
  CurrentTopic.title[0] = '\0';
  platform_testing::FailNthAlloc(1);
  viewer.Command(140);
  platform_testing::FailNthAlloc(0);
  EXPECT_EQ(viewer.TakeBox(),
            Box("Insufficient memory for clipboard.\nPaste failed.", "Error", MB_ICONHAND));
  EXPECT_EQ(viewer.Harness().ClipboardText(), kGuidePaste);
}

TEST(PasteTopic, NothingWhileNoDatabaseFileIsOpen) {
  OutputRun viewer(kPdfWinIni);
  fs::path file = viewer.Root() / "paste.txt";
  PasteToFile(file, 105);
  std::int16_t open = OpenFileCount;
  OpenFileCount = 0;  // the topic stays on screen
  for (std::int16_t destination : {102, 103}) {
    ViewerSettings.pasteDest = destination;
    viewer.Command(140);
  }
  OpenFileCount = open;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(viewer.Harness().ClipboardText(), "");
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
}

// ---- Print Topic --------------------------------------------------------------------

// A topic of `count` numbered lines and no frozen ones.
std::string LongTopic(int count) {
  std::string source = ".database long\n.topic h.contents\n:nLong topic\n";
  char line[32];
  for (int k = 0; k < count; ++k) {
    std::snprintf(line, sizeof line, "Line %03d\n", k);
    source += line;
  }
  return source;
}

fs::path SetOutput(const char* device, const fs::path& path) {
  WritePrivateProfileString(device, "Output", path.string().c_str(), "PRINTERS.INI");
  return path;
}

TEST(PrintTopic, PdfOnFileReadsBackAsTheTopic) {
  OutputRun viewer(kPdfWinIni);
  fs::path pdf = SetOutput("PDF Printer", viewer.Root() / "topic.pdf");
  viewer.Command(150);
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty()) << viewer.OpenBoxText();
  ASSERT_TRUE(fs::exists(pdf));
  const auto& dialogs = viewer.Harness().Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].templateName, "PRINTBOX");
  EXPECT_FALSE(dialogs[0].modal);
  EXPECT_FALSE(IsWindow(dialogs[0].dialog));
  EXPECT_EQ(PrintDialog, HWND(0));
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));

  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  fs::path text = viewer.Root() / "topic.txt";
  std::string command = "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string read = Slurp(text);
  EXPECT_NE(read.find("Topic: Frozen title\n\nline three\ncafé four"), std::string::npos) << read;
  EXPECT_EQ(read.find("frozen"), std::string::npos) << read;
}

// The text driver counts lines, so its output shows the pages exactly.
TEST(PrintTopic, PagesHoldOneLineFewerThanFitAndTheHeadOnlyOnTheFirst) {
  OutputRun viewer(
      "[windows]\ndevice=Text Printer,TEXT,FILE:\n[devices]\nText Printer=TEXT,FILE:\n",
      LongTopic(130));
  fs::path output = SetOutput("Text Printer", viewer.Root() / "topic.txt");
  HDC dc = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
  int perPage = GetDeviceCaps(dc, VERTRES) - 1;
  DeleteDC(dc);
  ASSERT_GT(perPage, 10);
  ASSERT_LT(perPage, 66);  // three pages at least

  viewer.Command(150);
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty()) << viewer.OpenBoxText();
  std::vector<std::string> expected = {"Topic: Long topic", ""};
  char line[32];
  for (int k = 0; k < 130; ++k) {
    std::snprintf(line, sizeof line, "Line %03d", k);
    expected.push_back(line);
  }
  std::string pages;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0 && i % std::size_t(perPage) == 0) pages += "\f";
    pages += expected[i] + "\n";
  }
  EXPECT_EQ(Slurp(output), pages);
}

TEST(PrintTopic, CancelAbandonsTheJob) {
  OutputRun viewer(kPdfWinIni, LongTopic(200));
  fs::path pdf = SetOutput("PDF Printer", viewer.Root() / "cancelled.pdf");
  viewer.Command(150, "key Escape");
  EXPECT_EQ(viewer.TakeBox(),
            Box("Error printing:\nPrint canceled by user", "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_EQ(viewer.TakeBox(), Box("Could not print: Long topic", "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_EQ(viewer.OpenBoxText(), "");
  EXPECT_EQ(PrintAborted, 1);
  EXPECT_EQ(PrintDialog, HWND(0));
  EXPECT_EQ(viewer.Harness().OpenDialog(), HWND(0));
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
  EXPECT_FALSE(fs::exists(pdf));
}

// A spooler that is missing fails STARTDOC with an error the platform has shown itself.
TEST(PrintTopic, StartDocRefusedAndNoPrinter) {
  OutputRun viewer("[windows]\ndevice=office,PSCRIPT,LPT1:\n[devices]\noffice=PSCRIPT,LPT1:\n");
  fs::path empty = viewer.Root() / "bin";
  fs::create_directories(empty);
  ScopedEnvironment path("PATH", empty.string().c_str());
  viewer.Command(150);
  ASSERT_NE(viewer.Harness().OpenMessageBox(), nullptr);
  EXPECT_NE(viewer.OpenBoxText().find("lp was not found"), std::string::npos);
  // Meanwhile the Printing dialog stands over the disabled main window, its Close grey.
  ASSERT_EQ(viewer.Harness().Dialogs().size(), 1u);
  HWND printing = viewer.Harness().Dialogs()[0].dialog;
  ASSERT_TRUE(IsWindow(printing));
  EXPECT_EQ(PrintDialog, printing);
  char item[32] = "";
  GetDlgItemText(printing, 100, item, sizeof item);
  EXPECT_STREQ(item, "Frozen title");
  EXPECT_TRUE(GetMenuState(GetSystemMenu(printing, FALSE), UINT(SC_CLOSE), MF_BYCOMMAND) &
              MF_GRAYED);
  EXPECT_FALSE(IsWindowEnabled(viewer.Window()));
  viewer.Harness().AnswerMessageBox();
  EXPECT_EQ(viewer.TakeBox(), Box("Error printing:\n", "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_EQ(viewer.TakeBox(),
            Box("Could not print: Frozen title", "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_FALSE(IsWindow(printing));
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));

  // A WIN.INI without a "device" entry: no printer at all.
  WriteText(viewer.ProfileDirectory() / "WIN.INI", "[windows]\nload=\n");
  viewer.OnProgram([&] { SendMessage(viewer.Window(), WM_WININICHANGE, 0, 0); });
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(), Box("Printer not connected.", "Error", MB_ICONHAND));
  EXPECT_EQ(viewer.OpenBoxText(), "");
  EXPECT_EQ(viewer.Harness().Dialogs().size(), 1u);  // no Printing dialog this time
}

TEST(PrintTopic, ErrorTexts) {
  struct Case {
    int code;
    const char* text;
  };
  for (const Case& c : {Case{SP_ERROR, "General Error"}, Case{SP_APPABORT, "Print canceled by user"},
                        Case{SP_USERABORT, "Print canceled from Print Manager"},
                        Case{SP_OUTOFDISK, "Out of disk space"},
                        Case{SP_OUTOFMEMORY, "Out of memory"},
                        Case{SP_OUTOFDISK & ~SP_NOTREPORTED, ""}, Case{-6, ""}, Case{0, ""},
                        Case{SP_NOTREPORTED | 1, ""}})
    EXPECT_STREQ(PrintErrorText(c.code), c.text) << c.code;
}

// ---- Printer table and Printer Setup ------------------------------------------------

TEST(PrinterTable, DeviceStringsAreCutIntoThreeFields) {
  struct Case {
    const char* text;
    const char* name;
    const char* driver;
    const char* port;
  };
  for (const Case& c : {Case{"Laser Jet Plus,HPPCL,LPT1:", "Laser Jet Plus", "HPPCL", "LPT1:"},
                        Case{"PDF Printer, PDF, FILE:", "PDF Printer", "PDF", "FILE:"},
                        Case{",,,", "", "", ""}, Case{",,Name,DRV", "Name", "DRV", ""},
                        Case{"Solo", "Solo", "", ""}, Case{"A,,  B ,, C", "A", "B", "C"}}) {
    char text[80];
    std::snprintf(text, sizeof text, "%s", c.text);
    DeviceFields fields = CutDeviceString(text);
    EXPECT_STREQ(fields.name, c.name) << c.text;
    EXPECT_STREQ(fields.driver, c.driver) << c.text;
    EXPECT_STREQ(fields.port, c.port) << c.text;
  }
}

const std::string kLongName(70, 'P');

const std::string kSetupWinIni =
    "[windows]\ndevice=Lab Printer,TEXT,FILE:\n"
    "[devices]\nZeta Office=PSCRIPT,LPT2:\nLab Printer=TEXT,FILE:\nAlpha=PDF,FILE:\n"
    "Broken=NOSUCH,LPT1:\nLong Port=PSCRIPT,      LPT9:\n" +
    kLongName + "=PSCRIPT,LPT1:\n";

std::string CurrentPrinter() {
  return std::string(PrinterName) + "|" + PrinterDriver + "|" + PrinterPort;
}

TEST(PrinterSetup, ListChooseAndTheDefaultBack) {
  OutputRun viewer(kSetupWinIni);
  auto& h = viewer.Harness();
  EXPECT_EQ(CurrentPrinter(), "Lab Printer|TEXT|FILE:");
  viewer.Command(160);
  ASSERT_EQ(h.OpenDialogName(), "SETUPDLG");
  EXPECT_EQ(h.ListItems(100), (std::vector<std::string>{"Zeta Office", "Lab Printer", "Alpha",
                                                        "Broken", "Long Port", kLongName}));
  EXPECT_EQ(h.ListSelection(100), 1);
  h.ChooseListItem(100, 0);
  h.PressButton(IDOK);
  EXPECT_EQ(h.OpenDialog(), HWND(0));
  EXPECT_EQ(CurrentPrinter(), "Zeta Office|PSCRIPT|LPT2:");
  EXPECT_NE(Slurp(viewer.ProfileDirectory() / "WIN.INI").find("device=Lab Printer"),
            std::string::npos);  // the choice is not written

  viewer.Command(160);
  EXPECT_EQ(h.ListSelection(100), 0);
  h.ChooseListItem(100, 5);
  h.PressButton(IDOK);
  EXPECT_EQ(CurrentPrinter(), kLongName + "|PSCRIPT|");  // 79 - 70 bytes for "PSCRIPT,LPT1:"

  viewer.Command(160);
  h.PressButton(IDCANCEL);
  EXPECT_EQ(CurrentPrinter(), kLongName + "|PSCRIPT|");

  viewer.OnProgram([&] { SendMessage(viewer.Window(), WM_WININICHANGE, 0, 0); });
  EXPECT_EQ(CurrentPrinter(), "Lab Printer|TEXT|FILE:");

  // A current printer that is not listed leaves the first entry selected.
  std::string ghost = kSetupWinIni;
  ghost.replace(ghost.find("Lab Printer,TEXT"), 11, "Ghost");
  WriteText(viewer.ProfileDirectory() / "WIN.INI", ghost);
  viewer.OnProgram([&] { SendMessage(viewer.Window(), WM_WININICHANGE, 0, 0); });
  EXPECT_EQ(CurrentPrinter(), "Ghost|TEXT|FILE:");
  viewer.Command(160);
  EXPECT_EQ(h.ListSelection(100), 0);
  h.PressButton(IDCANCEL);
  EXPECT_TRUE(h.MessageBoxes().empty());
}

TEST(PrinterSetup, SetupHandsTheDriverItsDeviceAndPort) {
  OutputRun viewer(kSetupWinIni);
  auto& h = viewer.Harness();
  viewer.Command(160);
  h.ChooseListItem(100, 0);
  h.PressButton(101);
  ASSERT_EQ(h.OpenDialogName(), "PRINTERSETUP");
  EXPECT_EQ(h.ItemText(20), "Zeta Office on LPT2: (PSCRIPT)");
  h.PressButton(IDCANCEL);
  ASSERT_EQ(h.OpenDialogName(), "SETUPDLG");  // it stays open after the driver's dialog
  HMODULE first = DriverModule;
  EXPECT_GE(first, 32u);
  h.PressButton(101);
  h.PressButton(IDCANCEL);
  EXPECT_EQ(DriverModule, first);

  // Only the first 15 characters of the entry are read: the port is cut.
  h.ChooseListItem(100, 4);
  h.PressButton(101);
  ASSERT_EQ(h.OpenDialogName(), "PRINTERSETUP");
  EXPECT_EQ(h.ItemText(20), "Long Port on L (PSCRIPT)");
  h.PressButton(IDCANCEL);

  // A driver that does not exist: nothing shows, and the module before is let go.
  h.ChooseListItem(100, 3);
  h.PressButton(101);
  EXPECT_EQ(h.OpenDialogName(), "SETUPDLG");
  EXPECT_EQ(DriverModule, 0u);
  EXPECT_EQ(GetProcAddress(first, "DEVICEMODE"), nullptr);  // each load freed before the next
  h.PressButton(IDCANCEL);
  EXPECT_EQ(CurrentPrinter(), "Lab Printer|TEXT|FILE:");
  EXPECT_TRUE(h.MessageBoxes().empty());
}

TEST(PrinterSetup, NoMemoryForTheTableAndAnEmptyList) {
  OutputRun viewer(kSetupWinIni);
  auto& h = viewer.Harness();
  platform_testing::FailNthAlloc(1);
  viewer.OnProgram([&] { SendMessage(viewer.Window(), WM_WININICHANGE, 0, 0); });
  platform_testing::FailNthAlloc(0);
  EXPECT_EQ(viewer.TakeBox(), Box("Not enough memory to load device table.", "Error", MB_ICONHAND));
  EXPECT_EQ(PrinterList, HGLOBAL(0));
  EXPECT_EQ(CurrentPrinter(), "Lab Printer|TEXT|FILE:");  // not read again

  for (int button : {IDOK, 101}) {
    viewer.Command(160);
    ASSERT_EQ(h.OpenDialogName(), "SETUPDLG");
    EXPECT_TRUE(h.ListItems(100).empty());
    h.PressButton(button);
    EXPECT_EQ(h.OpenDialog(), HWND(0)) << button;
  }
  EXPECT_EQ(CurrentPrinter(), "Lab Printer|TEXT|FILE:");
  EXPECT_EQ(DriverModule, 0u);
}

}  // namespace
