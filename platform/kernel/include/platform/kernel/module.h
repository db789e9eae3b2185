// SPDX-License-Identifier: MIT
// Program instances and procedure instances. The procedure itself is its own instance:
// MakeProcInstance hands back the procedure unchanged, and FreeProcInstance does nothing,
// so that code written for the platform's calling rules runs as it is.
#pragma once

#include <platform/kernel/kernel.h>

using HINSTANCE = std::uint32_t;
using HMODULE = HINSTANCE;

template <class Procedure>
Procedure MakeProcInstance(Procedure procedure, HINSTANCE) {
  return procedure;
}
template <class Procedure>
void FreeProcInstance(Procedure) {}

// Modules are the layer's built-in ones, the printer drivers "PDF.DRV", "PSCRIPT.DRV" and
// "TEXT.DRV", found by file name without regard to case (a directory before the name is
// ignored); no code is ever loaded from disk. Any other name fails with a value below 32.
// Each driver has the entry "DEVICEMODE" (a DEVICEMODEPROC, see user.h). Defined by the
// printer library (platform/printer), which shows the drivers' set-up dialogs.
using FARPROC = void (*)();
HINSTANCE LoadLibrary(const char* name);
// Null for a name the module does not have (names compare without regard to case).
FARPROC GetProcAddress(HINSTANCE module, const char* name);
void FreeLibrary(HINSTANCE module);
