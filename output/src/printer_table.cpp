// SPDX-License-Identifier: MIT
// The printer table from WIN.INI and the Printer Setup dialog.
#include "output/printer_table.h"

#include <cstring>

#include <platform/kernel/locked_block.h>

#include "platform/kernel/profile.h"
#include "resources/command_ids.h"

HGLOBAL PrinterList = 0;
char DeviceString[kDeviceStringSize] = "";
char* PrinterName = DeviceString;
char* PrinterDriver = DeviceString;
char* PrinterPort = DeviceString;
HMODULE DriverModule = 0;

namespace {

// A driver's name and its ports, as much of them as "Setup..." reads.
constexpr int kDriverEntrySize = 16;
constexpr HINSTANCE kFirstModuleHandle = 32;

char* SkipDelimiters(char* text, const char* delimiters) {
  while (*text && std::strchr(delimiters, *text)) ++text;
  return text;
}

// The field at `text` after its leading delimiters; the delimiter that ends it becomes a
// NUL and `text` moves past it.
char* CutField(char*& text, const char* delimiters) {
  char* field = SkipDelimiters(text, delimiters);
  char* end = field;
  while (*end && !std::strchr(delimiters, *end)) ++end;
  if (*end) *end++ = '\0';
  text = end;
  return field;
}

// Calls `visit` with each name of the PrinterList and its position, never reading past
// the block.
template <class Visit>
void ForEachPrinter(Visit visit) {
  if (!PrinterList) return;
  LockedBlock<const char> block(PrinterList);
  const char* names = block.get();
  std::size_t size = block.Size();
  int position = 0;
  for (std::size_t offset = 0; offset < size && names[offset];) {
    std::size_t length = strnlen(names + offset, size - offset);
    if (offset + length == size) break;  // a name without its NUL is not one
    visit(names + offset, position++);
    offset += length + 1;
  }
}

void FillPrinterList(HWND dialog) {
  int current = -1;
  ForEachPrinter([&](const char* name, int position) {
    SendDlgItemMessage(dialog, kPrinterList, LB_ADDSTRING, 0, LPARAM(name));
    if (lstrcmp(name, PrinterName) == 0) current = position;
  });
  SendDlgItemMessage(dialog, kPrinterList, LB_SETCURSEL, current >= 0 ? current : 0, 0);
}

// The selected printer's name into `name` (which holds any name of the list); false when
// none is selected.
bool SelectedPrinter(HWND dialog, char (&name)[kPrinterListSize]) {
  LRESULT chosen = SendDlgItemMessage(dialog, kPrinterList, LB_GETCURSEL, 0, 0);
  if (chosen == LB_ERR) return false;
  LRESULT length = SendDlgItemMessage(dialog, kPrinterList, LB_GETTEXTLEN, WPARAM(chosen), 0);
  if (length == LB_ERR || length >= LRESULT(kPrinterListSize)) return false;
  SendDlgItemMessage(dialog, kPrinterList, LB_GETTEXT, WPARAM(chosen), LPARAM(name));
  return true;
}

void CutCurrentPrinter() {
  DeviceFields fields = CutDeviceString(DeviceString);
  PrinterName = fields.name;
  PrinterDriver = fields.driver;
  PrinterPort = fields.port;
}

// "name,value" of the printer's "devices" entry, within the 80 bytes; a name too long to
// leave room for its comma is cut first.
void ChoosePrinter(const char* name) {
  int nameLength = lstrlen(name);
  if (nameLength > kDeviceStringSize - 2) nameLength = kDeviceStringSize - 2;
  std::memcpy(DeviceString, name, std::size_t(nameLength));
  DeviceString[nameLength] = ',';
  DeviceString[nameLength + 1] = '\0';
  GetProfileString("devices", name, "", DeviceString + nameLength + 1,
                   kDeviceStringSize - 1 - nameLength);
  CutCurrentPrinter();
}

void OpenDriverSetup(HWND dialog, const char* name) {
  char entry[kDriverEntrySize];
  GetProfileString("devices", name, "", entry, sizeof entry);
  DeviceFields fields = CutDeviceString(entry);
  // A driver may be named with its ".DRV" already, as CreateDC also takes it.
  char moduleFile[kDriverEntrySize + 4];
  int length = lstrlen(fields.name);
  bool hasExtension = length > 4 && lstrcmpi(fields.name + length - 4, ".DRV") == 0;
  if (hasExtension)
    wsprintf(moduleFile, "%s", fields.name);
  else
    wsprintf(moduleFile, "%s.DRV", fields.name);
  if (DriverModule) FreeLibrary(DriverModule);
  DriverModule = 0;
  HMODULE module = LoadLibrary(moduleFile);
  if (module < kFirstModuleHandle) return;
  DriverModule = module;
  auto setup = reinterpret_cast<DEVICEMODEPROC>(GetProcAddress(module, "DEVICEMODE"));
  if (setup) setup(dialog, module, name, fields.driver);
}

}  // namespace

DeviceFields CutDeviceString(char* text) {
  DeviceFields fields{};
  fields.name = CutField(text, ",");
  fields.driver = CutField(text, ", ");
  fields.port = CutField(text, ", ");
  return fields;
}

namespace {

// The installed printers, read again from WIN.INI; false when no block could be had.
bool LoadPrinterList(HWND window) {
  if (PrinterList) GlobalFree(PrinterList);
  PrinterList = 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kPrinterListSize);
  if (!block) {
    MessageBox(window, "Not enough memory to load device table.", nullptr, MB_ICONHAND);
    return false;
  }
  int length = 0;
  if (LockedBlock<char> names(block); names)
    length = GetProfileString("devices", nullptr, "", names.get(), int(kPrinterListSize));
  // A shrink that fails leaves the whole block, which still holds the list.
  HGLOBAL shrunk = GlobalReAlloc(block, DWORD(length) + 16, GMEM_MOVEABLE);
  PrinterList = shrunk ? shrunk : block;
  return true;
}

}  // namespace

void LoadPrinterTable(HWND window) {
  if (!LoadPrinterList(window)) return;
  char device[kDeviceStringSize];
  GetProfileString("windows", "device", ",,,", device, sizeof device);
  lstrcpy(DeviceString, device);
  CutCurrentPrinter();
}

BOOL SETUPDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    FillPrinterList(dialog);
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  char name[kPrinterListSize];
  switch (LOWORD(wParam)) {
    case IDOK:
      if (SelectedPrinter(dialog, name)) ChoosePrinter(name);
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case kPrinterSetupButton:
      if (SelectedPrinter(dialog, name))
        OpenDriverSetup(dialog, name);
      else
        EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return TRUE;
  }
}

void RunPrinterSetup(HWND window) {
  // The list shows WIN.INI as it is now; the printer chosen for this program stays.
  LoadPrinterList(window);
  HINSTANCE instance = GetWindowInstance(window);
  DLGPROC procedure = MakeProcInstance(&SETUPDLG, instance);
  DialogBox(instance, "SETUPDLG", window, procedure);
  FreeProcInstance(procedure);
}

void FreePrinterTable() {
  if (PrinterList) GlobalFree(PrinterList);
  PrinterList = 0;
  if (DriverModule) FreeLibrary(DriverModule);
  DriverModule = 0;
}
