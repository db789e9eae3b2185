// SPDX-License-Identifier: MIT
// The printers: the installed ones from section "devices" of WIN.INI, the current one
// (at first the "device" entry of section "windows"), and the Printer Setup dialog that
// chooses another one for this program and opens a driver's own set-up.
#pragma once

#include "platform/kernel/module.h"
#include "platform/user/user.h"

constexpr int kDeviceStringSize = 80;
constexpr DWORD kPrinterListSize = 4096;

// The key names of "devices", each with its NUL, and an empty name after the last; 0
// when it could not be loaded.
extern HGLOBAL PrinterList;
// The current printer as "name,driver,port", cut in place into the three fields below.
extern char DeviceString[kDeviceStringSize];
extern char* PrinterName;
extern char* PrinterDriver;
extern char* PrinterPort;
// The driver module that "Setup..." loaded last, 0 for none.
extern HMODULE DriverModule;

// Reads the table again, making WIN.INI's default printer current: at the main window's
// creation and on every WM_WININICHANGE. A table that cannot be allocated is reported in
// a message box owned by the window.
void LoadPrinterTable(HWND window);
// Runs the modal "SETUPDLG" owned by the window.
void RunPrinterSetup(HWND window);
BOOL SETUPDLG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Frees the table and the driver module, at the program's end.
void FreePrinterTable();

// Cuts `text` in place: the name up to the first comma (leading commas skipped), then
// the driver and the port, each delimited by a run of commas and spaces. A missing field
// is an empty text.
struct DeviceFields {
  char* name;
  char* driver;
  char* port;
};
DeviceFields CutDeviceString(char* text);
