// The tables. Dialog layouts are in cells of the dialog's client area; controls the
// dialogs name without an id carry IDC_STATIC.
#include <resources/resources.h>

namespace resources {
namespace {

constexpr MenuItemTemplate kFileMenu[] = {
    {MF_STRING, 100, "&Open...", {}},
    {MF_STRING, 110, "&Close...", {}},
    {MF_STRING, 120, "&List...", {}},
    {MF_STRING, 130, "&All Table of Contents...", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, 140, "&Paste Topic\tCtrl+Ins", {}},
    {MF_STRING, 150, "P&rint Topic\t=,F2", {}},
    {MF_STRING, 160, "Printer &Setup...", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, 170, "E&xit\tX,F3", {}},
    {MF_STRING, 180, "A&bout...", {}},
};
constexpr MenuItemTemplate kViewMenu[] = {
    {MF_STRING, 260, "&Search...\tS", {}},
    {MF_STRING, 270, "Continue S&earch\tE", {}},
    {MF_STRING, 280, "&Duplicate Search...\tD", {}},
    {MF_STRING, 295, "&Global Search...\tG", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, 200, "H&istory\tI", {}},
    {MF_STRING, 210, "&Last\tL", {}},
    {MF_STRING, 220, "&Next\tN", {}},
    {MF_STRING, 230, "&Back\tB", {}},
    {MF_STRING, 290, "View Next List Ite&m\tM", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, 240, "&Table of Contents\tT", {}},
    {MF_SEPARATOR, 0, nullptr, {}},
    {MF_STRING, 250, "Hide &Window\tW", {}},
};
constexpr MenuItemTemplate kDatabasesMenu[] = {
    {MF_STRING, 300, "No Open Databases", {}},
};
constexpr MenuItemTemplate kOptionsMenu[] = {
    {MF_STRING, 400, "&Paste Mode...", {}},
    {MF_STRING, 410, "&Right Mouse Button...", {}},
    {MF_STRING, 420, "&Save Options", {}},
};
constexpr MenuItemTemplate kMainMenu[] = {
    {MF_POPUP, 0, "&File", kFileMenu},
    {MF_POPUP, 0, "&View", kViewMenu},
    {MF_POPUP, 0, "&Databases", kDatabasesMenu},
    {MF_POPUP, 0, "&Options", kOptionsMenu},
    {MF_STRING, 500, "&Backtrack", {}},
    {MF_STRING, 600, "&Help", {}},
};
constexpr MenuTemplate kMenus[] = {{"MainMenu", kMainMenu}};

constexpr ACCEL kAccelerators[] = {
    {0, 'B', 230}, {0, 'b', 230}, {0, 'D', 280}, {0, 'd', 280}, {0, 'E', 270},
    {0, 'e', 270}, {0, 'G', 295}, {0, 'g', 295}, {0, 'I', 200}, {0, 'i', 200},
    {0, 'L', 210}, {0, 'l', 210}, {0, 'M', 290}, {0, 'm', 290}, {0, 'N', 220},
    {0, 'n', 220}, {0, 'S', 260}, {0, 's', 260}, {0, 'T', 240}, {0, 't', 240},
    {0, 'W', 250}, {0, 'w', 250}, {0, 'X', 170}, {0, 'x', 170}, {0, '=', 150},
    {FVIRTKEY, VK_F3, 170},
    {FVIRTKEY, VK_F1, 600},
    {FVIRTKEY | FCONTROL, VK_INSERT, 140},
    {FVIRTKEY, VK_F2, 150},
};
constexpr AcceleratorTemplate kAcceleratorTables[] = {{"KVXAccel", kAccelerators}};

constexpr const char* kIconRows[] = {
    "╔═╗",
    "║?║",
    "╚═╝",
};
constexpr IconTemplate kIcons[] = {{"WinTarnview", kIconRows}};

constexpr DWORD kListStyle = WS_BORDER | WS_VSCROLL | WS_TABSTOP;

constexpr ControlTemplate kHistory[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Topic:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, 101, nullptr, 2, 2, 50, 12},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "OK", 14, 15, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 28, 15, 10, 1},
};
constexpr ControlTemplate kOpen[] = {
    {"STATIC", SS_LEFT, 400, "Open File &Name:", 2, 1, 18, 1},
    {"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 401, nullptr, 20, 1, 36, 1},
    {"STATIC", SS_LEFT, 402, "&Files:", 2, 3, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY | LBS_SORT, 404, nullptr, 2, 4, 24, 11},
    {"STATIC", SS_LEFT, 406, "&Directories:", 28, 3, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY | LBS_SORT, 405, nullptr, 28, 4, 18, 11},
    {"STATIC", SS_LEFT, 403, "", 2, 16, 44, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "&Open", 48, 4, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 48, 6, 10, 1},
};
constexpr ControlTemplate kClose[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Database:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, 101, nullptr, 2, 2, 30, 10},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "Close", 4, 13, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 18, 13, 10, 1},
};
constexpr ControlTemplate kList[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Databases:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle, 101, nullptr, 2, 2, 30, 10},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "OK", 12, 13, 10, 1},
};
constexpr ControlTemplate kSearch[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Topic to find:", 2, 1, 16, 1},
    {"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 100, nullptr, 18, 1, 30, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "OK", 12, 3, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 26, 3, 10, 1},
};
constexpr ControlTemplate kDuplicates[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Topics:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, 101, nullptr, 2, 2, 50, 12},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "OK", 14, 15, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 28, 15, 10, 1},
};
constexpr ControlTemplate kGlobalStatus[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Press ESC or Cancel button to abort search.", 2, 1, 46, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Search for:", 2, 3, 21, 1},
    {"STATIC", SS_LEFT, 103, "", 24, 3, 24, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Searching database:", 2, 4, 21, 1},
    {"STATIC", SS_LEFT, 104, "", 24, 4, 24, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Databases remaining:", 2, 5, 21, 1},
    {"STATIC", SS_LEFT, 100, "0", 24, 5, 10, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Topics remaining:", 2, 6, 21, 1},
    {"STATIC", SS_LEFT, 101, "0", 24, 6, 10, 1},
    {"STATIC", SS_RIGHT, IDC_STATIC, "Topics matched:", 2, 7, 21, 1},
    {"STATIC", SS_LEFT, 102, "0", 24, 7, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 20, 9, 10, 1},
};
constexpr ControlTemplate kTables[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Table of Contents:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, 101, nullptr, 2, 2, 50, 12},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "OK", 14, 15, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 28, 15, 10, 1},
};
constexpr ControlTemplate kPrinting[] = {
    {"STATIC", SS_CENTER, IDC_STATIC, "Printing Topic:", 2, 1, 36, 1},
    {"STATIC", SS_CENTER, 100, "Text", 2, 2, 36, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 15, 4, 10, 1},
};
constexpr ControlTemplate kPrinterSetup[] = {
    {"STATIC", SS_LEFT, IDC_STATIC, "Printers:", 2, 1, 20, 1},
    {"LISTBOX", kListStyle | LBS_NOTIFY, 100, nullptr, 2, 2, 40, 8},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "OK", 44, 2, 12, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 44, 4, 12, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 101, "Setup...", 44, 6, 12, 1},
};
constexpr ControlTemplate kPasteOptions[] = {
    {"BUTTON", BS_GROUPBOX, IDC_STATIC, "Destination", 2, 1, 20, 4},
    {"BUTTON", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, 102, "Clipboard", 4, 2, 15, 1},
    {"BUTTON", BS_RADIOBUTTON, 103, "File", 4, 3, 15, 1},
    {"BUTTON", BS_GROUPBOX, 104, "File Mode", 24, 1, 20, 4},
    {"BUTTON", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, 105, "Overwrite", 26, 2, 15, 1},
    {"BUTTON", BS_RADIOBUTTON, 106, "Append", 26, 3, 15, 1},
    {"STATIC", SS_LEFT, 100, "Paste File Name:", 2, 6, 17, 1},
    {"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 101, nullptr, 19, 6, 30, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "OK", 12, 8, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 26, 8, 10, 1},
};
constexpr ControlTemplate kRightButton[] = {
    {"BUTTON", BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, 100, "Double Click", 2, 1, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, 101, "Last Topic", 2, 2, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, 102, "History", 2, 3, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, 103, "Minimize Window", 2, 4, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, 104, "Back Trace", 2, 5, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, 105, "Continue Search", 2, 6, 22, 1},
    {"BUTTON", BS_RADIOBUTTON, 106, "Table of Contents", 2, 7, 22, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 1, "OK", 26, 1, 10, 1},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 2, "Cancel", 26, 3, 10, 1},
};
constexpr ControlTemplate kAbout[] = {
    {"STATIC", SS_ICON, 113, "WinTarnview", 2, 1, 3, 3},
    {"STATIC", SS_CENTER, 100, "Windows Tarnview - V" TARN_VERSION, 6, 1, 30, 1},
    {"STATIC", SS_CENTER, 101, "Help File Viewer", 6, 2, 30, 1},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, "OK", 16, 5, 10, 1},
};

constexpr DWORD kModal = WS_POPUP | WS_DLGFRAME | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kModeless = kModal | WS_VISIBLE;

constexpr DialogTemplate kDialogs[] = {
    {"HISTDLG", "Topic History", kModal, 54, 17, kHistory},
    {"OPENDLG", "Open Database", kModal, 60, 18, kOpen},
    {"CLOSEDLG", "Close Database", kModal, 34, 15, kClose},
    {"LISTDLG", "List Databases", kModal, 34, 15, kList},
    {"SRCHDLG", "Search for Topic", kModal, 50, 5, kSearch},
    {"DUPDLG", "Topics Found", kModal, 54, 17, kDuplicates},
    {"GSTATUS", "Global Search Status", kModeless, 50, 11, kGlobalStatus},
    {"ATOCDLG", "Select Table of Contents", kModal, 54, 17, kTables},
    {"PRINTBOX", "Windows Tarnview", kModeless, 40, 6, kPrinting},
    {"SETUPDLG", "Printer Setup", kModal, 58, 11, kPrinterSetup},
    {"OPASTEDLG", "Paste Options", kModal, 50, 10, kPasteOptions},
    {"RBUTDLG", "Right Button Commands", kModal, 38, 9, kRightButton},
    {"ABOUTDLG", "About Windows Tarnview", kModal, 38, 7, kAbout},
};

constexpr ResourceTable kProgram{kMenus, kAcceleratorTables, kIcons, kDialogs};

}  // namespace

const ResourceTable& Program() { return kProgram; }

}  // namespace resources
