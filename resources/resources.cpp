// SPDX-License-Identifier: MIT
// The tables. Dialog layouts are in cells of the dialog's client area; controls the
// dialogs name without an id carry IDC_STATIC.
#include <resources/command_ids.h>
#include <resources/key_table.h>
#include <resources/resources.h>

namespace resources {
namespace {

// The tables are laid out by hand, a row to an entry or two, so that they read as tables.
// clang-format off

constexpr MenuItemTemplate kFileMenu[] = {
    {MF_STRING, kOpenCommand, "&Open...", {}},
    {MF_STRING, kCloseCommand, "&Close...", {}},
    {MF_STRING, kListCommand, "&List...", {}},
    {MF_STRING, kAllContentsCommand, "&All Table of Contents...", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, kPasteTopicCommand, "&Paste Topic\tCtrl+Ins", {}},
    {MF_STRING, kPrintTopicCommand, "P&rint Topic\t=,F2", {}},
    {MF_STRING, kPrinterSetupCommand, "Printer &Setup...", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, kExitCommand, "E&xit\tX,F3", {}},
    {MF_STRING, kAboutCommand, "A&bout...", {}},
};
constexpr MenuItemTemplate kViewMenu[] = {
    {MF_STRING, kSearchCommand, "&Search...\tS", {}},
    {MF_STRING, kContinueSearchCommand, "Continue S&earch\tE", {}},
    {MF_STRING, kDuplicateSearchCommand, "&Duplicate Search...\tD", {}},
    {MF_STRING, kGlobalSearchCommand, "&Global Search...\tG", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, kHistoryCommand, "H&istory\tI", {}},
    {MF_STRING, kLastCommand, "&Last\tL", {}},
    {MF_STRING, kNextCommand, "&Next\tN", {}},
    {MF_STRING, kBackCommand, "&Back\tB", {}},
    {MF_STRING, kViewNextListItemCommand, "View Next List Ite&m\tM", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, kTableOfContentsCommand, "&Table of Contents\tT", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, kHideWindowCommand, "Hide &Window\tW", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING | MF_CHECKED, kUnderlineHotspotsCommand, "&Underline Hotspots", {}},
    {MF_STRING | MF_CHECKED, kStatusLineCommand, "St&atus Line", {}},
};
constexpr MenuItemTemplate kDatabasesMenu[] = {
    {MF_STRING, kNoOpenDatabasesCommand, "No Open Databases", {}},
};
constexpr MenuItemTemplate kOptionsMenu[] = {
    {MF_STRING, kPasteModeCommand, "&Paste Mode...", {}},
    {MF_STRING, kRightButtonCommand, "&Right Mouse Button...", {}},
    {MF_STRING, kCodePageCommand, "&Code Page...", {}},
    {MF_STRING, kSaveOptionsCommand, "&Save Options", {}},
};
// The popups carry id 0 because they only open; the last two entries are commands chosen straight
// from the bar. Positions count from 0, which puts Databases at 2, so code that finds a popup by
// position depends on this order.
constexpr MenuItemTemplate kMainMenu[] = {
    {MF_POPUP, 0, "&File", kFileMenu},
    {MF_POPUP, 0, "&View", kViewMenu},
    {MF_POPUP, 0, "&Databases", kDatabasesMenu},
    {MF_POPUP, 0, "&Options", kOptionsMenu},
    {MF_STRING, kBacktrackCommand, "&Backtrack", {}},
    {MF_STRING, kHelpCommand, "&Help", {}},
};
constexpr MenuTemplate kMenus[] = {{"MainMenu", kMainMenu}};

constexpr auto kAccelerators = AcceleratorsOf<KeyMode::kAlways>();
constexpr auto kMatchAccelerators = AcceleratorsOf<KeyMode::kWhileMatchesShown>();
constexpr AcceleratorTemplate kAcceleratorTables[] = {
    {"KVXAccel", kAccelerators},
    {"KVXMatchAccel", kMatchAccelerators},
};

// Three rows of three cells, the size kAbout sets aside for the icon. In UTF-8 each box character
// takes three bytes, so the top row is nine bytes long: widths must be counted in code points, not
// bytes.
constexpr const char* kIconRows[] = {
    "╔═╗",
    "║?║",
    "╚═╝",
};
// The icon control in kAbout names this entry by its text, so the two strings have to change
// together.
constexpr IconTemplate kIcons[] = {{"WinTarnview", kIconRows}};

// The border and the scroll column come out of the control's own size. If the style reaches the
// window unchanged, FrameOf takes three columns and two rows, so a 50 by 12 list box has 47 by 10
// cells for its items.
constexpr DWORD kListStyle = WS_BORDER | WS_VSCROLL | WS_TABSTOP;

constexpr ControlTemplate kHistory[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Topic:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, kListControl, nullptr, 2, 2, 50, 12},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 14, 15, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 28, 15, 10, 1},
};
constexpr ControlTemplate kOpen[] = {
    {"STATIC", SS_LEFT, kOpenNameLabel, "Open File &Name:", 2, 1, 18, 1},
    {"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kOpenNameEdit, nullptr, 20, 1, 36, 1},
    {"STATIC", SS_LEFT, kOpenFilesLabel, "&Files:", 2, 3, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY | LBS_SORT, kOpenFileList, nullptr, 2, 4, 24, 11},
    {"STATIC", SS_LEFT, kOpenDirectoriesLabel, "&Directories:", 28, 3, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY | LBS_SORT, kOpenDirectoryList, nullptr, 28, 4, 18, 11},
    {"STATIC", SS_LEFT, kOpenDirectoryPath, "", 2, 16, 44, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "&Open", 48, 4, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 48, 6, 10, 1},
};
constexpr ControlTemplate kClose[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Database:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, kListControl, nullptr, 2, 2, 30, 10},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "Close", 4, 13, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 18, 13, 10, 1},
};
constexpr ControlTemplate kList[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Databases:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle, kListControl, nullptr, 2, 2, 30, 10},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 12, 13, 10, 1},
};
constexpr ControlTemplate kSearch[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Topic to find:", 2, 1, 16, 1},
    {"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kSearchEdit, nullptr, 18, 1, 30, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 12, 3, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 26, 3, 10, 1},
};
constexpr ControlTemplate kDuplicates[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Topics:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, kListControl, nullptr, 2, 2, 74, 12},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 26, 15, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 42, 15, 10, 1},
};
constexpr ControlTemplate kGlobalStatus[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Press ESC or Cancel button to abort search.", 2, 1, 46, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Search for:", 2, 3, 21, 1},
    {"STATIC", SS_LEFT, kStatusSearchFor, "", 24, 3, 24, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Searching database:", 2, 4, 21, 1},
    {"STATIC", SS_LEFT, kStatusSearchingDatabase, "", 24, 4, 24, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Databases remaining:", 2, 5, 21, 1},
    {"STATIC", SS_LEFT, kStatusDatabasesRemaining, "0", 24, 5, 10, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Topics remaining:", 2, 6, 21, 1},
    {"STATIC", SS_LEFT, kStatusTopicsRemaining, "0", 24, 6, 10, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Topics matched:", 2, 7, 21, 1},
    {"STATIC", SS_LEFT, kStatusTopicsMatched, "0", 24, 7, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 20, 9, 10, 1},
};
constexpr ControlTemplate kTables[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Table of Contents:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, kListControl, nullptr, 2, 2, 74, 12},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 26, 15, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 42, 15, 10, 1},
};
constexpr ControlTemplate kPrinting[] = {
    {"STATIC", SS_CENTER, IDC_STATIC, "Printing Topic:", 2, 1, 36, 1},
    {"STATIC", SS_CENTER, kPrintingTitle, "Text", 2, 2, 36, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 15, 4, 10, 1},
};
constexpr ControlTemplate kPrinterSetup[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Printers:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, kPrinterList, nullptr, 2, 2, 40, 8},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 44, 2, 12, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 44, 4, 12, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, kPrinterSetupButton, "Setup...", 44, 6, 12, 1},
};
constexpr ControlTemplate kPasteOptions[] = {
    {"BUTTON", BS_GROUPBOX, IDC_STATIC, "Destination", 2, 1, 20, 4},
    {"BUTTON", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, kPasteClipboardButton, "Clipboard", 4, 2, 15, 1},
    {"BUTTON", BS_RADIOBUTTON, kPasteFileButton, "File", 4, 3, 15, 1},
    {"BUTTON", BS_GROUPBOX, kPasteFileModeGroup, "File Mode", 24, 1, 20, 4},
    {"BUTTON", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, kPasteOverwriteButton, "Overwrite", 26, 2, 15, 1},
    {"BUTTON", BS_RADIOBUTTON, kPasteAppendButton, "Append", 26, 3, 15, 1},
    {"STATIC", SS_LEFT, kPasteFileLabel, "Paste File Name:", 2, 6, 17, 1},
    {"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kPasteFileEdit, nullptr, 19, 6, 30, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 12, 8, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 26, 8, 10, 1},
};
constexpr ControlTemplate kRightButton[] = {
    {"BUTTON", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, kRightDoubleClick, "Double Click", 2, 1, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, kRightLastTopic, "Last Topic", 2, 2, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, kRightHistory, "History", 2, 3, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, kRightMinimizeWindow, "Minimize Window", 2, 4, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, kRightBackTrace, "Back Trace", 2, 5, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, kRightContinueSearch, "Continue Search", 2, 6, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, kRightTableOfContents, "Table of Contents", 2, 7, 22, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, "OK", 26, 1, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 26, 3, 10, 1},
};
constexpr ControlTemplate kCodePage[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Code page of the help file:", 2, 1, 30, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, kCodePageList, nullptr, 2, 2, 20, 12},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 25, 2, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "Cancel", 25, 4, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, kCodePageGuess, "&Guess", 25, 6, 10, 1},
};
// TARN_VERSION must be a string literal, since it is joined to the text before it at compile time.
// The texts start at column 6, one column clear of the icon in columns 2 to 4.
constexpr ControlTemplate kAbout[] = {
    {"STATIC", SS_ICON, kAboutIcon, "WinTarnview", 2, 1, 3, 3},
    {"STATIC", SS_CENTER, kAboutVersion, "Windows Tarnview - V" TARN_VERSION, 6, 1, 30, 1},
    {"STATIC", SS_CENTER, kAboutDescription, "Help File Viewer", 6, 2, 30, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK", 16, 5, 10, 1},
};

// As a popup with WS_DLGFRAME the dialog gets a one-cell box from FrameOf and no caption row, so
// its frame adds two columns and two rows.
constexpr DWORD kModal = WS_POPUP | WS_DLGFRAME | WS_CAPTION | WS_SYSMENU;
// WS_VISIBLE makes the dialog show as soon as it is created. It is used by the two status dialogs,
// which stay up while a search or a print goes on.
constexpr DWORD kModeless = kModal | WS_VISIBLE;

constexpr DialogTemplate kDialogs[] = {
    {"HISTDLG", "Topic History", kModal, 54, 17, kHistory},
    {"OPENDLG", "Open Database", kModal, 60, 18, kOpen},
    {"CLOSEDLG", "Close Database", kModal, 34, 15, kClose},
    {"LISTDLG", "List Databases", kModal, 34, 15, kList},
    {"SRCHDLG", "Search for Topic", kModal, 50, 5, kSearch},
    // Wide enough for a row's name, database and title columns.
    {"DUPDLG", "Topics Found", kModal, 78, 17, kDuplicates},
    {"GSTATUS", "Global Search Status", kModeless, 50, 11, kGlobalStatus},
    {"ATOCDLG", "Select Table of Contents", kModal, 78, 17, kTables},
    {"PRINTBOX", "Windows Tarnview", kModeless, 40, 6, kPrinting},
    {"SETUPDLG", "Printer Setup", kModal, 58, 11, kPrinterSetup},
    {"OPASTEDLG", "Paste Options", kModal, 50, 10, kPasteOptions},
    {"RBUTDLG", "Right Button Commands", kModal, 38, 9, kRightButton},
    {"CPAGEDLG", "Code Page", kModal, 38, 16, kCodePage},
    {"ABOUTDLG", "About Windows Tarnview", kModal, 38, 7, kAbout},
};

// A compile-time constant, so it is ready before any static initialiser runs.
constexpr ResourceTable kProgram{kMenus, kAcceleratorTables, kIcons, kDialogs};

// clang-format on
}  // namespace

// Returns the same object each time. RegisterInstance compares addresses, so registering it twice
// yields one HINSTANCE.
const ResourceTable& Program() { return kProgram; }

}  // namespace resources
