// Program instances and procedure instances. The procedure itself is its own instance:
// MakeProcInstance hands back the procedure unchanged, and FreeProcInstance does nothing,
// so that code written for the platform's calling rules runs as it is.
#pragma once

#include <platform/kernel.h>

using HINSTANCE = std::uint32_t;
using HMODULE = HINSTANCE;

template <class Procedure>
Procedure MakeProcInstance(Procedure procedure, HINSTANCE) {
  return procedure;
}
template <class Procedure>
void FreeProcInstance(Procedure) {}

// There are no loadable modules here: LoadLibrary fails with a value below 32 and
// GetProcAddress finds nothing.
using FARPROC = void (*)();
HINSTANCE LoadLibrary(const char* name);
FARPROC GetProcAddress(HINSTANCE module, const char* name);
void FreeLibrary(HINSTANCE module);
