// SPDX-License-Identifier: MIT
// Paste Topic, Print Topic and Printer Setup, with the printer table from WIN.INI.
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <tuple>
#include <cstdlib>
#include <cstring>

#include "fixture.h"
#include "output/paste.h"
#include "output/print.h"
#include "output/printer_table.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/printer/printer.h"
#include "platform/kernel/profile.h"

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

// What Paste writes for the guide's topic: the frozen lines are left out, and é (the OEM
// byte 0x82) is written in UTF-8.
const std::string kGuidePaste = "Topic: Frozen title\r\n\r\nline three\r\ncafé four\r\n";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A viewer whose WIN.INI is `winIni`, showing the topic of `source`.
class OutputRun : public ViewerRun {
 public:
  explicit OutputRun(const std::string& winIni, const std::string& source = kGuide,
                     std::vector<std::string> arguments = {}) {
    root_ = TestDirectory();
    BuildHelp(root_ / "help" / "guide.hlp", source);
    WriteText(ProfileDirectory() / "WIN.INI", winIni);
    Harness().SetWinIni((ProfileDirectory() / "WIN.INI").string());
    Start((root_ / "help").string().c_str(), std::move(arguments));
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
  const std::string all = "frozen one\r\nfrozen two\r\nline three\r\ncafé four\r\n";
  struct Case {
    std::int16_t frozen;
    std::string expected;
  };
  for (const Case& c : {Case{-1, head + all}, Case{0, head + all}, Case{3, head + "café four\r\n"},
                        Case{4, head}, Case{9, head}}) {
    CurrentTopic.frozenLineCount = c.frozen;
    viewer.Command(140);
    EXPECT_EQ(Slurp(file), c.expected) << c.frozen;
  }
  CurrentTopic.frozenLineCount = 2;
  CurrentTopic.title[0] = '\0';
  viewer.Command(140);
  EXPECT_EQ(Slurp(file), "Topic: Tarnview for Windows\r\n\r\nline three\r\ncafé four\r\n");
  EXPECT_TRUE(viewer.Harness().MessageBoxes().empty());
}

TEST(PasteTopic, FileThatCannotBeOpenedIsReportedWithTheReason) {
  OutputRun viewer(kPdfWinIni);
  fs::path folder = viewer.Root() / "folder.txt";
  fs::create_directories(folder);
  struct Case {
    fs::path file;
    std::int16_t mode;
    const char* reason;
  };
  for (const Case& c :
       {Case{viewer.Root() / "missing.txt", 106, "No such file or directory"},
        Case{viewer.Root() / "no" / "such" / "dir.txt", 105, "No such file or directory"},
        Case{folder, 105, "Is a directory"}}) {
    PasteToFile(c.file, c.mode);
    viewer.Command(140);
    EXPECT_EQ(viewer.TakeBox(),
              Box("Unable to open file: " + c.file.string() + ".\nPaste failed: " + c.reason + ".",
                  "Error", MB_ICONHAND));
    EXPECT_EQ(viewer.OpenBoxText(), "");
    EXPECT_TRUE(!fs::exists(c.file) || fs::is_directory(c.file));  // append does not create
  }
}

// A paste that fails while it is written says so, with the reason, and keeps the file.
TEST(PasteTopic, AWriteThatFailsIsReportedWithTheReason) {
  OutputRun viewer(kPdfWinIni);
  fs::path file = viewer.Root() / "paste.kvx";
  for (std::int16_t mode : {105, 106}) {
    WriteText(file, "old paste\r\n");
    PasteToFile(file, mode);
    platform_testing::FailNthAtomicWrite(1, ENOSPC);
    viewer.Command(140);
    platform_testing::FailNthAtomicWrite(0, 0);
    EXPECT_EQ(viewer.TakeBox(), Box("Unable to write file: " + file.string() +
                                        ".\nPaste failed: No space left on device; the file was "
                                        "left as it was.",
                                    "Error", MB_ICONHAND));
    EXPECT_EQ(Slurp(file), "old paste\r\n");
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
      {105, kNoSpace, ENOSPC},  {106, kNoSpace, ENOSPC}, {105, kSizeLimit, EFBIG},
      {106, kSizeLimit, EFBIG}, {105, kNone, 0},         {106, kNone, 0},
  };
  for (const auto& c : cases) {
    WriteText(file, old);
    PasteFileResult result;
    if (c.fault == kSizeLimit) {
      FileSizeLimit limit(4096);
      result = PasteTopicToFile(0, topic, file.c_str(), c.mode);
    } else {
      platform_testing::FailNthAtomicWrite(c.fault == kNoSpace ? 1 : 0, ENOSPC);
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

// Another user's link in a shared folder such as /tmp never redirects a paste, in either
// mode; the user's own link there, and any link elsewhere, is followed.
TEST(PasteTopic, LinksOfOtherUsersInSharedFoldersAreRefused) {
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
    bool othersLink;
    bool followed;
  } cases[] = {
      {shared, 105, false, true}, {shared, 106, false, true}, {shared, 105, true, false},
      {shared, 106, true, false}, {own, 105, true, true},     {own, 106, true, true},
  };
  int refusals = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.filename().string() + " " + std::to_string(c.mode) +
                 (c.othersLink ? " other's link" : " own link"));
    WriteText(victim, precious);
    fs::path link = c.folder / "paste.kvx";
    fs::remove(link);
    fs::create_symlink(victim, link);
    platform_testing::PretendLinkOwner(link.string(),
                                       c.othersLink ? 4242 : platform_testing::kRealLinkOwner);
    PasteToFile(link, std::int16_t(c.mode));
    viewer.Command(140);
    platform_testing::PretendLinkOwner(link.string(), platform_testing::kRealLinkOwner);
    if (!c.followed) {
      ++refusals;
      EXPECT_EQ(viewer.TakeBox(),
                Box("Unable to open file: " + link.string() +
                        ".\nPaste failed: a symbolic link that another user made in a folder "
                        "others can write is not followed.",
                    "Error", MB_ICONHAND));
    }
    std::string expected = c.mode == 106 ? precious + kGuidePaste : kGuidePaste;
    EXPECT_EQ(Slurp(victim), c.followed ? expected : precious);
    EXPECT_TRUE(fs::is_symlink(link));
  }
  EXPECT_EQ(viewer.Harness().MessageBoxes().size(), std::size_t(refusals));
}

// Every kind of OEM character reaches the file and the clipboard as the UTF-8 of the glyph
// it shows on screen, the same bytes in both; the CR LF line ends are the only control bytes.
TEST(PasteTopic, FileAndClipboardGetTheSameUtf8Text) {
  OutputRun viewer(kPdfWinIni);
  struct Case {
    std::string oem, utf8;
  };
  std::string pictures;
  for (int c = 0x01; c <= 0x1F; ++c) pictures += char(c);
  pictures += '\x7F';
  static const std::vector<Case> cases = {
      {"caf\x82 \x94\x81\x9A \xA4\xE1", "café öüÜ ñß"},
      {pictures, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂"},
      {"\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9\xC5", "╔═╗║╚╝┌─┐│└┘┼"},
      {"\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xFE", "░▒▓█▄▌▐▀■"},
  };
  std::string expected = "Topic: Pictures \xE2\x99\xAA\r\n\r\n";
  for (const Case& c : cases) expected += c.utf8 + "\r\n";
  fs::path file = viewer.Root() / "paste.txt";
  viewer.OnProgram([&] {
    static std::vector<HGLOBAL> blocks;
    blocks.clear();
    for (const Case& c : cases) {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(c.oem.size() + 1));
      std::memcpy(GlobalLock(block), c.oem.c_str(), c.oem.size() + 1);
      GlobalUnlock(block);
      blocks.push_back(block);
    }
    TopicText topic{true, int(blocks.size()), 0, "Pictures \x0D",
                    [](int k) { return blocks[std::size_t(k)]; }};
    PasteTopicToFile(viewer.Window(), topic, file.string().c_str(), 105);
    PasteTopicToClipboard(viewer.Window(), topic);
    for (HGLOBAL block : blocks) GlobalFree(block);
  });
  EXPECT_EQ(Slurp(file), expected);
  EXPECT_EQ(viewer.Harness().ClipboardText(), expected);
  EXPECT_EQ(viewer.Harness().DesktopClipboardText(), expected);
  EXPECT_EQ(viewer.OpenBoxText(), "");
}

TEST(PasteTopic, ClipboardGetsTheFileTextAsText) {
  OutputRun viewer(kPdfWinIni);
  ViewerSettings.pasteDest = 102;
  viewer.Command(140);
  EXPECT_EQ(viewer.Harness().ClipboardText(), kGuidePaste);
  viewer.OnProgram([] {
    OpenClipboard(0);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_OEMTEXT));  // UTF-8 is not CP437
    HGLOBAL block = GetClipboardData(CF_TEXT);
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

// The device's printouts go to `folder`.
fs::path SetFolder(const char* device, const fs::path& folder) {
  fs::create_directories(folder);
  WritePrivateProfileString(device, "Folder", folder.string().c_str(), "PRINTERS.INI");
  return folder;
}

std::string PrintedTo(const fs::path& file) {
  return Box("Printed to " + file.string(), "WinTarnview", MB_ICONINFORMATION);
}

// A topic stored in code page 866 pastes, copies and prints in its own letters once the
// page is given, and as 437's pictures without it.
TEST(PasteTopic, PrintAndPasteWriteTheLettersOfTheFilesPage) {
  const std::string source =
      ".codepage 866\n.database ru\n.topic h.contents\n:nПривет\nОн сказал: привет\n";
  const std::string expected = "Topic: Привет\r\n\r\nОн сказал: привет\r\n";
  for (bool given : {true, false}) {
    SCOPED_TRACE(given);
    OutputRun viewer(
        kPdfWinIni, source,
        given ? std::vector<std::string>{"--codepage", "866"} : std::vector<std::string>{});
    fs::path file = viewer.Root() / "paste.txt";
    PasteToFile(file, 105);
    viewer.Command(140);
    EXPECT_EQ(Slurp(file) == expected, given) << Slurp(file);
    ViewerSettings.pasteDest = 102;
    viewer.Command(140);
    EXPECT_EQ(viewer.Harness().ClipboardText() == expected, given);
    fs::path folder = SetFolder("PDF Printer", viewer.Root() / "out");
    viewer.Command(150);
    viewer.TakeBox();
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) continue;
    fs::path pdf = *fs::directory_iterator(folder);
    fs::path text = viewer.Root() / "topic.txt";
    std::string command = "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Slurp(text).find("Он сказал: привет") != std::string::npos, given) << Slurp(text);
    EXPECT_EQ(pdf.filename() == "Привет.pdf", given) << pdf;
  }
}

TEST(PrintTopic, PdfOnFileIsANewFileNamedAfterTheTopic) {
  OutputRun viewer(kPdfWinIni);
  fs::path folder = SetFolder("PDF Printer", viewer.Root() / "out");
  viewer.Command(150);
  fs::path pdf = folder / "Frozen title.pdf";
  EXPECT_EQ(viewer.TakeBox(), PrintedTo(pdf));
  ASSERT_TRUE(fs::exists(pdf));
  const auto& dialogs = viewer.Harness().Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].templateName, "PRINTBOX");
  EXPECT_FALSE(dialogs[0].modal);
  EXPECT_FALSE(IsWindow(dialogs[0].dialog));
  EXPECT_EQ(PrintDialog, HWND(0));
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
  // The second print of the topic is a second file.
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(), PrintedTo(folder / "Frozen title (2).pdf"));
  EXPECT_EQ(viewer.OpenBoxText(), "");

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
  fs::path folder = SetFolder("Text Printer", viewer.Root() / "out");
  HDC dc = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
  int perPage = GetDeviceCaps(dc, VERTRES) - 1;
  DeleteDC(dc);
  ASSERT_GT(perPage, 10);
  ASSERT_LT(perPage, 66);  // three pages at least

  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(), PrintedTo(folder / "Long topic.txt"));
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
  EXPECT_EQ(Slurp(folder / "Long topic.txt"), pages);
}

// A line wider than the page goes on over the next rows, each begun with "»"; the rows
// count towards the page like lines.
TEST(PrintTopic, ALineWiderThanThePageIsWrapped) {
  std::string wide;
  for (int k = 0; k < 15; ++k) wide += "word" + std::to_string(k % 10) + "____";
  OutputRun viewer(
      "[windows]\ndevice=Text Printer,TEXT,FILE:\n[devices]\nText Printer=TEXT,FILE:\n",
      ".database wide\n.topic h.contents\n:nWide\nshort\n" + wide + "\nafter\n");
  fs::path folder = SetFolder("Text Printer", viewer.Root() / "out");
  HDC dc = CreateDC("TEXT", "Text Printer", "FILE:", nullptr);
  std::size_t columns = std::size_t(GetDeviceCaps(dc, HORZRES));
  DeleteDC(dc);
  ASSERT_LT(columns, wide.size());
  ASSERT_GT(2 * columns - 1, wide.size());  // two rows
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(), PrintedTo(folder / "Wide.txt"));
  EXPECT_EQ(Slurp(folder / "Wide.txt"), "Topic: Wide\n\nshort\n" + wide.substr(0, columns) + "\n»" +
                                            wide.substr(columns) + "\nafter\n");
}

// The first page rendered: how many pixels are red (a red run's text), and how many pixel
// rows hold a dark stretch wider than any letter (a white-on-black run's background).
std::pair<int, int> RedPixelsAndDarkRows(const fs::path& pdf) {
  fs::path image = pdf.parent_path() / "page";
  std::string command = "pdftoppm -r 100 -f 1 -l 1 '" + pdf.string() + "' '" + image.string() + "'";
  if (std::system(command.c_str()) != 0) return {-1, -1};
  std::string ppm = Slurp(image.string() + "-1.ppm");
  fs::remove(image.string() + "-1.ppm");
  int width = 0, height = 0, consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d 255%n", &width, &height, &consumed) != 2) return {-1, -1};
  const auto* pixels = reinterpret_cast<const unsigned char*>(ppm.data()) + consumed + 1;
  if (ppm.size() < std::size_t(consumed + 1) + std::size_t(width) * std::size_t(height) * 3)
    return {-1, -1};
  int red = 0, darkRows = 0;
  for (int y = 0; y < height; ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
      red += p[0] > 200 && p[1] < 80 && p[2] < 80;
      run = p[0] < 90 && p[1] < 90 && p[2] < 90 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    darkRows += longest > 60;
  }
  return {red, darkRows};
}

// The "Colours" check box of the set-up prints the attributes' colours; off, as it starts,
// the page is black on white.
TEST(PrintTopic, ColoursOnlyWhenTheSetupAsksForThem) {
  OutputRun viewer(kPdfWinIni,
                   ".database colours\n.topic h.contents\n:nColours\n"
                   "{{1:Red words on white}} plain\n{{4:White on black}}\n");
  fs::path folder = SetFolder("PDF Printer", viewer.Root() / "out");
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(), PrintedTo(folder / "Colours.pdf"));
  auto [red, darkRows] = RedPixelsAndDarkRows(folder / "Colours.pdf");
  EXPECT_EQ(red, 0);
  EXPECT_EQ(darkRows, 0);

  auto& h = viewer.Harness();
  viewer.Command(160);
  h.PressButton(101);  // the driver's own set-up
  ASSERT_EQ(h.OpenDialogName(), "PRINTERSETUP");
  EXPECT_FALSE(h.Checked(14));
  h.PressButton(14);
  h.PressButton(IDOK);
  h.PressButton(IDOK);
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(), PrintedTo(folder / "Colours (2).pdf"));
  std::tie(red, darkRows) = RedPixelsAndDarkRows(folder / "Colours (2).pdf");
  EXPECT_GT(red, 100);
  EXPECT_GT(darkRows, 3);  // the black above and below the letters of "White on black"
}

TEST(PrintTopic, CancelAbandonsTheJob) {
  OutputRun viewer(kPdfWinIni, LongTopic(200));
  fs::path folder = SetFolder("PDF Printer", viewer.Root() / "out");
  viewer.Command(150, "key Escape");
  EXPECT_EQ(viewer.TakeBox(),
            Box("Error printing:\nPrint canceled by user", "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_EQ(viewer.TakeBox(),
            Box("Could not print: Long topic", "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_EQ(viewer.OpenBoxText(), "");
  EXPECT_EQ(PrintAborted, 1);
  EXPECT_EQ(PrintDialog, HWND(0));
  EXPECT_EQ(viewer.Harness().OpenDialog(), HWND(0));
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
  EXPECT_TRUE(fs::is_empty(folder));
}

const std::string kOfficeWinIni =
    "[windows]\ndevice=office,PSCRIPT,LPT1:\n[devices]\noffice=PSCRIPT,LPT1:\n";

// The Printing dialog stays live while lp runs: Escape there ends lp at once, the job is
// not queued, and only "Could not print" follows (no escape failed before the Cancel).
TEST(PrintTopic, CancelWhileLpRunsEndsIt) {
  OutputRun viewer(kOfficeWinIni);
  fs::path bin = viewer.Root() / "bin";
  fs::path queued = viewer.Root() / "queued";
  WriteText(bin / "lp", "#!/bin/sh\ncat >/dev/null\nsleep 20\ntouch '" + queued.string() + "'\n");
  fs::permissions(bin / "lp", fs::perms::owner_all);
  ScopedEnvironment path("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
  static bool dialogWasLive;
  platform_testing::SetSpoolerStartedHook([] {
    dialogWasLive = IsWindow(PrintDialog) && !IsWindowEnabled(GetParent(PrintDialog));
    PostMessage(PrintDialog, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  auto begin = std::chrono::steady_clock::now();
  viewer.Command(150);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  platform_testing::SetSpoolerStartedHook(nullptr);
  EXPECT_TRUE(dialogWasLive);
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(viewer.TakeBox(),
            Box("Could not print: Frozen title", "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_EQ(viewer.OpenBoxText(), "");
  EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
  EXPECT_FALSE(fs::exists(queued));
}

// A hang-up while lp runs ends the job and the program, rather than looking at the queue
// for ever.
TEST(PrintTopic, AHangUpWhileLpRunsEndsIt) {
  OutputRun viewer(kOfficeWinIni);
  fs::path bin = viewer.Root() / "bin";
  WriteText(bin / "lp", "#!/bin/sh\ncat >/dev/null\nsleep 20\n");
  fs::permissions(bin / "lp", fs::perms::owner_all);
  ScopedEnvironment path("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
  platform_testing::SetSpoolerStartedHook([] {
    backend::Event hangup;
    hangup.kind = backend::Event::kHangup;
    static_cast<headless::MemoryBackend*>(backend::Current())->Push(hangup);
  });
  auto begin = std::chrono::steady_clock::now();
  viewer.Command(150);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  platform_testing::SetSpoolerStartedHook(nullptr);
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(PrintAborted, 1);
  EXPECT_EQ(PrintDialog, HWND(0));
}

// A failure the platform can explain is one message: the title and the reason.
TEST(PrintTopic, AFailureIsOneMessageWithTheReason) {
  OutputRun viewer(kOfficeWinIni);
  fs::path bin = viewer.Root() / "bin";
  fs::create_directories(bin);
  {
    ScopedEnvironment path("PATH", bin.string().c_str());
    viewer.Command(150);
    // Meanwhile the Printing dialog stands over the disabled main window, its Close grey.
    ASSERT_EQ(viewer.Harness().Dialogs().size(), 1u);
    HWND printing = viewer.Harness().Dialogs()[0].dialog;
    EXPECT_EQ(viewer.TakeBox(),
              Box("Could not print: Frozen title\nCannot print on office (LPT1:): CUPS is not "
                  "installed; the program lp was not found.",
                  "WinTarnview", MB_ICONEXCLAMATION));
    EXPECT_EQ(viewer.OpenBoxText(), "");
    EXPECT_FALSE(IsWindow(printing));
    EXPECT_TRUE(IsWindowEnabled(viewer.Window()));
  }
  WriteText(bin / "lp",
            "#!/bin/sh\ncat >/dev/null\necho 'lp: The printer or class does not exist.' >&2\n"
            "exit 1\n");
  fs::permissions(bin / "lp", fs::perms::owner_all);
  ScopedEnvironment path("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(),
            Box("Could not print: Frozen title\nThe job for office was not accepted: lp: The "
                "printer or class does not exist.",
                "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_EQ(viewer.OpenBoxText(), "");

  // A FILE: folder that is not there.
  WriteText(viewer.ProfileDirectory() / "WIN.INI", kPdfWinIni);
  viewer.OnProgram([&] { SendMessage(viewer.Window(), WM_WININICHANGE, 0, 0); });
  fs::path missing = viewer.Root() / "missing";
  WritePrivateProfileString("PDF Printer", "Folder", missing.string().c_str(), "PRINTERS.INI");
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(), Box("Could not print: Frozen title\nCannot write the printout in " +
                                      missing.string() + ": No such file or directory.",
                                  "WinTarnview", MB_ICONEXCLAMATION));
  EXPECT_EQ(viewer.OpenBoxText(), "");
}

TEST(PrintTopic, NoPrinterAndADriverThatIsNotThere) {
  OutputRun viewer("[windows]\ndevice=Old HP,HPPCL,LPT1:\n");
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(),
            Box("Printer driver HPPCL is not available; PDF, PSCRIPT and TEXT are.", "Error",
                MB_ICONHAND));
  // A WIN.INI without a "device" entry: no printer at all.
  WriteText(viewer.ProfileDirectory() / "WIN.INI", "[windows]\nload=\n");
  viewer.OnProgram([&] { SendMessage(viewer.Window(), WM_WININICHANGE, 0, 0); });
  viewer.Command(150);
  EXPECT_EQ(viewer.TakeBox(), Box("Printer not connected.", "Error", MB_ICONHAND));
  EXPECT_EQ(viewer.OpenBoxText(), "");
  EXPECT_TRUE(viewer.Harness().Dialogs().empty());  // no Printing dialog
}

TEST(PrintTopic, ErrorTexts) {
  struct Case {
    int code;
    const char* text;
  };
  for (const Case& c :
       {Case{SP_ERROR, "General Error"}, Case{SP_APPABORT, "Print canceled by user"},
        Case{SP_USERABORT, "Print canceled from Print Manager"},
        Case{SP_OUTOFDISK, "Out of disk space"}, Case{SP_OUTOFMEMORY, "Out of memory"},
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

// The dialog lists WIN.INI as it is when it opens, and "Setup..." finds a driver named with
// or without ".DRV", in any case, as printing does.
TEST(PrinterSetup, ReadsWinIniAgainAndTakesDriverNamesAsPrintingDoes) {
  OutputRun viewer(kSetupWinIni);
  auto& h = viewer.Harness();
  WriteText(viewer.ProfileDirectory() / "WIN.INI",
            "[windows]\ndevice=Other,PDF,FILE:\n[devices]\nLab Printer=TEXT,FILE:\n"
            "Lower=pdf.drv,file:\n");
  viewer.Command(160);
  EXPECT_EQ(h.ListItems(100), (std::vector<std::string>{"Lab Printer", "Lower"}));
  EXPECT_EQ(h.ListSelection(100), 0);  // the current printer is still this program's choice
  h.ChooseListItem(100, 1);
  h.PressButton(101);
  ASSERT_EQ(h.OpenDialogName(), "PRINTERSETUP");
  EXPECT_EQ(h.ItemText(20), "Lower on file: (PDF)");
  h.PressButton(IDCANCEL);
  h.PressButton(IDOK);
  EXPECT_EQ(CurrentPrinter(), "Lower|pdf.drv|file:");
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

  // The dialog reads the list again as it opens; without memory it lists nothing.
  for (int button : {IDOK, 101}) {
    platform_testing::FailNthAlloc(1);
    viewer.Command(160);
    platform_testing::FailNthAlloc(0);
    EXPECT_EQ(viewer.TakeBox(),
              Box("Not enough memory to load device table.", "Error", MB_ICONHAND));
    ASSERT_EQ(h.OpenDialogName(), "SETUPDLG");
    EXPECT_TRUE(h.ListItems(100).empty());
    h.PressButton(button);
    EXPECT_EQ(h.OpenDialog(), HWND(0)) << button;
  }
  EXPECT_EQ(CurrentPrinter(), "Lab Printer|TEXT|FILE:");
  EXPECT_EQ(DriverModule, 0u);
}

}  // namespace
